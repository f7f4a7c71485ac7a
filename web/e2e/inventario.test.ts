// The inventory against the real hub: the owner's item and its link, waiters' sales taking stock on the
// hub (two at once both count), returns, the dining room's limits, turning it off, and a production.
// With VELANTRO_CAPTURAS set, the screens are photographed there.
import type { Browser, Page } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { read } from 'xlsx';
import { abrir, avisado, entrar, enviado, expect, foto, test } from './soporte/pruebas';
import { CLAVES, type Caja } from './soporte/caja';
import { aAdministracion, accion, pieza, producto, sembrarProductos } from './soporte/servicio';

const nuevaPagina = async (browser: Browser, url: string) =>
  abrir(await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true }), url);
type Fila = Record<string, unknown> & { id: string };
const insumos = async (caja: Caja) => (await caja.registro()).insumos as Fila[];
const lineasDe = async (caja: Caja): Promise<Fila[]> => (await caja.registro()).lineas as Fila[];
const pan = async (caja: Caja) => (await insumos(caja)).find((i) => i.nombre === 'Pan')?.existencia;

async function mesero(browser: Browser, caja: Caja, mesa: string): Promise<{ p: Page; cuenta: string }> {
  const p = await nuevaPagina(browser, caja.url);
  await entrar(caja, p);
  const [cuenta] = (await accion(
    p,
    'abrirMesa',
    { nombre: mesa, guardar: true },
    ['A'],
    'Luis',
    null,
    null,
  )) as string[];
  return { p, cuenta: cuenta! };
}

async function altaDePan(dueno: Page): Promise<void> {
  await dueno.getByRole('button', { name: 'Encender' }).click();
  await expect(dueno.getByText('Inventario ENCENDIDO', { exact: true })).toBeVisible();
  await dueno.getByRole('button', { name: '＋ Nuevo insumo' }).click();
  const editor = dueno.getByRole('dialog', { name: '📦 Nuevo insumo' });
  await editor.getByPlaceholder(/Ej\. Pan de hamburguesa/).fill('Pan');
  await editor.getByRole('textbox', { name: /Existencia actual/ }).fill('10');
  await editor.getByRole('button', { name: '＋ Enlazar un producto' }).click();
  await editor.getByRole('combobox', { name: 'Renglón 1' }).selectOption({ label: 'Hamburguesa' });
  await foto(dueno, 'inventario-editor-propio');
  await editor.getByRole('button', { name: 'Dar de alta' }).click();
  await avisado(dueno, 'Insumo «Pan» dado de alta');
  await enviado(dueno);
}

test('Inventario: ventas de dos meseros descuentan en la caja, al inventario regresa y como merma no', async ({
  caja,
  browser,
}) => {
  await sembrarProductos(caja, [producto('p-hamb', 'Hamburguesa', 100, null)]);
  const dueno = await nuevaPagina(browser, caja.url);
  await aAdministracion(dueno, '📦 Inventario');
  await altaDePan(dueno);
  await expect.poll(() => pan(caja)).toBe(10);

  const a = await mesero(browser, caja, '1');
  expect(
    await accion(a.p, 'enviarPedido', a.cuenta, [await pieza(a.p, 'p-hamb'), await pieza(a.p, 'p-hamb')], 'Luis', {}),
  ).toBe(true);
  await enviado(a.p);
  await expect.poll(() => pan(caja)).toBe(8);
  // The owner's tab hears the sale through the hub.
  await expect(dueno.getByRole('article', { name: 'Pan' }).getByText(/^8 /)).toBeVisible();
  await foto(dueno, 'inventario-encendido');

  const b = await mesero(browser, caja, '2');
  await Promise.all([
    accion(a.p, 'enviarPedido', a.cuenta, [await pieza(a.p, 'p-hamb')], 'Luis', {}),
    accion(b.p, 'enviarPedido', b.cuenta, [await pieza(b.p, 'p-hamb')], 'Luis', {}),
  ]);
  await Promise.all([enviado(a.p), enviado(b.p)]);
  await expect.poll(() => pan(caja)).toBe(6);

  const lineas = (await lineasDe(caja)).filter((l) => l.cuentaId === b.cuenta);
  await expect
    .poll(() => b.p.evaluate(() => window.__velantro.registro()!.insumos.find((i) => i.nombre === 'Pan')?.existencia))
    .toBe(6);
  // Cancelling asks for the authorisation code.
  expect(await b.p.evaluate((codigo) => window.__velantroMandos.autorizar(codigo), CLAVES.codigoAutorizacion)).toBe(
    true,
  );
  await accion(b.p, 'cancelarLineas', [lineas[0]!.id], 'Luis', true);
  await enviado(b.p);
  await expect
    .poll(async () => (await lineasDe(caja)).find((l) => l.id === lineas[0]!.id)?.cancelada != null)
    .toBe(true);
  await expect.poll(() => pan(caja)).toBe(7);
  const lineasA = (await lineasDe(caja)).filter((l) => l.cuentaId === a.cuenta);
  expect(await a.p.evaluate((codigo) => window.__velantroMandos.autorizar(codigo), CLAVES.codigoAutorizacion)).toBe(
    true,
  );
  expect(await accion(a.p, 'cancelarLineas', [lineasA[0]!.id], 'Luis', false)).toBe(true);
  await enviado(a.p);
  await expect
    .poll(async () => (await lineasDe(caja)).find((l) => l.id === lineasA[0]!.id)?.cancelada != null)
    .toBe(true);
  expect(await pan(caja)).toBe(7);

  // A dining-room session may move stock, not rename the item.
  const sesion = await caja.entrar({ id: 'emp-luis', nombre: 'Luis', codigo: '1357', zonas: ['comedor'] }, 'comedor');
  const item = (await insumos(caja)).find((i) => i.nombre === 'Pan')!;
  const r = await caja.pedir(
    'POST',
    '/api/ops',
    {
      de: 'e2e',
      ops: [
        {
          tabla: 'insumos',
          tipo: 'upsert',
          filas: [{ id: item.id, datos: { ...item, nombre: 'Bolillo' }, antes: item }],
        },
      ],
    },
    sesion.sesion,
  );
  expect(JSON.stringify(r.json)).toContain('Desde el comedor solo se mueven existencias');

  // Off with the owner's code: a sale then moves nothing.
  await dueno.getByRole('button', { name: 'Apagar' }).click();
  await dueno.getByRole('button', { name: 'Entiendo, continuar' }).click();
  const pad = dueno.getByRole('dialog', { name: 'Contraseña de administrador' });
  for (const d of caja.dueno.codigo) await pad.getByRole('button', { name: d, exact: true }).click();
  await pad.getByRole('button', { name: 'Aceptar' }).click();
  await avisado(dueno, 'Inventario APAGADO: no se registrará ningún cambio');
  await foto(dueno, 'inventario-apagado');
  await enviado(dueno);
  await expect.poll(() => a.p.evaluate(() => window.__velantro.registro()!.ajustes.inventarioActivo)).toBe(false);
  await accion(a.p, 'enviarPedido', a.cuenta, [await pieza(a.p, 'p-hamb')], 'Luis', {});
  await enviado(a.p);
  expect(await pan(caja)).toBe(7);
});

