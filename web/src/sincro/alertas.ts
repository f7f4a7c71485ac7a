// Kitchen-ticket alerts raised by changes that arrive from elsewhere: a new ticket for the station on
// screen, a ticket that became ready while the dining room is on screen. Only a change of state alerts:
// the same ready ticket arriving again (a retry, a reload, another tab) stays quiet.
import type { Ajustes, Pedido } from '../registro/tipos';
import type { Operacion } from './ops';

export interface Alerta {
  sonido: boolean;
  /** The system notification's body, for a ticket that became ready. */
  aviso: string | null;
}

export function alertasDePedidos(
  anteriores: readonly Pedido[],
  ops: readonly Operacion[],
  zona: string | null,
  ajustes: Ajustes,
  conCapturista = true,
): Alerta[] {
  if (ajustes.alertas !== true || !zona) return [];
  const sonido = ajustes.sonidos === true;
  const previo = new Map(anteriores.map((p) => [p.id, p]));
  const alertas: Alerta[] = [];
  for (const op of ops) {
    if (op.tabla !== 'pedidos' || op.tipo !== 'upsert') continue;
    for (const f of op.filas) {
      const p = f.datos as Pedido;
      const antes = previo.get(p.id);
      if (!antes) {
        if (p.estacionId === zona && p.estado === 'pendiente') alertas.push({ sonido, aviso: null });
      } else if (p.estado === 'listo' && antes.estado !== 'listo' && zona === 'comedor') {
        const quien = conCapturista ? ` (${p.capturadoPor})` : '';
        alertas.push({ sonido, aviso: `${p.cantidad}× ${p.productoNombre} · Mesa ${p.mesaNombre}${quien}` });
      }
      previo.set(p.id, p);
    }
  }
  return alertas;
}
