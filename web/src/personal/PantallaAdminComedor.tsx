// Administración → Comedor: the dining-room switches, the restaurant's tables, the map's size and floors,
// the zones and the placing of tables on the map. Every change saves at once.
import { Fragment, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { nuevoId } from '../comun/ids';
import { textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Mesa, Registro } from '../registro/tipos';
import { avisar } from '../marco/avisos';
import { Campo } from '../marco/Campo';
import { DialogoConfirmar, Interruptor } from '../marco/controles';
import { useRegistro } from '../sincro/registro';
import { acciones } from '../acciones/acciones';
import { MapaMesas } from '../piso/MapaMesas';
import { medidasMapa } from '../piso/mapa';
import { cuentasAbiertasDe, eliminarMesa, eliminarSeccion, guardarSeccion, type Seccion } from './acciones';
import { FilaChips } from './chips';
import { medidaValida, pisoDeMesa, pisoDeSeccion, ponerInterruptor, ponerMapa, TAMANOS_PLANO } from './comedor';
import { DialogoVariasMesas, EditorMesa } from './DialogosMesa';
import css from './personal.module.css';

/** The row's line under a table's name, one piece per fact: each piece is its own text on the page, so
 *  each is translated whole (a count stays apart from its words). */
function LineaMesa({ r, m }: { r: Pick<Registro, 'ajustes' | 'secciones' | 'cuentas'>; m: Mesa }) {
  const dosPisos = medidasMapa(r.ajustes).pisos === 2;
  const zona = lista(r, 'secciones').find((s) => s.id === m.seccionId);
  const partes: string[] = [zona ? `📍 ${textoDe(zona.nombre)}` : 'Sin zona'];
  if (dosPisos) partes.push(`Piso ${pisoDeMesa(r, m)}`);
  if (r.ajustes.mapaActivo === true)
    partes.push(m.pos ? `en el mapa (${m.pos.x + 1},${m.pos.y + 1})` : 'sin lugar en el mapa');
  if (m.guardada === false) partes.push('temporal de este turno');
  const n = cuentasAbiertasDe(r, m.id);
  return (
    <div className="nota">
      {partes.map((t, i) => (
        <Fragment key={t}>
          {i > 0 && ' · '}
          {t}
        </Fragment>
      ))}
      {n > 0 && (
        <>
          {' · '}
          {n} {n === 1 ? 'cuenta abierta' : 'cuentas abiertas'}
        </>
      )}
    </div>
  );
}

export function PantallaAdminComedor() {
  // The settings, tables, zones, the shift and the accounts (which tables are taken): a line or a ticket
  // renders nothing.
  const r = useRegistro(
    useShallow((s) =>
      s.r
        ? { ajustes: s.r.ajustes, mesas: s.r.mesas, secciones: s.r.secciones, turno: s.r.turno, cuentas: s.r.cuentas }
        : null,
    ),
  );
  const [editando, setEditando] = useState<Mesa | null>(null);
  const [varias, setVarias] = useState(false);
  const [borrarMesa, setBorrarMesa] = useState<Mesa | null>(null);
  const [borrarZona, setBorrarZona] = useState<Seccion | null>(null);
  const [zonaNueva, setZonaNueva] = useState('');
  const [pisoZona, setPisoZona] = useState(1);
  const [colocando, setColocando] = useState<string | null>(null);
  if (!r) return null;
  const medidas = medidasMapa(r.ajustes);
  const dosPisos = medidas.pisos === 2;
  const mapa = r.ajustes.mapaActivo === true;
  const mesas = lista(r, 'mesas').filter((m) => !m.especial);
  const secciones = lista(r, 'secciones') as Seccion[];
  const turnoAbierto = !!r.turno;

  const nuevaMesa = () =>
    setEditando({
      id: 'mesa-' + nuevoId(),
      nombre: '',
      orden: 0,
      seccionId: null,
      pos: null,
      abiertaPor: null,
      guardada: true,
    });
  const pedirBorrarMesa = (m: Mesa) =>
    cuentasAbiertasDe(r, m.id) > 0 ? avisar('Esta mesa tiene cuentas abiertas') : setBorrarMesa(m);
  const pedirBorrarZona = (s: Seccion) =>
    turnoAbierto ? avisar('Las zonas solo se eliminan con el turno cerrado') : setBorrarZona(s);
  const crearZona = () => {
    const n = zonaNueva.trim();
    if (!n) return;
    guardarSeccion(null, n, dosPisos ? pisoZona : 1);
    setZonaNueva('');
  };

  return (
    <section className={css.adminComedor}>
      <section className="tarjeta">
        <Interruptor
          activo={r.ajustes.seccionesActivas === true}
          nombre="Secciones del comedor"
          nota="Agrupa las mesas por zonas (Techado, Aire libre, La galería…) y cada zona vive en un piso"
          alCambiar={(v) => ponerInterruptor('seccionesActivas', v)}
        />
        <Interruptor
          activo={mapa}
          nombre="Mapa de mesas"
          nota="Vista de plano con zoom; los meseros colocan su mesa al abrirla y solo quien la abrió puede moverla"
          alCambiar={(v) => ponerInterruptor('mapaActivo', v)}
        />
        <Interruptor
          activo={r.ajustes.rankingActivo === true}
          nombre="Ranking de meseros en la pantalla principal"
          nota="Quién ha registrado más ventas en el turno; apágalo si el restaurante no lo quiere"
          alCambiar={(v) => ponerInterruptor('rankingActivo', v)}
        />
      </section>

      <section className="tarjeta" aria-label="Mesas del local">
        <div className={css.filaAcciones}>
          <h3 className="crece">
            {`🪑 Mesas del local · ${mesas.length} ${mesas.length === 1 ? 'dada de alta' : 'dadas de alta'}`}
          </h3>
          <button type="button" className="btn-s" onClick={() => setVarias(true)}>
            ＋ Varias
          </button>
          <button type="button" className="btn-p" onClick={nuevaMesa}>
            ＋ Nueva mesa
          </button>
        </div>
        <p className="nota">
          Da de alta las mesas con el nombre que usa el restaurante (Mesa 1, Barra A, Terraza 2, VIP…). Al abrir una
          mesa en el comedor se elige de esta lista y ya trae su zona y su piso. También puedes abrir una mesa que no
          esté aquí: el mesero decide si se guarda o si es solo por hoy.
        </p>
        {mesas.length === 0 ? (
          <div className="vacio">
            <div aria-hidden="true">🪑</div>
            <strong>Todavía no hay mesas</strong>
            <p className="nota">Agrégalas una por una o varias de golpe.</p>
            <button type="button" className="btn-p" onClick={nuevaMesa}>
              ＋ Agregar la primera
            </button>
          </div>
        ) : (
          <ul className={css.listaTarjetas}>
            {mesas.map((m) => (
              <li key={m.id} className="fila-turno fila-mesa">
                <span aria-hidden="true">{m.guardada === false ? '⏱' : '🪑'}</span>
                <div className="crece">
                  <strong>{m.nombre}</strong>
                  <LineaMesa r={r} m={m} />
                </div>
                {cuentasAbiertasDe(r, m.id) > 0 && <span className="chip">Ocupada</span>}
                <button
                  type="button"
                  className="boton-redondo"
                  aria-label={`Editar ${m.nombre}`}
                  onClick={() => setEditando(m)}
                >
                  ✏️
                </button>
                <button
                  type="button"
                  className="boton-redondo"
                  title="Eliminar"
                  aria-label={`Eliminar ${m.nombre}`}
                  onClick={() => pedirBorrarMesa(m)}
                >
                  ✕
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>

      {mapa && (
        <section className="tarjeta" aria-label="Tamaño del plano">
          <h3>📐 Tamaño del plano</h3>
          <p className="nota">
            Entre más chico, más fácil es moverse en el mapa. Elige el que se parezca a tu local: siempre puedes
            cambiarlo.
          </p>
          <div className="fila-chips">
            {TAMANOS_PLANO.map((t) => {
              const marcado = t.ancho === medidas.ancho && t.alto === medidas.alto;
              return (
                <button
                  key={t.nombre}
                  type="button"
                  className="chip"
                  aria-pressed={marcado}
                  data-activo={marcado ? '1' : undefined}
                  onClick={() => ponerMapa({ ancho: t.ancho, alto: t.alto })}
                >
                  <strong>{t.nombre}</strong> {`${t.ancho} × ${t.alto}`} <small>{t.nota}</small>
                </button>
              );
            })}
          </div>
          <div className="fila-chips">
            <Campo etiqueta="Ancho (casillas a lo largo)">
              <input
                className="campo"
                type="number"
                min={3}
                max={30}
                key={`a${medidas.ancho}`}
                defaultValue={medidas.ancho}
                onBlur={(e) => ponerMapa({ ancho: medidaValida(e.target.value) })}
              />
            </Campo>
            <Campo etiqueta="Alto (casillas a lo ancho)">
              <input
                className="campo"
                type="number"
                min={3}
                max={30}
                key={`h${medidas.alto}`}
                defaultValue={medidas.alto}
                onBlur={(e) => ponerMapa({ alto: medidaValida(e.target.value) })}
              />
            </Campo>
          </div>
          <span className="etiqueta">¿Cuántos pisos tiene el local?</span>
          <FilaChips
            etiqueta="¿Cuántos pisos tiene el local?"
            opciones={[
              { id: '1', texto: 'Un solo piso' },
              { id: '2', texto: 'Dos pisos' },
            ]}
            elegida={(id) => Number(id) === medidas.pisos}
            alElegir={(id) => ponerMapa({ pisos: Number(id) as 1 | 2 })}
          />
        </section>
      )}

      <section className="tarjeta" aria-label="Zonas / secciones">
        <h3>📍 Zonas / secciones{dosPisos ? ' · cada una vive en un piso' : ''}</h3>
        <div className={css.filaAcciones}>
          <input
            className="campo crece"
            aria-label="Nueva zona"
            placeholder="Nueva zona… (ej. Techado, Aire libre)"
            value={zonaNueva}
            onChange={(e) => setZonaNueva(e.target.value)}
            onKeyDown={(e) => e.key === 'Enter' && crearZona()}
          />
          {dosPisos && (
            <FilaChips
              etiqueta="Piso de la zona"
              opciones={[
                { id: '1', texto: 'Piso 1' },
                { id: '2', texto: 'Piso 2' },
              ]}
              elegida={(id) => Number(id) === pisoZona}
              alElegir={(id) => setPisoZona(Number(id))}
            />
          )}
          <button type="button" className="btn-p" aria-label="Agregar zona" onClick={crearZona}>
            ＋
          </button>
        </div>
        {(dosPisos ? [1, 2] : [1]).map((n) => {
          const delPiso = dosPisos ? secciones.filter((s) => pisoDeSeccion(s) === n) : secciones;
          return (
            <div key={n}>
              {dosPisos && <h4>Piso {n}</h4>}
              {delPiso.length === 0 ? (
                <p className="nota">Sin zonas en este piso.</p>
              ) : (
                <div className="fila-chips">
                  {delPiso.map((s) => (
                    <span key={s.id} className={`chip ${css.chipZona}`}>
                      {s.nombre} · {mesas.filter((m) => m.seccionId === s.id).length}
                      {dosPisos && (
                        <button
                          type="button"
                          className="boton-mini"
                          title="Cambiar de piso"
                          aria-label={`Cambiar de piso ${s.nombre}`}
                          onClick={() => guardarSeccion(s.id, s.nombre, n === 1 ? 2 : 1)}
                        >
                          ⇅
                        </button>
                      )}
                      <button
                        type="button"
                        className="boton-mini"
                        title={turnoAbierto ? 'Solo con turno cerrado' : 'Eliminar zona'}
                        aria-label={`Eliminar zona ${s.nombre}`}
                        style={turnoAbierto ? { opacity: 0.4 } : undefined}
                        onClick={() => pedirBorrarZona(s)}
                      >
                        ✕
                      </button>
                    </span>
                  ))}
                </div>
              )}
            </div>
          );
        })}
        <p className="nota">
          La zona de cada mesa se elige arriba, en <strong>Mesas del local</strong>. Se pueden crear zonas en cualquier
          momento; eliminarlas solo con turno cerrado, y al eliminar una sus mesas quedan «sin zona» (no se pierde
          nada).
        </p>
      </section>

      {mapa && (
        <section className="tarjeta" aria-label="Acomodo del mapa">
          <h3>🗺️ Acomodo del mapa</h3>
          <p className="nota">
            <strong>Deja presionada una mesa y arrástrala</strong> a otra casilla para moverla. Para colocar una que aún
            no está en el plano, tócala en la lista de abajo y luego toca su casilla.
          </p>
          {mesas.length === 0 ? (
            <p className="nota">Da de alta tus mesas arriba para acomodarlas aquí.</p>
          ) : (
            <>
              <FilaChips
                etiqueta="Mesas para acomodar"
                opciones={mesas.map((m) => ({ id: m.id, texto: `${m.pos ? '📍' : '＋'} ${m.nombre}` }))}
                elegida={(id) => id === colocando}
                alElegir={(id) => setColocando((c) => (c === id ? null : id))}
              />
              <MapaMesas
                alto={380}
                colocando={colocando}
                arrastrable
                puedeMover={() => true}
                alColocar={(id, lugar) => {
                  acciones.ponerPosMesa(id, lugar);
                  if (id === colocando) setColocando(null);
                }}
                infoMesa={(id) =>
                  cuentasAbiertasDe(r, id) > 0
                    ? { abierta: true, texto: 'Abierta' }
                    : { abierta: false, texto: 'Cerrada' }
                }
              />
            </>
          )}
        </section>
      )}

      {editando && (
        <EditorMesa mesa={editando} cerrar={() => setEditando(null)} alColocarEnMapa={(id) => setColocando(id)} />
      )}
      {varias && <DialogoVariasMesas cerrar={() => setVarias(false)} />}
      <DialogoConfirmar
        abierto={!!borrarMesa}
        titulo={`¿Eliminar la mesa "${borrarMesa?.nombre ?? ''}"?`}
        mensaje="Solo se quita de la lista de mesas. Las ventas y los tickets que ya pasaron por ella no se tocan."
        textoSi="Sí, eliminar"
        peligro
        alNo={() => setBorrarMesa(null)}
        alSi={() => {
          avisar(borrarMesa && eliminarMesa(borrarMesa.id) ? 'Mesa eliminada' : 'No se pudo: tiene cuentas abiertas');
          setBorrarMesa(null);
        }}
      />
      <DialogoConfirmar
        abierto={!!borrarZona}
        titulo={`¿Eliminar la zona "${borrarZona?.nombre ?? ''}"?`}
        mensaje="Sus mesas quedarán sin zona. Ninguna cuenta ni venta se pierde."
        textoSi="Sí, eliminar"
        peligro
        alNo={() => setBorrarZona(null)}
        alSi={() => {
          avisar(
            borrarZona && eliminarSeccion(borrarZona.id)
              ? 'Zona eliminada'
              : 'Las zonas solo se eliminan con el turno cerrado',
          );
          setBorrarZona(null);
        }}
      />
    </section>
  );
}
