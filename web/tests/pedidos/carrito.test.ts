// The cart's arithmetic on a small catalogue: a taco plate with a required salsa, a priced option,
// extras and ingredients, and a combo whose drink group charges more for a beer.
import { describe, expect, it } from 'vitest';
import {
  armarPieza,
  estadoSeleccion,
  filasDe,
  firma,
  pedidosRepetidos,
  reemplazarFila,
  reglaEncargado,
  seleccionDesde,
  seleccionVacia,
  textoRepetido,
  type Seleccion,
} from '../../src/pedidos/carrito';
import type { Documento, Mesa } from '../../src/registro/tipos';
import { cuenta, linea, registroVacio } from '../soporte';

const tacos: Documento = {
  id: 'p-tacos',
  nombre: 'Tacos',
  precio: 90,
  tipo: 'unico',
  ingredientes: ['cebolla', 'cilantro'],
  extras: [
    { nombre: 'Queso', precio: 15 },
    { nombre: 'Aguacate', precio: 20 },
  ],
  opciones: [
    {
      id: 'g-salsa',
      nombre: 'Salsa',
      opciones: [
        { nombre: 'Verde', precio: 0 },
        { nombre: 'Roja', precio: 0 },
      ],
      max: 1,
      obligatorio: true,
    },
    {
      id: 'g-tortilla',
      nombre: 'Tortilla',
      opciones: [
        { nombre: 'Maíz', precio: 0 },
        { nombre: 'Harina', precio: 5 },
      ],
      max: 2,
      obligatorio: false,
    },
  ],
};
const refresco: Documento = { id: 'p-ref', nombre: 'Refresco', precio: 30 };
const cerveza: Documento = { id: 'p-cer', nombre: 'Cerveza', precio: 45 };
const combo: Documento = {
  id: 'p-combo',
  nombre: 'Combo',
  precio: 150,
  tipo: 'compuesto',
  grupos: [
    {
      id: 'g-bebida',
      nombre: 'Bebida',
      cantidad: 2,
      elegibles: [
        { productoId: 'p-ref', extra: 0 },
        { productoId: 'p-cer', extra: 12 },
      ],
    },
  ],
};
const catalogo = [tacos, refresco, cerveza, combo];
const sel = (s: Partial<Seleccion>): Seleccion => ({ ...seleccionVacia(), ...s });

describe('precio y firma de una pieza', () => {
  it.each([
    ['sin nada', tacos, sel({}), 90, []],
    [
      'opción con precio y dos extras',
      tacos,
      sel({ opciones: { Tortilla: ['Harina'] }, extras: ['Aguacate', 'Queso'] }),
      130,
      ['Harina', 'Queso', 'Aguacate'],
    ],
    [
      'compuesto con una cerveza que cuesta más',
      combo,
      sel({ eleccion: { 'g-bebida': ['p-cer', 'p-ref'] } }),
      162,
      ['Cerveza'],
    ],
    [
      'compuesto con dos cervezas',
      combo,
      sel({ eleccion: { 'g-bebida': ['p-cer', 'p-cer'] } }),
      174,
      ['Cerveza', 'Cerveza'],
    ],
  ])('%s', (_c, producto, s, precio, extras) => {
    const p = armarPieza(producto, catalogo, s);
    expect(p.precioFinal).toBe(precio);
    expect(p.extras.map((e) => e.nombre)).toEqual(extras);
  });

  it('agrupa por firma: blancos de la nota y orden de elección no cuentan; otra nota o un precio nuevo sí', () => {
    const base = armarPieza(
      tacos,
      catalogo,
      sel({
        nota: 'bien dorados',
        opciones: { Salsa: ['Verde'], Tortilla: ['Maíz', 'Harina'] },
        extras: ['Queso', 'Aguacate'],
      }),
    );
    const igual = armarPieza(
      tacos,
      catalogo,
      sel({
        nota: '  bien dorados ',
        opciones: { Tortilla: ['Harina', 'Maíz'], Salsa: ['Verde'] },
        extras: ['Aguacate', 'Queso'],
      }),
    );
    const otraNota = armarPieza(
      tacos,
      catalogo,
      sel({
        nota: 'sin dorar',
        opciones: { Salsa: ['Verde'], Tortilla: ['Maíz', 'Harina'] },
        extras: ['Queso', 'Aguacate'],
      }),
    );
    const caro = armarPieza(
      { ...tacos, precio: 95 },
      catalogo,
      sel({
        nota: 'bien dorados',
        opciones: { Salsa: ['Verde'], Tortilla: ['Maíz', 'Harina'] },
        extras: ['Queso', 'Aguacate'],
      }),
    );
    expect(firma(base)).toBe(firma(igual));
    const filas = filasDe([base, otraNota, igual, caro]);
    expect(filas.map((f) => f.piezas.length)).toEqual([2, 1, 1]);
    expect(filas[0]!.piezas[0]).toBe(base);
    const c1 = armarPieza(combo, catalogo, sel({ eleccion: { 'g-bebida': ['p-cer', 'p-ref'] } }));
    const c2 = armarPieza(combo, catalogo, sel({ eleccion: { 'g-bebida': ['p-ref', 'p-cer'] } }));
    expect(firma(c1)).toBe(firma(c2));
  });
});

