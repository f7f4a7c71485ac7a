// The main register's own screens against a real hub: the first-start keys, a LAN tablet approved,
// renamed and removed, the pairing card, the backup and test mail, and the owner's panel.
import type { Page } from '@playwright/test';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { CLAVES, DUENO } from './soporte/caja';
import { abrir, avisado, expect, foto, listo, test } from './soporte/pruebas';
import { aAdministracion } from './soporte/servicio';
import { tabletaEnLaRed } from './soporte/tableta';

/** Through the home screen's service door, as a person reaches it. */
export async function puertaDeServicio(pagina: Page, boton: RegExp): Promise<void> {
  await pagina.evaluate(() => {
    location.hash = '#servicio';
  });
  await pagina.getByRole('dialog', { name: '🔑 Puerta de servicio' }).getByRole('button', { name: boton }).click();
}

async function salaDeMaquinas(pagina: Page): Promise<void> {
  await puertaDeServicio(pagina, /^🖥️ Caja principal/);
  await expect(pagina.getByRole('heading', { name: '🖥️ Caja principal' })).toBeVisible();
}

test.describe('con las claves de fábrica', () => {
  test.use({ clavesDeFabrica: true });

  test('el primer arranque obliga a elegir las cuatro claves; luego el dueño entra con la suya', async ({
    caja,
    context,
  }) => {
    const pagina = await abrir(context, caja.url);
    const capa = pagina.getByRole('dialog', { name: '🔒 Primer arranque · elige tus claves' });
    await expect(capa).toBeVisible();
    await foto(pagina, 'primer-arranque');
    // It cannot be closed: no close button, and Escape leaves it there.
    await expect(capa.getByRole('button', { name: 'Cerrar' })).toHaveCount(0);
    await pagina.keyboard.press('Escape');
    await expect(capa).toBeVisible();

    await capa.getByLabel(/^Clave del local/).fill('la-clave-del-local');
    await capa.getByLabel('Repite la clave').fill('otra-clave-del-local');
    await capa.getByLabel(/^Código del dueño/).fill('58a30x16');
    await expect(capa.getByLabel(/^Código del dueño/)).toHaveValue('583016');
    await capa.getByLabel(/^Código de autorización/).fill('729461');
    await capa.getByLabel(/^Código del panel de ventas/).fill('604817');
    await capa.getByRole('button', { name: 'Guardar y empezar' }).click();
    await expect(capa.getByRole('alert')).toHaveText('Las dos claves del local no coinciden');
    expect((await caja.pedir('GET', '/api/info')).json.seguridadPendiente).toHaveLength(4);

    await capa.getByLabel('Repite la clave').fill('la-clave-del-local');
    await capa.getByRole('button', { name: 'Guardar y empezar' }).click();
    await avisado(pagina, '🔒 Listo: esta caja ya tiene sus propias claves');
    await expect(capa).toBeHidden();
    expect((await caja.pedir('GET', '/api/info')).json.seguridadPendiente).toEqual([]);
    caja.dueno = DUENO;
    await aAdministracion(pagina, 'Turno y Caja');
    await expect(pagina.getByRole('heading', { name: /Administración/ })).toBeVisible();
  });
});

test('una tableta de la red escribe la clave del local: la caja la aprueba, la renombra y la quita', async ({
  caja,
  context,
}) => {
  const pagina = await abrir(context, caja.url);
  const t = await tabletaEnLaRed(caja, { qr: false });
  try {
    const campo = t.pagina.getByLabel('Clave del local');
    await campo.fill(CLAVES.claveLocal);
    await t.pagina.getByRole('button', { name: 'Conectar este aparato' }).click();
    await expect(t.pagina.getByRole('heading', { name: 'Falta aprobar este aparato' })).toBeVisible();

    const tarjeta = pagina.getByRole('alertdialog', { name: '📱 Un aparato quiere enlazarse' });
    await expect(tarjeta).toBeVisible();
    await expect(tarjeta).toContainText('escribió la clave del local desde 10.');
    await foto(pagina, 'aprobar-aparato');
    await tarjeta.getByRole('button', { name: 'Aprobar' }).click();
    await avisado(pagina, '✅ Aparato aprobado');
    await listo(t.pagina);
    await expect(tarjeta).toBeHidden();

    await salaDeMaquinas(pagina);
    const lista = pagina.getByRole('list', { name: 'Aparatos enlazados' });
    await expect(lista.getByRole('listitem')).toHaveCount(1);
    await lista.getByRole('button', { name: 'Nombre' }).click();
    const nombre = lista.getByLabel('Nombre del aparato');
    await nombre.fill('Tableta de la terraza que tiene un nombre demasiado largo para caber');
    await nombre.press('Enter');
    await expect(lista.getByText('Tableta de la terraza que tiene un nombr', { exact: true })).toBeVisible();
    await expect
      .poll(async () =>
        ((await caja.pedir('GET', '/api/aparatos')).json.aparatos as { nombre: string }[]).map((a) => a.nombre),
      )
      .toEqual(['Tableta de la terraza que tiene un nombr']);
    await foto(pagina, 'sala-de-maquinas');

    await lista.getByRole('button', { name: 'Quitar' }).click();
    await expect(pagina.getByText('Todavía no hay aparatos enlazados.')).toBeVisible();
    expect((await caja.pedir('GET', '/api/aparatos')).json.aparatos).toEqual([]);
  } finally {
    await t.cerrar();
  }
});

