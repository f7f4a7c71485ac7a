import { describe, expect, it } from 'vitest';
import {
  detalleLinea,
  detalleTicket,
  estadoCocinaLinea,
  renglonesTicket,
  ticketDeCuenta,
} from '../../src/cuentas/tickets';
import type { Pedido } from '../../src/registro/tipos';
import { cuenta, linea, registroVacio } from '../soporte';

describe('renglonesTicket', () => {
  it('misma clave comparte renglón (la nota no cuenta); otro extra no', () => {
    const r = registroVacio({
      lineas: [
        linea('c1', 'Tacos', 80),
        linea('c1', 'Tacos', 80, { nota: 'sin cebolla' }),
        linea('c1', 'Tacos', 90, { extras: [{ nombre: 'Queso', monto: 10 }] }),
        linea('c1', 'Tacos', 80, { extras: [{ nombre: 'Salsa', monto: 0 }] }),
        linea('c1', 'Tacos', 80, { descuento: { tipo: 'porcentaje', valor: 50, por: 'Ana' } }),
      ],
    });
    expect(renglonesTicket(r, 'c1')).toEqual([
      // A free extra is not on the ticket, so that line shares the row too.
      { texto: 'Tacos', detalle: '', cantidad: 3, monto: 240 },
      { texto: 'Tacos', detalle: 'extra: Queso (+$10.00)', cantidad: 1, monto: 90 },
      { texto: 'Tacos', detalle: 'desc. 50%', cantidad: 1, monto: 40 },
    ]);
  });

  it('un grupo de promoción es un solo renglón en el lugar de su primera línea', () => {
    const g = { promoGrupo: 'pg-1', promoNombre: '2 caguamas por $150', promoPrecio: 150 };
    const r = registroVacio({
      lineas: [
        linea('c1', 'Papas', 55),
        linea('c1', 'Caguama', 85, g),
        linea('c1', 'Michelada', 65),
        linea('c1', 'Caguama', 85, { ...g, extras: [{ nombre: 'Vaso michelado', monto: 15 }] }),
        linea('c1', 'Caguama', 85, { promoGrupo: 'pg-2', promoNombre: 'Borrada' }),
      ],
    });
    const filas = renglonesTicket(r, 'c1');
    expect(filas.map((f) => f.texto)).toEqual([
      'Papas',
      '\u{1F17F}$ 2 caguamas por $150',
      'Michelada',
      '\u{1F17F}$ Borrada',
    ]);
    expect(filas[1]).toEqual({
      texto: '\u{1F17F}$ 2 caguamas por $150',
      detalle: '2× Caguama',
      cantidad: 1,
      monto: 165,
      esPromo: true,
    });
    // Unknown price: the group's own sum.
    expect(filas[3]!.monto).toBe(85);
  });
});

describe('textos de una línea', () => {
  const l = linea('c1', 'Alitas', 147, {
    seleccion: ['2× Cerveza'],
    elegidas: ['BBQ'],
    sinIngredientes: ['apio'],
    extras: [
      { nombre: 'Aderezo extra', monto: 17 },
      { nombre: 'Salsa', monto: 0 },
    ],
    nota: 'bien doradas',
    descuento: { tipo: 'monto', valor: 20, por: 'Ana' },
  });

  it('detalleLinea lo dice todo', () => {
    expect(detalleLinea(l)).toBe(
      '2× Cerveza · BBQ · sin apio · extra: Aderezo extra (+$17.00) · extra: Salsa (+$0.00) · nota: bien doradas · desc. $20.00',
    );
  });

  it('detalleTicket solo extras con costo y el descuento', () => {
    expect(detalleTicket(l)).toBe('extra: Aderezo extra (+$17.00) · desc. $20.00');
  });
});

describe('ticketDeCuenta', () => {
  it('renglones, cargos de área, descuentos y pagos', () => {
    const c = cuenta('c1', {
      folio: 12,
      tipo: 'rapido',
      descuentos: [{ id: 'd', tipo: 'monto', valor: 10, por: 'Ana', hora: '' }],
      cargos: [{ nombre: 'Servicio', tipo: 'porcentaje', valor: 10 }],
      pagos: [{ metodo: 'Efectivo', monto: 225.5 }],
    });
    const r = registroVacio({
      mesas: [{ id: 'mesa-a', nombre: 'Terraza 1', orden: 1 }],
      cuentas: [c],
      lineas: [
        linea('c1', 'Tacos', 100),
        linea('c1', 'Tacos', 100, { nota: 'x' }),
        linea('c1', 'Agua', 25, { descuento: { tipo: 'monto', valor: 5, por: 'Ana' } }),
      ],
    });
    expect(ticketDeCuenta(r, c)).toEqual({
      tipo: 'rapido',
      cuentaNombre: 'Cuenta única',
      mesaNombre: 'Terraza 1',
      folio: 12,
      renglones: [
        { texto: '2× Tacos', monto: 200 },
        { texto: '1× Agua (desc. $5.00)', monto: 20 },
        { texto: 'Servicio (10%)', monto: 21 },
      ],
      descuentos: 15,
      total: 231,
      pagos: [{ metodo: 'Efectivo', monto: 225.5 }],
      propinaTarjeta: 0,
    });
  });

  it('sin mesa conocida: "—"; clienteId solo cuando lo hay', () => {
    const c = cuenta('c1', { mesaId: 'mesa-z', clienteId: 'cli-1' });
    const t = ticketDeCuenta(registroVacio(), c);
    expect(t.mesaNombre).toBe('—');
    expect(t.clienteId).toBe('cli-1');
    expect('tipo' in t).toBe(false);
  });
});

describe('estadoCocinaLinea', () => {
  const p = (estado: Pedido['estado'], cancelado = false) =>
    ({ id: estado, lineaId: 'l1', estado, cancelado }) as Pedido;
  it.each([
    [[], 'entregado'],
    [[p('listo'), p('preparando'), p('entregado')], 'preparando'],
    [[p('pendiente', true), p('listo')], 'listo'],
  ])('%#', (pedidos, estado) => {
    expect(estadoCocinaLinea(registroVacio({ pedidos }), 'l1')).toBe(estado);
  });
});
