// Order capture and payment against a real hub, driven through the screens: a composite product whose
// parts go to two stations, then a dollar payment with change. With VELANTRO_CAPTURAS set to a folder,
// each screen is also photographed there (kept out of the repository).
import { DUENO, type Caja } from './soporte/caja';
import { abrir, enviado, entrar, expect, foto, test } from './soporte/pruebas';

/** Tacos with a required salsa (kitchen), a soda (bar), and a combo of tacos plus a drink of choice. */
async function catalogo(caja: Caja): Promise<void> {
  const dueno = await caja.entrar(DUENO, 'admin');
  const fila = (id: string, datos: Record<string, unknown>) => ({
    id,
    datos: { id, tipo: 'unico', activo: true, categoriaId: null, ingredientes: [], extras: [], opciones: [], componentes: [], grupos: [], ...datos },
  });
  const r = await caja.pedir(
    'POST',
    '/api/ops',
    {
      de: 'e2e',
      ops: [
        {
          tabla: 'productos',
          tipo: 'upsert',
          filas: [
            fila('p-tacos', {
              nombre: 'Tacos al pastor',
              clave: 'TP',
              precio: 95,
              estacionId: 'est-cocina',
              ingredientes: ['cebolla', 'piña'],
              opciones: [{ id: 'g-salsa', nombre: 'Salsa', opciones: [{ nombre: 'Verde', precio: 0 }, { nombre: 'Roja', precio: 0 }], max: 1, obligatorio: true }],
            }),
            fila('p-refresco', { nombre: 'Refresco', clave: 'RF', precio: 35, estacionId: 'est-barra' }),
            fila('p-combo', {
              nombre: 'Combo pastor',
              precio: 140,
              tipo: 'compuesto',
              estacionId: null,
              componentes: [{ productoId: 'p-tacos', cantidad: 1 }],
              grupos: [{ id: 'g-bebida', nombre: 'Bebida', cantidad: 1, elegibles: [{ productoId: 'p-refresco', extra: 0 }] }],
            }),
          ],
        },
        { tabla: 'ajustes', tipo: 'upsert', filas: [{ id: 'unico', datos: { id: 'unico', funciones: { tipoCambio: true }, tipoCambio: { fuente: 'manual', manual: 17.2 }, operacion: { metodosPago: ['Efectivo', 'Tarjeta'] } } }] },
      ],
    },
    dueno.sesion,
  );
  expect(r.status).toBe(200);
}

test('un combo con partes en dos estaciones se captura, llega a la caja y se cobra en dólares', async ({ caja, context }) => {
  await catalogo(caja);
  const pagina = await abrir(context, caja.url);
  await entrar(caja, pagina);
  const cuentaId = (await pagina.evaluate(() =>
    (window.__velantroMandos.accion as unknown as (n: string, ...a: unknown[]) => Promise<string[]>)('abrirMesa', { nombre: '1', guardar: true }, ['Luis'], 'Luis', null, null),
  ))[0]!;
  await pagina.getByRole('button', { name: /^Comedor/ }).click();
  await pagina.getByRole('button', { name: 'Mesa 1' }).click();
  await pagina.getByRole('button', { name: '＋ Capturar' }).click();
  await expect(pagina.getByRole('heading', { name: '1 · Luis' })).toBeVisible();
  await foto(pagina, 'captura');

  await pagina.getByRole('button', { name: /^Tacos al pastor/ }).click();
  await expect(pagina.getByText('Falta elegir lo obligatorio (por ejemplo, la salsa)')).toBeVisible();
  await pagina.getByRole('button', { name: 'Verde' }).click();
  await pagina.getByRole('button', { name: 'piña' }).click();
  await foto(pagina, 'opciones');
  await pagina.getByRole('button', { name: 'Agregar al carrito · $95.00' }).click();

  await pagina.getByRole('button', { name: /^Combo pastor/ }).click();
  await pagina.getByRole('button', { name: 'Agregar Refresco' }).click();
  await pagina.getByRole('button', { name: 'Agregar al carrito · $140.00' }).click();
  await pagina.getByRole('searchbox', { name: 'Buscar' }).fill('rf');
  await foto(pagina, 'busqueda');
  await pagina.getByRole('button', { name: 'Carrito' }).click();
  await foto(pagina, 'carrito');
  await pagina.getByRole('button', { name: '📨 ENVIAR PEDIDO · $235.00' }).click();

  await expect(pagina.getByText('Orden #1 · cuenta abierta')).toBeVisible();
  await enviado(pagina);
  const hub = await caja.registro();
  const lineas = (hub.lineas as { id: string; cuentaId: string; nombreProducto: string }[]).filter((l) => l.cuentaId === cuentaId);
  expect(lineas.map((l) => l.nombreProducto).sort()).toEqual(['Combo pastor', 'Tacos al pastor']);
  const combo = lineas.find((l) => l.nombreProducto === 'Combo pastor')!;
  const comandas = (hub.pedidos as { lineaId: string; estacionId: string }[]).filter((p) => p.lineaId === combo.id).map((p) => p.estacionId);
  expect(comandas.sort()).toEqual(['est-barra', 'est-cocina']);
  expect(await pagina.evaluate(() => window.__velantro.sesion())).toMatchObject({ pantalla: { n: 'cuenta' } });
  await foto(pagina, 'cuenta-movimientos');
  await pagina.getByRole('button', { name: 'Ticket' }).click();
  await foto(pagina, 'cuenta-ticket');

  await pagina.getByRole('button', { name: '💵 Pagar' }).click();
  await foto(pagina, 'cobro-uno');
  await pagina.getByRole('button', { name: 'Pago dividido' }).click();
  await pagina.getByLabel(/^💵 Efectivo/).fill('100');
  await pagina.getByLabel(/Tarjeta/).fill('100');
  await expect(pagina.getByText('Suman $200.00; deben sumar $235.00')).toBeVisible();
  await foto(pagina, 'cobro-dividido');
  await pagina.getByRole('button', { name: 'Un método' }).click();
  await pagina.getByRole('button', { name: /Dólares/ }).click();
  await expect(pagina.getByText('US$ 13.67')).toBeVisible();
  await pagina.getByLabel('¿Cuántos dólares entregan?').fill('20');
  await expect(pagina.getByText('Cambio en pesos: $109.00')).toBeVisible();
  await foto(pagina, 'cobro-dolares');
  await pagina.getByRole('button', { name: 'Confirmar pago · $235.00' }).click();
  await enviado(pagina);
  const pagada = ((await caja.registro()).cuentas as { id: string; estatus: string; folio: unknown; pagos: { metodo: string; cambio?: number }[] }[]).find((c) => c.id === cuentaId)!;
  expect(pagada.estatus).toBe('pagada');
  expect(pagada.pagos).toEqual([expect.objectContaining({ metodo: 'Dólares', cambio: 109 })]);
});