test('la tarjeta de enlace: QR y dirección; «Olvidar todos» obliga a la tableta a enlazarse otra vez', async ({
  caja,
  context,
}) => {
  const t = await tabletaEnLaRed(caja);
  try {
    const pagina = await abrir(context, caja.url);
    await salaDeMaquinas(pagina);
    const qr = pagina.getByRole('img', { name: 'QR para enlazar' });
    await expect(qr).toBeVisible();
    expect(await qr.getAttribute('src')).toMatch(/^data:image\/png;base64,/);
    const enlace = String((await caja.pedir('GET', '/api/config')).json.qr);
    const tarjeta = pagina.getByRole('region', { name: '2 · Conectar tabletas y teléfonos' });
    await expect(tarjeta.getByText(enlace.split('?')[0]!, { exact: true })).toBeVisible();
    await pagina.getByRole('button', { name: /^Olvidar todos \(1\)$/ }).click();
    await pagina
      .getByRole('dialog', { name: '¿Olvidar todos los aparatos enlazados?' })
      .getByRole('button', { name: 'Sí, olvidar' })
      .click();
    await avisado(pagina, 'Aparatos olvidados: vuelve a enlazarlos');
    await expect(pagina.getByRole('button', { name: /^Olvidar todos \(0\)$/ })).toBeVisible();
    await t.pagina.reload();
    await expect(t.pagina.getByRole('button', { name: 'Conectar este aparato' })).toBeVisible();
  } finally {
    await t.cerrar();
  }
});

test('respaldar ahora deja un archivo en la carpeta; el correo de prueba llega al servicio; la clave del panel y encenderlo llegan a la caja', async ({
  caja,
  context,
}) => {
  await caja.ajustar({ correos: { destinatarios: ['dueno@e2e.prueba'] } });
  const pagina = await abrir(context, caja.url);
  await salaDeMaquinas(pagina);
  const carpeta = join(caja.datos, 'respaldos');
  const antes = (() => {
    try {
      return readdirSync(carpeta).length;
    } catch {
      return 0;
    }
  })();
  await pagina.getByRole('button', { name: '💾 Respaldar ahora' }).click();
  await avisado(pagina, '💾 Respaldo guardado');
  expect(readdirSync(carpeta).length).toBe(antes + 1);

  await pagina.getByRole('button', { name: 'Mandar correo de prueba' }).click();
  await avisado(pagina, '✉️ Correo de prueba enviado a los destinatarios de Mensajería');
  const correos = await caja.falsas('correo');
  expect(correos).toHaveLength(1);
  const cuerpo = JSON.parse(correos[0]!.cuerpo) as { subject: string; to: string[] };
  expect(cuerpo.subject).toBe('Prueba de correo · Velantro');
  expect(cuerpo.to).toEqual(['dueno@e2e.prueba']);

  const panel = pagina.getByRole('region', { name: '5 · Panel del dueño (celular)' });
  await expect(panel.getByRole('button', { name: '▶ Encender panel' })).toBeDisabled();
  await panel.getByLabel('Clave del panel').fill('corta');
  await expect(panel.getByRole('button', { name: 'Guardar clave' })).toBeDisabled();
  await panel.getByLabel('Clave del panel').fill('clave-del-panel-1');
  await panel.getByRole('button', { name: 'Guardar clave' }).click();
  await avisado(pagina, 'Clave del panel guardada');
  await panel.getByRole('button', { name: '▶ Encender panel' }).click();
  await avisado(pagina, 'Panel encendido');
  const estado = (await caja.pedir('GET', '/api/panel')).json;
  expect(estado).toMatchObject({ activo: true, tieneCodigo: true });
  await expect(panel.getByRole('img', { name: 'QR del panel del dueño' })).toBeVisible();
});
