// The table editor and the bulk dialog of the dining-room tab.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { nuevoId } from '../comun/ids';
import { textoDe } from '../comun/numeros';
import { funcionActiva } from '../registro/funciones';
import { lista } from '../registro/tablas';
import type { Mesa, Registro, TarifaTiempo } from '../registro/tipos';
import { avisar } from '../marco/avisos';
import { Campo } from '../marco/Campo';
import { Interruptor, Modal } from '../marco/controles';
import { useRegistro } from '../sincro/registro';
import { EditorTarifaTiempo } from '../cocina/EditorTarifaTiempo';
import { medidasMapa } from '../piso/mapa';
import { guardarMesa, type Seccion } from './acciones';
import { FilaChips } from './chips';
import { lugarEnPiso, nombreRepetido, nombresVarias, pisoDeMesa, pisoDeSeccion } from './comedor';

const opcionesZona = (secciones: Seccion[], dosPisos: boolean) => [
  { id: '', texto: 'Sin zona' },
  ...secciones.map((s) => ({ id: s.id, texto: `📍 ${s.nombre}${dosPisos ? ` · P${pisoDeSeccion(s)}` : ''}` })),
];

type Comedor = Pick<Registro, 'ajustes' | 'secciones' | 'mesas'>;

/** The settings, zones and tables: what both dialogs show and check names against. */
const comedorDe = (r: Registro | null): Comedor | null =>
  r ? { ajustes: r.ajustes, secciones: r.secciones, mesas: r.mesas } : null;

export function EditorMesa(p: { mesa: Mesa; cerrar: () => void; alColocarEnMapa: (id: string) => void }) {
  const r = useRegistro(useShallow((s) => comedorDe(s.r)));
  return r ? <EditorMesaDe r={r} {...p} /> : null;
}

function EditorMesaDe(p: { mesa: Mesa; cerrar: () => void; alColocarEnMapa: (id: string) => void; r: Comedor }) {
  const r = p.r;
  const medidas = medidasMapa(r.ajustes);
  const dosPisos = medidas.pisos === 2;
  const secciones = lista(r, 'secciones') as Seccion[];
  const existe = lista(r, 'mesas').some((m) => m.id === p.mesa.id);
  const [nombre, setNombre] = useState(textoDe(p.mesa.nombre));
  const [seccionId, setSeccionId] = useState<string | null>(p.mesa.seccionId ?? null);
  const [piso, setPiso] = useState(() => pisoDeMesa(r, p.mesa));
  const [fija, setFija] = useState(p.mesa.guardada !== false);
  const [pos, setPos] = useState(p.mesa.pos ?? null);
  const [tarifa, setTarifa] = useState<TarifaTiempo | null>(p.mesa.tarifaTiempo ?? null);
  const zonasDelPiso = dosPisos ? secciones.filter((s) => pisoDeSeccion(s) === piso) : secciones;

  const guardar = (): boolean => {
    const limpio = nombre.trim();
    if (!limpio) return (avisar('Ponle un nombre a la mesa'), false);
    if (nombreRepetido(r, limpio, p.mesa.id)) return (avisar('Ya hay otra mesa con ese nombre'), false);
    const lugar = lugarEnPiso(lista(r, 'mesas'), p.mesa.id, pos, piso, medidas);
    guardarMesa({ ...p.mesa, nombre: limpio, seccionId, pos: lugar, guardada: fija, tarifaTiempo: tarifa ?? null });
    avisar(existe ? 'Mesa actualizada' : `Mesa ${limpio} agregada`);
    p.cerrar();
    return true;
  };
  const cambiarPiso = (n: number) => {
    setPiso(n);
    const zona = secciones.find((s) => s.id === seccionId);
    if (zona && pisoDeSeccion(zona) !== n) setSeccionId(null);
  };

  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      ancho="max-w-md"
      titulo={existe ? `✏️ ${p.mesa.nombre}` : '🪑 Nueva mesa'}
      pie={
        <>
          <button type="button" className="btn-fantasma" onClick={p.cerrar}>
            Cancelar
          </button>
          <button type="button" className="btn-p" onClick={() => guardar()}>
            {existe ? 'Guardar' : 'Agregar mesa'}
          </button>
        </>
      }
    >
      <Campo etiqueta="Nombre de la mesa" pista="Así aparece en el comedor, en el mapa, en cocina y en el ticket.">
        <input
          className="campo"
          autoFocus
          placeholder="Mesa 1, Barra A, Terraza 2…"
          value={nombre}
          onChange={(e) => setNombre(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && guardar()}
        />
      </Campo>
      {dosPisos && (
        <>
          <span className="etiqueta">Piso</span>
          <FilaChips
            etiqueta="Piso"
            opciones={[
              { id: '1', texto: 'Piso 1' },
              { id: '2', texto: 'Piso 2' },
            ]}
            elegida={(id) => Number(id) === piso}
            alElegir={(id) => cambiarPiso(Number(id))}
          />
        </>
      )}
      <span className="etiqueta">Zona</span>
      {zonasDelPiso.length ? (
        <FilaChips
          etiqueta="Zona"
          opciones={opcionesZona(zonasDelPiso, false)}
          elegida={(id) => id === (seccionId ?? '')}
          alElegir={(id) => setSeccionId(id || null)}
        />
      ) : (
        <p className="nota">
          No hay zonas creadas{dosPisos ? ' en este piso' : ''}. Puedes crearlas abajo, en «Zonas / secciones».
        </p>
      )}
      {funcionActiva(r, 'mesasPorTiempo') && <EditorTarifaTiempo valor={tarifa} poner={setTarifa} />}
      {r.ajustes.mapaActivo === true && (
        <section aria-label="Lugar en el mapa">
          <span className="etiqueta">Lugar en el mapa</span>
          <p className="nota">
            {pos
              ? `Colocada en la casilla ${pos.x + 1},${pos.y + 1}${dosPisos ? ` del piso ${pos.piso}` : ''}`
              : 'Todavía no tiene lugar en el plano'}
          </p>
          {pos && (
            <button type="button" className="btn-s" onClick={() => setPos(null)}>
              Quitar del mapa
            </button>
          )}
          {existe ? (
            <button
              type="button"
              className="btn-s"
              onClick={() => {
                guardar();
                p.cerrar();
                p.alColocarEnMapa(p.mesa.id);
              }}
            >
              📍 Colocar en el mapa
            </button>
          ) : (
            <p className="nota">Guárdala primero y luego arrástrala a su lugar en el plano.</p>
          )}
        </section>
      )}
      <Interruptor
        activo={fija}
        nombre="Mesa fija del local"
        nota={fija ? 'Queda guardada y aparece siempre al abrir mesa' : 'Es temporal: desaparece al cerrar el turno'}
        alCambiar={setFija}
      />
    </Modal>
  );
}

