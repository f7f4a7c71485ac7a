// The item editor's checks and links, and the costing view's rows, tiles and workbook.
import { describe, expect, it } from 'vitest';
import { filaCosteo, hojasCosteo, margenBajo, resumenCosteo } from '../../src/inventario/costeo';
import {
  ligasCalculadas,
  origenCosto,
  revisarInsumo,
  type Formulario,
  type Renglon,
} from '../../src/inventario/editor';
import type { Documento, Registro } from '../../src/registro/tipos';
import { registroVacio } from '../soporte';

const r = (): Registro =>
  registroVacio({
    insumos: [
      {
        id: 'ins-pan',
        nombre: 'Pan',
        propio: true,
        existencia: 5,
        unidadNombre: 'pieza',
        costo: 4,
        origenCosto: 'compra',
      },
      { id: 'p-hamb', nombre: 'Hamburguesa', existencia: 2, unidadNombre: 'pieza' },
      { id: 'ins-carne', nombre: 'Carne', propio: true, existencia: -3, unidadNombre: 'kg', costo: 100 },
    ],
    productos: [
      { id: 'p-hamb', nombre: 'Hamburguesa', tipo: 'unico', precio: 100, descuenta: [{ id: 'p-hamb', cantidad: 1 }] },
      {
        id: 'p-torta',
        nombre: 'Torta',
        tipo: 'unico',
        precio: 50,
        descuenta: [
          { id: 'ins-pan', cantidad: 1 },
          { id: 'ins-carne', cantidad: 0.1 },
        ],
      },
      { id: 'p-taco', nombre: 'Taco', tipo: 'unico', precio: 0, consumo: { deId: null, cantidad: 1 } },
      { id: 'p-paq', nombre: 'Paquete', tipo: 'compuesto', precio: 10 },
    ],
  });
const ren = (id: string, cantidad: string, clave = id): Renglon => ({ clave, id, cantidad });
const form = (c: Partial<Formulario> = {}): Formulario => ({
  nombre: 'Pan',
  existencia: '5',
  unidadNombre: 'pieza',
  stockMinimo: '',
  costo: '4',
  conReceta: false,
  rinde: '1',
  receta: [],
  propios: [],
  enlazados: [],
  ...c,
});
const pan = (x: Registro) => x.insumos[0]!;

describe('revisarInsumo', () => {
  it.each([
    ['nombre vacío', form({ nombre: '  ' }), 'Ponle nombre al insumo (por ejemplo «Pan de hamburguesa»)'],
    [
      'nombre de otro, sin importar mayúsculas',
      form({ nombre: ' carne ' }),
      'Ya hay un registro de inventario con ese nombre',
    ],
    ['existencia que no es número', form({ existencia: 'abc' }), 'La existencia no es un número válido'],
    ['mínimo negativo', form({ stockMinimo: '-1' }), 'El stock mínimo no es válido'],
    ['mínimo ilegible', form({ stockMinimo: 'x' }), 'El stock mínimo no es válido'],
    ['sin unidad', form({ unidadNombre: ' ' }), 'Escribe el nombre de la unidad (pieza, orden, kilo…)'],
    [
      'cantidad cero en lo que descuenta',
      form({ propios: [ren('ins-pan', '0')] }),
      'Lo que descuenta este producto: cada cantidad debe ser mayor a cero (por ejemplo 1 o 0.5)',
    ],
    [
      'producto enlazado repetido',
      form({ enlazados: [ren('p-torta', '1', 'a'), ren('p-torta', '2', 'b')] }),
      'Productos enlazados: hay un renglón repetido',
    ],
    ['costo negativo', form({ costo: '-1' }), 'El costo no es válido'],
    ['receta sin renglones', form({ conReceta: true }), 'Un preparado en casa necesita al menos un ingrediente'],
    [
      'receta con cantidad mala',
      form({ conReceta: true, receta: [ren('ins-carne', 'x')] }),
      'Ingredientes del preparado: cada cantidad debe ser mayor a cero (por ejemplo 1 o 0.5)',
    ],
    [
      'receta de sí mismo',
      form({ conReceta: true, receta: [ren('ins-pan', '1')] }),
      'Un preparado no puede llevarse a sí mismo',
    ],
    [
      'rinde cero',
      form({ conReceta: true, receta: [ren('ins-carne', '1')], rinde: '0' }),
      'Escribe cuánto rinde un lote (mayor a cero)',
    ],
    // Two faults at once: the earlier check wins.
    [
      'nombre y existencia mal: el nombre primero',
      form({ nombre: '', existencia: 'abc' }),
      'Ponle nombre al insumo (por ejemplo «Pan de hamburguesa»)',
    ],
    [
      'unidad y costo mal: la unidad primero',
      form({ unidadNombre: '', costo: '-1' }),
      'Escribe el nombre de la unidad (pieza, orden, kilo…)',
    ],
  ])('%s', (_n, f, error) => {
    const x = r();
    expect(revisarInsumo(x, pan(x), f, true)).toEqual({ error });
  });

  it('lo escrito con coma decimal se guarda como número; sin la función se quedan costo, origen y receta', () => {
    const x = r();
    const con = revisarInsumo(
      x,
      pan(x),
      form({
        existencia: '3,5',
        stockMinimo: '1,200',
        nombre: ' Bolillo ',
        conReceta: true,
        receta: [ren('ins-carne', '0,25')],
        rinde: '2',
        costo: '',
      }),
      true,
    );
    expect(con).toEqual({
      insumo: {
        ...pan(x),
        nombre: 'Bolillo',
        existencia: 3.5,
        stockMinimo: 1200,
        costo: null,
        origenCosto: 'receta',
        elaborado: { ingredientes: [{ id: 'ins-carne', cantidad: 0.25 }], rinde: 2 },
      },
    });
    const sin = revisarInsumo(x, pan(x), form({ costo: '-9', conReceta: true }), false);
    expect(sin).toEqual({ insumo: { ...pan(x), existencia: 5, stockMinimo: null } });
  });

  it('un registro del catálogo no cambia de nombre aunque se parezca a otro', () => {
    const x = r();
    const res = revisarInsumo(x, x.insumos[1]!, form({ nombre: 'Carne' }), false);
    expect(res).toMatchObject({ insumo: { nombre: 'Hamburguesa' } });
  });
});

