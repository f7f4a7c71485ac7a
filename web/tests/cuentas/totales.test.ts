import { describe, expect, it } from 'vitest';
import {
  calcularTotales,
  importesPorLinea,
  precioNetoLinea,
  tipoCambioVigente,
  totalesCuenta,
} from '../../src/cuentas/totales';
import { cuenta, linea, registroVacio } from '../soporte';

describe('totalesCuenta', () => {
  it('cuenta sin líneas: 0, y un cargo fijo de área se descarta', () => {
    const c = cuenta('c1', { cargos: [{ nombre: 'Terraza', tipo: 'monto', valor: 20 }] });
    const t = totalesCuenta(registroVacio({ cuentas: [c] }), c);
    expect(t).toMatchObject({ bruto: 0, cargos: 0, cargosDetalle: [], total: 0 });
  });

  it('las líneas canceladas y las de otra cuenta no cuentan', () => {
    const c = cuenta('c1');
    const r = registroVacio({
      lineas: [
        linea('c1', 'Tacos', 80),
        linea('c1', 'Tacos', 80, { cancelada: { por: 'Ana', hora: '', alInventario: true } }),
        linea('c2', 'Sopa', 50),
      ],
    });
    expect(totalesCuenta(r, c).total).toBe(80);
  });

  it('descuento de 100 % y luego uno de monto: el segundo toma 0', () => {
    const c = cuenta('c1', {
      descuentos: [
        { id: 'd1', tipo: 'porcentaje', valor: 100, por: 'Ana', hora: '' },
        { id: 'd2', tipo: 'monto', valor: 30, por: 'Ana', hora: '' },
      ],
    });
    const t = totalesCuenta(registroVacio({ lineas: [linea('c1', 'Tacos', 120)] }), c);
    expect(t).toMatchObject({ descuentoCuenta: 120, total: 0 });
  });

  it('grupo de una promoción borrada sin promoPrecio: sus líneas a precio propio', () => {
    const r = registroVacio({
      lineas: [
        linea('c1', 'Caguama', 85, { promoGrupo: 'pg-1', promoId: 'promo-x', promoNombre: '2x150' }),
        linea('c1', 'Caguama', 85, { promoGrupo: 'pg-1', promoId: 'promo-x', promoNombre: '2x150' }),
      ],
    });
    expect(totalesCuenta(r, cuenta('c1'))).toMatchObject({ ajustePromos: 0, total: 170 });
  });

  it('cargo de área por porcentaje redondeado al centavo y con su nombre', () => {
    const c = cuenta('c1', {
      cargos: [
        { nombre: 'Servicio', tipo: 'porcentaje', valor: 12.5 },
        { nombre: 'Cubierto', tipo: 'monto', valor: 10.006 },
      ],
    });
    const t = totalesCuenta(registroVacio({ lineas: [linea('c1', 'Pasta', 99.99)] }), c);
    expect(t.cargosDetalle).toEqual([
      { nombre: 'Servicio (12.5%)', monto: 12.5 }, // 12.49875
      { nombre: 'Cubierto', monto: 10.01 },
    ]);
    expect(t.total).toBe(122.5);
  });

  it('cargo por monto sobre un resto de 0 no se cobra', () => {
    const c = cuenta('c1', {
      descuentos: [{ id: 'd', tipo: 'monto', valor: 500, por: 'Ana', hora: '' }],
      cargos: [
        { nombre: 'Servicio', tipo: 'porcentaje', valor: 10 },
        { nombre: 'Cubierto', tipo: 'monto', valor: 15 },
      ],
    });
    const t = totalesCuenta(registroVacio({ lineas: [linea('c1', 'Pasta', 100)] }), c);
    expect(t).toMatchObject({ cargos: 0, cargosDetalle: [], total: 0 });
  });
});

describe('precioNetoLinea', () => {
  it.each([
    [{ tipo: 'porcentaje', valor: 25 }, 150],
    [{ tipo: 'porcentaje', valor: 120 }, 0],
    [{ tipo: 'porcentaje', valor: -5 }, 200],
    [{ tipo: 'monto', valor: 250 }, 0],
    [{ tipo: 'monto', valor: 'veinte' }, 200],
    [null, 200],
  ])('%j sobre 200 → %s', (descuento, neto) => {
    expect(precioNetoLinea(linea('c1', 'x', 200, { descuento: descuento as never }))).toBe(neto);
  });

  it('una línea de grupo no toma su descuento', () => {
    const l = linea('c1', 'x', 200, { promoGrupo: 'pg-1', descuento: { tipo: 'monto', valor: 50, por: 'Ana' } });
    expect(precioNetoLinea(l)).toBe(200);
  });
});

describe('importesPorLinea', () => {
  it('reparte el total sin cargos entre las líneas, el grupo por su precio', () => {
    const c = cuenta('c1', {
      descuentos: [{ id: 'd', tipo: 'porcentaje', valor: 10, por: 'Ana', hora: '' }],
      cargos: [{ nombre: 'Servicio', tipo: 'monto', valor: 20 }],
    });
    const a = linea('c1', 'Caguama', 100, { promoGrupo: 'g', promoPrecio: 150 });
    const b = linea('c1', 'Caguama', 100, { promoGrupo: 'g' });
    const d = linea('c1', 'Papas', 50, { descuento: { tipo: 'monto', valor: 10, por: 'Ana' } });
    const r = registroVacio({ lineas: [a, b, d] });
    const importes = importesPorLinea(r, c);
    // Before the account discount: 75, 75 and 40 (sum 190); the total without charges is 171.
    expect(importes[a.id]).toBeCloseTo(67.5, 10);
    expect(importes[b.id]).toBeCloseTo(67.5, 10);
    expect(importes[d.id]).toBeCloseTo(36, 10);
    const t = totalesCuenta(r, c);
    expect(Object.values(importes).reduce((s, x) => s + x, 0)).toBeCloseTo(t.total - t.cargos, 10);
  });

  it('grupo de suma 0: su precio por partes iguales; sin nada que repartir, 0', () => {
    const a = linea('c1', 'Regalo', 0, { promoGrupo: 'g', promoPrecio: 30 });
    const b = linea('c1', 'Regalo', 0, { promoGrupo: 'g' });
    // Group price 30 above its sum 0 adjusts nothing: the total is 0, so every amount is 0.
    const importes = importesPorLinea(registroVacio({ lineas: [a, b] }), cuenta('c1'));
    expect(importes).toEqual({ [a.id]: 0, [b.id]: 0 });
  });
});

describe('tipoCambioVigente', () => {
  it.each([
    [undefined, null],
    [{ fuente: 'manual', manual: 17.5, oficial: { valor: 18 } }, 17.5],
    [{ fuente: 'manual', manual: 0, oficial: { valor: 18 } }, 18],
    [{ fuente: 'manual', manual: null, oficial: null }, null],
    [{ fuente: 'oficial', manual: 17.5, oficial: { valor: 18 } }, 18],
    [{ fuente: 'oficial', manual: 17.5, oficial: null }, 17.5],
    [{ fuente: 'oficial', manual: -1, oficial: null }, null],
  ])('%j → %s', (tipoCambio, valor) => {
    expect(tipoCambioVigente({ id: 'unico', tipoCambio })).toBe(valor);
  });
});

it('calcularTotales no falla con documentos que no lo son', () => {
  expect(calcularTotales(null, [null, 3, 'x'], [null]).total).toBe(0);
});
