// A delivery on its account card: where it goes, the change to carry, and who takes it.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero, formatoHora } from '../comun/formatos';
import { acciones } from '../acciones/acciones';
import { avisar } from '../marco/avisos';
import { Campo } from '../marco/Campo';
import type { Cuenta } from '../registro/tipos';
import { useRegistro, useSesion } from '../sincro/registro';
import { entregaDe, ESTATUS_ENTREGA, porDe, repartidores, totalCuenta } from './entregas';
import css from './cocina.module.css';

export function ChipEntrega({ estatus }: { estatus: keyof typeof ESTATUS_ENTREGA }) {
  return <span className={`chip entrega-${estatus}`}>{ESTATUS_ENTREGA[estatus]}</span>;
}

export function PanelDomicilio({ cuenta }: { cuenta: Cuenta }) {
  const empleado = useSesion((s) => s.empleado);
  // The drivers' names and this account's total, compared as values: another account's line renders nothing.
  const choferes = useRegistro(useShallow((s) => (s.r ? repartidores(s.r, empleado) : null)));
  const total = useRegistro((s) => (s.r ? totalCuenta(s.r, cuenta) : 0));
  const d = entregaDe(cuenta);
  const [elegido, setElegido] = useState<string>(() => d?.repartidor ?? choferes?.[0] ?? '');
  if (!choferes || !d) return null;
  const opciones = elegido && !choferes.includes(elegido) ? [elegido, ...choferes] : choferes;

  const pasar = (estatus: 'en-camino' | 'entregado', chofer?: string | null) => {
    const no = acciones.estatusDomicilio(cuenta.id, estatus, porDe(), chofer);
    if (no) avisar(no);
  };

  return (
    <section className={css.panelServicio} aria-label="Entrega a domicilio">
      <div className="fila-botones">
        <strong style={{ flex: 1 }}>{`📍 ${d.direccion}`}</strong>
        <ChipEntrega estatus={d.estatus} />
      </div>
      {d.referencias && <div className="nota">{d.referencias}</div>}
      <div className="nota">
        {`📞 ${d.telefono || '—'}`}
        {d.pagaCon !== null &&
          ` · paga con ${formatoDinero(d.pagaCon)} → cambio ${formatoDinero(Math.max(0, d.pagaCon - total))}`}
      </div>
      {d.estatus === 'preparando' && (
        <div className="fila-botones">
          <Campo etiqueta="Repartidor" className={css.campoRepartidor}>
            <select className="campo" value={elegido} onChange={(e) => setElegido(e.target.value)}>
              <option value="">¿Quién lo lleva?</option>
              {opciones.map((n) => (
                <option key={n} value={n}>
                  {n}
                </option>
              ))}
            </select>
          </Campo>
          <button type="button" className="btn-p" onClick={() => pasar('en-camino', elegido || null)}>
            🛵 Salió a entregar
          </button>
        </div>
      )}
      {d.estatus === 'en-camino' && (
        <div className="fila-botones">
          <span
            style={{ flex: 1 }}
          >{`Lo lleva ${d.repartidor ?? '—'} · salió ${d.horaSalida ? formatoHora(d.horaSalida) : '—'}`}</span>
          <button type="button" className="btn-p" onClick={() => pasar('entregado')}>
            ✅ Entregado
          </button>
        </div>
      )}
      {d.estatus === 'entregado' && (
        <div className="nota">{`Entregado a las ${d.horaEntrega ? formatoHora(d.horaEntrega) : '—'} por ${d.repartidor ?? '—'}. Cóbralo contra entrega con «Pagar».`}</div>
      )}
    </section>
  );
}
