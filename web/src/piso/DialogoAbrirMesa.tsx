// Opening a table: a saved one or a new one by name, with one account or several named ones.
import { useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { textoDe } from '../comun/numeros';
import { acciones } from '../acciones/acciones';
import { avisar } from '../marco/avisos';
import { Campo } from '../marco/Campo';
import { Modal } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Documento } from '../registro/tipos';
import { useRegistro, useSesion } from '../sincro/registro';
import {
  filtrarMesas,
  mesaDelNombre,
  mesasGuardadas,
  NOMBRES_EJEMPLO,
  nombresDeCuentas,
  SIN_NOMBRES,
  textoBotonAbrir,
} from './abrir';
import { medidasMapa } from './mapa';
import { indicesDe } from './resumen';
import css from './piso.module.css';

const NINGUNA: never[] = [];

function pisoDe(s: Documento): number {
  return typeof s.piso === 'number' ? s.piso : 1;
}

export function DialogoAbrirMesa(p: { cerrar: () => void; alAbierta: (mesaId: string) => void }) {
  // The tables, the areas, the settings and which tables are open: a line or a ticket renders nothing.
  const r = useRegistro(
    useShallow((s) =>
      s.r ? { mesas: lista(s.r, 'mesas'), secciones: lista(s.r, 'secciones'), ajustes: s.r.ajustes } : null,
    ),
  );
  const abiertasIds = useRegistro(useShallow((s) => (s.r ? [...indicesDe(s.r).abiertasPorMesa.keys()] : NINGUNA)));
  const abiertas = useMemo(() => new Set<string>(abiertasIds), [abiertasIds]);
  const mesas = r?.mesas ?? NINGUNA;
  const secciones = r?.secciones ?? NINGUNA;
  const guardadas = useMemo(() => mesasGuardadas(mesas), [mesas]);
  const [busqueda, setBusqueda] = useState('');
  const [elegidaId, setElegidaId] = useState<string | null>(null);
  const [nombre, setNombre] = useState('');
  const [guardar, setGuardar] = useState(true);
  const [separadas, setSeparadas] = useState(false);
  const [unica, setUnica] = useState('');
  const [campos, setCampos] = useState(['', '']);
  const [seccionId, setSeccionId] = useState<string | null>(null);

  const elegida = elegidaId ? (mesas.find((m) => m.id === elegidaId) ?? null) : null;
  const pisos = medidasMapa(r?.ajustes).pisos;
  const usaSecciones = r?.ajustes.seccionesActivas === true && secciones.length > 0;
  const seccionDeElegida = elegida?.seccionId ? secciones.find((s) => s.id === elegida.seccionId) : undefined;
  const mostradas = guardadas.length > 8 ? filtrarMesas(guardadas, busqueda) : guardadas;
  const nombreSeccion = new Map(secciones.map((s) => [s.id, textoDe(s.nombre)]));

  const confirmar = () => {
    const nombres = nombresDeCuentas(separadas, unica, campos);
    if (!nombres) return avisar(SIN_NOMBRES);
    const por = textoDe(useSesion.getState().empleado?.nombre) || '—';
    if (elegida) {
      const ids = acciones.abrirMesa({ mesaId: elegida.id }, nombres, por, null, seccionDeElegida ? null : seccionId);
      if (!ids.length) return;
      avisar(`${elegida.nombre} abierta`);
      return p.alAbierta(elegida.id);
    }
    const tecleado = nombre.trim();
    if (!tecleado) return avisar('Ponle nombre a la mesa');
    const ids = acciones.abrirMesa({ nombre: tecleado, guardar }, nombres, por, null, seccionId);
    if (!ids.length) return;
    avisar(`${tecleado} abierta`);
    const abierta = mesaDelNombre(lista(useRegistro.getState().r!, 'mesas'), tecleado);
    if (abierta) p.alAbierta(abierta.id);
  };

  const listo = !!elegida || nombre.trim() !== '';

  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      titulo="Abrir mesa"
      ancho="max-w-lg"
      pie={
        <>
          <button type="button" className="btn-fantasma" onClick={p.cerrar}>
            Cancelar
          </button>
          <button type="button" className="btn-p" disabled={!listo} onClick={confirmar}>
            {textoBotonAbrir(elegida, nombre)}
          </button>
        </>
      }
    >
      {guardadas.length > 8 && (
        <input
          className="campo"
          type="search"
          placeholder="🔎 Buscar mesa…"
          aria-label="Buscar mesa"
          value={busqueda}
          onChange={(e) => setBusqueda(e.target.value)}
        />
      )}
      <span className="etiqueta">Mesas del local</span>
      {guardadas.length === 0 ? (
        <p className="nota">
          Todavía no hay mesas guardadas. Escribe el nombre de la primera abajo — o créalas todas de una vez en
          Administración → Comedor.
        </p>
      ) : (
        <div className="fila-chips">
          {mostradas.map((m) => {
            const abierta = abiertas.has(m.id);
            return (
              <button
                key={m.id}
                type="button"
                className="chip"
                disabled={abierta}
                title={abierta ? 'Ya está abierta' : (m.seccionId && nombreSeccion.get(m.seccionId)) || undefined}
                data-activo={elegidaId === m.id ? '1' : undefined}
                aria-pressed={elegidaId === m.id}
                onClick={() => {
                  setElegidaId(elegidaId === m.id ? null : m.id);
                  setNombre('');
                }}
              >
                {`🪑 ${m.nombre}${abierta ? ' · abierta' : ''}`}
              </button>
            );
          })}
        </div>
      )}

      <Campo etiqueta="…o abre una mesa nueva">
        <input
          className="campo"
          placeholder="Ej. 5, Terraza 2, Barra A…"
          value={nombre}
          onChange={(e) => {
            setNombre(e.target.value);
            setElegidaId(null);
          }}
        />
      </Campo>
      {nombre.trim() && (
        <>
          <div className="fila-chips">
            <button
              type="button"
              className="chip"
              data-activo={guardar ? '1' : undefined}
              aria-pressed={guardar}
              onClick={() => setGuardar(true)}
            >
              💾 Guardarla en el sistema
            </button>
            <button
              type="button"
              className="chip"
              data-activo={!guardar ? '1' : undefined}
              aria-pressed={!guardar}
              onClick={() => setGuardar(false)}
            >
              ⏱ Solo por hoy
            </button>
          </div>
          <p className="nota">
            {guardar
              ? 'Las mesas guardadas quedan listas para la próxima vez, con su zona y su lugar en el mapa.'
              : 'La mesa temporal desaparece sola al cerrar el turno.'}
          </p>
        </>
      )}

      <span className="etiqueta">¿Cómo va la cuenta?</span>
      <div className={css.opcionesCuenta}>
        <button
          type="button"
          className={`tarjeta ${css.opcion}`}
          data-activo={!separadas ? '1' : undefined}
          aria-pressed={!separadas}
          onClick={() => setSeparadas(false)}
        >
          <strong>Cuenta única</strong>
          <small>Toda la mesa en una sola cuenta (luego puedes separar más)</small>
        </button>
        <button
          type="button"
          className={`tarjeta ${css.opcion}`}
          data-activo={separadas ? '1' : undefined}
          aria-pressed={separadas}
          onClick={() => setSeparadas(true)}
        >
          <strong>Cuentas separadas</strong>
          <small>Cada quien con su nombre desde el inicio</small>
        </button>
      </div>
      {!separadas ? (
        <input
          className="campo"
          aria-label="Nombre de la cuenta"
          placeholder="Nombre (opcional), ej. Familia Pérez"
          value={unica}
          onChange={(e) => setUnica(e.target.value)}
        />
      ) : (
        <div className="pila">
          {campos.map((c, i) => (
            <input
              key={i}
              className="campo"
              aria-label={`Cuenta ${i + 1}`}
              placeholder={`Cuenta ${i + 1} (${NOMBRES_EJEMPLO[i % NOMBRES_EJEMPLO.length]})`}
              value={c}
              onChange={(e) => setCampos(campos.map((x, j) => (j === i ? e.target.value : x)))}
            />
          ))}
          <button type="button" className="btn-fantasma btn-chico" onClick={() => setCampos([...campos, ''])}>
            ＋ Otra cuenta
          </button>
        </div>
      )}

      {usaSecciones &&
        (seccionDeElegida ? (
          <p className="nota">{`📍 Esta mesa ya vive en ${textoDe(seccionDeElegida.nombre)}${pisos === 2 ? ` · piso ${pisoDe(seccionDeElegida)}` : ''} — no hay que elegir nada.`}</p>
        ) : (
          <>
            <span className="etiqueta">¿En qué zona está? (opcional)</span>
            {(pisos === 2 ? [1, 2] : [0]).map((n) => {
              const suyas = n === 0 ? secciones : secciones.filter((s) => pisoDe(s) === n);
              if (!suyas.length) return null;
              return (
                <div key={n}>
                  {n > 0 && <div className="nota">{`Piso ${n}`}</div>}
                  <div className="fila-chips">
                    {suyas.map((s) => (
                      <button
                        key={s.id}
                        type="button"
                        className="chip"
                        data-activo={seccionId === s.id ? '1' : undefined}
                        aria-pressed={seccionId === s.id}
                        onClick={() => setSeccionId(seccionId === s.id ? null : s.id)}
                      >
                        {textoDe(s.nombre)}
                      </button>
                    ))}
                  </div>
                </div>
              );
            })}
          </>
        ))}
    </Modal>
  );
}