test('Inventario general: producir una salsa baja sus ingredientes en la caja y el costeo baja a Excel', async ({
  caja,
  browser,
}) => {
  await caja.ajustar({ inventarioActivo: true, funciones: { inventarioGeneral: true } });
  await sembrarProductos(caja, [
    producto('p-enchi', 'Enchiladas', 90, null, { descuenta: [{ id: 'ins-salsa', cantidad: 0.5 }] }),
  ]);
  const { comoDueno } = await import('./soporte/pruebas');
  await comoDueno(caja, [
    {
      tabla: 'insumos',
      tipo: 'upsert',
      filas: [
        {
          id: 'ins-chile',
          datos: {
            id: 'ins-chile',
            nombre: 'Chile',
            propio: true,
            modo: 'porcion',
            unidadNombre: 'kg',
            existencia: 5,
            stockMinimo: null,
            costo: 40,
          },
        },
        {
          id: 'ins-jito',
          datos: {
            id: 'ins-jito',
            nombre: 'Jitomate',
            propio: true,
            modo: 'porcion',
            unidadNombre: 'kg',
            existencia: 10,
            stockMinimo: 2,
            costo: 20,
          },
        },
        {
          id: 'ins-salsa',
          datos: {
            id: 'ins-salsa',
            nombre: 'Salsa',
            propio: true,
            modo: 'porcion',
            unidadNombre: 'litro',
            existencia: 0,
            stockMinimo: null,
            elaborado: {
              ingredientes: [
                { id: 'ins-jito', cantidad: 2 },
                { id: 'ins-chile', cantidad: 0.25 },
              ],
              rinde: 2,
            },
          },
        },
      ],
    },
  ]);
  const dueno = await nuevaPagina(browser, caja.url);
  await aAdministracion(dueno, '📦 Inventario');
  await dueno.getByRole('article', { name: 'Salsa' }).getByRole('button', { name: '🥣 Producir' }).click();
  const dialogo = dueno.getByRole('dialog', { name: '🥣 Producir Salsa' });
  await dialogo.getByRole('textbox', { name: /Lotes/ }).fill('2');
  await foto(dueno, 'inventario-producir');
  await dialogo.getByRole('button', { name: 'Registrar producción' }).click();
  await enviado(dueno);
  await expect
    .poll(async () => Object.fromEntries((await insumos(caja)).map((i) => [i.id, i.existencia])))
    .toMatchObject({ 'ins-chile': 4.5, 'ins-jito': 6, 'ins-salsa': 4 });

  await dueno.getByRole('tab', { name: '💹 Costeo y márgenes' }).click();
  await expect(dueno.getByRole('cell', { name: 'Enchiladas' })).toBeVisible();
  await foto(dueno, 'inventario-costeo');
  const descarga = dueno.waitForEvent('download');
  await dueno.getByRole('button', { name: '⬇ Excel' }).click();
  const archivo = await descarga;
  expect(archivo.suggestedFilename()).toMatch(/^costeo-\d{4}-\d\d-\d\d\.xlsx$/);
  const libro = read(readFileSync(await archivo.path()));
  expect(libro.SheetNames).toEqual(['Costeo', 'Insumos']);
});