const entero = (t: string) => Math.max(0, Math.floor(Number(t) || 0));

export function DialogoVariasMesas(p: { cerrar: () => void }) {
  const r = useRegistro(useShallow((s) => comedorDe(s.r)));
  return r ? <DialogoVariasMesasDe r={r} {...p} /> : null;
}

function DialogoVariasMesasDe(p: { cerrar: () => void; r: Comedor }) {
  const r = p.r;
  const [prefijo, setPrefijo] = useState('Mesa');
  const [de, setDe] = useState('1');
  const [a, setA] = useState('10');
  const [seccionId, setSeccionId] = useState<string | null>(null);
  const secciones = lista(r, 'secciones') as Seccion[];
  const dosPisos = medidasMapa(r.ajustes).pisos === 2;
  const { nuevos, saltados } = nombresVarias(r, prefijo, entero(de), entero(a));

  const agregar = () => {
    if (!nuevos.length) return avisar('No hay mesas nuevas que agregar');
    // One change per table: a refusal leaves those already sent.
    for (const nombre of nuevos)
      guardarMesa({
        id: 'mesa-' + nuevoId(),
        nombre,
        orden: 0,
        seccionId,
        pos: null,
        abiertaPor: null,
        guardada: true,
      });
    const s = nuevos.length === 1 ? '' : 's';
    avisar(`${nuevos.length} mesa${s} agregada${s}`);
    p.cerrar();
  };

  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      ancho="max-w-md"
      titulo="＋ Agregar varias mesas"
      pie={
        <>
          <button type="button" className="btn-fantasma" onClick={p.cerrar}>
            Cancelar
          </button>
          <button type="button" className="btn-p" disabled={!nuevos.length} onClick={agregar}>
            Agregar {nuevos.length}
          </button>
        </>
      }
    >
      <Campo etiqueta="Se llaman">
        <input className="campo" placeholder="Mesa" value={prefijo} onChange={(e) => setPrefijo(e.target.value)} />
      </Campo>
      <div className="fila-chips">
        <Campo etiqueta="De la">
          <input
            className="campo"
            type="number"
            min={0}
            inputMode="numeric"
            value={de}
            onChange={(e) => setDe(e.target.value)}
          />
        </Campo>
        <Campo etiqueta="A la">
          <input
            className="campo"
            type="number"
            min={0}
            inputMode="numeric"
            value={a}
            onChange={(e) => setA(e.target.value)}
          />
        </Campo>
      </div>
      {secciones.length > 0 && (
        <>
          <span className="etiqueta">Zona (opcional, para todas)</span>
          <FilaChips
            etiqueta="Zona (opcional, para todas)"
            opciones={opcionesZona(secciones, dosPisos)}
            elegida={(id) => id === (seccionId ?? '')}
            alElegir={(id) => setSeccionId(id || null)}
          />
        </>
      )}
      <p>
        Se van a crear <strong>{nuevos.length}</strong> mesas: {nuevos.length ? nuevos.slice(0, 12).join(' · ') : '—'}
        {nuevos.length > 12 ? ` … +${nuevos.length - 12}` : ''}
      </p>
      {saltados > 0 && <p className="nota">{saltados} ya existían y se van a saltar.</p>}
    </Modal>
  );
}
