// A game table's clock on its account card: start, pause, resume and end, with what it charges so far.
import { useEffect, useState } from 'react';
import { formatoDinero } from '../comun/formatos';
import { listaDe, miembro, num } from '../comun/numeros';
import { cobroTiempo, minutosCorridos, textoDuracion } from '../cuentas/tiempo';
import { acciones } from '../acciones/acciones';
import { avisar } from '../marco/avisos';
import type { Cuenta, Mesa, TiempoCuenta } from '../registro/tipos';
import { porDe } from './entregas';
import css from './cocina.module.css';

export const REDIBUJO_TIEMPO_MS = 15_000;

/** The clock's texts: only these redraw every 15 seconds while the time runs. */
function LecturaTiempo({ t, corriendo }: { t: TiempoCuenta; corriendo: boolean }) {
  const [ahora, setAhora] = useState(Date.now);
  const activo = !t.terminado;
  useEffect(() => {
    if (!activo) return;
    setAhora(Date.now());
    const i = setInterval(() => setAhora(Date.now()), REDIBUJO_TIEMPO_MS);
    return () => clearInterval(i);
  }, [activo, t]);
  const minutos = minutosCorridos(t, ahora);
  const cobro = cobroTiempo(t, minutos);
  const estado = t.terminado ? ' · terminado' : corriendo ? ' · corriendo' : ' · en pausa';
  return (
    <>
      <div>
        <span className={`${css.relojMesa}${corriendo ? ` ${css.corriendo}` : ''}`} aria-hidden="true">
          ⏱
        </span>{' '}
        <strong>{textoDuracion(minutos)}</strong>
        {estado}
      </div>
      <div className="nota">{`Se cobra ${textoDuracion(cobro.minutos)} = ${formatoDinero(cobro.importe)} (mínimo ${num(t.minimoMin)} min, bloques de ${Math.max(1, num(t.redondeoMin) || 1)} min)`}</div>
    </>
  );
}

export function PanelTiempo({ cuenta, mesa }: { cuenta: Cuenta; mesa: Mesa }) {
  const t = cuenta.tiempo;
  if (!t) {
    return (
      <section className={css.panelServicio} aria-label="Tiempo de mesa">
        <div className="fila-botones">
          <span
            style={{ flex: 1 }}
          >{`⏱ Mesa de juego · ${formatoDinero(num(mesa.tarifaTiempo?.porHora))} por hora`}</span>
          <button
            type="button"
            className="btn-p"
            onClick={() => {
              const no = acciones.iniciarTiempo(cuenta.id, porDe());
              if (no) avisar(no);
            }}
          >
            ▶ Iniciar tiempo
          </button>
        </div>
      </section>
    );
  }
  const corriendo = !t.terminado && listaDe(t.tramos).some((x) => miembro(x, 'fin') == null);
  return (
    <section className={css.panelServicio} aria-label="Tiempo de mesa">
      <LecturaTiempo t={t} corriendo={corriendo} />
      {!t.terminado && (
        <div className="fila-botones">
          <button type="button" className="btn-s" onClick={() => acciones.pausarTiempo(cuenta.id, porDe())}>
            {corriendo ? '⏸ Pausar' : '▶ Reanudar'}
          </button>
          <button
            type="button"
            className="btn-fantasma"
            onClick={() => {
              const importe = acciones.terminarTiempo(cuenta.id, porDe());
              if (importe !== null) avisar(`Tiempo cobrado: ${formatoDinero(importe)}`);
            }}
          >
            ⏹ Terminar
          </button>
        </div>
      )}
    </section>
  );
}
