// The payment figures: dollars asked and given, change, split parts in thousandths, the tip, the entries.
import { describe, expect, it } from 'vitest';
import { calcularCobro, dolaresPara, leerMonto, type EntradaCobro } from '../../src/pedidos/pago';

const METODOS = ['Efectivo', 'Tarjeta', 'Dólares'];
const cobro = (e: Partial<EntradaCobro>) =>
  calcularCobro({
    total: 435.5,
    metodos: METODOS,
    tasa: 17.2,
    modo: 'uno',
    metodo: 'Efectivo',
    recibido: '',
    partes: {},
    propina: '',
    ...e,
  });

describe('montos tecleados', () => {
  it.each([
    ['  12.5 ', 12.5],
    ['', 0],
    ['abc', 0],
    ['1,5', 0],
    ['0x10', 0],
    ['1e3', 0],
    ['2e12', 0],
    ['-3', -3],
    ['.5', 0.5],
  ])('%j → %d', (t, x) => expect(leerMonto(t)).toBe(x));
});

describe('dólares', () => {
  it.each([
    [435.5, 17.2, 25.32],
    [154.8, 17.2, 9],
    [100, 20, 5],
  ])('%d a %d pide US$ %d', (total, tasa, usd) => expect(dolaresPara(total, tasa)).toBe(usd));

  it.each([
    ['vacío: justo lo pedido, sin cambio de centavos', '', { faltan: null, cambio: 0, listo: true }],
    ['25 no alcanza', '25', { faltan: 5.5, cambio: 0, listo: false }],
    ['30 da cambio', '30', { faltan: null, cambio: 80.5, listo: true }],
  ])('%s', (_c, recibido, esperado) => {
    const c = cobro({ metodo: 'Dólares', recibido });
    expect({ faltan: c.faltan, cambio: c.cambio, listo: c.listo }).toEqual(esperado);
  });

  it('el pago en dólares lleva moneda, dólares, tasa y cambio', () => {
    expect(cobro({ metodo: 'Dólares', recibido: '30' }).pagos).toEqual([
      { metodo: 'Dólares', monto: 435.5, moneda: 'USD', montoMoneda: 30, tipoCambio: 17.2, cambio: 80.5 },
    ]);
    expect(cobro({ total: 154.8, metodo: 'Dólares' }).pagos[0]).toEqual({
      metodo: 'Dólares',
      monto: 154.8,
      moneda: 'USD',
      montoMoneda: 9,
      tipoCambio: 17.2,
    });
  });
});

describe('un método', () => {
  it.each([
    ['efectivo con cambio', { recibido: '500' }, { cambio: 64.5, propina: 0, listo: true }],
    ['efectivo: la propina no se manda', { propina: '50' }, { cambio: 0, propina: 0, listo: true }],
    ['tarjeta con propina', { metodo: 'Tarjeta', propina: '50' }, { cambio: 0, propina: 50, listo: true }],
    ['propina negativa', { metodo: 'Tarjeta', propina: '-5' }, { cambio: 0, propina: -5, listo: false }],
    ['recibido negativo', { recibido: '-1' }, { cambio: 0, propina: 0, listo: false }],
  ])('%s', (_c, e, esperado) => {
    const c = cobro(e);
    expect({ cambio: c.cambio, propina: c.propina, listo: c.listo }).toEqual(esperado);
  });
});

describe('pago dividido', () => {
  it.each([
    ['100 + 335.50 cuadra', { Efectivo: '100', Tarjeta: '335.50' }, '✓ Las partes suman el total', true],
    ['100 + 335.49 no', { Efectivo: '100', Tarjeta: '335.49' }, 'Suman $435.49; deben sumar $435.50', false],
    ['100 + 300 no', { Efectivo: '100', Tarjeta: '300' }, 'Suman $400.00; deben sumar $435.50', false],
    ['negativo', { Efectivo: '-100', Tarjeta: '535.50' }, 'No se permiten montos negativos', false],
    ['dólares a pesos', { Efectivo: '5.50', Dólares: '25' }, '✓ Las partes suman el total', true],
  ])('%s', (_c, partes, estado, listo) => {
    const c = cobro({ modo: 'dividido', partes });
    expect([c.estado, c.listo]).toEqual([estado, listo]);
  });

  it('manda una entrada por método con monto, en orden, y la propina solo con tarjeta', () => {
    const c = cobro({ modo: 'dividido', partes: { Dólares: '10', Tarjeta: '263.50', Efectivo: '0' }, propina: '40' });
    expect(c.pagos).toEqual([
      { metodo: 'Tarjeta', monto: 263.5 },
      { metodo: 'Dólares', monto: 172, moneda: 'USD', montoMoneda: 10, tipoCambio: 17.2 },
    ]);
    expect([c.listo, c.muestraPropina, c.propina]).toEqual([true, true, 40]);
    expect(cobro({ modo: 'dividido', partes: { Efectivo: '435.5' }, propina: '40' }).propina).toBe(0);
  });
});
