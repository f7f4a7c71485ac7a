// The service floor against a real hub, from a dining-room session: kitchen tickets of a composite
// product, merges applied or refused whole, folios handed out once, and the log with the hub's entries.
import type { Page } from '@playwright/test';
import { CLAVES, type Caja } from './soporte/caja';
import { abrir, avisado, avisosVistos, entrar, enviado, expect, listo, rastroDe, test } from './soporte/pruebas';
import { accion, pieza, producto, sembrarProductos } from './soporte/servicio';
import { conCarga } from './soporte/carga';

const registro = (pagina: Page) => pagina.evaluate(() => window.__velantro.registro()!);

/** Papas (kitchen), beer (bar) and a combo of fries plus two beers of the customer's choice. */
function catalogo(caja: Caja): Promise<void> {
  return sembrarProductos(caja, [
    producto('p-papas', 'Papas', 50, 'est-cocina'),
    producto('p-cerveza', 'Cerveza', 40, 'est-barra'),
    producto('p-combo', 'Combo', 200, null, {
      tipo: 'compuesto',
      componentes: [{ productoId: 'p-papas', cantidad: 1 }],
      grupos: [{ id: 'g-beb', nombre: 'Bebidas', cantidad: 2, elegibles: [{ productoId: 'p-cerveza', extra: 0 }] }],
    }),
  ]);
}

/** Table "1" with accounts A and B opened from that tab, each with a beer; their ids. */
async function mesaConDos(pagina: Page): Promise<[string, string]> {
  const [a, b] = (await accion(
    pagina,
    'abrirMesa',
    { nombre: '1', guardar: true },
    ['A', 'B'],
    'Luis',
    null,
    null,
  )) as string[];
  for (const id of [a!, b!])
    expect(await accion(pagina, 'enviarPedido', id, [await pieza(pagina, 'p-cerveza')], 'Luis', {})).toBe(true);
  await enviado(pagina);
  return [a!, b!];
}

test('un paquete con partes en dos estaciones da una comanda por parte en la caja', async ({ caja, context }) => {
  await catalogo(caja);
  const pagina = await abrir(context, caja.url);
  await entrar(caja, pagina);
  const [a] = (await accion(
    pagina,
    'abrirMesa',
    { nombre: '1', guardar: true },
    ['A'],
    'Luis',
    null,
    null,
  )) as string[];
  expect(
    await accion(
      pagina,
      'enviarPedido',
      a,
      [await pieza(pagina, 'p-combo', { 'g-beb': ['p-cerveza', 'p-cerveza'] })],
      'Luis',
      {},
    ),
  ).toBe(true);
  await enviado(pagina);
  const hub = await caja.registro();
  const lineas = (hub.lineas as { id: string; cuentaId: string }[]).filter((l) => l.cuentaId === a);
  expect(lineas).toHaveLength(1);
  const comandas = (
    hub.pedidos as { lineaId: string; estacionId: string; productoNombre: string; cantidad: number }[]
  ).map((k) => [k.lineaId, k.estacionId, k.productoNombre, k.cantidad]);
  expect(comandas).toEqual([
    [lineas[0]!.id, 'est-cocina', 'Papas', 1],
    [lineas[0]!.id, 'est-barra', 'Cerveza', 2],
  ]);
});

