import { describe, expect, it } from 'vitest';
import { alertasDePedidos } from '../../src/sincro/alertas';
import type { Operacion } from '../../src/sincro/ops';
import type { Pedido } from '../../src/registro/tipos';

const pedido = (id: string, estado: Pedido['estado'], estacionId = 'est-cocina'): Pedido =>
  ({ id, estado, estacionId, cantidad: 2, productoNombre: 'Tacos', mesaNombre: '4', capturadoPor: 'Ana' }) as Pedido;
const llega = (...p: Pedido[]): Operacion[] => [
  { tabla: 'pedidos', tipo: 'upsert', filas: p.map((d) => ({ id: d.id, datos: d })) },
];
const ajustes = { id: 'unico', alertas: true, sonidos: true };

describe('alertas de pedidos', () => {
  it.each([
    {
      caso: 'nuevo para la estación en pantalla',
      antes: [],
      ops: llega(pedido('p1', 'pendiente')),
      zona: 'est-cocina',
      n: 1,
      aviso: null,
    },
    {
      caso: 'nuevo para otra estación',
      antes: [],
      ops: llega(pedido('p1', 'pendiente', 'est-barra')),
      zona: 'est-cocina',
      n: 0,
    },
    {
      caso: 'pasa a listo con el comedor en pantalla',
      antes: [pedido('p1', 'preparando')],
      ops: llega(pedido('p1', 'listo')),
      zona: 'comedor',
      n: 1,
      aviso: '2× Tacos · Mesa 4 (Ana)',
    },
    {
      caso: 'ya estaba listo: llega otra vez sin alerta',
      antes: [pedido('p1', 'listo')],
      ops: llega(pedido('p1', 'listo')),
      zona: 'comedor',
      n: 0,
    },
    {
      caso: 'dos veces en un lote: una alerta',
      antes: [pedido('p1', 'preparando')],
      ops: [...llega(pedido('p1', 'listo')), ...llega(pedido('p1', 'listo'))],
      zona: 'comedor',
      n: 1,
      aviso: '2× Tacos · Mesa 4 (Ana)',
    },
    { caso: 'sin zona', antes: [pedido('p1', 'preparando')], ops: llega(pedido('p1', 'listo')), zona: null, n: 0 },
  ])('$caso', ({ antes, ops, zona, n, aviso }) => {
    const a = alertasDePedidos(antes, ops, zona, ajustes);
    expect(a).toHaveLength(n);
    if (n) expect(a[0]).toEqual({ sonido: true, aviso });
  });

  it('con las alertas apagadas nada; sin sonidos, el aviso sin pitido', () => {
    const ops = llega(pedido('p1', 'listo'));
    expect(
      alertasDePedidos([pedido('p1', 'pendiente')], ops, 'comedor', { id: 'unico', alertas: false, sonidos: true }),
    ).toEqual([]);
    expect(
      alertasDePedidos(
        [pedido('p1', 'pendiente')],
        ops,
        'comedor',
        { id: 'unico', alertas: true, sonidos: false },
        false,
      ),
    ).toEqual([{ sonido: false, aviso: '2× Tacos · Mesa 4' }]);
  });
});
