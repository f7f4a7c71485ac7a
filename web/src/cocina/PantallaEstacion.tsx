// A station's kitchen display: its tickets in progress as cards, bulk steps for a cook who forgot to
// tap, and the shift's history of what went out.
import { colorDeTexto } from '../marco/tema';
import { useCallback, useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoHora } from '../comun/formatos';
import { textoDe } from '../comun/numeros';
import { acciones } from '../acciones/acciones';
import { avisar } from '../marco/avisos';
import { EncabezadoPantalla, EstadoVacio } from '../marco/controles';
import { funcionActiva } from '../registro/funciones';
import { lista } from '../registro/tablas';
import type { EstadoPedido } from '../registro/tipos';
import { salir, useRegistro, useSesion } from '../sincro/registro';
import { porDe } from './entregas';
import { idsDe, ladosEstacion, unidadesDe, vistaDe, type Grupo } from './indice';
import { useTic } from './reloj';
import { minutosEntre, TarjetaPedido } from './TarjetaPedido';
import css from './cocina.module.css';

export const REDIBUJO_ESTACION_MS = 30_000;

/** Moves every ticket of the groups at once; the toast counts units. */
export function pasoEnBloque(grupos: readonly Grupo[], estado: Extract<EstadoPedido, 'listo' | 'entregado'>): boolean {
  const ids = idsDe(grupos);
  if (ids.length === 0) {
    avisar('No hay nada seleccionado');
    return false;
  }
  acciones.cambiarEstadoPedidos(ids, estado);
  const n = unidadesDe(grupos);
  avisar(estado === 'entregado' ? `✅ ${n} producto(s) entregados` : `🛎️ ${n} producto(s) marcados como listos`);
  return true;
}

function FilaHistorial(p: { g: Grupo; conTiempos: boolean; alRecuperar: () => void }) {
  const { g } = p;
  const tiempos = p.conTiempos && g.horaListo ? ` · salió en ${minutosEntre(g.horaCaptura, g.horaListo)} min` : '';
  return (
    <li className={`tarjeta ${css.filaHistorial}`} aria-label={`${g.cantidad}× ${g.productoNombre}`}>
      <span className="chip est-entregado" aria-hidden="true">
        ✓
      </span>
      <div className={css.filaHistorialTextos}>
        <strong>{`${g.cantidad}× ${g.productoNombre}${g.dePaquete ? ` · 🧩 ${g.dePaquete}` : ''}`}</strong>
        <div className="nota">{`Mesa ${g.mesaNombre} (${g.cuentaNombre}) · ${g.capturadoPor} · capturó ${formatoHora(g.horaCaptura)} · entregó ${g.horaEntrega ? formatoHora(g.horaEntrega) : '—'}${tiempos}`}</div>
        {g.detalles.length > 0 && <div className={css.detallesPedido}>{g.detalles.join(' · ')}</div>}
      </div>
      {p.conTiempos ? (
        <button
          type="button"
          className="btn-s btn-chico"
          title="Regresa la orden a la pantalla (se rehace)"
          onClick={() => {
            acciones.recuperarPedidos(g.ids, porDe());
            avisar(`⟲ ${g.productoNombre} regresó a la pantalla`);
            p.alRecuperar();
          }}
        >
          ⟲ Recuperar
        </button>
      ) : (
        <button
          type="button"
          className="btn-fantasma btn-chico"
          title="Regresar a Listo"
          aria-label="Regresar a Listo"
          onClick={() => acciones.cambiarEstadoPedidos(g.ids, 'listo')}
        >
          ↩
        </button>
      )}
    </li>
  );
}

