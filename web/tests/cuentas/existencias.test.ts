// Stock links, breakdowns, moves, purchase prices, product costs and productions over small registers.
import { describe, expect, it } from 'vitest';
import {
  aplicarProduccion,
  costoProducto,
  descuentosDe,
  desglosePiezas,
  moverExistencias,
  necesidadesProduccion,
  preciosDeInsumo,
  productosQueDescuentan,
  regresarConsumo,
  ultimaCompra,
} from '../../src/cuentas/inventario';
import type { Documento, Registro } from '../../src/registro/tipos';
import { registroVacio } from '../soporte';

function registro(encendido = true, cambios: Partial<Registro> = {}): Registro {
  return registroVacio({
    ajustes: { id: 'unico', inventarioActivo: encendido },
    insumos: [
      { id: 'a', nombre: 'A', existencia: 10, costo: 10 },
      { id: 'b', nombre: 'B', existencia: 10, costo: 20 },
      { id: 'c', nombre: 'C', existencia: 10 },
      { id: 'pan', nombre: 'Pan', existencia: 10, costo: 4, unidadNombre: 'pieza' },
      { id: 'p-combo', nombre: 'Combo', existencia: 10 },
    ],
    productos: [
      { id: 'p-a', nombre: 'A', tipo: 'unico', descuenta: [{ id: 'a', cantidad: 1 }] },
      {
        id: 'p-b',
        nombre: 'B',
        tipo: 'unico',
        descuenta: [
          { id: 'b', cantidad: 2 },
          { id: 'pan', cantidad: 1 },
        ],
      },
      {
        id: 'p-c',
        nombre: 'C',
        tipo: 'unico',
        descuenta: [
          { id: 'c', cantidad: 1 },
          { id: 'fantasma', cantidad: 1 },
        ],
      },
      {
        id: 'p-combo',
        nombre: 'Combo',
        tipo: 'compuesto',
        componentes: [
          { productoId: 'p-a', cantidad: 1 },
          { productoId: 'p-b', cantidad: 0.5 },
          { productoId: 'p-borrado', cantidad: 1 },
        ],
        grupos: [{ id: 'g', cantidad: 2, elegibles: [{ productoId: 'p-a' }, { productoId: 'p-c' }] }],
      },
    ],
    ...cambios,
  });
}
const existencias = (r: Registro) => Object.fromEntries(r.insumos.map((i) => [i.id, i.existencia]));

describe('descuentosDe', () => {
  it.each([
    [
      'una lista filtra sin id y con cantidad ≤ 0',
      {
        descuenta: [
          { cantidad: 1 },
          { id: 'a', cantidad: 0 },
          { id: 'b', cantidad: -1 },
          { id: 'c', cantidad: 0.5 },
          { id: 'd', cantidad: 'x' },
        ],
      },
      [{ id: 'c', cantidad: 0.5 }],
    ],
    ['solo entradas malas: nada', { descuenta: [{ id: 'a', cantidad: 0 }] }, []],
    ['lista vacía: nada', { descuenta: [], consumo: { deId: 'a', cantidad: 3 } }, []],
    ['sin lista: el consumo viejo', { consumo: { deId: 'a', cantidad: 3 } }, [{ id: 'a', cantidad: 3 }]],
    ['producto nuevo: una pieza de lo suyo', { consumo: { deId: null, cantidad: 1 } }, [{ id: 'p-x', cantidad: 1 }]],
    ['sin nada: una de lo suyo', {}, [{ id: 'p-x', cantidad: 1 }]],
  ])('%s', (_n, cambios, esperado) => {
    expect(descuentosDe({ id: 'p-x', ...cambios } as Documento)).toEqual(esperado);
  });
});

