// The dining room's list view: open tables as cards, by floor and, when sections are used, by section.
import { memo } from 'react';
import { formatoDinero } from '../comun/formatos';
import { textoDe } from '../comun/numeros';
import { EstadoVacio } from '../marco/controles';
import type { Documento, Mesa } from '../registro/tipos';
import { pisoDeLista } from './mapa';
import { COLORES_ESTADO_PEDIDO, ESTADOS_PEDIDO, nombresCorto, type ResumenMesa } from './resumen';
import css from './piso.module.css';

export const TarjetaMesa = memo(function TarjetaMesa(p: {
  mesa: Mesa;
  resumen: ResumenMesa;
  alTocar: (mesaId: string) => void;
}) {
  const { mesa, resumen } = p;
  const icono = mesa.especial === 'mostrador' ? '🧾' : mesa.especial === 'domicilio' ? '🛵' : '🍽️';
  const grande = [...String(mesa.nombre)].length <= 4;
  return (
    <button
      type="button"
      className={css.tarjetaMesa}
      onClick={() => p.alTocar(mesa.id)}
      aria-label={`Mesa ${mesa.nombre}`}
    >
      <span className={`${css.nombreMesa}${grande ? ` ${css.grande}` : ''}`}>
        <span>{mesa.nombre}</span>
        <span aria-hidden="true">{icono}</span>
      </span>
      <span className={`${css.dato} ${css.fuerte}`}>
        {resumen.cuentas} {resumen.cuentas === 1 ? 'cuenta' : 'cuentas'} · {formatoDinero(resumen.total)}
      </span>
      <span className={css.dato}>{nombresCorto(resumen.nombres)}</span>
      {mesa.abiertaPor && <span className={css.dato}>{`Abrió ${mesa.abiertaPor}`}</span>}
      <span className={css.estadosMesa}>
        {ESTADOS_PEDIDO.filter((e) => resumen.estados[e] > 0).map((e) => (
          <span key={e} style={{ color: COLORES_ESTADO_PEDIDO[e] }} title={e}>
            <i className={css.puntoEstado} style={{ background: COLORES_ESTADO_PEDIDO[e] }} />
            {resumen.estados[e]}
          </span>
        ))}
      </span>
    </button>
  );
});

export interface PropsLista {
  /** Open tables in register order. */
  mesas: readonly Mesa[];
  resumen: ReadonlyMap<string, ResumenMesa>;
  secciones: readonly Documento[];
  seccionesActivas: boolean;
  pisos: 1 | 2;
  piso: number;
  alCambiarPiso: (n: number) => void;
  alTocar: (mesaId: string) => void;
}

function Rejilla(p: { mesas: readonly Mesa[]; resumen: PropsLista['resumen']; alTocar: (id: string) => void }) {
  return (
    <div className={css.rejillaMesas}>
      {p.mesas.map((m) => {
        const r = p.resumen.get(m.id);
        return r ? <TarjetaMesa key={m.id} mesa={m} resumen={r} alTocar={p.alTocar} /> : null;
      })}
    </div>
  );
}

export function ListaMesas(p: PropsLista) {
  const delPiso = p.pisos === 2 ? p.mesas.filter((m) => pisoDeLista(m, p.secciones) === p.piso) : p.mesas;
  const n = delPiso.length;
  const piso = (x: Documento) => (typeof x.piso === 'number' ? x.piso : 1);
  const seccionesDelPiso = p.seccionesActivas ? p.secciones.filter((s) => p.pisos === 1 || piso(s) === p.piso) : [];
  const conocidas = new Set(p.secciones.map((s) => s.id));
  return (
    <div>
      {p.pisos === 2 && (
        <div className="fila-chips">
          {[1, 2].map((k) => (
            <button
              key={k}
              type="button"
              className="chip"
              data-activo={p.piso === k ? '1' : undefined}
              aria-pressed={p.piso === k}
              onClick={() => p.alCambiarPiso(k)}
            >
              🏢 Piso {k}
            </button>
          ))}
          <span className="nota">{`${n} ${n === 1 ? 'mesa abierta aquí' : 'mesas abiertas aquí'}`}</span>
        </div>
      )}
      {n === 0 ? (
        <EstadoVacio icono="🪑" texto="El comedor está vacío. Abre la primera mesa con el botón de abajo." />
      ) : p.seccionesActivas && p.secciones.length > 0 ? (
        <>
          {seccionesDelPiso.map((s) => {
            const suyas = delPiso.filter((m) => m.seccionId === s.id);
            if (!suyas.length) return null;
            return (
              <section key={s.id} aria-label={textoDe(s.nombre)}>
                <h3 className={css.seccionPiso}>
                  {`📍 ${textoDe(s.nombre)}`}{' '}
                  <small>{`${suyas.length} ${suyas.length === 1 ? 'mesa' : 'mesas'}`}</small>
                </h3>
                <Rejilla mesas={suyas} resumen={p.resumen} alTocar={p.alTocar} />
              </section>
            );
          })}
          {(() => {
            const sueltas = delPiso.filter((m) => !m.seccionId || !conocidas.has(m.seccionId));
            if (!sueltas.length) return null;
            return (
              <section aria-label="Sin sección">
                <h3 className={css.seccionPiso}>
                  Sin sección <small>{`${sueltas.length} ${sueltas.length === 1 ? 'mesa' : 'mesas'}`}</small>
                </h3>
                <Rejilla mesas={sueltas} resumen={p.resumen} alTocar={p.alTocar} />
              </section>
            );
          })()}
        </>
      ) : (
        <Rejilla mesas={delPiso} resumen={p.resumen} alTocar={p.alTocar} />
      )}
    </div>
  );
}
