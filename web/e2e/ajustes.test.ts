// The owner's settings on the real hub: the business name typed in "Negocio y seguridad" and a feature
// switched on in "Funciones" reach the hub, log their entry, and come back after a reload. With
// VELANTRO_CAPTURAS set, both tabs are photographed there.
import { abrir, enviado, expect, foto, test } from './soporte/pruebas';
import { aAdministracion } from './soporte/servicio';

test('el nombre del negocio y una función encendida llegan a la caja y vuelven al recargar', async ({
  caja,
  browser,
}) => {
  const contexto = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const p = await abrir(contexto, caja.url);
  await aAdministracion(p, '🔐 Negocio y seguridad');
  await p.getByRole('textbox', { name: 'Nombre comercial' }).fill('La Fonda de Ana');
  await foto(p, 'ajustes-negocio');
  await enviado(p);
  const negocio = () =>
    caja.registro().then((r) => (r.ajustes as { negocio?: { nombreComercial?: string } }).negocio?.nombreComercial);
  await expect.poll(negocio).toBe('La Fonda de Ana');

  await p.getByRole('button', { name: '🧩 Funciones' }).click();
  const domicilio = p.getByRole('switch', { name: /Servicio a domicilio por teléfono/ });
  await expect(domicilio).toHaveAttribute('aria-checked', 'false');
  await domicilio.click();
  await expect(domicilio).toHaveAttribute('aria-checked', 'true');
  await foto(p, 'ajustes-funciones');
  await enviado(p);
  const funciones = () =>
    caja.registro().then((r) => (r.ajustes as { funciones?: Record<string, boolean> }).funciones ?? {});
  await expect.poll(async () => (await funciones()).domicilio).toBe(true);
  expect(
    await caja.contar(
      "select count(*) from bitacora where json_extract(datos, '$.texto') = 'Encendió la función «domicilio»'",
    ),
  ).toBe(1);

  await p.reload();
  await aAdministracion(p, '🧩 Funciones');
  await expect(p.getByRole('switch', { name: /Servicio a domicilio por teléfono/ })).toHaveAttribute(
    'aria-checked',
    'true',
  );
  await p.getByRole('button', { name: '🔐 Negocio y seguridad' }).click();
  await expect(p.getByRole('textbox', { name: 'Nombre comercial' })).toHaveValue('La Fonda de Ana');
  await contexto.close();
});
