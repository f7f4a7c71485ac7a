// Administración's staff and dining-room tabs on the real hub: a new employee typed in the editor enters
// with that code (the hub keeps it protected), and tables added in bulk reach the hub and survive a reload.
// With VELANTRO_CAPTURAS set, both tabs are photographed there.
import { abrir, enviado, expect, foto, test } from './soporte/pruebas';
import { aAdministracion } from './soporte/servicio';

test('alta de un empleado: el hub guarda su código protegido y con él entra', async ({ caja, context }) => {
  const pagina = await abrir(context, caja.url);
  await aAdministracion(pagina, '👥 Personal');
  await pagina.getByRole('button', { name: '＋ Empleado' }).click();
  const editor = pagina.getByRole('dialog', { name: 'Nuevo empleado' });
  await editor.getByLabel('Nombre').fill('Beto');
  await editor.getByLabel('Código único (4 a 6 dígitos)').fill('482199');
  await editor.getByRole('button', { name: '🔐 Administración' }).click();
  await editor.getByRole('button', { name: 'Guardar' }).click();
  await expect(editor).toBeHidden();
  await enviado(pagina);
  const r = await caja.registro();
  const beto = (r.empleados as { nombre: string; zonas: string[] }[]).find((e) => e.nombre === 'Beto');
  expect(beto?.zonas).toEqual(['comedor', 'admin']);
  expect(JSON.stringify(r)).not.toContain('482199');
  const sesion = await caja.entrar({ id: '', nombre: 'Beto', codigo: '482199', zonas: [] }, 'admin');
  expect(sesion.sesion).toBeTruthy();
  await foto(pagina, 'admin-personal');
});

test('mesas en lote: llegan al hub con su zona y siguen tras recargar', async ({ caja, context }) => {
  const pagina = await abrir(context, caja.url);
  await aAdministracion(pagina, '🪑 Comedor');
  const zonas = pagina.getByLabel('Zonas / secciones');
  await zonas.getByLabel('Nueva zona').fill('Terraza');
  await zonas.getByRole('button', { name: 'Agregar zona' }).click();
  await pagina.getByRole('button', { name: '＋ Varias' }).click();
  const dialogo = pagina.getByRole('dialog', { name: '＋ Agregar varias mesas' });
  await dialogo.getByLabel('A la').fill('6');
  await dialogo.getByRole('button', { name: '📍 Terraza' }).click();
  await dialogo.getByRole('button', { name: 'Agregar 6' }).click();
  await enviado(pagina);
  const r = await caja.registro();
  const nuevas = (r.mesas as unknown as { nombre: string; seccionId: string | null }[]).filter((m) =>
    m.nombre.startsWith('Mesa '),
  );
  expect(nuevas.map((m) => m.nombre)).toEqual(['Mesa 1', 'Mesa 2', 'Mesa 3', 'Mesa 4', 'Mesa 5', 'Mesa 6']);
  expect(new Set(nuevas.map((m) => m.seccionId)).size).toBe(1);
  await foto(pagina, 'admin-comedor');
  await pagina.getByRole('switch', { name: /Mapa de mesas/ }).click();
  await pagina.getByRole('button', { name: /^Chico/ }).click();
  await pagina.getByRole('button', { name: '＋ Mesa 1' }).click();
  await pagina.getByLabel('Acomodo del mapa').scrollIntoViewIfNeeded();
  await foto(pagina, 'admin-comedor-mapa');
  await expect
    .poll(async () => ((await caja.registro()).ajustes as { operacion?: { mapa?: unknown } }).operacion?.mapa)
    .toEqual({ ancho: 5, alto: 5, pisos: 1 });
  await pagina.reload();
  await aAdministracion(pagina, '🪑 Comedor');
  await expect(pagina.getByText(/Mesas del local · 6 dadas de alta/)).toBeVisible();
});