describe('desglose y movimiento', () => {
  it('un compuesto: A ×1, B ×0.5 y C elegido dos veces; su propio registro no se mueve, ligas a lo que no existe se saltan', () => {
    const r = registro();
    const combo = r.productos.find((p) => p.id === 'p-combo')!;
    const d = desglosePiezas(r, combo, { g: ['p-c', 'p-c'] });
    expect(d.map((x) => [x.producto.id, x.cantidad])).toEqual([
      ['p-a', 1],
      ['p-b', 0.5],
      ['p-c', 2],
    ]);
    const consumo = moverExistencias(r, d, -1);
    expect(consumo).toEqual([
      { id: 'a', cantidad: 1 },
      { id: 'b', cantidad: 1 },
      { id: 'pan', cantidad: 0.5 },
      { id: 'c', cantidad: 2 },
    ]);
    expect(existencias(r)).toEqual({ a: 9, b: 9, c: 8, pan: 9.5, 'p-combo': 10 });
    regresarConsumo(r, consumo);
    expect(existencias(r)).toEqual({ a: 10, b: 10, c: 10, pan: 10, 'p-combo': 10 });
  });

  it('una pieza que toma dos veces lo mismo devuelve una sola línea con la suma', () => {
    const r = registro();
    const combo = r.productos.find((p) => p.id === 'p-combo')!;
    expect(moverExistencias(r, desglosePiezas(r, combo, { g: ['p-a'] }), -1).filter((x) => x.id === 'a')).toEqual([
      { id: 'a', cantidad: 2 },
    ]);
  });

  it('apagado: nada se mueve, nada se regresa', () => {
    const r = registro(false);
    expect(moverExistencias(r, [{ producto: r.productos[0]!, cantidad: 1 }], -1)).toEqual([]);
    regresarConsumo(r, [{ id: 'a', cantidad: 5 }]);
    expect(r.insumos[0]!.existencia).toBe(10);
  });

  it('0.1 mil veces no deja residuo, y puede quedar en negativo', () => {
    const r = registro(true, { productos: [{ id: 'p', tipo: 'unico', descuenta: [{ id: 'a', cantidad: 0.1 }] }] });
    for (let k = 0; k < 1000; k++) moverExistencias(r, [{ producto: r.productos[0]!, cantidad: 1 }], -1);
    expect(r.insumos[0]!.existencia).toBe(-90);
    for (let k = 0; k < 1000; k++) regresarConsumo(r, [{ id: 'a', cantidad: 0.1 }]);
    expect(r.insumos[0]!.existencia).toBe(10);
  });

  it('productosQueDescuentan suma por producto y no cuenta compuestos; el índice se rehace con otra lista', () => {
    const r = registro(true);
    r.productos.push({
      id: 'p-d',
      tipo: 'unico',
      descuenta: [
        { id: 'pan', cantidad: 1 },
        { id: 'pan', cantidad: 0.5 },
      ],
    });
    r.productos = [...r.productos];
    expect(productosQueDescuentan(r, 'pan').map((x) => [x.producto.id, x.cantidad])).toEqual([
      ['p-b', 1],
      ['p-d', 1.5],
    ]);
    expect(productosQueDescuentan(r, 'p-combo')).toEqual([]);
    r.productos = r.productos.filter((p) => p.id !== 'p-b');
    expect(productosQueDescuentan(r, 'pan').map((x) => x.producto.id)).toEqual(['p-d']);
  });
});

describe('precios de compra', () => {
  const compras = [
    {
      id: 'k1',
      fecha: '2025-01-01T12:00:00.000Z',
      proveedorId: 'pr1',
      renglones: [{ insumoId: 'a', cantidad: 2, precioUnitario: 10 }],
    },
    {
      id: 'k2',
      fecha: '2025-03-01T12:00:00.000Z',
      proveedorId: null,
      renglones: [{ insumoId: 'a', cantidad: 0, precioUnitario: 99 }],
    },
    {
      id: 'k3',
      fecha: '2025-04-01T12:00:00.000Z',
      proveedorId: 'pr2',
      renglones: [{ insumoId: 'a', cantidad: 1, precioUnitario: 50 }],
      cancelada: { por: 'x' },
    },
    {
      id: 'k4',
      fecha: '2025-02-01T12:00:00.000Z',
      proveedorId: 'pr3',
      renglones: [
        { insumoId: 'b', cantidad: 1, precioUnitario: 7 },
        { insumoId: 'a', cantidad: 3, precioUnitario: 12 },
      ],
    },
  ];
  it('la última con cantidad, sin canceladas; la lista de precios de la más nueva a la más vieja', () => {
    const r = registro(true, { compras });
    expect(ultimaCompra(r, 'a')).toEqual({ precio: 12, fecha: '2025-02-01T12:00:00.000Z', proveedorId: 'pr3' });
    expect(preciosDeInsumo(r, 'a').map((x) => [x.compraId, x.precio, x.cantidad])).toEqual([
      ['k2', 99, 0],
      ['k4', 12, 3],
      ['k1', 10, 2],
    ]);
    expect(ultimaCompra(r, 'c')).toBeNull();
  });
});

