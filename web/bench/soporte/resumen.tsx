// Administración's summary and the export card over a year of cuts (365 × 200 tickets) and 300 open
// accounts, on a stand-in hub whose "ops" events the benchmark sends, counting the log reads it gets.
import '../../src/marco/estilos.css';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import type { Registro } from '../../src/registro/tipos';
import type { Operacion } from '../../src/sincro/ops';
import { iniciarCon, useRegistro, useSesion, type Transporte } from '../../src/sincro/registro';
import { ExportarDatos } from '../../src/ajustes/ExportarDatos';
import { PestanaResumen } from '../../src/turno/PestanaResumen';
import { unAnioDeCortes } from './cortes_anio';

let raiz: Root | null = null;
let n = 0;
let alOps: ((ops: Operacion[]) => void) | null = null;
const lecturas: number[] = [];

const tarea = () =>
  new Promise<void>((ok) => {
    const c = new MessageChannel();
    c.port1.onmessage = () => ok();
    c.port2.postMessage(0);
  });

function registro(): Registro {
  const mesas = Array.from({ length: 100 }, (_, i) => ({
    id: `mesa-${i}`,
    nombre: String(i + 1),
    orden: i + 1,
    guardada: true,
    abiertaPor: null,
    seccionId: null,
    pos: null,
  }));
  const cuentas = Array.from({ length: 300 }, (_, i) => ({
    id: `c${i}`,
    mesaId: `mesa-${i % 100}`,
    turnoId: 't1',
    nombre: `Cuenta ${i}`,
    orden: i + 1,
    folio: null,
    estatus: 'abierta',
    pagos: [],
    propinaTarjeta: 0,
    descuentos: [],
    creadaPor: 'Ana',
    hora: new Date().toISOString(),
    diaPromo: 1,
  }));
  const lineas = cuentas.flatMap((c, i) =>
    Array.from({ length: 4 }, (_, j) => ({
      id: `l${i}-${j}`,
      cuentaId: c.id,
      movimiento: 1,
      productoId: 'p1',
      nombreProducto: 'Tacos',
      precio: 40,
      extras: [],
      nota: '',
      sinIngredientes: [],
      seleccion: [],
      elegidas: [],
      capturadoPor: 'Ana',
      hora: c.hora,
      descuento: null,
      cancelada: null,
      promoGrupo: null,
      promoNombre: null,
      promoId: null,
      promoPrecio: null,
      consumo: [],
    })),
  );
  return {
    rev: 1,
    ajustes: {
      id: 'unico',
      negocio: { nombreComercial: 'La Fonda' },
      operacion: { metodosPago: ['Efectivo', 'Tarjeta'] },
      funciones: { antifraude: true, metas: true },
      metas: { diaria: 20_000, semanal: 100_000, mensual: 400_000 },
      inventarioActivo: true,
      ultimoRespaldo: null,
    },
    empleados: [],
    estaciones: [],
    categorias: [],
    productos: [{ id: 'p1', nombre: 'Tacos', precio: 40 }],
    promos: [],
    secciones: [],
    insumos: Array.from({ length: 200 }, (_, i) => ({
      id: `ins-${i}`,
      nombre: `Insumo ${i}`,
      existencia: i % 7,
      stockMinimo: 3,
    })),
    mesas,
    turno: {
      id: 't1',
      abierto: true,
      cajaInicial: 500,
      abiertoPor: 'Ana',
      horaApertura: new Date(Date.now() - 3_600_000).toISOString(),
      horaCierre: null,
      ordenSiguiente: 301,
      ordenRapidoSiguiente: 1,
      descontarGastos: true,
    },
    cuentas,
    lineas,
    pedidos: [],
    eventos: [],
    gastos: [],
    checadas: [],
    jornadas: [],
    cortes: unAnioDeCortes() as unknown as Registro['cortes'],
  } as unknown as Registro;
}

/** One incoming "ops" event that leaves the cuts alone: a table renamed on another device. */
function unEvento(): Operacion[] {
  const m = useRegistro.getState().r!.mesas[n++ % 100]!;
  return [
    { tabla: 'mesas', tipo: 'upsert', filas: [{ id: m.id, datos: { ...m, nombre: `${m.nombre}·` } }] } as Operacion,
  ];
}

function aplicarSinMetas() {
  const r = useRegistro.getState().r!;
  useRegistro.setState({ r: { ...r, ajustes: { ...r.ajustes, funciones: { antifraude: true } } } });
}

const api = {
  async montar(cuales: string[] = ['resumen', 'exportar']) {
    let inicial: Registro | null = registro();
    const transporte: Transporte = {
      modo: 'caja',
      haySesion: async () => true,
      cargar: async () => {
        const r = inicial ?? useRegistro.getState().r;
        inicial = null;
        return r;
      },
      sembrar: async () => {},
      enviar: async () => ({ estado: 'ok', corregidas: [] }) as never,
      suscribir: (f) => {
        alOps = f;
      },
      ping: async () => true,
      bitacora: async () => {
        lecturas.push(performance.now());
        return [];
      },
    };
    await iniciarCon('lan', transporte);
    if (cuales.includes('sin-metas')) aplicarSinMetas();
    useSesion.setState({
      empleado: { id: 'e-d', nombre: 'Dueño', esDueno: true },
      zonaActiva: 'admin',
      pantalla: { n: 'admin' },
    });
    raiz = createRoot(document.getElementById('root')!);
    raiz.render(
      <>
        {cuales.includes('resumen') && <PestanaResumen />}
        {cuales.includes('exportar') && <ExportarDatos />}
      </>,
    );
    await tarea();
    // The whole year in the export card's summary line.
    const periodo = document.querySelector('.exportar-datos [aria-label="Periodo"]');
    const todo = [...(periodo?.querySelectorAll('button') ?? [])].find((b) => b.textContent === 'Todo');
    todo?.click();
    await tarea();
  },
  desmontar() {
    raiz?.unmount();
    raiz = null;
  },
  /** Milliseconds from one "ops" event to a laid-out page. */
  async evento(): Promise<number> {
    await tarea();
    const t0 = performance.now();
    flushSync(() => alOps!(unEvento()));
    void document.body.offsetHeight;
    return performance.now() - t0;
  },
  /** Log reads from t ms on (performance.now), and the shortest gap between two of them. */
  lecturas(desde: number) {
    const xs = lecturas.filter((x) => x >= desde);
    let minimo = Infinity;
    for (let i = 1; i < xs.length; i++) minimo = Math.min(minimo, xs[i]! - xs[i - 1]!);
    return { n: xs.length, minimo };
  },
  ahora: () => performance.now(),
  resumen: () => document.querySelector('[aria-label="Resumen de la exportación"]')?.textContent ?? '',
};

(window as unknown as { bench: typeof api }).bench = api;
