// The floating ready-orders button of the dining-room screens, and the read-only panel it opens:
// every station's tickets by state, for the waiters to see what is ready to take.
import { useEffect, useRef, useState, type PointerEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoHora } from '../comun/formatos';
import { textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { EstadoPedido } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import { coincide, ESTADOS, recientesPrimero, vistaDe, type Grupo } from './indice';
import {
  acotar,
  empezarArrastre,
  guardarPosicion,
  leerPosicion,
  moverArrastre,
  type Arrastre,
  type Punto,
} from './posicion';
import css from './cocina.module.css';

export const PESTANAS: Readonly<Record<EstadoPedido, { icono: string; texto: string; vacio: string }>> = {
  pendiente: { icono: '⏳', texto: 'Pendientes', vacio: 'pendiente' },
  preparando: { icono: '🔥', texto: 'En preparación', vacio: 'preparando' },
  listo: { icono: '🛎️', texto: 'Listos', vacio: 'listo' },
  entregado: { icono: '✅', texto: 'Entregados', vacio: 'entregado' },
};

function pedirPermisoAvisos(): void {
  try {
    if (typeof Notification === 'undefined' || Notification.permission !== 'default') return;
    void Promise.resolve(Notification.requestPermission()).catch(() => undefined);
  } catch {
    // a browser that refuses to ask is the same as a refusal
  }
}

const tamano = () => ({ ancho: window.innerWidth, alto: window.innerHeight });

function Boton(p: { listos: number; abrir: () => void }) {
  const [guardado, setGuardado] = useState<Punto>(() => leerPosicion(window.innerWidth, window.innerHeight));
  const [ventana, setVentana] = useState(tamano);
  const [arrastrando, setArrastrando] = useState<Punto | null>(null);
  const arrastre = useRef<Arrastre | null>(null);
  useEffect(() => {
    const cambio = () => setVentana(tamano());
    window.addEventListener('resize', cambio);
    return () => window.removeEventListener('resize', cambio);
  }, []);
  const lugar = arrastrando ?? acotar(guardado, ventana.ancho, ventana.alto);

  const abajo = (e: PointerEvent<HTMLButtonElement>) => {
    arrastre.current = empezarArrastre({ x: e.clientX, y: e.clientY }, lugar);
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const mover = (e: PointerEvent<HTMLButtonElement>) => {
    if (!arrastre.current) return;
    const m = moverArrastre(arrastre.current, { x: e.clientX, y: e.clientY }, window.innerWidth, window.innerHeight);
    arrastre.current = m.arrastre;
    if (m.arrastre.movido) setArrastrando(m.lugar);
  };
  const arriba = (e: PointerEvent<HTMLButtonElement>) => {
    const a = arrastre.current;
    arrastre.current = null;
    if (!a) return;
    if (!a.movido) return p.abrir();
    const m = moverArrastre(a, { x: e.clientX, y: e.clientY }, window.innerWidth, window.innerHeight);
    guardarPosicion(m.lugar);
    setGuardado(m.lugar);
    setArrastrando(null);
  };

  return (
    <button
      type="button"
      className={css.botonPendientes}
      title="Panel de pendientes"
      aria-label="Panel de pendientes"
      style={{ left: lugar.x, top: lugar.y }}
      onPointerDown={abajo}
      onPointerMove={mover}
      onPointerUp={arriba}
      onPointerCancel={() => {
        arrastre.current = null;
        setArrastrando(null);
      }}
      onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && (e.preventDefault(), p.abrir())}
    >
      🛎️
      {p.listos > 0 && (
        <span className={css.insigniaListos} aria-label={`${p.listos} listos`}>
          {p.listos}
        </span>
      )}
    </button>
  );
}

function FilaPanel(p: { g: Grupo; icono: string }) {
  const { g } = p;
  return (
    <li className="tarjeta">
      <span aria-hidden="true">{p.icono}</span>
      <div>
        <strong>{`${g.cantidad}× ${g.productoNombre}${g.dePaquete ? ` · 🧩 ${g.dePaquete}` : ''}`}</strong>{' '}
        <span className={css.insigniaCocina}>{g.mesaNombre}</span>
        <div className="nota">{`${g.cuentaNombre} · ${g.capturadoPor} · capturó ${formatoHora(g.horaCaptura)}${g.estado === 'entregado' && g.horaEntrega ? ` · entregó ${formatoHora(g.horaEntrega)}` : ''}`}</div>
        {g.detalles.length > 0 && <div className={css.detallesPedido}>{g.detalles.join(' · ')}</div>}
      </div>
    </li>
  );
}

function Panel(p: { cerrar: () => void }) {
  const [estacionId, setEstacionId] = useState<string | null>(null);
  // The stations and the chosen station's view, which keeps its object while its tickets do not move.
  const r = useRegistro(
    useShallow((s) => (s.r ? { todas: lista(s.r, 'estaciones'), vista: vistaDe(s.r, estacionId) } : null)),
  );
  const [estado, setEstado] = useState<EstadoPedido>('listo');
  const [busqueda, setBusqueda] = useState('');
  if (!r) return null;
  const { todas, vista } = r;
  const estaciones = todas.filter((e) => e && e.activa !== false);
  const iconos = new Map(todas.map((e) => [e?.id, textoDe(e?.icono)]));
  const grupos = recientesPrimero(vista.grupos[estado].filter((g) => coincide(g, busqueda)));
  return (
    // eslint-disable-next-line jsx-a11y/no-static-element-interactions -- a tap outside closes; the keyboard has the close button
    <div className={css.capaPendientes} onMouseDown={(e) => e.target === e.currentTarget && p.cerrar()}>
      <section
        className={`${css.panelPendientes} animar-entrada`}
        role="dialog"
        aria-modal="true"
        aria-label="Panel de pendientes"
      >
        <div className={css.panelPendientesCabeza}>
          <span aria-hidden="true">🛎️</span>
          <div>
            <h2>Panel de pendientes</h2>
            <p className="nota">Se actualiza solo · igual para todos los meseros</p>
          </div>
          <button type="button" className="boton-redondo" aria-label="Cerrar panel" title="Cerrar" onClick={p.cerrar}>
            ▾
          </button>
        </div>
        <div className="fila-chips" role="group" aria-label="Estación">
          <button
            type="button"
            className="chip"
            aria-pressed={estacionId === null}
            data-activo={estacionId === null ? '1' : undefined}
            onClick={() => setEstacionId(null)}
          >
            Todas
          </button>
          {estaciones.map((e) => (
            <button
              key={e.id}
              type="button"
              className="chip"
              aria-pressed={estacionId === e.id}
              style={
                estacionId === e.id && e.color
                  ? { background: e.color, color: '#111', borderColor: e.color }
                  : undefined
              }
              onClick={() => setEstacionId(e.id)}
            >
              {`${textoDe(e.icono)} ${textoDe(e.nombre)}`.trim()}
            </button>
          ))}
        </div>
        <input
          className="campo"
          type="search"
          aria-label="Buscar"
          placeholder="🔎 Buscar por mesa, producto o mesero…"
          value={busqueda}
          onChange={(e) => setBusqueda(e.target.value)}
        />
        <div className={css.pestanasEstado} role="tablist" aria-label="Estado">
          {ESTADOS.map((e) => (
            <button
              key={e}
              type="button"
              role="tab"
              aria-selected={estado === e}
              aria-label={`${PESTANAS[e].icono} ${PESTANAS[e].texto}`}
              onClick={() => setEstado(e)}
            >
              <span aria-hidden="true">{PESTANAS[e].icono}</span>
              <span className={css.cuantos}>{vista.documentos[e]}</span>
              <span>{PESTANAS[e].texto}</span>
            </button>
          ))}
        </div>
        {grupos.length === 0 ? (
          <p className="nota vacio-texto">{`Nada ${PESTANAS[estado].vacio} por ahora`}</p>
        ) : (
          <ul className={css.listaPendientes} role="tabpanel" aria-label={PESTANAS[estado].texto}>
            {grupos.map((g) => (
              <FilaPanel key={g.clave} g={g} icono={iconos.get(g.estacionId) ?? ''} />
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}

export function PanelPendientes() {
  const conTurno = useRegistro((s) => !!s.r?.turno);
  const listos = useRegistro((s) => (s.r ? vistaDe(s.r, null).unidades.listo : 0));
  const [abierto, setAbierto] = useState(false);
  useEffect(pedirPermisoAvisos, []);
  if (!conTurno) return null;
  return abierto ? (
    <Panel cerrar={() => setAbierto(false)} />
  ) : (
    <Boton listos={listos} abrir={() => setAbierto(true)} />
  );
}
