// The shift's sales by view and payment method: the sales panel's content, also shown in
// Administración's summary.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero, formatoHora } from '../comun/formatos';
import { EstadoVacio } from '../marco/controles';
import { lista } from '../registro/tablas';
import { useRegistro } from '../sincro/registro';
import { iconoMetodo, ventasDelTurno, type VistaVentas } from './ventas';
import css from './piso.module.css';

const VISTAS: { id: VistaVentas; nombre: string; titulo: string }[] = [
  { id: 'total', nombre: 'Ventas totales', titulo: 'Venta del turno' },
  { id: 'abiertas', nombre: 'Cuentas abiertas', titulo: 'Por cobrar (abiertas)' },
  { id: 'pagadas', nombre: 'Cuentas pagadas', titulo: 'Cobrado (pagadas)' },
];

const ESTADO: Record<string, string> = { abierta: 'Abierta', pagada: 'Pagada' };

export function VentasTurno() {
  const [vista, setVista] = useState<VistaVentas>('total');
  const [metodo, setMetodo] = useState<string | null>(null);
  // The sales (kept while nothing they list moves), the settings' methods and the tables.
  const r = useRegistro(
    useShallow((s) =>
      s.r ? { ventas: ventasDelTurno(s.r, vista, metodo), ajustes: s.r.ajustes, mesas: lista(s.r, 'mesas') } : null,
    ),
  );
  const ventas = r?.ventas;
  if (!r || !ventas)
    return <EstadoVacio icono="🌙" texto="Sin turno abierto — este panel solo muestra el turno en curso" />;
  const metodos = Array.isArray((r.ajustes.operacion as { metodosPago?: unknown })?.metodosPago)
    ? ((r.ajustes.operacion as { metodosPago: unknown[] }).metodosPago.filter((m) => typeof m === 'string') as string[])
    : [];
  const mesas = new Map(r.mesas.map((m) => [m.id, m.nombre]));
  const titulo = VISTAS.find((v) => v.id === vista)!.titulo + (metodo ? ` · ${metodo}` : '');
  const n = ventas.cuentas.length;
  return (
    <div className="ventas-turno">
      <div className="fila-chips" role="group" aria-label="Vista">
        {VISTAS.map((v) => (
          <button
            key={v.id}
            type="button"
            className="chip"
            data-activo={vista === v.id ? '1' : undefined}
            aria-pressed={vista === v.id}
            onClick={() => setVista(v.id)}
          >
            {v.nombre}
          </button>
        ))}
      </div>
      <div className="fila-chips" role="group" aria-label="Método">
        <button
          type="button"
          className="chip"
          data-activo={metodo === null ? '1' : undefined}
          aria-pressed={metodo === null}
          onClick={() => setMetodo(null)}
        >
          Todo
        </button>
        {metodos.map((m) => (
          <button
            key={m}
            type="button"
            className="chip"
            data-activo={metodo === m ? '1' : undefined}
            aria-pressed={metodo === m}
            onClick={() => setMetodo(m)}
          >
            {`${iconoMetodo(m)} Solo ${m.toLowerCase()}`}
          </button>
        ))}
      </div>
      <div className={css.ventasCifras}>
        <div className="tarjeta ventas-grande">
          <div className="etiqueta">{titulo}</div>
          <div className={css.ventasMonto}>{formatoDinero(ventas.monto)}</div>
          <div className="nota">{`${n} ${n === 1 ? 'cuenta' : 'cuentas'} · solo turno en curso`}</div>
        </div>
        <div className="tarjeta">
          <div className="etiqueta">Propinas en tarjeta</div>
          <div className={`${css.ventasMonto} ${css.chico}`}>{formatoDinero(ventas.propinas)}</div>
          <div className="nota">del turno</div>
        </div>
      </div>
      {ventas.nota && (
        <p className="nota">
          ℹ️ Las cuentas abiertas aún no tienen método de pago: este filtro solo cuenta lo ya cobrado.
        </p>
      )}
      {n === 0 ? (
        <p className="nota">Sin cuentas con este filtro</p>
      ) : (
        <ul className={css.listaVentas}>
          {ventas.cuentas.map(({ cuenta, monto }) => (
            <li key={cuenta.id} className="fila-cola">
              <span className="chip">{ESTADO[cuenta.estatus] ?? cuenta.estatus}</span>
              <div>
                <div>{`Mesa ${mesas.get(cuenta.mesaId) ?? '—'} · ${cuenta.nombre}`}</div>
                <div className="nota">{formatoHora(cuenta.hora)}</div>
              </div>
              <strong>{formatoDinero(monto)}</strong>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