describe('completitud del diálogo', () => {
  it.each([
    ['vacío: falta la salsa', tacos, sel({}), { completa: false, obligatoriasListas: false }],
    ['con salsa', tacos, sel({ opciones: { Salsa: ['Roja'] } }), { completa: true, obligatoriasListas: true }],
    [
      'compuesto con una de dos',
      combo,
      sel({ eleccion: { 'g-bebida': ['p-ref'] } }),
      { completa: false, obligatoriasListas: true },
    ],
    [
      'compuesto con la misma dos veces',
      combo,
      sel({ eleccion: { 'g-bebida': ['p-ref', 'p-ref'] } }),
      { completa: true, obligatoriasListas: true },
    ],
  ])('%s', (_c, producto, s, esperado) => {
    expect(estadoSeleccion(producto, s)).toEqual(esperado);
  });
});

describe('editar un renglón', () => {
  it('empieza de la pieza sin lo que el catálogo ya no ofrece, y reemplaza las k piezas en su lugar', () => {
    const vieja = armarPieza(
      tacos,
      catalogo,
      sel({
        opciones: { Salsa: ['Verde'], Tortilla: ['Harina'] },
        extras: ['Queso', 'Aguacate'],
        sinIngredientes: ['cebolla'],
        nota: 'x',
      }),
    );
    const ahora: Documento = {
      ...tacos,
      extras: [{ nombre: 'Queso', precio: 18 }],
      ingredientes: ['cilantro'],
      opciones: [
        { id: 'g-salsa', nombre: 'Salsa', opciones: [{ nombre: 'Roja', precio: 0 }], max: 1, obligatorio: true },
      ],
    };
    const s = seleccionDesde(vieja, ahora);
    expect(s).toEqual({ nota: 'x', sinIngredientes: [], extras: ['Queso'], opciones: {}, eleccion: {} });
    expect(estadoSeleccion(ahora, s).completa).toBe(false);

    const otra = armarPieza(refresco, catalogo, sel({}));
    const carrito = [vieja, otra, { ...vieja, uid: 'u2' }, { ...vieja, uid: 'u3' }];
    const editada = armarPieza(ahora, catalogo, { ...s, opciones: { Salsa: ['Roja'] } }, vieja.uid);
    const nuevo = reemplazarFila(carrito, firma(vieja), editada);
    expect(nuevo.map((a) => a.producto.id)).toEqual(['p-tacos', 'p-tacos', 'p-tacos', 'p-ref']);
    expect(nuevo[0]!.uid).toBe(vieja.uid);
    expect(new Set(nuevo.map((a) => a.uid)).size).toBe(4);
    expect(nuevo.slice(0, 3).every((a) => a.precioFinal === 108)).toBe(true);
  });

  it('un compuesto conserva lo que sigue elegible, cortado a la cantidad', () => {
    const p = armarPieza(combo, catalogo, sel({ eleccion: { 'g-bebida': ['p-ref', 'p-cer'] } }));
    const ahora: Documento = {
      ...combo,
      grupos: [{ id: 'g-bebida', nombre: 'Bebida', cantidad: 1, elegibles: [{ productoId: 'p-cer', extra: 12 }] }],
    };
    expect(seleccionDesde(p, ahora).eleccion).toEqual({ 'g-bebida': ['p-cer'] });
  });
});

