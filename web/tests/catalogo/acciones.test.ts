// The catalogue's store actions on the real store: what each writes, what it logs, what it cascades, and
// what a hub receives and refuses.
import { afterEach, describe, expect, it } from 'vitest';
import type { Producto } from '../../src/catalogo/modelo';
import type { Registro } from '../../src/registro/tipos';
import { cerrar, fixture, hubFalso, montar, type Pagina } from '../acciones/montaje';

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
});

async function pagina(r: Registro = fixture(), hub?: ReturnType<typeof hubFalso>) {
  p = await montar(r, hub);
  return { p, cat: await import('../../src/catalogo/acciones'), modelo: await import('../../src/catalogo/modelo') };
}

function hamburguesa(r: Registro, cambios: Partial<Producto> = {}): Producto {
  return { ...(r.productos.find((x) => x.id === 'p-hamb') as unknown as Producto), ...cambios };
}

describe('guardarProducto', () => {
  it.each([
    [
      'alta',
      (r: Registro, m: { productoNuevo: (r: Registro) => Producto }) => ({
        ...m.productoNuevo(r),
        nombre: 'Tacos',
        precio: 35.5,
      }),
      [['catalogo', 'Dio de alta el producto «Tacos» a $35.50']],
    ],
    ['solo el nombre', (r: Registro) => hamburguesa(r, { nombre: 'Hamburguesa doble' }), []],
    [
      'el precio',
      (r: Registro) => hamburguesa(r, { precio: 120 }),
      [['cambio-precio', 'Cambió el precio de «Hamburguesa»: $100.00 → $120.00']],
    ],
  ])('%s: lo que queda en la bitácora', async (_n, hacer, esperado) => {
    const { p, cat, modelo } = await pagina();
    const producto = hacer(p.r, modelo);
    cat.guardarProducto(producto);
    await p.listo();
    const log = await p.log();
    expect(log.map((e) => [e.tipo, e.texto])).toEqual(esperado);
    if (esperado[0]?.[0] === 'cambio-precio')
      expect(log[0]!.datos).toEqual({ productoId: 'p-hamb', antes: 100, despues: 120 });
    expect(p.r.productos.filter((x) => x.id === producto.id)).toEqual([producto]);
  });

  it('reemplaza en su lugar y lleva su registro de inventario: creado, renombrado; un compuesto no tiene', async () => {
    const { p, cat, modelo } = await pagina(
      fixture({ insumos: [{ id: 'p-hamb', nombre: 'Hamburguesa', modo: 'unidad', existencia: 7 }] }),
    );
    cat.guardarProducto(hamburguesa(p.r, { nombre: 'Burger' }));
    const nuevo = { ...modelo.productoNuevo(p.r), nombre: 'Tacos' };
    cat.guardarProducto(nuevo);
    cat.guardarProducto({ ...modelo.productoNuevo(p.r), id: 'p-paq', nombre: 'Paquete', tipo: 'compuesto' });
    expect(p.r.productos.map((x) => x.id)).toEqual([
      'p-hamb',
      'p-papas',
      'p-cerveza',
      'p-agua',
      'p-combo',
      nuevo.id,
      'p-paq',
    ]);
    expect(p.r.insumos).toEqual([
      { id: 'p-hamb', nombre: 'Burger', modo: 'unidad', existencia: 7 },
      { id: nuevo.id, nombre: 'Tacos', modo: 'unidad', unidadNombre: 'pieza', existencia: 0, stockMinimo: null },
    ]);
  });

  it('el producto guardado es una copia: cambiar el objeto después no toca el registro', async () => {
    const { p, cat } = await pagina();
    const h = hamburguesa(p.r, { ingredientes: ['cebolla'] });
    cat.guardarProducto(h);
    h.ingredientes.push('jitomate');
    expect(p.r.productos[0]!.ingredientes).toEqual(['cebolla']);
  });
});

