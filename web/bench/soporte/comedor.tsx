// The dining room on a busy night, mounted alone for the benchmark: a register of 200 tables, 50
// open accounts, 1,000 lines and 1,500 tickets, and the hooks the benchmark drives from outside.
import '../../src/marco/estilos.css';
import { Profiler } from 'react';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { PantallaComedor } from '../../src/piso/PantallaComedor';
import type { Registro } from '../../src/registro/tipos';
import { aplicarOps, type Operacion } from '../../src/sincro/ops';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { tarea } from './medir';
import css from '../../src/piso/piso.module.css';

const MESAS = 200;
const ABIERTAS = 50;
const LINEAS = 1_000;
const PEDIDOS = 1_500;
const ESTADOS = ['pendiente', 'preparando', 'listo', 'entregado'] as const;

function registro(): Registro {
  const iso = (m: number) => new Date(Date.parse('2025-03-01T18:00:00.000Z') + m * 60_000).toISOString();
  const r: Registro = {
    rev: 1,
    ajustes: {
      id: 'unico',
      mapaActivo: true,
      seccionesActivas: true,
      operacion: { cuentasPorMesaMax: 10, metodosPago: ['Efectivo'], mapa: { ancho: 20, alto: 10, pisos: 2 } },
    },
    empleados: [],
    estaciones: [],
    categorias: [],
    productos: [],
    insumos: [],
    promos: [],
    secciones: Array.from({ length: 8 }, (_, i) => ({ id: `sec-${i}`, nombre: `Zona ${i + 1}`, piso: i < 4 ? 1 : 2 })),
    mesas: Array.from({ length: MESAS }, (_, i) => ({
      id: `mesa-${i}`,
      nombre: String(i + 1),
      orden: i + 1,
      seccionId: `sec-${i % 8}`,
      pos: { piso: i < 100 ? 1 : 2, x: i % 20, y: Math.floor((i % 100) / 20) * 2 },
      guardada: true,
      abiertaPor: i < ABIERTAS ? 'Ana' : null,
    })),
    turno: {
      id: 't1',
      abierto: true,
      cajaInicial: 0,
      abiertoPor: 'Ana',
      horaApertura: iso(0),
      horaCierre: null,
      ordenSiguiente: ABIERTAS + 1,
      ordenRapidoSiguiente: 1,
      descontarGastos: true,
    },
    cuentas: Array.from({ length: ABIERTAS }, (_, i) => ({
      id: `c${i}`,
      mesaId: `mesa-${i * 2}`,
      turnoId: 't1',
      nombre: `Cuenta ${i}`,
      orden: i + 1,
      folio: null,
      estatus: 'abierta' as const,
      pagos: [],
      propinaTarjeta: 0,
      descuentos: [],
      creadaPor: 'Ana',
      hora: iso(i),
      diaPromo: 6,
    })),
    lineas: Array.from({ length: LINEAS }, (_, i) => ({
      id: `l${i}`,
      cuentaId: `c${i % ABIERTAS}`,
      movimiento: 1,
      productoId: `p${i % 30}`,
      nombreProducto: `Producto ${i % 30}`,
      precio: 40 + (i % 9) * 15,
      extras: [],
      nota: '',
      sinIngredientes: [],
      seleccion: [],
      elegidas: [],
      capturadoPor: 'Ana',
      hora: iso(i % 120),
      descuento: null,
      cancelada: null,
      promoGrupo: null,
      promoNombre: null,
      promoId: null,
      promoPrecio: null,
      consumo: [],
    })),
    pedidos: Array.from({ length: PEDIDOS }, (_, i) => ({
      id: `k${i}`,
      lineaId: `l${i % LINEAS}`,
      cuentaId: `c${i % ABIERTAS}`,
      mesaNombre: '',
      cuentaNombre: '',
      estacionId: 'est',
      productoNombre: 'x',
      cantidad: 1,
      dePaquete: null,
      detalles: [],
      capturadoPor: 'Ana',
      horaCaptura: iso(i % 120),
      estado: ESTADOS[i % 4]!,
      horaInicio: null,
      horaListo: null,
      horaEntrega: null,
      cancelado: false,
    })),
    eventos: [],
    gastos: [],
    checadas: [],
    jornadas: [],
    cortes: [],
  };
  return r;
}

