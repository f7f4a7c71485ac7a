// Low stock and unit costs: the alert switches, and recipes with missing costs, typed costs and cycles.
import { describe, expect, it } from 'vitest';
import { costoUnitario, insumosBajos } from '../../src/cuentas/inventario';
import type { Documento } from '../../src/registro/tipos';
import { registroVacio } from '../soporte';

describe('insumosBajos', () => {
  const insumos: Documento[] = [
    { id: 'pan', nombre: 'Pan', existencia: 3, stockMinimo: 5 },
    { id: 'carne', nombre: 'Carne', existencia: 5, stockMinimo: 5 },
    { id: 'salsa', nombre: 'Salsa', existencia: -1, stockMinimo: null },
    { id: 'tortilla', nombre: 'Tortilla', existencia: -2, stockMinimo: 0 },
    { id: 'queso', nombre: 'Queso', stockMinimo: 1 },
  ];
  it.each([
    ['inventario encendido, alerta sin poner', { inventarioActivo: true }, ['pan', 'tortilla', 'queso']],
    [
      'inventario encendido, alerta encendida',
      { inventarioActivo: true, alertaStockActiva: true },
      ['pan', 'tortilla', 'queso'],
    ],
    ['inventario apagado', { inventarioActivo: false }, []],
    ['inventario sin poner', {}, []],
    ['alerta apagada', { inventarioActivo: true, alertaStockActiva: false }, []],
  ])('%s', (_n, ajustes, ids) => {
    const r = registroVacio({ ajustes: { id: 'unico', ...ajustes }, insumos });
    expect(insumosBajos(r).map((i) => i.id)).toEqual(ids);
  });
});

describe('costoUnitario', () => {
  const chile = { id: 'chile', costo: 20 };
  const jitomate = { id: 'jitomate', costo: 40 };
  const salsa = (cambios: Documento | object = {}) => ({
    id: 'salsa',
    costo: 31,
    elaborado: {
      ingredientes: [
        { id: 'chile', cantidad: 2 },
        { id: 'jitomate', cantidad: 0.25 },
      ],
      rinde: 2,
    },
    ...cambios,
  });
  const con = (...insumos: Documento[]) => registroVacio({ insumos });

  it.each([
    ['la receta: (2 × 20 + 0.25 × 40) / 2', con(chile, jitomate, salsa()), 25],
    ['un ingrediente sin costo: el costo propio', con(chile, { id: 'jitomate' }, salsa()), 31],
    ['un ingrediente que no existe: el costo propio', con(chile, salsa()), 31],
    ['sin costo propio y un ingrediente sin costo: ninguno', con(chile, salsa({ costo: undefined })), null],
    ['costo tecleado gana a la receta', con(chile, jitomate, salsa({ origenCosto: 'manual' })), 31],
    [
      'receta con rinde 0: el costo propio',
      con(chile, jitomate, salsa({ elaborado: { ingredientes: [{ id: 'chile', cantidad: 1 }], rinde: 0 } })),
      31,
    ],
    [
      'cuatro decimales',
      con({ id: 'a', costo: 10 }, { id: 's', elaborado: { ingredientes: [{ id: 'a', cantidad: 1 }], rinde: 3 } }),
      3.3333,
    ],
    ['insumo sin receta', con(chile), 20],
  ])('%s', (_n, r, costo) => expect(costoUnitario(r, r.insumos.at(-1)!.id as string)).toBe(costo));

  it('un insumo que no existe no tiene costo', () => expect(costoUnitario(con(chile), 'nada')).toBeNull());

  it('dos insumos que son ingrediente uno del otro: el segundo da su costo guardado y el cálculo termina', () => {
    const r = con(
      { id: 'a', costo: 7, elaborado: { ingredientes: [{ id: 'b', cantidad: 2 }], rinde: 1 } },
      { id: 'b', costo: 3, elaborado: { ingredientes: [{ id: 'a', cantidad: 1 }], rinde: 1 } },
    );
    expect(costoUnitario(r, 'a')).toBe(6);
    expect(costoUnitario(r, 'b')).toBe(7);
  });

  it('un insumo que es su propio ingrediente usa su costo propio', () => {
    const r = con({ id: 'a', costo: 9, elaborado: { ingredientes: [{ id: 'a', cantidad: 1 }], rinde: 1 } });
    expect(costoUnitario(r, 'a')).toBe(9);
  });
});