test('juntar llega entero; con un 10 % y el permiso también, en un solo lote', async ({ caja, context }) => {
  await catalogo(caja);
  const pagina = await abrir(context, caja.url);
  await entrar(caja, pagina);
  const [a, b] = await mesaConDos(pagina);

  const lotes = await caja.lotesAplicados();
  await accion(pagina, 'juntarCuentas', a, b, 'Luis');
  await enviado(pagina);
  let hub = await caja.registro();
  const cuentas = () =>
    Object.fromEntries((hub.cuentas as { id: string; estatus: string }[]).map((c) => [c.id, c.estatus]));
  expect(cuentas()).toMatchObject({ [a]: 'fusionada', [b]: 'abierta' });
  expect((hub.lineas as { cuentaId: string }[]).map((l) => l.cuentaId)).toEqual([b, b]);
  expect((hub.eventos as { cuentaId: string }[]).filter((e) => e.cuentaId === a)).toEqual([]);
  // The merge is one batch; the log entry before it is one more.
  expect(await caja.lotesAplicados()).toBe(lotes + 2);
  expect((await avisosVistos(pagina)).join(' ')).not.toContain('⚠');

  const [c, d] = (await accion(
    pagina,
    'abrirMesa',
    { nombre: '2', guardar: true },
    ['C', 'D'],
    'Luis',
    null,
    null,
  )) as string[];
  for (const id of [c!, d!]) await accion(pagina, 'enviarPedido', id, [await pieza(pagina, 'p-papas')], 'Luis', {});
  expect(await pagina.evaluate((codigo) => window.__velantroMandos.autorizar(codigo), CLAVES.codigoAutorizacion)).toBe(
    true,
  );
  await accion(pagina, 'descuentoCuenta', c, 'porcentaje', 10, 'Luis');
  await enviado(pagina);
  const antes = await caja.lotesAplicados();
  await accion(pagina, 'juntarCuentas', c, d, 'Luis');
  await enviado(pagina);
  hub = await caja.registro();
  expect(cuentas()).toMatchObject({ [c!]: 'fusionada', [d!]: 'abierta' });
  const lineaDe = (hub.lineas as { cuentaId: string; descuento: unknown }[]).filter((l) => l.cuentaId === d);
  expect(lineaDe.map((l) => l.descuento)).toEqual([{ tipo: 'porcentaje', valor: 10, por: 'Luis' }, null]);
  expect(await caja.lotesAplicados()).toBe(antes + 2);
  expect((await avisosVistos(pagina)).join(' ')).not.toContain('⚠');
});

test('juntar rechazado por la caja (el destino se cobró en otro aparato): origen y líneas como estaban, y el aviso', async ({
  caja,
  context,
  browser,
}) => {
  await catalogo(caja);
  const pagina = await abrir(context, caja.url);
  await entrar(caja, pagina);
  const [a, b] = await mesaConDos(pagina);

  const otro = await browser.newContext();
  try {
    const segunda = await abrir(otro, caja.url);
    await entrar(caja, segunda);
    await context.setOffline(true);
    expect(await accion(segunda, 'pagarCuenta', b, [{ metodo: 'Efectivo', monto: 40 }], 0, 'Luis')).toBe(true);
    await enviado(segunda);
    await accion(pagina, 'juntarCuentas', a, b, 'Luis');
    await context.setOffline(false);
    // The lines would land on a paid account: the hub's text for it, after "⚠ ".
    await avisado(pagina, '⚠ Esa cuenta ya se cobró: el producto no se agregó. Abre una cuenta nueva.');
    await enviado(pagina);
    await expect.poll(async () => (await registro(pagina)).cuentas.find((c) => c.id === a)?.estatus).toBe('abierta');
    const r = await registro(pagina);
    expect(r.lineas.map((l) => l.cuentaId)).toEqual([a, b]);
    const hub = await caja.registro();
    expect((hub.cuentas as { id: string; estatus: string }[]).map((c) => [c.id, c.estatus])).toEqual([
      [a, 'abierta'],
      [b, 'pagada'],
    ]);
  } finally {
    await otro.close();
  }
});

test('dos aparatos cobran con la caja detenida y el mismo folio local: el que la caja toma segundo muestra su siguiente folio', async ({
  caja,
  context,
  browser,
}) => {
  await catalogo(caja);
  const pagina = await abrir(context, caja.url);
  await entrar(caja, pagina);
  const [a, b] = await mesaConDos(pagina);
  const otro = await browser.newContext();
  try {
    const segunda = await abrir(otro, caja.url);
    await entrar(caja, segunda);
    await expect.poll(async () => (await registro(segunda)).cuentas.length).toBe(2);
    caja.detener();
    const cobro = (p: Page, id: string) => accion(p, 'pagarCuenta', id, [{ metodo: 'Efectivo', monto: 40 }], 0, 'Luis');
    const salio = (p: Page) => p.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/api/ops'));
    const [s1] = [salio(pagina), await cobro(pagina, a)];
    await s1;
    const [s2] = [salio(segunda), await cobro(segunda, b)];
    await s2;
    expect((await registro(pagina)).cuentas.find((c) => c.id === a)!.folio).toBe(1);
    expect((await registro(segunda)).cuentas.find((c) => c.id === b)!.folio).toBe(1);
    caja.reanudar();
    await enviado(pagina);
    await enviado(segunda);
    // The hub takes the two batches in either order: the one it takes second gets 2 back in corregidas.
    const hub = await caja.registro();
    const folioEnCaja = (id: string) =>
      (hub.cuentas as { id: string; folio: number }[]).find((c) => c.id === id)!.folio;
    expect([folioEnCaja(a), folioEnCaja(b)].sort()).toEqual([1, 2]);
    await expect.poll(async () => (await registro(pagina)).cuentas.find((c) => c.id === a)!.folio).toBe(folioEnCaja(a));
    await expect
      .poll(async () => (await registro(segunda)).cuentas.find((c) => c.id === b)!.folio)
      .toBe(folioEnCaja(b));
    expect((hub.ajustes as { ticket: { folioSiguiente: number } }).ticket.folioSiguiente).toBe(3);
  } finally {
    await otro.close();
  }
});