describe('eliminar', () => {
  it('un producto se va con su registro de inventario y deja «Borró el producto»; uno que no existe no escribe nada', async () => {
    const { p, cat } = await pagina(
      fixture({
        insumos: [
          { id: 'p-hamb', nombre: 'Hamburguesa' },
          { id: 'pan', nombre: 'Pan', propio: true },
        ],
      }),
    );
    cat.eliminarProducto('p-hamb');
    cat.eliminarProducto('p-nada');
    await p.listo();
    expect(p.r.productos.map((x) => x.id)).not.toContain('p-hamb');
    expect(p.r.insumos.map((x) => x.id)).toEqual(['pan']);
    expect((await p.log()).map((e) => e.texto)).toEqual(['Borró el producto «Hamburguesa»']);
  });

  it('una categoría principal se lleva sus subcategorías; solo sus productos directos quedan sin categoría', async () => {
    const r = fixture({
      categorias: [
        { id: 'cat-com', nombre: 'Comida', padreId: null },
        { id: 'cat-ham', nombre: 'Hamburguesas', padreId: 'cat-com' },
        { id: 'cat-ant', nombre: 'Antojitos', padreId: 'cat-com' },
        { id: 'cat-beb', nombre: 'Bebidas', padreId: null },
      ],
    });
    r.productos[0]!.categoriaId = 'cat-ham';
    r.productos[1]!.categoriaId = 'cat-com';
    r.productos[2]!.categoriaId = 'cat-beb';
    const { p, cat, modelo } = await pagina(r);
    cat.eliminarCategoria('cat-com');
    expect(p.r.categorias.map((c) => c.id)).toEqual(['cat-beb']);
    expect(p.r.productos.slice(0, 3).map((x) => x.categoriaId)).toEqual(['cat-ham', null, 'cat-beb']);
    const cats = modelo.categoriasDe(p.r);
    expect(p.r.productos.slice(0, 3).map((x) => modelo.rutaCategoria(cats, x.categoriaId as string | null))).toEqual([
      'Sin categoría',
      'Sin categoría',
      'Bebidas',
    ]);
  });

  it('una estación sale de sus productos, de las zonas del personal y se lleva sus impresoras', async () => {
    const r = fixture({
      empleados: [
        { id: 'e1', nombre: 'Beto', zonas: ['est-barra', 'mesero'] },
        { id: 'e2', nombre: 'Caro', zonas: ['est-cocina'] },
      ],
    });
    r.ajustes.impresoras = [
      { id: 'i1', nombre: 'Barra', estacionId: 'est-barra' },
      { id: 'i2', nombre: 'Caja', estacionId: null },
    ];
    const { p, cat } = await pagina(r);
    cat.eliminarEstacion('est-barra');
    expect(p.r.estaciones.map((e) => e.id)).toEqual(['est-cocina']);
    expect(p.r.productos.find((x) => x.id === 'p-cerveza')!.estacionId).toBeNull();
    expect(p.r.productos.find((x) => x.id === 'p-hamb')!.estacionId).toBe('est-cocina');
    expect(p.r.empleados.map((e) => e.zonas)).toEqual([['mesero'], ['est-cocina']]);
    expect(p.r.ajustes.impresoras).toEqual([{ id: 'i2', nombre: 'Caja', estacionId: null }]);
  });
});

describe('categorías, promociones y estaciones se reemplazan por id o se agregan', () => {
  it.each([
    ['guardarCategoria', 'categorias', { id: 'cat-1', nombre: 'Postres', padreId: null }, { nombre: 'Dulces' }],
    [
      'guardarPromo',
      'promos',
      {
        id: 'promo-1',
        nombre: '2x1',
        precio: 80,
        activa: true,
        autopromo: true,
        dias: [3],
        requisitos: [{ cantidad: 2, productoIds: ['p-cerveza'] }],
      },
      { activa: false },
    ],
    [
      'guardarEstacion',
      'estaciones',
      {
        id: 'est-post',
        nombre: 'Postres',
        icono: '🍰',
        color: '#f472b6',
        kdsActiva: false,
        impresoraActiva: true,
        activa: true,
      },
      { impresoraActiva: false },
    ],
  ] as const)('%s', async (accion, tabla, doc, cambio) => {
    const { p, cat } = await pagina();
    const guardar = cat[accion] as (d: unknown) => void;
    const antes = (p.r[tabla] as unknown[]).length;
    guardar(doc);
    guardar({ ...doc, ...cambio });
    const filas = p.r[tabla] as { id: string }[];
    expect(filas).toHaveLength(antes + 1);
    expect(filas.at(-1)).toEqual({ ...doc, ...cambio });
  });

  it('eliminarPromo quita solo esa', async () => {
    const promo = (id: string) => ({
      id,
      nombre: id,
      precio: 1,
      activa: true,
      autopromo: true,
      dias: [],
      requisitos: [],
    });
    const { p, cat } = await pagina(fixture({ promos: [promo('a'), promo('b')] }));
    cat.eliminarPromo('a');
    expect(p.r.promos.map((x) => x.id)).toEqual(['b']);
  });
});

