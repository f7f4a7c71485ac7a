// Stock through the real store: sending and cancelling take and return it, the inventory actions write
// and log what they should, and what reaches a hub carries the figure it started from.
import { afterEach, describe, expect, it } from 'vitest';
import type { Documento, Registro } from '../../src/registro/tipos';
import { cuenta } from '../soporte';
import { cerrar, fixture, hubFalso, montar, pieza, type Pagina } from '../acciones/montaje';

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
});

const insumo = (id: string, nombre: string, existencia: number, cambios: Documento | object = {}): Documento => ({
  id,
  nombre,
  modo: 'unidad',
  unidadNombre: 'pieza',
  existencia,
  stockMinimo: null,
  ...cambios,
});

function conStock(encendido = true): Registro {
  const r = fixture({
    cuentas: [cuenta('c1')],
    insumos: [
      insumo('p-hamb', 'Hamburguesa', 5),
      insumo('p-papas', 'Papas', 10),
      insumo('p-cerveza', 'Cerveza', 10),
      insumo('p-combo', 'Combo', 3),
      insumo('ins-pan', 'Pan', 10, { propio: true }),
    ],
    seccionesInventario: [
      { id: 'sinv-1', nombre: 'Barra', orden: 1 },
      { id: 'sinv-2', nombre: 'Cocina', orden: 2 },
    ],
  });
  r.ajustes = { ...r.ajustes, inventarioActivo: encendido };
  r.productos.find((x) => x.id === 'p-hamb')!.descuenta = [
    { id: 'ins-pan', cantidad: 1 },
    { id: 'p-hamb', cantidad: 1 },
  ];
  return r;
}
const stock = (p: Pagina) => Object.fromEntries(p.r.insumos.map((i) => [i.id, i.existencia]));
const acciones = () => import('../../src/inventario/acciones');

async function enviar(p: Pagina, productoId: string, extra: Record<string, unknown> = {}) {
  expect(await p.acciones.enviarPedido('c1', [pieza(p.r, productoId, extra)], 'Ana')).toBe(true);
  return p.r.lineas.at(-1)!;
}

describe('vender y cancelar', () => {
  it('apagado: no se mueve nada y la línea lleva consumo []; cancelarla al volver a encender no regresa nada', async () => {
    p = await montar(conStock(false));
    const l = await enviar(p, 'p-hamb');
    expect(l.consumo).toEqual([]);
    expect(stock(p)).toMatchObject({ 'p-hamb': 5, 'ins-pan': 10 });
    p.store.useRegistro.setState({ r: { ...p.r, ajustes: { ...p.r.ajustes, inventarioActivo: true } } });
    p.acciones.cancelarLineas([l.id], 'Ana', true);
    expect(stock(p)).toMatchObject({ 'p-hamb': 5, 'ins-pan': 10 });
  });

  it('el combo toma sus partes y lo elegido, nunca lo suyo; como merma no regresa nada', async () => {
    p = await montar(conStock());
    const l = await enviar(p, 'p-combo', { eleccion: { 'g-beb': ['p-cerveza', 'p-cerveza'] } });
    expect(l.consumo).toEqual([
      { id: 'p-papas', cantidad: 0.5 },
      { id: 'p-cerveza', cantidad: 2 },
    ]);
    expect(stock(p)).toEqual({ 'p-hamb': 5, 'p-papas': 9.5, 'p-cerveza': 8, 'p-combo': 3, 'ins-pan': 10 });
    p.acciones.cancelarLineas([l.id], 'Ana', false);
    expect(stock(p)).toMatchObject({ 'p-papas': 9.5, 'p-cerveza': 8 });
  });

  it('al inventario regresa exactamente lo que tomó, aunque las ligas cambiaran después', async () => {
    p = await montar(conStock());
    const l = await enviar(p, 'p-hamb');
    expect(l.consumo).toEqual([
      { id: 'ins-pan', cantidad: 1 },
      { id: 'p-hamb', cantidad: 1 },
    ]);
    expect(stock(p)).toMatchObject({ 'p-hamb': 4, 'ins-pan': 9 });
    const inv = await acciones();
    inv.guardarInsumo(
      p.r.insumos.find((i) => i.id === 'ins-pan')!,
      [{ productoId: 'p-hamb', descuenta: [{ id: 'ins-pan', cantidad: 3 }] }],
    );
    p.acciones.cancelarLineas([l.id], 'Ana', true);
    expect(stock(p)).toMatchObject({ 'p-hamb': 5, 'ins-pan': 10 });
    await p.listo();
    expect((await p.log()).map((e) => e.texto)).toContain('Canceló Hamburguesa (regresó al inventario)');
  });

  it('una línea vieja sin consumo regresa por las ligas de hoy de su producto', async () => {
    p = await montar(conStock());
    const l = await enviar(p, 'p-combo', { eleccion: { 'g-beb': ['p-cerveza'] } });
    p.store.useRegistro.setState({
      r: {
        ...p.r,
        lineas: p.r.lineas.map((x) => (x.id === l.id ? ({ ...x, consumo: undefined } as unknown as typeof x) : x)),
      },
    });
    p.acciones.cancelarLineas([l.id], 'Ana', true);
    expect(stock(p)).toMatchObject({ 'p-papas': 10, 'p-cerveza': 10 });
  });

  it('un producto nuevo toma uno de lo suyo; con descuenta [] ya no toma nada', async () => {
    p = await montar(conStock());
    const cat = await import('../../src/catalogo/acciones');
    const modelo = await import('../../src/catalogo/modelo');
    const nuevo = { ...modelo.productoNuevo(p.r), nombre: 'Tacos', precio: 30 };
    cat.guardarProducto(nuevo);
    p.store.useRegistro.setState({
      r: { ...p.r, insumos: p.r.insumos.map((i) => (i.id === nuevo.id ? { ...i, existencia: 4 } : i)) },
    });
    await enviar(p, nuevo.id);
    expect(stock(p)[nuevo.id]).toBe(3);
    (await acciones()).guardarInsumo(
      p.r.insumos.find((i) => i.id === nuevo.id)!,
      [{ productoId: nuevo.id, descuenta: [] }],
    );
    expect((await enviar(p, nuevo.id)).consumo).toEqual([]);
    expect(stock(p)[nuevo.id]).toBe(3);
  });
});