describe('costoProducto', () => {
  it.each([
    ['sencillo: 2 × 20 + 4', 'p-b', {}, { costo: 44, completo: true }],
    ['una liga sin costo o a lo que no existe: incompleto', 'p-c', {}, { costo: 0, completo: false }],
    ['sin ligas: incompleto', 'p-x', { descuenta: [] }, { costo: 0, completo: false }],
  ])('%s', (_n, id, cambios, esperado) => {
    const r = registro();
    r.productos.push({ id: 'p-x', tipo: 'unico' });
    const p = { ...r.productos.find((x) => x.id === id)!, ...cambios };
    expect(costoProducto(r, p)).toEqual(esperado);
  });

  it('un grupo de 10 y 20 elegido de 2 en 2 suma 30; las partes por su cantidad; una parte borrada lo deja incompleto', () => {
    const r = registro(true, {
      insumos: [
        { id: 'a', costo: 10 },
        { id: 'b', costo: 20 },
      ],
      productos: [
        { id: 'p-a', tipo: 'unico', descuenta: [{ id: 'a', cantidad: 1 }] },
        { id: 'p-b', tipo: 'unico', descuenta: [{ id: 'b', cantidad: 1 }] },
        {
          id: 'k',
          tipo: 'compuesto',
          componentes: [],
          grupos: [
            {
              id: 'g',
              cantidad: 2,
              elegibles: [{ productoId: 'p-a' }, { productoId: 'p-b' }, { productoId: 'nadie' }],
            },
          ],
        },
      ],
    });
    const k = r.productos[2]!;
    expect(costoProducto(r, k)).toEqual({ costo: 30, completo: true });
    expect(costoProducto(r, { ...k, componentes: [{ productoId: 'p-b', cantidad: 0.5 }] })).toEqual({
      costo: 40,
      completo: true,
    });
    expect(costoProducto(r, { ...k, componentes: [{ productoId: 'borrado', cantidad: 1 }] })).toEqual({
      costo: 30,
      completo: false,
    });
  });

  it('un compuesto que se contiene a sí mismo termina, incompleto', () => {
    const r = registro();
    const k = {
      id: 'k',
      tipo: 'compuesto',
      componentes: [
        { productoId: 'k', cantidad: 1 },
        { productoId: 'p-a', cantidad: 1 },
      ],
    };
    r.productos.push(k);
    expect(costoProducto(r, k)).toEqual({ costo: 10, completo: false });
  });

  it('una salsa de la casa cuesta por su receta: 25', () => {
    const r = registro(true, {
      insumos: [
        { id: 'chile', costo: 20 },
        { id: 'jitomate', costo: 40 },
        {
          id: 'salsa',
          elaborado: {
            ingredientes: [
              { id: 'chile', cantidad: 2 },
              { id: 'jitomate', cantidad: 0.25 },
            ],
            rinde: 2,
          },
        },
      ],
      productos: [{ id: 'p-s', tipo: 'unico', descuenta: [{ id: 'salsa', cantidad: 1 }] }],
    });
    expect(costoProducto(r, r.productos[0]!)).toEqual({ costo: 25, completo: true });
  });
});

describe('producción', () => {
  const conReceta = (rinde: number) =>
    registro(true, {
      insumos: [
        { id: 'chile', nombre: 'Chile', existencia: 1, unidadNombre: 'kg' },
        { id: 'sal', nombre: 'Sal', existencia: 0 },
        {
          id: 'salsa',
          nombre: 'Salsa',
          existencia: 1,
          elaborado: {
            ingredientes: [
              { id: 'chile', cantidad: 0.3 },
              { id: 'ya-no', cantidad: 1 },
              { id: 'sal', cantidad: 0.1 },
            ],
            rinde,
          },
        },
      ],
    });
  it('8 unidades a rinde 4 toman dos veces cada tanda; lo que falta se queda en negativo', () => {
    const r = conReceta(4);
    expect(necesidadesProduccion(r, 'salsa', 8)).toEqual([
      { id: 'chile', nombre: 'Chile', cantidad: 0.6, hay: 1, unidad: 'kg' },
      { id: 'ya-no', nombre: '—', cantidad: 2, hay: 0, unidad: '' },
      { id: 'sal', nombre: 'Sal', cantidad: 0.2, hay: 0, unidad: '' },
    ]);
    aplicarProduccion(r, 'salsa', 8);
    expect(existencias(r)).toEqual({ chile: 0.4, sal: -0.2, salsa: 9 });
  });
  it.each([
    ['rinde 0', 0, 'salsa', 8],
    ['rinde negativo', -2, 'salsa', 8],
    ['sin receta', 4, 'chile', 8],
    ['cero unidades', 4, 'salsa', 0],
    ['unidades no finitas', 4, 'salsa', Number.NaN],
  ])('%s: sin necesidades', (_n, rinde, id, unidades) => {
    expect(necesidadesProduccion(conReceta(rinde), id, unidades)).toEqual([]);
  });
});
