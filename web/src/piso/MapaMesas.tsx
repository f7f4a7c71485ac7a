// The table map: a grid of cells on one or two floors with zoom, pan and drag-to-place. Zoom and
// pan live in refs and reach the page as one CSS transform per animation frame, so a pinch never
// re-renders React; the tables themselves re-render only when the register changes.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { textoDe } from '../comun/numeros';
import { useRegistro } from '../sincro/registro';
import css from './piso.module.css';
import { lista } from '../registro/tablas';
import type { Mesa } from '../registro/tipos';
import {
  CELDA,
  celdaEn,
  celdaOcupada,
  dentroDeLaCuadricula,
  factorRueda,
  lugarDe,
  medidasMapa,
  pasoMueve,
  rotuloMesa,
  vistaInicial,
  zoomEnPunto,
  type Lugar,
  type Vista,
} from './mapa';

export interface InfoMesa {
  abierta: boolean;
  texto: string;
}

export interface PropsMapa {
  mesasVisibles?: ReadonlySet<string> | readonly string[];
  alto?: number | string;
  colocando?: string | null;
  alColocar?: (mesaId: string, lugar: Lugar | null) => void;
  alTocarMesa?: (mesaId: string) => void;
  infoMesa?: (mesaId: string) => InfoMesa;
  piso?: number;
  alCambiarPiso?: (piso: number) => void;
  arrastrable?: boolean;
  puedeMover?: (mesa: Mesa) => boolean;
}

interface Gesto {
  punteros: Map<number, { x: number; y: number }>;
  movido: boolean;
  /** A second pointer took part: the gesture is no tap and no drag any more. */
  doble: boolean;
  arrastre: { mesa: Mesa; origen: { x: number; y: number } } | null;
  esquina: { x: number; y: number };
}

const ROJO = 'rgb(248 113 113)';
const NINGUNA: never[] = [];