const AHORA = Date.parse('2025-03-01T16:10:00.000Z');
const hace = (min: number) => new Date(AHORA - min * 60_000).toISOString();
const mesa = (extra: Partial<Mesa> = {}): Mesa => ({
  id: 'mesa-a',
  nombre: 'Mesa 4',
  orden: 1,
  abiertaPor: 'Ana',
  ...extra,
});

describe('pedido repetido', () => {
  const r = (ajustes: Record<string, unknown> = {}) =>
    registroVacio({
      ajustes: { id: 'unico', ...ajustes },
      mesas: [mesa()],
      cuentas: [cuenta('c1', { nombre: 'Ana y Luis' }), cuenta('c2', { nombre: 'Otra', estatus: 'pagada' })],
      lineas: [
        linea('c1', 'Tacos', 90, { productoId: 'p-tacos', capturadoPor: 'Ana', hora: hace(1) }),
        linea('c1', 'Tacos', 90, { productoId: 'p-tacos', capturadoPor: 'Ana', hora: hace(2.4) }),
        linea('c1', 'Tacos', 90, {
          productoId: 'p-tacos',
          capturadoPor: 'Ana',
          hora: hace(0.2),
          cancelada: { por: 'Ana' } as never,
        }),
        linea('c1', 'Tacos', 90, { productoId: 'p-tacos', capturadoPor: 'Ana', hora: hace(4) }),
        linea('c1', 'Refresco', 30, { productoId: 'p-ref', capturadoPor: 'Beto', hora: hace(0.5) }),
        linea('c2', 'Tacos', 90, { productoId: 'p-tacos', capturadoPor: 'Ana', hora: hace(0.5) }),
      ],
    });
  const carrito = [armarPieza(tacos, catalogo, sel({})), armarPieza(refresco, catalogo, sel({}))];

  it.each([
    [
      'la misma persona no se avisa a sí misma',
      {},
      'Ana',
      ['Beto agregó 1× Refresco (Ana y Luis) hace menos de un minuto'],
    ],
    ['otra persona ve las dos vivas y recientes', {}, 'Beto', ['Ana agregó 2× Tacos (Ana y Luis) hace 1 min']],
    [
      'también la misma persona',
      { candados: { avisoDuplicado: { tambienMismaPersona: true } } },
      'Ana',
      ['Ana agregó 2× Tacos (Ana y Luis) hace 1 min', 'Beto agregó 1× Refresco (Ana y Luis) hace menos de un minuto'],
    ],
    [
      'ventana de 5 minutos',
      { candados: { avisoDuplicado: { minutos: 5 } } },
      'Beto',
      ['Ana agregó 3× Tacos (Ana y Luis) hace 1 min'],
    ],
    ['apagado', { candados: { avisoDuplicado: { activo: false } } }, 'Beto', []],
  ])('%s', (_c, ajustes, por, textos) => {
    expect(pedidosRepetidos(r(ajustes), 'mesa-a', carrito, por, AHORA).map(textoRepetido)).toEqual(textos);
  });
});

describe('encargado de la mesa', () => {
  const r = (regla: Record<string, unknown>, m: Partial<Mesa> = {}) =>
    registroVacio({
      ajustes: { id: 'unico', candados: { duenoDeMesa: regla } },
      mesas: [mesa(m)],
      empleados: [
        { id: 'e1', nombre: 'Dueño', esDueno: true },
        { id: 'e2', nombre: 'Beto' },
      ],
    });
  it.each([
    ['apagado por omisión', {}, {}, 'Beto', { tipo: 'nada' }],
    ['registrar', { activo: true }, {}, 'Beto', { tipo: 'registrar', encargado: 'Ana' }],
    ['tomar', { activo: true, modo: 'tomar' }, {}, 'Beto', { tipo: 'tomar', encargado: 'Ana' }],
    ['el dueño nunca', { activo: true, modo: 'tomar' }, {}, 'Dueño', { tipo: 'nada' }],
    ['quien la abrió', { activo: true, modo: 'tomar' }, {}, 'Ana', { tipo: 'nada' }],
    ['mesa sin encargado', { activo: true, modo: 'tomar' }, { abiertaPor: null }, 'Beto', { tipo: 'nada' }],
  ])('%s', (_c, regla, m, por, esperado) => {
    expect(reglaEncargado(r(regla, m), 'mesa-a', por)).toEqual(esperado);
  });
});
