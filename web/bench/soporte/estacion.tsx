// A kitchen's station screen on a busy shift, mounted alone for the benchmark: 1,000 tickets, of which
// the kitchen's in progress make 100 groups, and the hooks the benchmark drives from outside.
import '../../src/marco/estilos.css';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { PantallaEstacion } from '../../src/cocina/PantallaEstacion';
import { ladosEstacion, vistaDe } from '../../src/cocina/indice';
import { useReloj } from '../../src/cocina/reloj';
import type { EstadoPedido, Pedido, Registro } from '../../src/registro/tipos';
import { aplicarOps, type Operacion } from '../../src/sincro/ops';
import { medir, tarea } from './medir';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import css from '../../src/cocina/cocina.module.css';

const PEDIDOS = 1_000;
const GRUPOS = 100;

function registro(): Registro {
  const iso = (m: number) => new Date(Date.now() - m * 60_000).toISOString();
  const pedidos: Pedido[] = [];
  for (let i = 0; i < PEDIDOS; i++) {
    // 400 in progress at the kitchen (100 groups of 4 equal tickets), 300 delivered there, 300 at the bar.
    const cocina = i < 700;
    const enCurso = i < 400;
    const g = i % GRUPOS;
    const estado: EstadoPedido = !cocina
      ? (['pendiente', 'listo'] as const)[i % 2]!
      : enCurso
        ? (['pendiente', 'preparando', 'listo'] as const)[g % 3]!
        : 'entregado';
    pedidos.push({
      id: `k${i}`,
      lineaId: `l${i}`,
      cuentaId: `c${g % 50}`,
      mesaNombre: String((g % 50) + 1),
      cuentaNombre: `Cuenta ${g}`,
      estacionId: cocina ? 'est-cocina' : 'est-barra',
      productoNombre: `Platillo ${cocina ? g : i}`,
      cantidad: 1,
      dePaquete: null,
      detalles: g % 4 ? ['sin cebolla'] : [],
      capturadoPor: 'Ana',
      horaCaptura: iso(g % 40),
      estado,
      horaInicio: null,
      horaListo: null,
      horaEntrega: estado === 'entregado' ? iso(i % 30) : null,
      cancelado: false,
    });
  }
  return {
    rev: 1,
    ajustes: { id: 'unico', funciones: { tiemposProduccion: true } },
    empleados: [],
    estaciones: [
      {
        id: 'est-cocina',
        nombre: 'Cocina',
        icono: '🍳',
        color: '#fb923c',
        kdsActiva: true,
        impresoraActiva: false,
        activa: true,
      },
    ],
    categorias: [],
    productos: [],
    insumos: [],
    promos: [],
    secciones: [],
    mesas: [],
    turno: {
      id: 't1',
      abierto: true,
      cajaInicial: 0,
      abiertoPor: 'Ana',
      horaApertura: iso(300),
      horaCierre: null,
      ordenSiguiente: 1,
      ordenRapidoSiguiente: 1,
      descontarGastos: true,
    },
    cuentas: [],
    lineas: [],
    pedidos,
    eventos: [],
    gastos: [],
    checadas: [],
    jornadas: [],
    cortes: [],
  };
}

let raiz: Root | null = null;
let n = 0;
let maquetaMs = 0;
const SIGUIENTE: Record<EstadoPedido, EstadoPedido> = {
  pendiente: 'preparando',
  preparando: 'listo',
  listo: 'pendiente',
  entregado: 'entregado',
};

/** One incoming change as the store applies it: a kitchen ticket in progress moves one step. */
function unCambio(): Operacion[] {
  const r = useRegistro.getState().r!;
  const p = r.pedidos[n++ % 400]!;
  return [
    {
      tabla: 'pedidos',
      tipo: 'upsert',
      filas: [{ id: p.id, datos: { ...p, estado: SIGUIENTE[p.estado] } }],
    } as Operacion,
  ];
}

/** The store after one more change, as the sync pass sets it. */
function aplicarCambio(): Registro {
  const r = useRegistro.getState().r!;
  const nuevo = { ...aplicarOps(r, unCambio()), rev: r.rev + 1 };
  useRegistro.setState({ r: nuevo });
  return nuevo;
}

const api = {
  preparar() {
    useRegistro.setState({ r: registro(), listo: true, conectado: true, modo: 'demo' });
    useSesion.setState({
      empleado: { id: 'e-chuy', nombre: 'Chuy', zonas: ['est-cocina'], activo: true },
      zonaActiva: 'est-cocina',
      pantalla: { n: 'estacion', estacionId: 'est-cocina' },
    });
  },
  montar() {
    raiz = createRoot(document.getElementById('root')!);
    raiz.render(<PantallaEstacion />);
    return tarea();
  },
  desmontar() {
    raiz?.unmount();
    raiz = null;
  },
  /** The change applied to the store with no screen; then with the kitchen's index built over it. */
  sinPantalla: (veces = 1) => medir(veces, () => void aplicarCambio()),
  indice: (veces = 1) => medir(veces, () => void ladosEstacion(vistaDe(aplicarCambio(), 'est-cocina'))),
  tarjetas: () => document.querySelectorAll(`.${css.tarjetaPedido}`).length,
  /** Time spent in style and layout after React's commits since the last call. */
  maqueta(): number {
    const x = maquetaMs;
    maquetaMs = 0;
    return x;
  },
  /** Milliseconds from the change to a laid-out page: apply, React's render and commit, layout. */
  cambio: (veces = 1) =>
    medir(veces, () => {
      flushSync(() => void aplicarCambio());
      const t1 = performance.now();
      void document.body.offsetHeight;
      maquetaMs += performance.now() - t1;
    }),
  /** The 30-second redraw: the shared clock moves by 30 s. */
  tic: (veces = 1) =>
    medir(veces, () => {
      flushSync(() => useReloj.setState({ ahora: useReloj.getState().ahora + 30_000 }));
      void document.body.offsetHeight;
    }),
  /** The same change with every card made again (what the screen would cost without kept groups and memo). */
  completo: (veces = 1) =>
    medir(veces, () => {
      flushSync(() => void aplicarCambio());
      flushSync(() => raiz!.render(<PantallaEstacion key={n} />));
      void document.body.offsetHeight;
    }),
};

(window as unknown as { bench: typeof api }).bench = api;
