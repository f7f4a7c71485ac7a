// Estaciones: the kitchen and bar stations, their look and their outputs.
import { useState } from 'react';
import { textoDe } from '../comun/numeros';
import { Campo } from '../marco/Campo';
import { avisar } from '../marco/avisos';
import { DialogoConfirmar, Modal } from '../marco/controles';
import type { Estacion } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import { eliminarEstacion, guardarEstacion } from './acciones';
import { COLORES_ESTACION, estacionNueva, ICONOS_ESTACION } from './modelo';
import css from './catalogo.module.css';

export function salidasEstacion(e: Pick<Estacion, 'kdsActiva' | 'impresoraActiva'>): string {
  const s = [e.kdsActiva && '📟 Pantalla KDS', e.impresoraActiva && '🖨️ Impresora'].filter(Boolean);
  return s.length ? s.join(' + ') : '⚠️ Sin salida activa';
}

export function AdminEstaciones() {
  const estaciones = useRegistro((s) => s.r?.estaciones ?? []);
  const [editando, setEditando] = useState<Estacion | null | undefined>(undefined);
  const [borrando, setBorrando] = useState<Estacion | null>(null);
  return (
    <div className={css.columnaCatalogo}>
      <div className="fila-arriba">
        <button type="button" className="btn-p" onClick={() => setEditando(null)}>
          ＋ Estación
        </button>
      </div>
      <div className={css.listaTarjetas}>
        {estaciones
          .filter((e) => e && typeof e.id === 'string')
          .map((e) => (
            <article
              key={e.id}
              className={`tarjeta ${css.tarjetaEstacion}`}
              aria-label={textoDe(e.nombre)}
              style={{ borderColor: `${e.color}55` }}
            >
              <span className={css.iconoEstacion} aria-hidden="true">
                {e.icono}
              </span>
              <div>
                <div className="nombre-producto" style={{ color: e.color }}>
                  {textoDe(e.nombre)}
                </div>
                <div className="suave">{salidasEstacion(e)}</div>
              </div>
              <button
                type="button"
                className="btn-fantasma btn-chico"
                aria-label="Editar"
                onClick={() => setEditando(e)}
              >
                ✏️
              </button>
              <button
                type="button"
                className="btn-fantasma btn-chico"
                aria-label="Eliminar"
                onClick={() => setBorrando(e)}
              >
                🗑️
              </button>
            </article>
          ))}
      </div>
      <p className="nota">
        Al crear una estación, su botón aparece solo en la pantalla principal y ya puedes mandarle productos desde el
        catálogo. Las impresoras se registran en Impresora.
      </p>
      {editando !== undefined && <EditorEstacion inicial={editando} cerrar={() => setEditando(undefined)} />}
      <DialogoConfirmar
        abierto={borrando !== null}
        peligro
        titulo="¿Eliminar estación?"
        mensaje={`"${textoDe(borrando?.nombre)}" se quitará. Sus productos quedarán sin estación hasta que les asignes otra.`}
        textoSi="Sí, eliminar"
        alNo={() => setBorrando(null)}
        alSi={() => {
          if (borrando) eliminarEstacion(borrando.id);
          setBorrando(null);
        }}
      />
    </div>
  );
}

export function EditorEstacion(p: { inicial: Estacion | null; cerrar: () => void }) {
  const [x, setX] = useState<Estacion>(() =>
    p.inicial ? { ...estacionNueva(), ...(JSON.parse(JSON.stringify(p.inicial)) as Estacion) } : estacionNueva(),
  );
  const cambiar = (c: Partial<Estacion>) => setX((v) => ({ ...v, ...c }));
  const guardar = () => {
    const nombre = textoDe(x.nombre).trim();
    if (!nombre) return avisar('Ponle nombre a la estación');
    guardarEstacion({ ...x, nombre, activa: true });
    avisar('Estación guardada');
    p.cerrar();
  };
  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      ancho="max-w-md"
      titulo={p.inicial ? <>Editar {textoDe(p.inicial.nombre)}</> : 'Nueva estación'}
      pie={
        <button type="button" className="btn-p" onClick={guardar}>
          Guardar estación
        </button>
      }
    >
      <Campo etiqueta="Nombre" className={css.seccionEditor}>
        <input
          className="campo"
          placeholder="Ej. Postres"
          value={x.nombre}
          onChange={(e) => cambiar({ nombre: e.target.value })}
        />
      </Campo>
      <div className={css.seccionEditor}>
        <span className="etiqueta">Ícono</span>
        <div className={css.rejillaIconos} role="group" aria-label="Ícono">
          {ICONOS_ESTACION.map((i) => (
            <button key={i} type="button" aria-pressed={x.icono === i} onClick={() => cambiar({ icono: i })}>
              {i}
            </button>
          ))}
        </div>
      </div>
      <div className={css.seccionEditor}>
        <span className="etiqueta">Color</span>
        <div className={css.muestras} role="group" aria-label="Color">
          {COLORES_ESTACION.map((c) => (
            <button
              key={c}
              type="button"
              className={`muestra ${css.muestra}`}
              aria-label={c}
              aria-pressed={x.color === c}
              style={{ background: c }}
              onClick={() => cambiar({ color: c })}
            />
          ))}
        </div>
      </div>
      <div className={css.seccionEditor}>
        <span className="etiqueta">Salidas (un botón y ya)</span>
        <div className="fila-chips">
          <button
            type="button"
            className={`chip ${css.chip}`}
            aria-pressed={x.kdsActiva}
            data-activo={x.kdsActiva ? '1' : undefined}
            onClick={() => cambiar({ kdsActiva: !x.kdsActiva })}
          >
            {`📟 Pantalla KDS ${x.kdsActiva ? 'ON' : 'OFF'}`}
          </button>
          <button
            type="button"
            className={`chip ${css.chip}`}
            aria-pressed={x.impresoraActiva}
            data-activo={x.impresoraActiva ? '1' : undefined}
            onClick={() => cambiar({ impresoraActiva: !x.impresoraActiva })}
          >
            {`🖨️ Impresora ${x.impresoraActiva ? 'ON' : 'OFF'}`}
          </button>
        </div>
      </div>
    </Modal>
  );
}