export function PantallaEstacion() {
  const estacionId = useSesion((s) => (s.pantalla.n === 'estacion' ? s.pantalla.estacionId : ''));
  // Only this station's view and row: another station's ticket keeps both and renders nothing.
  const r = useRegistro(
    useShallow((s) =>
      s.r
        ? {
            vista: vistaDe(s.r, estacionId),
            estacion: lista(s.r, 'estaciones').find((e) => e?.id === estacionId),
            ajustes: s.r.ajustes,
            turno: s.r.turno,
            conTiempos: funcionActiva(s.r, 'tiemposProduccion'),
          }
        : null,
    ),
  );
  const empleado = useSesion((s) => textoDe(s.empleado?.nombre));
  const [lado, setLado] = useState<'curso' | 'historial'>('curso');
  const [seleccionando, setSeleccionando] = useState(false);
  const [elegidos, setElegidos] = useState<ReadonlySet<string>>(new Set());
  useTic(REDIBUJO_ESTACION_MS);

  const vista = r?.vista ?? null;
  const { enCurso, historial } = vista ? ladosEstacion(vista) : { enCurso: [], historial: [] };
  const alAlternar = useCallback(
    (g: Grupo) =>
      setElegidos((s) => {
        const n = new Set(s);
        if (n.has(g.clave)) n.delete(g.clave);
        else n.add(g.clave);
        return n;
      }),
    [],
  );
  const marcados = useMemo(() => enCurso.filter((g) => elegidos.has(g.clave)), [enCurso, elegidos]);

  const estacion = r?.estacion;
  if (!r || !estacion) return null;
  const color = textoDe(estacion.color);
  const conTiempos = r.conTiempos;

  const terminarSeleccion = () => {
    setElegidos(new Set());
    setSeleccionando(false);
  };
  const enBloque = (grupos: readonly Grupo[], estado: 'listo' | 'entregado') => {
    if (pasoEnBloque(grupos, estado)) terminarSeleccion();
  };

  const lados = (
    <span className="interruptor-vista" role="group" aria-label="Vista">
      {(
        [
          ['curso', `En curso · ${enCurso.length}`],
          ['historial', `Historial · ${historial.length}`],
        ] as const
      ).map(([id, texto]) => (
        <button
          key={id}
          type="button"
          aria-pressed={lado === id}
          data-activo={lado === id ? '1' : undefined}
          style={lado === id && color ? { background: color, color: '#111' } : undefined}
          onClick={() => setLado(id)}
        >
          {texto}
        </button>
      ))}
    </span>
  );

  return (
    <main className={css.pantallaEstacion}>
      <EncabezadoPantalla
        titulo={`${textoDe(estacion.icono)} ${textoDe(estacion.nombre)}`.trim()}
        acento={color ? colorDeTexto(color, r.ajustes) : undefined}
        sub={`${empleado || '—'} · solo se muestran los productos de esta estación`}
        alAtras={() => void salir()}
        derecha={lados}
      />
      <div className="lienzo pila">
        {!r.turno && <div className="tarjeta aviso-turno">⛔ Sin turno abierto: no llegarán pedidos.</div>}
        {lado === 'curso' ? (
          enCurso.length === 0 ? (
            <EstadoVacio icono="😌" texto="Sin pedidos en curso — todo al día" />
          ) : (
            <>
              <div className={`tarjeta ${css.barraLote}`} role="toolbar" aria-label="Varios a la vez">
                {seleccionando ? (
                  <>
                    <span>
                      {marcados.length
                        ? `${unidadesDe(marcados)} producto(s) seleccionados`
                        : 'Toca las tarjetas que quieras marcar'}
                    </span>
                    <button
                      type="button"
                      className="btn-fantasma btn-chico"
                      onClick={() => setElegidos(new Set(enCurso.map((g) => g.clave)))}
                    >
                      Todos
                    </button>
                    <button type="button" className="btn-s btn-chico" onClick={() => enBloque(marcados, 'listo')}>
                      🛎️ Listos
                    </button>
                    <button type="button" className="btn-p btn-chico" onClick={() => enBloque(marcados, 'entregado')}>
                      ✅ Entregar
                    </button>
                    <button type="button" className="btn-fantasma btn-chico" onClick={terminarSeleccion}>
                      Salir
                    </button>
                  </>
                ) : (
                  <>
                    <span className="nota">
                      ¿Se te pasó marcar los pasos? Selecciona varios y entrégalos de una vez.
                    </span>
                    <button type="button" className="btn-fantasma btn-chico" onClick={() => setSeleccionando(true)}>
                      ☑ Seleccionar productos
                    </button>
                    <button type="button" className="btn-s btn-chico" onClick={() => enBloque(enCurso, 'entregado')}>
                      {`✅ Entregar todos (${unidadesDe(enCurso)})`}
                    </button>
                  </>
                )}
              </div>
              <div className={css.rejillaPedidos}>
                {enCurso.map((g) => (
                  <TarjetaPedido
                    key={g.clave}
                    g={g}
                    color={color}
                    conTiempos={conTiempos}
                    seleccionando={seleccionando}
                    elegido={elegidos.has(g.clave)}
                    alAlternar={alAlternar}
                  />
                ))}
              </div>
            </>
          )
        ) : historial.length === 0 ? (
          <EstadoVacio icono="🗒️" texto="Aún no hay entregados este turno. El historial se limpia al cerrar turno." />
        ) : (
          <ul className={css.listaHistorial}>
            {historial.map((g) => (
              <FilaHistorial key={g.clave} g={g} conTiempos={conTiempos} alRecuperar={() => setLado('curso')} />
            ))}
          </ul>
        )}
      </div>
    </main>
  );
}
