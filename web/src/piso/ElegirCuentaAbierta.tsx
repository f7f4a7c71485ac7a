// Which open account a service-bar action is for: every open account of the register, all tables.
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero, formatoHora } from '../comun/formatos';
import { Modal } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Cuenta } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import { indicesDe, totalDe } from './resumen';
import css from './piso.module.css';

const NINGUNA: Cuenta[] = [];
const NINGUNO: number[] = [];

export function ElegirCuentaAbierta(p: { titulo: string; cerrar: () => void; alElegir: (c: Cuenta) => void }) {
  // The open accounts, their totals and the tables, each compared by its rows: a closed account's change
  // or a ticket renders nothing.
  const abiertas = useRegistro(useShallow((s) => (s.r ? indicesDe(s.r).abiertas : NINGUNA)));
  const totales = useRegistro(useShallow(({ r }) => (r ? indicesDe(r).abiertas.map((c) => totalDe(r, c)) : NINGUNO)));
  const tablas = useRegistro((s) => (s.r ? lista(s.r, 'mesas') : null));
  const mesas = new Map((tablas ?? []).map((m) => [m.id, m.nombre]));
  return (
    <Modal abierto cerrar={p.cerrar} titulo={p.titulo}>
      <div className={css.listaCuentas}>
        {abiertas.map((c, i) => (
          <button key={c.id} type="button" className={css.filaCuenta} onClick={() => p.alElegir(c)}>
            <span aria-hidden="true">🧾</span>
            <span className={css.filaCuentaTextos}>
              <strong>{`${mesas.get(c.mesaId) ?? '—'} · ${c.nombre}`}</strong>
              <small>{`${c.creadaPor} · ${formatoHora(c.hora)}`}</small>
            </span>
            <strong>{formatoDinero(totales[i] ?? 0)}</strong>
          </button>
        ))}
      </div>
    </Modal>
  );
}
