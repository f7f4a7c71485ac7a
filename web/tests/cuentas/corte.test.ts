import { describe, expect, it } from 'vitest';
import { armarCorte } from '../../src/cuentas/corte';
import type { Gasto } from '../../src/registro/tipos';
import { cuenta, linea, registroVacio, turno } from '../soporte';

const gasto = (id: string, monto: number, metodo: string, cambios: Partial<Gasto> = {}): Gasto => ({
  id,
  turnoId: 't1',
  concepto: `gasto ${id}`,
  monto,
  metodo,
  ...cambios,
});

describe('armarCorte', () => {
  it('turno sin cuentas pagadas: todo en 0, efectivo esperado = fondo − gastos en efectivo', () => {
    const r = registroVacio({
      turno: turno({ cajaInicial: 500 }),
      cuentas: [cuenta('c1')],
      lineas: [linea('c1', 'Tacos', 80)],
      gastos: [gasto('g1', 120, 'Efectivo'), gasto('g2', 50, 'Tarjeta')],
    });
    const c = armarCorte(r, 'Dueño');
    expect(c).toMatchObject({
      turnoId: 't1',
      ventaTotal: 0,
      ticketPromedio: 0,
      cuentasPagadas: 0,
      tickets: [],
      productosVendidos: [],
      gastosEfectivo: 120,
      gastosOtros: 50,
      gastosFuera: 0,
      efectivoEsperado: 380,
      cerradoPor: 'Dueño',
      declarado: null,
      diferencia: 0,
    });
    for (const k of ['cobradoPorMoneda', 'cargosArea', 'tiempos', 'envios', 'porTipo']) expect(c).not.toHaveProperty(k);
  });

  it('miembros en su orden', () => {
    const c = armarCorte(registroVacio({ turno: turno() }), 'Ana');
    expect(Object.keys(c)).toEqual([
      'id',
      'turnoId',
      'fecha',
      'cajaInicial',
      'ventaTotal',
      'cobradoPorMetodo',
      'propinasTarjeta',
      'descuentosTotal',
      'gastos',
      'gastosEfectivo',
      'gastosOtros',
      'gastosFuera',
      'efectivoEsperado',
      'cuentasPagadas',
      'ticketPromedio',
      'productosVendidos',
      'tickets',
      'cerradoPor',
      'declarado',
      'diferencia',
    ]);
    expect(c.fecha).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });

  it('dólares con cambio, métodos en orden de aparición, propinas, descuentos y productos', () => {
    const r = registroVacio({
      turno: turno({ cajaInicial: 1000 }),
      cuentas: [
        cuenta('c1', {
          estatus: 'pagada',
          propinaTarjeta: 20,
          descuentos: [{ id: 'd', tipo: 'monto', valor: 10, por: 'Ana', hora: '' }],
          pagos: [
            { metodo: 'Tarjeta', monto: 100 },
            // 20 US$ at 17 = 340 pesos received: 300 credited, 40 given back in pesos.
            { metodo: 'Dólares', monto: 300, moneda: 'USD', montoMoneda: 20, tipoCambio: 17, cambio: 40 },
          ],
        }),
        cuenta('c2', { estatus: 'pagada', pagos: [{ metodo: 'Efectivo', monto: 150.5 }] }),
        cuenta('c3', { estatus: 'pagada', turnoId: 'otro', pagos: [{ metodo: 'Efectivo', monto: 999 }] }),
        cuenta('c4', { estatus: 'abierta' }),
      ],
      lineas: [
        linea('c1', 'Tacos', 200),
        linea('c1', 'Cerveza', 210),
        linea('c2', 'Tacos', 150.5),
        linea('c2', 'Tacos', 99, { cancelada: { por: 'Ana', hora: '', alInventario: true } }),
        linea('c4', 'Tacos', 80),
      ],
    });
    const c = armarCorte(r, 'Ana');
    expect(c.cobradoPorMetodo).toEqual([
      { metodo: 'Tarjeta', monto: 100 },
      { metodo: 'Dólares', monto: 300 },
      { metodo: 'Efectivo', monto: 150.5 },
    ]);
    expect(c.ventaTotal).toBe(550.5);
    expect(c.cobradoPorMoneda).toEqual([{ moneda: 'USD', montoMoneda: 20, enPesos: 340 }]);
    expect(c.efectivoEsperado).toBe(1110.5); // 1000 + 150.50 − 40 of change
    expect(c.propinasTarjeta).toBe(20);
    expect(c.descuentosTotal).toBe(10);
    expect(c.cuentasPagadas).toBe(2);
    expect(c.ticketPromedio).toBe(275.25);
    expect(c.productosVendidos).toEqual([
      { nombre: 'Tacos', cantidad: 2, importe: 345.62 }, // 200 × 400/410 + 150.50
      { nombre: 'Cerveza', cantidad: 1, importe: 204.88 },
    ]);
    expect(c.tickets.map((t) => t.total)).toEqual([400, 150.5]);
    expect(c).not.toHaveProperty('porTipo');
  });

  it('descontarGastos falso: ningún gasto toca la caja', () => {
    const r = registroVacio({
      turno: turno({ cajaInicial: 200, descontarGastos: false }),
      gastos: [gasto('g1', 80, 'Efectivo'), gasto('g2', 30, 'Tarjeta')],
    });
    expect(armarCorte(r, 'Ana')).toMatchObject({
      gastos: [],
      gastosEfectivo: 0,
      gastosOtros: 0,
      gastosFuera: 110,
      efectivoEsperado: 200,
    });
  });

  it('afectaCaja falso queda fuera; los de otro turno no cuentan', () => {
    const r = registroVacio({
      turno: turno({ cajaInicial: 200 }),
      gastos: [
        gasto('g1', 80, 'Efectivo', { fotoUrl: 'data:image/jpeg;base64,x' }),
        gasto('g2', 30, 'Efectivo', { afectaCaja: false }),
        gasto('g3', 999, 'Efectivo', { turnoId: 'otro' }),
      ],
    });
    const c = armarCorte(r, 'Ana');
    expect(c.gastos).toEqual([
      { concepto: 'gasto g1', monto: 80, metodo: 'Efectivo', fotoUrl: 'data:image/jpeg;base64,x' },
    ]);
    expect(c).toMatchObject({ gastosEfectivo: 80, gastosFuera: 30, efectivoEsperado: 120 });
  });

  it.each([
    ['solo mesas', [undefined, undefined], false],
    ['una venta rápida', ['rapido'], true],
    ['un domicilio', ['domicilio'], true],
    ['mesa y kiosko', [undefined, 'kiosko'], true],
  ])('porTipo con %s: %s', (_n, tipos, presente) => {
    const r = registroVacio({
      turno: turno(),
      cuentas: tipos.map((tipo, i) =>
        cuenta(`c${i}`, { estatus: 'pagada', tipo, pagos: [{ metodo: 'Efectivo', monto: 10 }] }),
      ),
    });
    const c = armarCorte(r, 'Ana');
    expect('porTipo' in c).toBe(presente);
    if (presente)
      expect(c.porTipo!.map((t) => t.tipo)).toEqual(
        tipos.map((t) => t ?? 'mesa').filter((t, i, a) => a.indexOf(t) === i),
      );
  });

  it('cargos de área, envíos y tiempos de producción cuando los hay', () => {
    const r = registroVacio({
      turno: turno(),
      cuentas: [
        cuenta('c1', {
          estatus: 'pagada',
          tipo: 'domicilio',
          cargos: [{ nombre: 'Servicio', tipo: 'porcentaje', valor: 10 }],
          pagos: [{ metodo: 'Efectivo', monto: 154 }],
        }),
      ],
      lineas: [linea('c1', 'Pizza', 100), { ...linea('c1', 'Envío', 40), productoId: '__envio' }],
      pedidos: [
        {
          id: 'k1',
          lineaId: 'l',
          cuentaId: 'c1',
          estacionId: 'est-cocina',
          productoNombre: 'Pizza',
          cantidad: 1,
          horaCaptura: '2025-03-01T16:00:00.000Z',
          horaListo: '2025-03-01T16:12:30.000Z',
          cancelado: false,
        } as never,
      ],
    });
    const c = armarCorte(r, 'Ana');
    expect(c.cargosArea).toBe(14);
    expect(c.envios).toBe(40);
    expect(c.porTipo).toEqual([{ tipo: 'domicilio', cuentas: 1, venta: 154 }]);
    expect(c.tiempos).toEqual([
      {
        estacionId: 'est-cocina',
        estacion: '—',
        producto: 'Pizza',
        n: 1,
        promedioMin: 12.5,
        maxMin: 12.5,
        recuperados: 0,
      },
    ]);
  });
});