describe('acciones del inventario', () => {
  it('lo que cada una deja en la bitácora', async () => {
    p = await montar(conStock());
    const inv = await acciones();
    const pan = () => p!.r.insumos.find((i) => i.id === 'ins-pan')!;
    inv.guardarInsumo(insumo('ins-tor', 'Tortilla', 30, { propio: true, unidadNombre: 'kg' }));
    inv.guardarInsumo({ ...pan(), existencia: 12.5 });
    inv.guardarInsumo({ ...pan(), secciones: ['sinv-1', 'sinv-x'] });
    inv.guardarSeccionInventario(null, '  Bodega ');
    inv.guardarSeccionInventario('sinv-1', 'Bar');
    inv.guardarSeccionInventario(null, '   ');
    inv.traspasarInsumo('ins-pan', null, 'sinv-2');
    inv.traspasarInsumo('ins-pan', 'sinv-1', 'sinv-zz');
    inv.eliminarSeccionInventario('sinv-2');
    inv.eliminarSeccionInventario('nadie');
    await p.listo();
    const log = await p.log();
    expect(log.map((e) => [e.tipo, e.texto])).toEqual([
      ['inventario', 'Dio de alta el insumo «Tortilla» con 30 kg'],
      ['inventario', 'Ajustó la existencia de «Pan»: 10 → 12.5 pieza'],
      ['traspaso', 'Traspaso de «Pan»: sin sección → Barra, —'],
      ['inventario', 'Creó la sección de inventario «Bodega»'],
      ['inventario', 'Renombró la sección de inventario a «Bar»'],
      ['traspaso', 'Traspaso de «Pan»: sin sección → Cocina'],
      ['traspaso', 'Traspaso de «Pan»: Bar → —'],
      ['inventario', 'Borró la sección de inventario «Cocina» (sus insumos quedan sin esa sección; nada se pierde)'],
    ]);
    expect(log[1]!.datos).toEqual({ insumoId: 'ins-pan', antes: 10, despues: 12.5 });
    expect(log[2]!.datos).toEqual({ insumoId: 'ins-pan', de: [], a: ['sinv-1', 'sinv-x'] });
    expect(log[6]!.datos).toEqual({ insumoId: 'ins-pan', de: 'sinv-1', a: 'sinv-zz' });
    expect(pan().secciones).toEqual(['sinv-x', 'sinv-zz']);
    expect(p.r.seccionesInventario!.map((s) => [s.nombre, s.orden])).toEqual([
      ['Bar', 1],
      ['Bodega', 3],
    ]);
  });

  it('traspasar desde ninguna agrega y conserva las demás; entre dos reemplaza; a una que ya tiene no la repite', async () => {
    const r = conStock();
    r.insumos.find((i) => i.id === 'ins-pan')!.secciones = ['sinv-1'];
    p = await montar(r);
    const inv = await acciones();
    const secciones = () => p!.r.insumos.find((i) => i.id === 'ins-pan')!.secciones;
    inv.traspasarInsumo('ins-pan', null, 'sinv-2');
    expect(secciones()).toEqual(['sinv-1', 'sinv-2']);
    inv.traspasarInsumo('ins-pan', 'sinv-2', 'sinv-1');
    expect(secciones()).toEqual(['sinv-1']);
  });

  it('eliminar: solo un insumo propio, y se quita de cada liga', async () => {
    const r = conStock();
    r.productos.find((x) => x.id === 'p-papas')!.consumo = { deId: 'ins-pan', cantidad: 2 };
    p = await montar(r);
    const inv = await acciones();
    inv.eliminarInsumo('p-hamb');
    expect(p.r.insumos.some((i) => i.id === 'p-hamb')).toBe(true);
    inv.eliminarInsumo('ins-pan');
    expect(p.r.insumos.some((i) => i.id === 'ins-pan')).toBe(false);
    expect(p.r.productos.find((x) => x.id === 'p-hamb')!.descuenta).toEqual([{ id: 'p-hamb', cantidad: 1 }]);
    expect(p.r.productos.find((x) => x.id === 'p-papas')!.consumo).toEqual({ deId: null, cantidad: 1 });
  });

  it('guardarInsumo liga solo productos sencillos que existen, cada entrada reducida a id y cantidad', async () => {
    p = await montar(conStock());
    const inv = await acciones();
    inv.guardarInsumo(
      p.r.insumos.find((i) => i.id === 'ins-pan')!,
      [
        {
          productoId: 'p-papas',
          descuenta: [{ id: 'ins-pan', cantidad: 2, nombre: 'Pan' } as { id: string; cantidad: number }],
        },
        { productoId: 'p-combo', descuenta: [{ id: 'ins-pan', cantidad: 1 }] },
        { productoId: 'p-nadie', descuenta: [{ id: 'ins-pan', cantidad: 1 }] },
      ],
    );
    expect(p.r.productos.find((x) => x.id === 'p-papas')!.descuenta).toEqual([{ id: 'ins-pan', cantidad: 2 }]);
    expect(p.r.productos.find((x) => x.id === 'p-combo')!.descuenta).toBeUndefined();
    expect(p.r.productos.some((x) => x.id === 'p-nadie')).toBe(false);
  });

  it('producir: 8 a rinde 4 toma dos tandas y lo anota; apagado, sin receta o sin unidades responde false', async () => {
    const r = conStock();
    r.insumos.push(
      insumo('ins-salsa', 'Salsa', 0, {
        propio: true,
        unidadNombre: 'litro',
        elaborado: {
          ingredientes: [
            { id: 'ins-pan', cantidad: 0.3333 },
            { id: 'p-papas', cantidad: 1 },
          ],
          rinde: 4,
        },
      }),
    );
    p = await montar(r);
    const inv = await acciones();
    expect(inv.producirElaborado('ins-salsa', 0, 'Eva')).toBe(false);
    expect(inv.producirElaborado('ins-pan', 2, 'Eva')).toBe(false);
    expect(inv.producirElaborado('ins-salsa', 8, 'Eva')).toBe(true);
    expect(stock(p)).toMatchObject({ 'ins-salsa': 8, 'ins-pan': 9.3334, 'p-papas': 8 });
    await p.listo();
    const log = await p.log();
    expect(log.map((e) => [e.tipo, e.texto, e.por])).toEqual([
      ['produccion', 'Produjo 8 litro de «Salsa» (gastó 0.667 pieza de Pan, 2 pieza de Papas)', 'Eva'],
    ]);
    expect(log[0]!.datos).toEqual({ insumoId: 'ins-salsa', unidades: 8 });

    p.store.useRegistro.setState({ r: { ...p.r, ajustes: { ...p.r.ajustes, inventarioActivo: false } } });
    expect(inv.producirElaborado('ins-salsa', 8, 'Eva')).toBe(false);
    expect(p.avisos).toEqual(['El inventario está apagado: enciéndelo para registrar la producción']);
    expect(stock(p)['ins-salsa']).toBe(8);
  });
});