describe('origenCosto', () => {
  const compra = { id: 'i', costo: 4.25, origenCosto: 'compra' } as Documento;
  it.each([
    ['el mismo costo de la compra', compra, 4.25, false, 'compra'],
    ['un centavo distinto', compra, 4.26, false, 'manual'],
    ['escrito sobre uno manual', { id: 'i', costo: 4.25, origenCosto: 'manual' }, 4.25, false, 'manual'],
    ['vacío con receta', compra, null, true, 'receta'],
    ['vacío sin receta', compra, null, false, undefined],
  ])('%s', (_n, original, costo, receta, esperado) => {
    expect(origenCosto(original as Documento, costo, receta)).toBe(esperado);
  });
});

describe('ligasCalculadas', () => {
  it('agrega, cambia y quita líneas de otros productos; los demás se quedan', () => {
    const x = r();
    x.productos.push({ id: 'p-pepito', tipo: 'unico', descuenta: [{ id: 'ins-carne', cantidad: 0.2 }] });
    const ligas = ligasCalculadas(x, 'ins-carne', [], [ren('p-torta', '0.15'), ren('p-hamb', '0.2')]);
    expect(ligas).toEqual([
      {
        productoId: 'p-hamb',
        descuenta: [
          { id: 'p-hamb', cantidad: 1 },
          { id: 'ins-carne', cantidad: 0.2 },
        ],
      },
      {
        productoId: 'p-torta',
        descuenta: [
          { id: 'ins-pan', cantidad: 1 },
          { id: 'ins-carne', cantidad: 0.15 },
        ],
      },
      { productoId: 'p-pepito', descuenta: [] },
    ]);
    expect(ligasCalculadas(x, 'ins-carne', [], [ren('p-torta', '0.1'), ren('p-pepito', '0.2')])).toEqual([]);
  });

  it('el producto propio se reescribe solo cuando sus renglones cambian, o cuando aún no tiene lista', () => {
    const x = r();
    expect(ligasCalculadas(x, 'p-hamb', [ren('p-hamb', '1')], [])).toEqual([]);
    expect(ligasCalculadas(x, 'p-hamb', [ren('p-hamb', '1'), ren('ins-pan', '1')], [])).toEqual([
      {
        productoId: 'p-hamb',
        descuenta: [
          { id: 'p-hamb', cantidad: 1 },
          { id: 'ins-pan', cantidad: 1 },
        ],
      },
    ]);
    expect(ligasCalculadas(x, 'p-taco', [ren('p-taco', '1')], [])).toEqual([
      { productoId: 'p-taco', descuenta: [{ id: 'p-taco', cantidad: 1 }] },
    ]);
  });
});

describe('costeo', () => {
  it.each([
    ['30 % no es bajo', 100, 70, false],
    ['29.99 % es bajo', 100, 70.01, true],
  ])('%s', (_n, precio, costo, bajo) => {
    const x = registroVacio({
      insumos: [{ id: 'a', costo }],
      productos: [{ id: 'p', tipo: 'unico', precio, descuenta: [{ id: 'a', cantidad: 1 }] }],
    });
    expect(margenBajo(filaCosteo(x, x.productos[0]!))).toBe(bajo);
  });

  it('precio 0 da 0 %', () => {
    const x = r();
    expect(filaCosteo(x, x.productos[2]!).porcentaje).toBe(0);
  });

  it('el valor del inventario no cuenta la existencia negativa; la hoja Insumos la muestra negativa', () => {
    const x = r();
    const filas = x.productos.map((p) => filaCosteo(x, p));
    const resumen = resumenCosteo(x, filas);
    expect(resumen.valor).toBe(20);
    expect(resumen.sinCosto).toEqual(['Hamburguesa']);
    expect(resumen.incompletos).toBe(2);
    expect(resumen.promedio).toBe(86);
    const hojas = hojasCosteo(x, filas);
    expect(hojas.Insumos.map((i) => i['Valor del inventario'])).toEqual([20, 0, -300]);
    expect(hojas.Costeo[1]).toEqual({
      Producto: 'Torta',
      Precio: 50,
      Costo: 14,
      'Margen $': 36,
      'Margen %': 72,
      'Costo completo': 'sí',
    });
  });
});
