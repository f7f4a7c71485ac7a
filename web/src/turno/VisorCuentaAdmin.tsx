// One account of the shift as it stands in the register: its history or its ticket, and reopening a
// paid one behind the authorisation.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoHora } from '../comun/formatos';
import { textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Cuenta, Evento } from '../registro/tipos';
import { avisar } from '../marco/avisos';
import { Modal } from '../marco/controles';
import { PedirAutorizacion } from '../acceso/PedirAutorizacion';
import { acciones } from '../acciones/acciones';
import { VistaTicketCuenta } from '../pedidos/PantallaCuenta';
import { useRegistro, useSesion } from '../sincro/registro';
import { indicesDe } from '../piso/resumen';

const NINGUNO: Evento[] = [];

export function VisorCuentaAdmin(p: { cuenta: Cuenta; cerrar: () => void }) {
  // This account, its table's name, its own events and the shift: another account's change renders nothing.
  const r = useRegistro(
    useShallow((s) => {
      if (!s.r) return null;
      const c = lista(s.r, 'cuentas').find((x) => x.id === p.cuenta.id) || p.cuenta;
      return {
        c,
        mesa: lista(s.r, 'mesas').find((m) => m.id === c.mesaId)?.nombre,
        eventos: indicesDe(s.r).eventos.get(c.id) ?? NINGUNO,
        turnoId: s.r.turno?.id,
      };
    }),
  );
  const c = r?.c ?? p.cuenta;
  const [vista, setVista] = useState<'historial' | 'ticket'>('historial');
  const [pidiendo, setPidiendo] = useState(false);
  const mesa = r?.mesa ?? '—';
  const eventos = r?.eventos ?? NINGUNO;
  const reabrible = c.estatus === 'pagada' && !!r?.turnoId && c.turnoId === r.turnoId;
  return (
    <Modal abierto cerrar={p.cerrar} ancho="max-w-lg" titulo={`${mesa} · ${textoDe(c.nombre)} · orden #${c.orden}`}>
      <div className="fila-chips" role="group" aria-label="Vista">
        {(
          [
            ['historial', 'Historial de movimientos'],
            ['ticket', 'Ticket'],
          ] as const
        ).map(([id, n]) => (
          <button
            key={id}
            type="button"
            className="chip"
            aria-pressed={vista === id}
            data-activo={vista === id ? '1' : undefined}
            onClick={() => setVista(id)}
          >
            {n}
          </button>
        ))}
      </div>
      {vista === 'ticket' ? (
        <VistaTicketCuenta cuenta={c} />
      ) : (
        <ul className="lista-eventos">
          {eventos.map((e) => (
            <li key={e.id} className="fila-turno">
              <span className="nota">{formatoHora(textoDe(e.hora))}</span>
              <span className="crece">{textoDe(e.texto)}</span>
              <span className="nota">{textoDe(e.por)}</span>
            </li>
          ))}
        </ul>
      )}
      {reabrible && (
        <button type="button" className="btn-s" onClick={() => setPidiendo(true)}>
          🔓 Reabrir
        </button>
      )}
      <p className="nota">
        El historial completo vive mientras el turno esté abierto; al cerrar turno solo queda el ticket final en el
        corte.
      </p>
      {pidiendo && (
        <PedirAutorizacion
          accion="reabrir"
          titulo="Reabrir cuenta pagada"
          cerrar={() => setPidiendo(false)}
          alPasar={() => {
            setPidiendo(false);
            if (acciones.reabrirCuenta(c.id, textoDe(useSesion.getState().empleado?.nombre) || '—')) {
              avisar('Cuenta reabierta');
              p.cerrar();
            }
          }}
        />
      )}
    </Modal>
  );
}
