// What the dining room shows of each open table, and the indexes behind it: built once per
// register (every change makes a new register object), so a busy night's many lines and tickets
// are walked once, not once per table.
import { num } from '../comun/numeros';
import { calcularTotales } from '../cuentas/totales';
import { lista } from '../registro/tablas';
import type { Cuenta, EstadoPedido, Evento, Linea, Pedido, Registro } from '../registro/tipos';

export const ESTADOS_PEDIDO: readonly EstadoPedido[] = ['pendiente', 'preparando', 'listo', 'entregado'];

export const COLORES_ESTADO_PEDIDO: Readonly<Record<EstadoPedido, string>> = Object.freeze({
  pendiente: '#94a3b8',
  preparando: '#fb923c',
  listo: '#4ade80',
  entregado: '#5aa7ff',
});

export type TipoAccion = 'dividir' | 'descuento' | 'cancelar' | 'juntar' | 'imprimir' | 'pagar';

export const ACCIONES_CUENTA: readonly { tipo: TipoAccion; icono: string; etiqueta: string }[] = Object.freeze([
  { tipo: 'dividir', icono: '➗', etiqueta: 'Dividir' },
  { tipo: 'descuento', icono: '🏷', etiqueta: 'Descuento' },
  { tipo: 'cancelar', icono: '🚫', etiqueta: 'Cancelar' },
  { tipo: 'juntar', icono: '🔗', etiqueta: 'Juntar/Mover' },
  { tipo: 'imprimir', icono: '🖨', etiqueta: 'Imprimir' },
  { tipo: 'pagar', icono: '💵', etiqueta: 'Pagar' },
]);

export interface Indices {
  /** Live (not cancelled) lines by account. */
  lineasVivas: Map<string, Linea[]>;
  /** Every line, cancelled too, by account. */
  lineas: Map<string, Linea[]>;
  pedidos: Map<string, Pedido[]>;
  eventos: Map<string, Evento[]>;
  /** Open accounts by table, in register order. */
  abiertasPorMesa: Map<string, Cuenta[]>;
  abiertas: Cuenta[];
}

export interface ResumenMesa {
  cuentas: number;
  nombres: string[];
  total: number;
  estados: Record<EstadoPedido, number>;
}

function agrupar<T>(filas: readonly T[], clave: (f: T) => unknown): Map<string, T[]> {
  const m = new Map<string, T[]>();
  for (const f of filas) {
    const k = clave(f);
    if (typeof k !== 'string') continue;
    const g = m.get(k);
    if (g) g.push(f);
    else m.set(k, [f]);
  }
  return m;
}

// A group whose rows did not change keeps its array from the last build of the same index: a
// screen of one account selects its group, and another account's change leaves it the same.
function conservar<T>(m: Map<string, T[]>, previas: Map<string, T[]>): Map<string, T[]> {
  for (const [k, g] of m) {
    const v = previas.get(k);
    if (v && v.length === g.length && v.every((x, i) => x === g[i])) m.set(k, v);
  }
  return m;
}

// Each index hangs on the list it is built from: a change elsewhere (another table's ticket, the
// settings) keeps the list, and so the index, as it was.
function porCuenta<T extends { cuentaId?: unknown } | null>(filtro?: (f: T) => boolean) {
  const hechos = new WeakMap<readonly T[], Map<string, T[]>>();
  let previas = new Map<string, T[]>();
  return (filas: readonly T[]): Map<string, T[]> =>
    cacheado(hechos, filas, () => {
      previas = conservar(
        agrupar(filtro ? filas.filter(filtro) : filas, (f) => f?.cuentaId),
        previas,
      );
      return previas;
    });
}
const vivasPorCuenta = porCuenta<Linea>((l) => !!l && l.cancelada == null);
const lineasPorCuenta = porCuenta<Linea>();
const pedidosPorCuenta = porCuenta<Pedido>();
const eventosPorCuenta = porCuenta<Evento>();
const porCuentas = new WeakMap<readonly Cuenta[], { abiertas: Cuenta[]; abiertasPorMesa: Map<string, Cuenta[]> }>();
const resumenes = new WeakMap<Registro, Map<string, ResumenMesa>>();
let anterior = new Map<string, ResumenMesa>();

