// The home tiles in one of three forms: cards (the first spanning both columns), rows, or round buttons.
import type { CSSProperties } from 'react';
import { colorDeTexto } from '../marco/tema';
import { useRegistro } from '../sincro/registro';
import type { Acceso, FormaInicio } from './inicio';
import css from './piso.module.css';

function tinte(color: string | null): CSSProperties | undefined {
  return color ? { borderColor: `${color}99` } : undefined;
}

export function TarjetasInicio(p: { accesos: readonly Acceso[]; forma: FormaInicio; alTocar: (a: Acceso) => void }) {
  const ajustes = useRegistro((s) => s.r?.ajustes);
  // The tile's own colour tints its border; its name is drawn in a shade of it that reads on the panel.
  const nombre = (a: Acceso): CSSProperties | undefined =>
    a.color ? { color: colorDeTexto(a.color, ajustes) } : undefined;
  if (p.forma === 'lista') {
    return (
      <div className={css.accesosLista}>
        {p.accesos.map((a) => (
          <button
            key={a.id}
            type="button"
            className={`${css.accesoFila} tarjeta`}
            style={tinte(a.color)}
            onClick={() => p.alTocar(a)}
          >
            <span className={css.accesoBurbuja} aria-hidden="true">
              {a.icono}
            </span>
            <span className={css.accesoTextos}>
              <strong style={nombre(a)}>{a.nombre}</strong>
              <small>{a.sub}</small>
            </span>
            <span aria-hidden="true">→</span>
          </button>
        ))}
      </div>
    );
  }
  if (p.forma === 'circulares') {
    return (
      <div className={css.accesosCirculos} data-forma="circulares">
        {p.accesos.map((a) => (
          <button key={a.id} type="button" className={css.accesoCirculo} onClick={() => p.alTocar(a)} title={a.sub}>
            <span className={css.accesoRedondo} style={tinte(a.color)} aria-hidden="true">
              {a.icono}
            </span>
            <strong style={nombre(a)}>{a.nombre}</strong>
          </button>
        ))}
      </div>
    );
  }
  return (
    <div className={css.accesosTarjetas}>
      {p.accesos.map((a, i) => (
        <button
          key={a.id}
          type="button"
          className={`${css.accesoTarjeta} tarjeta${i === 0 ? ` ${css.primera}` : ''}`}
          style={tinte(a.color)}
          onClick={() => p.alTocar(a)}
        >
          <span className={css.accesoIcono} aria-hidden="true">
            {a.icono}
          </span>
          <strong style={nombre(a)}>{a.nombre}</strong>
          <small>{a.sub}</small>
        </button>
      ))}
    </div>
  );
}