let raiz: Root | null = null;
let commits = 0;
let n = 0;

/** One incoming "ops" event as the store applies it: a kitchen ticket changes state. */
function unEvento(): Operacion[] {
  const r = useRegistro.getState().r!;
  const p = r.pedidos[n++ % r.pedidos.length]!;
  return [
    {
      tabla: 'pedidos',
      tipo: 'upsert',
      filas: [{ id: p.id, datos: { ...p, estado: ESTADOS[(ESTADOS.indexOf(p.estado) + 1) % 4]! } }],
    } as Operacion,
  ];
}

const api = {
  preparar() {
    useRegistro.setState({ r: registro(), listo: true, conectado: true, modo: 'demo' });
    useSesion.setState({
      empleado: { id: 'e-ana', nombre: 'Ana', zonas: ['comedor'], activo: true },
      zonaActiva: 'comedor',
      pantalla: { n: 'comedor' },
    });
  },
  montar(vista: 'lista' | 'mapa') {
    raiz = createRoot(document.getElementById('root')!);
    raiz.render(
      <Profiler id="comedor" onRender={() => commits++}>
        <PantallaComedor />
      </Profiler>,
    );
    return tarea().then(() => {
      if (vista === 'mapa')
        (document.querySelector('[aria-label="Vista"] button:last-child') as HTMLButtonElement).click();
      return tarea();
    });
  },
  desmontar() {
    raiz?.unmount();
    raiz = null;
  },
  /** Milliseconds from the event to a laid-out page: the store's apply, React's render and commit, layout. */
  // The browser's clock is coarse (0.1 ms): `veces` events in a row give a finer average.
  async evento(veces = 1): Promise<number> {
    await tarea();
    const t0 = performance.now();
    for (let i = 0; i < veces; i++) {
      const r = useRegistro.getState().r!;
      flushSync(() => useRegistro.setState({ r: { ...aplicarOps(r, unEvento()), rev: r.rev + 1 } }));
      void document.body.offsetHeight;
    }
    return (performance.now() - t0) / veces;
  },
  /** A 2 s gesture at the display's rate: 1 s of pinch, then 1 s of one-finger pan. */
  gesto(): Promise<{ cuadros: number[]; eventos: number; commits: number }> {
    const marco = document.querySelector('[data-testid="mapa-marco"]') as HTMLElement;
    const caja = marco.getBoundingClientRect();
    const cx = caja.left + caja.width / 2;
    const cy = caja.top + caja.height / 2;
    const enviar = (tipo: string, id: number, x: number, y: number) =>
      marco.dispatchEvent(
        new PointerEvent(tipo, {
          pointerId: id,
          clientX: x,
          clientY: y,
          bubbles: true,
          pointerType: 'touch',
          isPrimary: id === 1,
        }),
      );
    const inicio = commits;
    const cuadros: number[] = [];
    let eventos = 0;
    return new Promise((ok) => {
      let t0 = 0;
      let previo = 0;
      const paso = (t: number) => {
        if (!t0) {
          t0 = previo = t;
          enviar('pointerdown', 1, cx - 40, cy);
          enviar('pointerdown', 2, cx + 40, cy);
          eventos += 2;
        } else cuadros.push(t - previo);
        previo = t;
        const s = (t - t0) / 1000;
        if (s < 1) {
          const d = 40 + 60 * Math.sin(s * Math.PI);
          enviar('pointermove', 2, cx + d, cy);
          eventos++;
        } else if (s < 2) {
          if (!api.enPan) {
            api.enPan = true;
            enviar('pointerup', 2, cx + 40, cy);
            eventos++;
          }
          enviar('pointermove', 1, cx - 40 + Math.sin(s * 6) * 120, cy + Math.cos(s * 6) * 60);
          eventos++;
        } else {
          enviar('pointerup', 1, cx, cy);
          eventos++;
          return requestAnimationFrame(() => ok({ cuadros, eventos, commits: commits - inicio }));
        }
        requestAnimationFrame(paso);
      };
      requestAnimationFrame(paso);
    });
  },
  enPan: false,
  commits: () => commits,
  mesasDibujadas: () => document.querySelectorAll('[data-mesa]').length,
  tarjetas: () => document.querySelectorAll(`.${css.tarjetaMesa}`).length,
};

(window as unknown as { bench: typeof api }).bench = api;
