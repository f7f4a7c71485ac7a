// Which open account a service-bar action is for: every open account of the register, all tables.
import { formatoDinero, formatoHora } from '../comun/formatos';
import { Modal } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Cuenta } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import { indicesDe, totalDe } from './resumen';
import css from './piso.module.css';

export function ElegirCuentaAbierta(p: { titulo: string; cerrar: () => void; alElegir: (c: Cuenta) => void }) {
  const r = useRegistro((s) => s.r);
  const abiertas = r ? indicesDe(r).abiertas : [];
  const mesas = new Map((r ? lista(r, 'mesas') : []).map((m) => [m.id, m.nombre]));
  return (
    <Modal abierto cerrar={p.cerrar} titulo={p.titulo}>
      <div className={css.listaCuentas}>
        {abiertas.map((c) => (
          <button key={c.id} type="button" className={css.filaCuenta} onClick={() => p.alElegir(c)}>
            <span aria-hidden="true">🧾</span>
            <span className={css.filaCuentaTextos}>
              <strong>{`${mesas.get(c.mesaId) ?? '—'} · ${c.nombre}`}</strong>
              <small>{`${c.creadaPor} · ${formatoHora(c.hora)}`}</small>
            </span>
            <strong>{formatoDinero(r ? totalDe(r, c) : 0)}</strong>
          </button>
        ))}
      </div>
    </Modal>
  );
}
