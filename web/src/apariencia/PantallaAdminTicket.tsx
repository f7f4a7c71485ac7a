// Administración → Ticket: the header fields, body lines and legends of the printed account ticket, the
// next folio, and a live preview on paper. Every control writes through `guardarAjustes`.
import { useState } from 'react';
import { formatoDinero } from '../comun/formatos';
import { importeEnLetra } from '../comun/letras';
import { nuevoId } from '../comun/ids';
import type { Ajustes } from '../registro/tipos';
import { Campo } from '../marco/Campo';
import { avisar } from '../marco/avisos';
import { Interruptor } from '../marco/controles';
import { useRegistro } from '../sincro/registro';
import { cambiarAjustes } from '../ajustes/acciones';
import { CampoDiferido } from './campos';
import {
  ETIQUETAS_ENCABEZADO,
  folioDeTexto,
  LINEAS_CUERPO,
  mover,
  rechazoDeFolio,
  ticketDe,
  vistaPrevia,
  type AjustesTicket,
} from './ticket';
import css from './apariencia.module.css';

/** Writes the ticket settings with `cambio` applied to the current ones; nothing when it changes
 * nothing (a row moved past either end). */
function cambiarTicket(cambio: (t: AjustesTicket) => void): boolean {
  const antes = ticketDe(useRegistro.getState().r?.ajustes);
  const t = structuredClone(antes);
  cambio(t);
  if (JSON.stringify(t) === JSON.stringify(antes)) return false;
  return cambiarAjustes((a) => {
    a.ticket = { ...(typeof a.ticket === 'object' && a.ticket ? a.ticket : {}), ...t };
  });
}

function Flechas(p: { nombre: string; alMover: (paso: -1 | 1) => void }) {
  return (
    <>
      <button type="button" className="boton-redondo" aria-label={`Subir «${p.nombre}»`} onClick={() => p.alMover(-1)}>
        ▲
      </button>
      <button type="button" className="boton-redondo" aria-label={`Bajar «${p.nombre}»`} onClick={() => p.alMover(1)}>
        ▼
      </button>
    </>
  );
}

function CampoFolio({ folio }: { folio: number }) {
  const [texto, setTexto] = useState<string | null>(null);
  return (
    <Campo etiqueta="Siguiente folio consecutivo">
      <input
        className="campo corto"
        type="number"
        min={1}
        value={texto ?? String(folio)}
        onChange={(e) => {
          setTexto(e.target.value);
          const n = folioDeTexto(e.target.value);
          const r = useRegistro.getState().r;
          const rechazo = r ? rechazoDeFolio(r, n) : null;
          if (rechazo) return avisar(rechazo);
          cambiarTicket((t) => (t.folioSiguiente = n));
        }}
        onBlur={() => setTexto(null)}
      />
    </Campo>
  );
}

export function VistaPreviaTicket({ ajustes }: { ajustes: Ajustes }) {
  const renglones = vistaPrevia(ajustes, new Date(), importeEnLetra);
  return (
    <div className={css.papelTicket} aria-label="Vista previa del ticket" data-sin-traducir="">
      {renglones.map((x, i) => {
        switch (x.tipo) {
          case 'logo':
            return x.url ? (
              <img key={i} className={css.papelLogo} src={x.url} alt="Logo" />
            ) : (
              <div key={i} className={css.papelCentro}>
                [logo]
              </div>
            );
          case 'titulo':
            return (
              <div key={i} className={`${css.papelCentro} ${css.papelFuerte}`}>
                {x.texto}
              </div>
            );
          case 'centro':
            return (
              <div key={i} className={css.papelCentro}>
                {x.texto}
              </div>
            );
          case 'texto':
            return <div key={i}>{x.texto}</div>;
          case 'regla':
            return <hr key={i} className={css.papelRegla} />;
          case 'importe':
            return (
              <div key={i} className={x.fuerte ? `${css.papelImporte} ${css.papelFuerte}` : css.papelImporte}>
                <span>
                  {x.texto}
                  {x.detalle && <small className={css.papelDetalle}>{x.detalle}</small>}
                </span>
                <span>{formatoDinero(x.monto)}</span>
              </div>
            );
        }
      })}
    </div>
  );
}