function cacheado<K extends object, V>(m: WeakMap<K, V>, k: K, hacer: () => V): V {
  let v = m.get(k);
  if (v === undefined) {
    v = hacer();
    m.set(k, v);
  }
  return v;
}

export function indicesDe(r: Registro): Indices {
  const lineas = lista(r, 'lineas');
  const pedidos = lista(r, 'pedidos');
  const cuentas = lista(r, 'cuentas');
  const eventos = lista(r, 'eventos');
  const c = cacheado(porCuentas, cuentas, () => {
    const abiertas = cuentas.filter((x) => x?.estatus === 'abierta');
    return { abiertas, abiertasPorMesa: agrupar(abiertas, (x) => x.mesaId) };
  });
  return {
    lineasVivas: vivasPorCuenta(lineas),
    lineas: lineasPorCuenta(lineas),
    pedidos: pedidosPorCuenta(pedidos),
    eventos: eventosPorCuenta(eventos),
    ...c,
  };
}

function igual(a: ResumenMesa, b: ResumenMesa): boolean {
  return (
    a.cuentas === b.cuentas &&
    a.total === b.total &&
    a.nombres.length === b.nombres.length &&
    a.nombres.every((n, i) => n === b.nombres[i]) &&
    ESTADOS_PEDIDO.every((e) => a.estados[e] === b.estados[e])
  );
}

const totales = new WeakMap<
  Cuenta,
  { vivas: readonly Linea[] | undefined; promos: readonly unknown[]; total: number }
>();

/** An account's total, read from the indexes; kept while the account, its lines and the promotions stay. */
export function totalDe(r: Registro, c: Cuenta): number {
  const vivas = indicesDe(r).lineasVivas.get(c.id);
  const promos = lista(r, 'promos');
  const t = totales.get(c);
  if (t && t.vivas === vivas && t.promos === promos) return t.total;
  const total = calcularTotales(c, vivas ?? [], promos).total;
  totales.set(c, { vivas, promos, total });
  return total;
}

/** Every table with at least one open account. */
export function resumenMesas(r: Registro): Map<string, ResumenMesa> {
  let m = resumenes.get(r);
  if (m) return m;
  const ix = indicesDe(r);
  m = new Map();
  for (const [mesaId, cuentas] of ix.abiertasPorMesa) {
    const ordenadas = [...cuentas].sort((a, b) => num(a.orden) - num(b.orden));
    const estados: Record<EstadoPedido, number> = { pendiente: 0, preparando: 0, listo: 0, entregado: 0 };
    let total = 0;
    for (const c of ordenadas) {
      total += totalDe(r, c);
      for (const p of ix.pedidos.get(c.id) ?? []) {
        if (p.cancelado || !(p.estado in estados)) continue;
        estados[p.estado] += num(p.cantidad);
      }
    }
    const nuevo = {
      cuentas: ordenadas.length,
      nombres: ordenadas.map((c) => String(c.nombre ?? '')),
      total: Math.round(total * 100) / 100,
      estados,
    };
    // An unchanged table keeps its summary object, so its card is not drawn again.
    const viejo = anterior.get(mesaId);
    m.set(mesaId, viejo && igual(viejo, nuevo) ? viejo : nuevo);
  }
  // No table changed: the previous map itself, so a screen selecting it skips the render.
  if (m.size === anterior.size && [...m].every(([k, v]) => anterior.get(k) === v)) m = anterior;
  anterior = m;
  resumenes.set(r, m);
  return m;
}

/** "1 cuenta" / "3 cuentas". */
export function cuentasTexto(n: number): string {
  return `${n} ${n === 1 ? 'cuenta' : 'cuentas'}`;
}

/** The first two account names, then " +n" for the others. */
export function nombresCorto(nombres: readonly string[]): string {
  const dos = nombres.slice(0, 2).join(' · ');
  return nombres.length > 2 ? `${dos} +${nombres.length - 2}` : dos;
}