export function MapaMesas(p: PropsMapa) {
  const ajustes = useRegistro((s) => s.r?.ajustes);
  const mesas = useRegistro((s) => (s.r ? lista(s.r, 'mesas') : NINGUNA));
  const secciones = useRegistro((s) => (s.r ? lista(s.r, 'secciones') : NINGUNA));
  const medidas = useMemo(() => medidasMapa(ajustes), [ajustes]);
  const [pisoPropio, setPisoPropio] = useState(1);
  const piso = Math.min(medidas.pisos, Math.max(1, p.piso ?? pisoPropio));
  const [seccion, setSeccion] = useState<string | null>(null);

  const cambiarPiso = (n: number) => {
    setPisoPropio(n);
    setSeccion(null);
    p.alCambiarPiso?.(n);
  };

  const seccionesDelPiso = useMemo(
    () =>
      ajustes?.seccionesActivas === true
        ? secciones.filter((s) => (typeof s.piso === 'number' ? s.piso : 1) === piso)
        : [],
    [ajustes, secciones, piso],
  );
  const visibles = useMemo(() => (p.mesasVisibles ? new Set(p.mesasVisibles) : null), [p.mesasVisibles]);

  /** Tables drawn on this floor, with their cells. */
  const dibujadas = useMemo(() => {
    const salida: { mesa: Mesa; lugar: Lugar }[] = [];
    for (const mesa of mesas) {
      const lugar = lugarDe(mesa, medidas);
      if (!lugar || lugar.piso !== piso) continue;
      if (seccion && mesa.seccionId !== seccion) continue;
      if (visibles && !visibles.has(mesa.id)) continue;
      salida.push({ mesa, lugar });
    }
    return salida;
  }, [mesas, medidas, piso, seccion, visibles]);

  // What the pointer handlers read: current without re-binding them on every render.
  const actual = useRef({ p, dibujadas, mesas, medidas, piso });
  actual.current = { p, dibujadas, mesas, medidas, piso };

  const marco = useRef<HTMLDivElement>(null);
  const lienzo = useRef<HTMLDivElement>(null);
  const fantasma = useRef<HTMLDivElement>(null);
  const porcentaje = useRef<HTMLSpanElement>(null);
  const vista = useRef<Vista>(vistaInicial());
  const cuadro = useRef(0);
  const gesto = useRef<Gesto>({
    punteros: new Map(),
    movido: false,
    doble: false,
    arrastre: null,
    esquina: { x: 0, y: 0 },
  });

  const pintar = useCallback(() => {
    cuadro.current = 0;
    const v = vista.current;
    if (lienzo.current) lienzo.current.style.transform = `translate(${v.x}px, ${v.y}px) scale(${v.zoom})`;
    if (porcentaje.current) porcentaje.current.textContent = `${Math.round(v.zoom * 100)}%`;
  }, []);
  const pedirPintar = useCallback(() => {
    if (!cuadro.current) cuadro.current = requestAnimationFrame(pintar);
  }, [pintar]);
  useEffect(() => {
    pintar();
    return () => {
      if (cuadro.current) cancelAnimationFrame(cuadro.current);
    };
  }, [pintar]);

  const zoomCentro = (factor: number) => {
    const m = marco.current;
    const centro = m ? { x: m.clientWidth / 2, y: m.clientHeight / 2 } : { x: 0, y: 0 };
    vista.current = zoomEnPunto(vista.current, centro, factor);
    pedirPintar();
  };

  // The wheel must be able to cancel the page's scroll: React's wheel listener is passive.
  useEffect(() => {
    const m = marco.current;
    if (!m) return;
    const rueda = (e: WheelEvent) => {
      e.preventDefault();
      const caja = m.getBoundingClientRect();
      vista.current = zoomEnPunto(
        vista.current,
        { x: e.clientX - caja.left, y: e.clientY - caja.top },
        factorRueda(e.deltaY),
      );
      pedirPintar();
    };
    m.addEventListener('wheel', rueda, { passive: false });
    return () => m.removeEventListener('wheel', rueda);
  }, [pedirPintar]);

  const enMarco = (e: { clientX: number; clientY: number }) => ({
    x: e.clientX - gesto.current.esquina.x,
    y: e.clientY - gesto.current.esquina.y,
  });
  const dibujadaEn = (c: { x: number; y: number }) =>
    actual.current.dibujadas.find((d) => d.lugar.x === c.x && d.lugar.y === c.y)?.mesa ?? null;

  const ocultarFantasma = () => {
    if (fantasma.current) fantasma.current.style.display = 'none';
  };
  const moverFantasma = (c: { x: number; y: number }) => {
    const g = gesto.current.arrastre;
    const f = fantasma.current;
    if (!g || !f) return;
    const { medidas: m, mesas: todas, piso: n } = actual.current;
    if (!dentroDeLaCuadricula(c, m)) return ocultarFantasma();
    const ocupada = celdaOcupada(todas, m, { piso: n, ...c }, g.mesa.id);
    f.style.display = 'flex';
    f.style.left = `${c.x * CELDA}px`;
    f.style.top = `${c.y * CELDA}px`;
    f.style.borderColor = ocupada ? ROJO : '';
    f.style.opacity = ocupada ? '0.7' : '1';
    f.dataset.ocupada = ocupada ? '1' : '0';
  };

  const abajo = (e: React.PointerEvent<HTMLDivElement>) => {
    const g = gesto.current;
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // a synthetic pointer has nothing to capture
    }
    if (g.punteros.size === 0) {
      const caja = e.currentTarget.getBoundingClientRect();
      g.esquina = { x: caja.left, y: caja.top };
      g.movido = false;
      g.doble = false;
      g.arrastre = null;
    }
    g.punteros.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (g.punteros.size > 1) {
      // A second finger is a pinch: no drag, no tap.
      g.doble = true;
      g.arrastre = null;
      ocultarFantasma();
      return;
    }
    const { p: props } = actual.current;
    if (!props.arrastrable || !props.alColocar) return;
    const celda = celdaEn(enMarco(e), vista.current);
    const mesa = dibujadaEn(celda);
    if (mesa && (!props.puedeMover || props.puedeMover(mesa))) {
      g.arrastre = { mesa, origen: celda };
      if (fantasma.current) fantasma.current.textContent = rotuloMesa(mesa.nombre).texto;
    }
  };

  const mover = (e: React.PointerEvent<HTMLDivElement>) => {
    const g = gesto.current;
    const antes = g.punteros.get(e.pointerId);
    if (!antes) return;
    if (g.punteros.size === 2) {
      const [a, b] = [...g.punteros.values()];
      const otro = a === antes ? b! : a!;
      const distAntes = Math.hypot(antes.x - otro.x, antes.y - otro.y);
      const distAhora = Math.hypot(e.clientX - otro.x, e.clientY - otro.y);
      g.punteros.set(e.pointerId, { x: e.clientX, y: e.clientY });
      if (distAntes > 0 && distAhora > 0) {
        // About the midpoint, and along with it: each finger reports on its own, so the midpoint
        // moves at every step, and what lay under it stays under the fingers.
        const medioAntes = enMarco({ clientX: (antes.x + otro.x) / 2, clientY: (antes.y + otro.y) / 2 });
        const medioAhora = enMarco({ clientX: (e.clientX + otro.x) / 2, clientY: (e.clientY + otro.y) / 2 });
        const v = zoomEnPunto(vista.current, medioAntes, distAhora / distAntes);
        vista.current = { zoom: v.zoom, x: v.x + medioAhora.x - medioAntes.x, y: v.y + medioAhora.y - medioAntes.y };
        pedirPintar();
      }
      return;
    }
    if (g.punteros.size !== 1) return;
    const dx = e.clientX - antes.x;
    const dy = e.clientY - antes.y;
    g.punteros.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (pasoMueve(dx, dy)) g.movido = true;
    if (g.doble) return;
    if (g.arrastre) {
      if (g.movido) moverFantasma(celdaEn(enMarco(e), vista.current));
      return;
    }
    vista.current = { ...vista.current, x: vista.current.x + dx, y: vista.current.y + dy };
    pedirPintar();
  };

  const tocar = (celda: { x: number; y: number }) => {
    const { p: props, medidas: m, mesas: todas, piso: n } = actual.current;
    if (!dentroDeLaCuadricula(celda, m)) return;
    const mesa = dibujadaEn(celda);
    if (props.colocando && props.alColocar) {
      if (mesa?.id === props.colocando) props.alColocar(props.colocando, null);
      else if (!celdaOcupada(todas, m, { piso: n, ...celda })) props.alColocar(props.colocando, { piso: n, ...celda });
      return;
    }
    if (mesa) props.alTocarMesa?.(mesa.id);
  };

  const arriba = (e: React.PointerEvent<HTMLDivElement>, cancelado = false) => {
    const g = gesto.current;
    if (!g.punteros.has(e.pointerId)) return;
    g.punteros.delete(e.pointerId);
    if (g.punteros.size > 0) return;
    const arrastre = g.arrastre;
    g.arrastre = null;
    ocultarFantasma();
    if (cancelado || g.doble) return;
    const celda = celdaEn(enMarco(e), vista.current);
    const { p: props, medidas: m, mesas: todas, piso: n } = actual.current;
    if (arrastre && g.movido) {
      if (celda.x === arrastre.origen.x && celda.y === arrastre.origen.y) {
        if (!props.colocando) props.alTocarMesa?.(arrastre.mesa.id);
        return;
      }
      if (!dentroDeLaCuadricula(celda, m)) return;
      const lugar = { piso: n, ...celda };
      if (!celdaOcupada(todas, m, lugar, arrastre.mesa.id)) props.alColocar?.(arrastre.mesa.id, lugar);
      return;
    }
    if (!g.movido) tocar(celda);
  };

  const info = p.infoMesa;
  const colocada = p.colocando ? mesas.find((m) => m.id === p.colocando) : undefined;
  const alto = p.alto ?? 'min(62vh, 560px)';

  return (
    <div className={css.mapa}>
      <div className={css.mapaFila}>
        {medidas.pisos === 2 &&
          [1, 2].map((n) => (
            <button
              key={n}
              type="button"
              className="chip"
              data-activo={piso === n ? '1' : undefined}
              aria-pressed={piso === n}
              onClick={() => cambiarPiso(n)}
            >
              Piso {n}
            </button>
          ))}
        <span className={css.mapaZoom}>
          <button
            type="button"
            className="boton-redondo"
            title="Alejar"
            aria-label="Alejar"
            onClick={() => zoomCentro(0.85)}
          >
            −
          </button>
          <span ref={porcentaje} className={css.mapaPorcentaje}>
            100%
          </span>
          <button
            type="button"
            className="boton-redondo"
            title="Acercar"
            aria-label="Acercar"
            onClick={() => zoomCentro(1.18)}
          >
            ＋
          </button>
          <button
            type="button"
            className="chip"
            onClick={() => {
              vista.current = vistaInicial();
              pedirPintar();
            }}
          >
            Centrar
          </button>
        </span>
      </div>
      {seccionesDelPiso.length > 0 && (
        <div className={css.mapaFila}>
          <button
            type="button"
            className="chip"
            data-activo={!seccion ? '1' : undefined}
            onClick={() => setSeccion(null)}
          >
            Todo el piso
          </button>
          {seccionesDelPiso.map((s) => (
            <button
              key={s.id}
              type="button"
              className="chip"
              data-activo={seccion === s.id ? '1' : undefined}
              onClick={() => setSeccion(seccion === s.id ? null : s.id)}
            >
              📍 {textoDe(s.nombre)}
            </button>
          ))}
        </div>
      )}
      {colocada && (
        <p className={css.mapaPista}>
          {'📍 Toca una casilla libre '}
          {medidas.pisos === 2 ? `del piso ${piso} ` : ''}
          {`para colocar «${colocada.nombre}»`}
          {lugarDe(colocada, medidas) ? ' · tócala a ella para levantarla' : ''}
        </p>
      )}
      <div
        ref={marco}
        className={css.mapaMarco}
        style={{ height: alto }}
        data-testid="mapa-marco"
        onPointerDown={abajo}
        onPointerMove={mover}
        onPointerUp={(e) => arriba(e)}
        onPointerCancel={(e) => arriba(e, true)}
        onContextMenu={(e) => e.preventDefault()}
      >
        <div
          ref={lienzo}
          className={css.mapaLienzo}
          style={{ width: medidas.ancho * CELDA, height: medidas.alto * CELDA }}
        >
          {dibujadas.map(({ mesa, lugar }) => {
            const i = info?.(mesa.id);
            const { texto, chico } = rotuloMesa(mesa.nombre);
            return (
              <div
                key={mesa.id}
                className={`${css.mapaMesa}${i?.abierta ? ` ${css.abierta}` : ''}${mesa.id === p.colocando ? ` ${css.colocando}` : ''}`}
                style={{ left: lugar.x * CELDA, top: lugar.y * CELDA, fontSize: chico ? 10 : 13 }}
                title={i?.texto ?? mesa.nombre}
                data-mesa={mesa.id}
              >
                {texto}
              </div>
            );
          })}
          <div
            ref={fantasma}
            className={`${css.mapaMesa} ${css.mapaFantasma}`}
            style={{ display: 'none' }}
            aria-hidden="true"
          />
        </div>
        <span className={css.mapaEsquina}>
          {`${medidas.ancho}×${medidas.alto}`}
          {medidas.pisos === 2 ? ` · piso ${piso}` : ''}
          {' · rueda o pellizco para zoom'}
          {p.arrastrable ? ' · arrastra una mesa para moverla' : ''}
        </span>
      </div>
    </div>
  );
}
