import { describe, expect, it } from 'vitest';
import { avanceMetas } from '../../src/cuentas/metas';
import { tiemposDeEstacion } from '../../src/cuentas/produccion';
import { cobroTiempo, minutosCorridos, textoDuracion } from '../../src/cuentas/tiempo';
import type { Corte, Pedido } from '../../src/registro/tipos';
import { cuenta, linea, registroVacio, turno } from '../soporte';

const corte = (fecha: string, ventaTotal: number) => ({ id: fecha, turnoId: 'x', fecha, ventaTotal }) as Corte;
const metas = { diaria: 1000, semanal: 5000, mensual: 20000 };

describe('avanceMetas (hora de la Ciudad de México)', () => {
  it('sin metas o todas en 0: null', () => {
    expect(avanceMetas(registroVacio(), new Date())).toBeNull();
    expect(
      avanceMetas(
        registroVacio({ ajustes: { id: 'unico', metas: { diaria: 0, semanal: 0, mensual: 0 } } }),
        new Date(),
      ),
    ).toBeNull();
  });

  it('al cambiar de mes: el corte de ayer cuenta en la semana, no en el mes', () => {
    // Saturday 1 March 2025, 12:00 local (18:00Z). The week started on Monday 24 February.
    const ahora = new Date('2025-03-01T18:00:00.000Z');
    const r = registroVacio({
      ajustes: { id: 'unico', metas },
      cortes: [
        corte('2025-03-01T10:00:00.000Z', 300), // 04:00 local today
        corte('2025-03-01T05:30:00.000Z', 111), // 23:30 local on the 28th: yesterday
        corte('2025-02-24T06:00:00.000Z', 50), // 00:00 local Monday: this week
        corte('2025-02-24T05:59:59.999Z', 7000), // Sunday night: last week
        corte('2025-03-01T18:00:00.001Z', 9999), // after ahora: not counted
      ],
    });
    expect(avanceMetas(r, ahora)).toEqual({
      dia: { meta: 1000, venta: 300, avance: 30 },
      semana: { meta: 5000, venta: 461, avance: 9.2 },
      mes: { meta: 20000, venta: 300, avance: 1.5 },
    });
  });

  it('las ventas del turno abierto se suman: pagadas por sus pagos, abiertas por su total, sin fusionadas', () => {
    const r = registroVacio({
      ajustes: { id: 'unico', metas: { diaria: 300 } },
      turno: turno(),
      cuentas: [
        cuenta('c1', { estatus: 'pagada', pagos: [{ metodo: 'Efectivo', monto: 120 }] }),
        cuenta('c2'),
        cuenta('c3', { estatus: 'fusionada' }),
        cuenta('c4', { turnoId: 'otro' }),
      ],
      lineas: [linea('c1', 'x', 999), linea('c2', 'x', 80.123), linea('c3', 'x', 500), linea('c4', 'x', 500)],
    });
    expect(avanceMetas(r, new Date('2025-03-01T18:00:00.000Z'))).toEqual({
      dia: { meta: 300, venta: 200.12, avance: 66.7 },
      semana: null,
      mes: null,
    });
  });
});

describe('tiempo de mesa', () => {
  it.each([
    [61, { porHora: 60, minimoMin: 60, redondeoMin: 10 }, { minutos: 70, importe: 70 }],
    [0, { porHora: 90, minimoMin: 30 }, { minutos: 30, importe: 45 }],
    [7, { porHora: 100 }, { minutos: 7, importe: 11.67 }],
    [7, { porHora: 100, redondeoMin: 0 }, { minutos: 7, importe: 11.67 }],
  ])('%s min con %j', (minutos, tarifa, cobro) => {
    expect(cobroTiempo({ ...tarifa, tramos: [] }, minutos)).toEqual(cobro);
  });

  it('minutosCorridos suma tramos cerrados y el abierto hasta ahora', () => {
    const tiempo = {
      porHora: 60,
      tramos: [
        { inicio: '2025-03-01T16:00:00.000Z', fin: '2025-03-01T16:30:59.000Z' },
        { inicio: '2025-03-01T17:00:00.000Z', fin: null },
      ],
    };
    expect(minutosCorridos(tiempo, new Date('2025-03-01T17:10:30.000Z'))).toBe(41);
  });

  it.each([
    [60, '1 h'],
    [75, '1 h 15 min'],
    [45, '45 min'],
    [0, '0 min'],
    [130, '2 h 10 min'],
  ])('textoDuracion(%s) = %s', (m, t) => {
    expect(textoDuracion(m)).toBe(t);
  });
});

describe('tiemposDeEstacion', () => {
  const p = (estacionId: string, producto: string, min: number, cambios: Partial<Pedido> = {}) =>
    ({
      id: `${producto}${min}`,
      estacionId,
      productoNombre: producto,
      cantidad: 1,
      horaCaptura: '2025-03-01T16:00:00.000Z',
      horaListo: new Date(Date.parse('2025-03-01T16:00:00.000Z') + min * 60_000).toISOString(),
      cancelado: false,
      ...cambios,
    }) as Pedido;

  it('agrupa por estación y producto, pondera por cantidad y ordena', () => {
    const r = registroVacio({
      estaciones: [
        { id: 'est-cocina', nombre: 'Cocina' },
        { id: 'est-barra', nombre: 'Barra' },
      ] as never,
      pedidos: [
        p('est-cocina', 'Tacos', 10, { cantidad: 3 }),
        p('est-cocina', 'Tacos', 20, { recuperado: 1 }),
        p('est-cocina', 'Sopa', 30),
        p('est-barra', 'Michelada', 4),
        p('est-barra', 'Agua', 1, { cancelado: true }),
        p('est-cocina', 'Flan', 5, { horaListo: null }),
      ],
    });
    expect(tiemposDeEstacion(r)).toEqual([
      {
        estacionId: 'est-barra',
        estacion: 'Barra',
        producto: 'Michelada',
        n: 1,
        promedioMin: 4,
        maxMin: 4,
        recuperados: 0,
      },
      {
        estacionId: 'est-cocina',
        estacion: 'Cocina',
        producto: 'Sopa',
        n: 1,
        promedioMin: 30,
        maxMin: 30,
        recuperados: 0,
      },
      {
        estacionId: 'est-cocina',
        estacion: 'Cocina',
        producto: 'Tacos',
        n: 4,
        promedioMin: 12.5,
        maxMin: 20,
        recuperados: 1,
      },
    ]);
  });
});