export function PantallaAdminTicket() {
  const ajustes = useRegistro((s) => s.r?.ajustes);
  if (!ajustes) return null;
  const t = ticketDe(ajustes);
  return (
    <div className={css.adminTicket}>
      <div className="admin-ajustes">
        <section className="tarjeta" aria-label="Encabezado">
          <h2>Encabezado</h2>
          <ul className={css.filasOrden}>
            {t.encabezado.map((e, i) => (
              <li key={e.campo} className={css.filaOrden}>
                <Interruptor
                  activo={e.visible}
                  nombre={ETIQUETAS_ENCABEZADO[e.campo]}
                  alCambiar={(v) => cambiarTicket((x) => (x.encabezado[i] = { ...x.encabezado[i]!, visible: v }))}
                />
                <Flechas
                  nombre={ETIQUETAS_ENCABEZADO[e.campo]!}
                  alMover={(paso) => cambiarTicket((x) => (x.encabezado = mover(x.encabezado, i, paso)))}
                />
              </li>
            ))}
          </ul>
          <p className="nota">Los datos se llenan en Negocio y seguridad; el logo, en Apariencia.</p>
        </section>

        <section className="tarjeta" aria-label="Cuerpo">
          <h2>Cuerpo</h2>
          <div className={css.rejillaCuerpo}>
            {LINEAS_CUERPO.map(([k, nombre]) => (
              <Interruptor
                key={k}
                activo={t.cuerpo[k] === true}
                nombre={nombre}
                alCambiar={(v) => cambiarTicket((x) => (x.cuerpo[k] = v))}
              />
            ))}
          </div>
        </section>

        <section className="tarjeta" aria-label="Pie (leyendas)">
          <h2>Pie (leyendas)</h2>
          <ul className={css.filasOrden}>
            {t.leyendas.map((l, i) => (
              <li key={l.id} className={css.filaOrden}>
                <button
                  type="button"
                  role="switch"
                  aria-checked={l.visible}
                  aria-label="Leyenda visible"
                  className="interruptor-riel"
                  data-activo={l.visible ? '1' : undefined}
                  onClick={() => cambiarTicket((x) => (x.leyendas[i] = { ...x.leyendas[i]!, visible: !l.visible }))}
                >
                  <span className="interruptor-bola" />
                </button>
                <CampoDiferido
                  className="campo"
                  aria-label="Texto de la leyenda"
                  valor={l.texto}
                  alGuardar={(texto) =>
                    cambiarTicket((x) => {
                      const j = x.leyendas.findIndex((y) => y.id === l.id);
                      if (j >= 0) x.leyendas[j] = { ...x.leyendas[j]!, texto };
                    })
                  }
                />
                <Flechas
                  nombre="leyenda"
                  alMover={(paso) => cambiarTicket((x) => (x.leyendas = mover(x.leyendas, i, paso)))}
                />
                <button
                  type="button"
                  className="boton-redondo"
                  aria-label="Quitar leyenda"
                  onClick={() => cambiarTicket((x) => (x.leyendas = x.leyendas.filter((y) => y.id !== l.id)))}
                >
                  ✕
                </button>
              </li>
            ))}
          </ul>
          <div>
            <button
              type="button"
              className="btn-fantasma btn-chico"
              onClick={() =>
                cambiarTicket((x) => x.leyendas.push({ id: nuevoId(), texto: 'Nueva leyenda', visible: true }))
              }
            >
              ＋ Leyenda
            </button>
          </div>
        </section>

        <section className="tarjeta" aria-label="Folio">
          <CampoFolio folio={t.folioSiguiente} />
        </section>
      </div>

      <aside className={css.adminTicketVista}>
        <h2 className="etiqueta">Vista previa</h2>
        <VistaPreviaTicket ajustes={ajustes} />
      </aside>
    </div>
  );
}
