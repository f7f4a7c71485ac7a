// Administración › Inventario over 2,000 items and 1,500 products (300 composites with groups), mounted
// alone for the benchmark: the items' list or "Costeo y márgenes", or nothing, with the hooks the
// benchmark drives from outside.
import '../../src/marco/estilos.css';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { AdminInventario, CosteoMargenes } from '../../src/inventario/AdminInventario';
import type { Documento, Registro } from '../../src/registro/tipos';
import { aplicarOps, type Operacion } from '../../src/sincro/ops';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { tarea } from './medir';
import css from '../../src/inventario/inventario.module.css';

const INSUMOS = 2000;
const SIMPLES = 1200;
const COMPUESTOS = 300;

let raiz: Root | null = null;
let n = 0;

function registro(): Registro {
  const secciones = ['Cocina', 'Barra', 'Bodega', 'Cámara'].map((nombre, i) => ({ id: `sec-${i}`, nombre, orden: i }));
  const insumos: Documento[] = Array.from({ length: INSUMOS }, (_, i) => ({
    id: `ins-${i}`,
    nombre: `Insumo ${i}`,
    propio: i % 4 === 0,
    modo: 'unidad',
    unidadNombre: i % 3 ? 'kg' : 'pieza',
    existencia: 50 + (i % 40),
    stockMinimo: i % 25 === 0 ? 80 : 10,
    costo: 5 + (i % 30),
    secciones: [`sec-${i % 4}`],
    // Every 100th item is made here from three others (a sauce, a dough…).
    ...(i % 100 === 0
      ? { elaborado: { rinde: 4, ingredientes: [1, 2, 3].map((k) => ({ id: `ins-${i + k}`, cantidad: k })) } }
      : {}),
  }));
  const categorias = Array.from({ length: 12 }, (_, i) => ({ id: `cat-${i}`, nombre: `Categoría ${i}`, orden: i }));
  const simples: Documento[] = Array.from({ length: SIMPLES }, (_, i) => ({
    id: `p-${i}`,
    nombre: `Producto ${i}`,
    precio: 40 + (i % 20) * 5,
    categoriaId: `cat-${i % 12}`,
    descuenta: [0, 1, 2].map((k) => ({ id: `ins-${(i * 3 + k) % INSUMOS}`, cantidad: 1 + k * 0.25 })),
  }));
  const compuestos: Documento[] = Array.from({ length: COMPUESTOS }, (_, i) => ({
    id: `pc-${i}`,
    nombre: `Paquete ${i}`,
    tipo: 'compuesto',
    precio: 150 + (i % 10) * 10,
    categoriaId: `cat-${i % 12}`,
    componentes: [
      { productoId: `p-${i}`, cantidad: 1 },
      { productoId: `p-${i + 300}`, cantidad: 0.5 },
    ],
    grupos: [
      {
        id: `g-${i}-a`,
        nombre: 'Bebida',
        cantidad: 1,
        elegibles: [0, 1, 2, 3].map((k) => ({ productoId: `p-${(i * 4 + k) % SIMPLES}` })),
      },
      {
        id: `g-${i}-b`,
        nombre: 'Postre',
        cantidad: 2,
        elegibles: [0, 1, 2].map((k) => ({ productoId: `p-${(i * 3 + k + 600) % SIMPLES}` })),
      },
    ],
  }));
  return {
    rev: 1,
    ajustes: {
      id: 'unico',
      negocio: { nombreComercial: 'La Fonda' },
      inventarioActivo: true,
      funciones: { inventarioGeneral: true },
    },
    empleados: [],
    estaciones: [],
    categorias,
    productos: [...simples, ...compuestos],
    insumos,
    promos: [],
    secciones: [],
    seccionesInventario: secciones,
    mesas: [],
    turno: null,
    cuentas: [],
    lineas: [],
    pedidos: [],
    eventos: [],
    gastos: [],
    checadas: [],
    jornadas: [],
    cortes: [],
  } as unknown as Registro;
}

/** One incoming "ops" event: a sale on another device took one piece of an item. */
function unEvento(): Operacion[] {
  const insumos = useRegistro.getState().r!.insumos as Documento[];
  const i = insumos[(n++ * 37) % INSUMOS]!;
  return [
    {
      tabla: 'insumos',
      tipo: 'upsert',
      filas: [{ id: i.id as string, datos: { ...i, existencia: (i.existencia as number) - 1 } }],
    } as Operacion,
  ];
}

const api = {
  /** 'lista' (the items' sheet), 'costeo' (the costing view) or 'nada' (the tab unmounted). */
  async montar(vista: 'lista' | 'costeo' | 'nada') {
    n = 0;
    useRegistro.setState({ r: registro(), listo: true, conectado: true, modo: 'demo' });
    useSesion.setState({
      empleado: { id: 'e-d', nombre: 'Dueño', esDueno: true },
      zonaActiva: 'admin',
      pantalla: { n: 'admin' },
    });
    raiz = createRoot(document.getElementById('root')!);
    if (vista !== 'nada') raiz.render(vista === 'lista' ? <AdminInventario /> : <CosteoMargenes />);
    await tarea();
  },
  desmontar() {
    raiz?.unmount();
    raiz = null;
  },
  /** Milliseconds from the event to a laid-out page. */
  async evento(): Promise<number> {
    await tarea();
    const t0 = performance.now();
    const r = useRegistro.getState().r!;
    flushSync(() => useRegistro.setState({ r: { ...aplicarOps(r, unEvento()), rev: r.rev + 1 } }));
    void document.body.offsetHeight;
    return performance.now() - t0;
  },
  /** How many item rows and costing rows are drawn (the page did mount what it was asked). */
  renglones: () => document.querySelectorAll(`article.${css.tarjetaInsumo}, tbody tr`).length,
};

(window as unknown as { bench: typeof api }).bench = api;