describe('con la caja', () => {
  it('cada insumo tocado viaja entero con la cifra de la que partió', async () => {
    const r = conStock();
    const hub = hubFalso(r);
    p = await montar(r, hub);
    await enviar(p, 'p-hamb');
    await p.listo();
    const filas = hub.recibidas.flatMap((e) =>
      e.ops.flatMap((o) => (o.tabla === 'insumos' && o.tipo === 'upsert' ? o.filas : [])),
    );
    expect(filas.map((f) => [f.id, f.antes?.existencia, f.datos.existencia])).toEqual([
      ['p-hamb', 5, 4],
      ['ins-pan', 10, 9],
    ]);
    expect(hub.servidor.lineas.at(-1)!.consumo).toEqual([
      { id: 'ins-pan', cantidad: 1 },
      { id: 'p-hamb', cantidad: 1 },
    ]);
  });

  it('una negativa de la caja toma el camino de la cola: el aviso y el registro de la caja', async () => {
    const r = conStock();
    const hub = hubFalso(r);
    p = await montar(r, hub);
    const avisos: string[] = [];
    p.store.ponerAvisadorNube((t) => avisos.push(t));
    hub.responder = (e) =>
      e.ops.some((o) => o.tabla === 'insumos')
        ? { estado: 'rechazo', error: 'Desde el comedor solo se mueven existencias' }
        : null;
    (await acciones()).guardarInsumo({ ...p.r.insumos.find((i) => i.id === 'ins-pan')!, nombre: 'Bolillo' });
    await p.listo();
    expect(avisos).toContain('⚠ Desde el comedor solo se mueven existencias');
    expect(p.r.insumos.find((i) => i.id === 'ins-pan')!.nombre).toBe('Pan');
  });
});