test('recargar con un cobro en camino (caja detenida) termina con un folio y folioSiguiente movido una vez', async ({
  caja,
  context,
}) => {
  await catalogo(caja);
  const pagina = await abrir(context, caja.url);
  await entrar(caja, pagina);
  const [a] = await mesaConDos(pagina);
  caja.detener();
  const salio = pagina.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/api/ops'));
  await accion(pagina, 'pagarCuenta', a, [{ metodo: 'Efectivo', monto: 40 }], 0, 'Luis');
  await salio;
  const recarga = pagina.reload();
  caja.reanudar();
  await recarga;
  await listo(pagina);
  await enviado(pagina, 45_000);
  const hub = await caja.registro();
  expect((hub.cuentas as { id: string; folio?: number | null }[]).map((c) => [c.id, c.folio ?? null])).toEqual([
    [a, 1],
    [expect.any(String), null],
  ]);
  expect((hub.ajustes as { ticket: { folioSiguiente: number } }).ticket.folioSiguiente).toBe(2);
});

test('una cancelación autorizada llega con su permiso; la bitácora muestra la entrada de la caja junto a la de la página', async ({
  caja,
  context,
}) => {
  await catalogo(caja);
  const pagina = await abrir(context, caja.url);
  await entrar(caja, pagina);
  const [a] = await mesaConDos(pagina);
  const linea = (await registro(pagina)).lineas.find((l) => l.cuentaId === a)!;

  // Cancelling needs the permit (factory settings): the code gives it, the entry carries it.
  expect(await pagina.evaluate((codigo) => window.__velantroMandos.autorizar(codigo), CLAVES.codigoAutorizacion)).toBe(
    true,
  );
  const conPermiso = pagina.waitForRequest(
    (r) => r.url().endsWith('/api/ops') && !!r.headers()['x-permiso'] && (r.postData() ?? '').includes('"cancelada":{'),
  );
  await accion(pagina, 'cancelarLineas', [linea.id], 'Luis', false);
  await conPermiso;
  await enviado(pagina);
  expect((await avisosVistos(pagina)).join(' ')).not.toContain('⚠');
  const hub = await caja.registro();
  expect((hub.lineas as { id: string; cancelada: unknown }[]).find((l) => l.id === linea.id)!.cancelada).toMatchObject({
    por: 'Luis',
  });

  await pagina.evaluate(() => window.__velantroMandos.montarBitacora());
  const vista = pagina.locator('#sonda-bitacora');
  await expect(vista.getByText('Canceló Cerveza (merma)')).toBeVisible();
  const deLaCaja = (await pagina.evaluate(() => window.__velantroMandos.bitacora({ tipo: 'cancelacion' }))).filter(
    (e) => String(e.id).startsWith('b-caja-'),
  );
  expect(deLaCaja).toHaveLength(1);
  await expect(vista.getByText(String(deLaCaja[0]!.texto))).toBeVisible();

  // With the hub stopped the read fails: only what this page wrote. A failure tells whether the click
  // sent a read and how each read of the log ended.
  caja.detener();
  const leida = pagina.waitForRequest((r) => new URL(r.url()).pathname === '/api/bitacora', {
    timeout: conCarga(10_000),
  });
  await vista.getByRole('button', { name: 'Actualizar' }).click();
  try {
    await leida;
    await expect(vista.getByText(String(deLaCaja[0]!.texto))).toBeHidden({ timeout: conCarga(30_000) });
  } catch (e) {
    throw new Error(`${(e as Error).message}\n${rastroDe(pagina)}`, { cause: e });
  }
  await expect(vista.getByText('Canceló Cerveza (merma)')).toBeVisible();
  caja.reanudar();
});