describe('con la caja', () => {
  it('el alta llega como upsert de productos e insumos; el borrado de estación como delete y lo que tocó como upsert', async () => {
    const r = fixture({ empleados: [{ id: 'e1', nombre: 'Beto', zonas: ['est-barra'] }] });
    const hub = hubFalso(r);
    const { p, cat, modelo } = await pagina(r, hub);
    cat.guardarProducto({ ...modelo.productoNuevo(p.r), nombre: 'Tacos', precio: 30 });
    cat.eliminarEstacion('est-barra');
    await p.listo();
    expect(hub.tablas().flat()).toEqual(['productos', 'insumos', 'empleados', 'estaciones', 'productos']);
    expect(hub.recibidas.flatMap((e) => e.ops).find((o) => o.tabla === 'estaciones')!.tipo).toBe('delete');
    expect(hub.servidor.estaciones.map((e) => e.id)).toEqual(['est-cocina']);
    expect(hub.servidor.productos.find((x) => x.nombre === 'Tacos')).toBeTruthy();
    expect(hub.servidor.empleados[0]!.zonas).toEqual([]);
  });

  it('un precio negativo que la caja rechaza se avisa y el registro vuelve a lo que la caja tiene', async () => {
    const r = fixture();
    const hub = hubFalso(r);
    const { p, cat } = await pagina(r, hub);
    const avisos: string[] = [];
    p.store.ponerAvisadorNube((t) => avisos.push(t));
    hub.responder = (e) =>
      e.ops.some((o) => o.tabla === 'productos')
        ? { estado: 'rechazo', error: 'Los precios no pueden ser negativos' }
        : null;
    cat.guardarProducto(hamburguesa(p.r, { extras: [{ nombre: 'Queso', precio: -5 }] }));
    expect(p.r.productos[0]!.extras).toEqual([{ nombre: 'Queso', precio: -5 }]);
    await p.listo();
    expect(avisos).toContain('⚠ Los precios no pueden ser negativos');
    expect(p.r.productos[0]!.extras).toBeUndefined();
  });
});

describe('textos del catálogo', () => {
  it.each([
    [[], 'Todos los días'],
    [undefined, 'Todos los días'],
    [[3], 'Solo los miércoles'],
    [[6], 'Solo los sábado'],
    [[0, 1, 2, 3, 4, 5, 6], 'Todos los días'],
    [[0, 5, 1], 'Lun · Vie · Dom'],
  ])('textoDias(%j) = %s', async (dias, texto) => {
    const { textoDias } = await import('../../src/catalogo/modelo');
    expect(textoDias(dias)).toBe(texto);
  });

  it('la ruta de una categoría', async () => {
    const { rutaCategoria } = await import('../../src/catalogo/modelo');
    const cats = [
      { id: 'a', nombre: 'Bebidas', padreId: null },
      { id: 'b', nombre: 'Cervezas', padreId: 'a' },
    ];
    expect([
      rutaCategoria(cats, 'b'),
      rutaCategoria(cats, 'a'),
      rutaCategoria(cats, null),
      rutaCategoria(cats, 'zz'),
    ]).toEqual(['Bebidas → Cervezas', 'Bebidas', 'Sin categoría', 'Sin categoría']);
  });
});
