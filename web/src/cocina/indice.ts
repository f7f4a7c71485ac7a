// The kitchen's view of the shift's tickets: one index by station and state, built once per tickets
// list (every change makes a new list), so station screens, the ready-orders panel and its badge read
// groups and counts from it instead of walking every ticket per card.
import { num, textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { EstadoPedido, Pedido, Registro } from '../registro/tipos';

export const ESTADOS: readonly EstadoPedido[] = ['pendiente', 'preparando', 'listo', 'entregado'];

/** Equal tickets shown as one: every state change applies to all of `ids`. */
export interface Grupo {
  clave: string;
  ids: string[];
  estacionId: string;
  cantidad: number;
  horaCaptura: string;
  dePaquete: string | null;
  productoNombre: string;
  detalles: string[];
  estado: EstadoPedido;
  mesaNombre: string;
  cuentaNombre: string;
  capturadoPor: string;
  horaEntrega: string | null;
  horaInicio: string | null;
  horaListo: string | null;
  recuperado: number;
}

export type PorEstado<T> = Record<EstadoPedido, T>;

export interface Vista {
  /** Groups of each state, in the order of their first ticket. */
  grupos: PorEstado<Grupo[]>;
  /** Tickets (documents, not units) of each state. */
  documentos: PorEstado<number>;
  /** Units (summed cantidad) of each state. */
  unidades: PorEstado<number>;
}

export interface IndiceCocina {
  /** By station id; `todas` covers every station. */
  porEstacion: Map<string, Vista>;
  todas: Vista;
}

const porEstado = <T>(hacer: () => T): PorEstado<T> => ({
  pendiente: hacer(),
  preparando: hacer(),
  listo: hacer(),
  entregado: hacer(),
});

function vistaVacia(): Vista {
  return { grupos: porEstado(() => []), documentos: porEstado(() => 0), unidades: porEstado(() => 0) };
}

const texto = (v: unknown): string | null => (typeof v === 'string' && v ? v : null);
const detallesDe = (p: Pedido): string[] => (Array.isArray(p.detalles) ? p.detalles.map(textoDe) : []);

/** Same product, details (in order), state, account and kitchen name. */
// Joined with control characters no name holds: cheaper than JSON over a thousand tickets per change.
export function claveGrupo(p: Pedido): string {
  return [
    textoDe(p.productoNombre),
    detallesDe(p).join('\u0001'),
    p.estado,
    textoDe(p.cuentaId),
    textoDe(p.mesaNombre),
  ].join('\u0000');
}

function nuevoGrupo(clave: string, p: Pedido): Grupo {
  return {
    clave,
    ids: [],
    estacionId: textoDe(p.estacionId),
    cantidad: 0,
    horaCaptura: textoDe(p.horaCaptura),
    dePaquete: null,
    productoNombre: textoDe(p.productoNombre),
    detalles: detallesDe(p),
    estado: p.estado,
    mesaNombre: textoDe(p.mesaNombre),
    cuentaNombre: textoDe(p.cuentaNombre),
    capturadoPor: textoDe(p.capturadoPor),
    horaEntrega: texto(p.horaEntrega),
    horaInicio: texto(p.horaInicio),
    horaListo: texto(p.horaListo),
    recuperado: num(p.recuperado),
  };
}

function sumar(g: Grupo, p: Pedido): void {
  g.ids.push(p.id);
  g.cantidad += num(p.cantidad);
  const hora = textoDe(p.horaCaptura);
  if (hora && hora !== g.horaCaptura && (!g.horaCaptura || ms(hora) < ms(g.horaCaptura))) g.horaCaptura = hora;
  if (g.dePaquete === null) g.dePaquete = texto(p.dePaquete);
}

/** Groups over a list of tickets, first-ticket order; cancelled and unknown states left out. */
export function agruparPedidos(pedidos: readonly Pedido[]): Grupo[] {
  const m = new Map<string, Grupo>();
  for (const p of pedidos) {
    if (!p || p.cancelado === true || !ESTADOS.includes(p.estado)) continue;
    const k = claveGrupo(p);
    let g = m.get(k);
    if (!g) m.set(k, (g = nuevoGrupo(k, p)));
    sumar(g, p);
  }
  return [...m.values()];
}

const indices = new WeakMap<readonly Pedido[], IndiceCocina>();
// The last build's groups by view and key: a group that reads the same keeps its object, so a
// memoised card of an untouched order does not draw again after another ticket's change.
let previos = new Map<string, Grupo>();

const mismaLista = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((x, i) => x === b[i]);

function mismoGrupo(a: Grupo, b: Grupo): boolean {
  for (const k of Object.keys(a) as (keyof Grupo)[]) {
    const x = a[k];
    const y = b[k];
    if (Array.isArray(x) ? !mismaLista(x, y as string[]) : x !== y) return false;
  }
  return true;
}

// The last build's views: a station none of whose groups changed keeps its view object, so its
// screen, selecting the view, does not draw again after another station's ticket.
let vistasPrevias = new Map<string, Vista>();

function mismaVista(a: Vista, b: Vista): boolean {
  return ESTADOS.every(
    (e) =>
      a.documentos[e] === b.documentos[e] &&
      a.unidades[e] === b.unidades[e] &&
      a.grupos[e].length === b.grupos[e].length &&
      a.grupos[e].every((g, i) => g === b.grupos[e][i]),
  );
}

function conservar(vistaId: string, gs: Grupo[], nuevos: Map<string, Grupo>): Grupo[] {
  return gs.map((g) => {
    const k = vistaId + '\u0002' + g.clave;
    const viejo = previos.get(k);
    const usado = viejo && mismoGrupo(viejo, g) ? viejo : g;
    nuevos.set(k, usado);
    return usado;
  });
}

function construir(pedidos: readonly Pedido[]): IndiceCocina {
  const porEstacion = new Map<string, Vista>();
  const todas = vistaVacia();
  // The key holds the state, so a group is found once per view: whole-shift and its station.
  const mapas = new Map<Vista, Map<string, Grupo>>([[todas, new Map()]]);
  for (const p of pedidos) {
    if (!p || p.cancelado === true || !ESTADOS.includes(p.estado)) continue;
    const est = textoDe(p.estacionId);
    let v = porEstacion.get(est);
    if (!v) {
      porEstacion.set(est, (v = vistaVacia()));
      mapas.set(v, new Map());
    }
    const k = claveGrupo(p);
    for (const vista of [v, todas]) {
      vista.documentos[p.estado] += 1;
      vista.unidades[p.estado] += num(p.cantidad);
      const m = mapas.get(vista)!;
      let g = m.get(k);
      if (!g) {
        m.set(k, (g = nuevoGrupo(k, p)));
        vista.grupos[p.estado].push(g);
      }
      sumar(g, p);
    }
  }
  const nuevos = new Map<string, Grupo>();
  const vistas = new Map<string, Vista>();
  for (const [id, v] of [['*', todas] as const, ...porEstacion]) {
    const clave = id === '*' ? '*' : 'e:' + id;
    for (const e of ESTADOS) v.grupos[e] = conservar(clave, v.grupos[e], nuevos);
    const vieja = vistasPrevias.get(clave);
    vistas.set(clave, vieja && mismaVista(vieja, v) ? vieja : v);
  }
  previos = nuevos;
  vistasPrevias = vistas;
  const mismas = new Map([...porEstacion.keys()].map((id) => [id, vistas.get('e:' + id)!]));
  return { porEstacion: mismas, todas: vistas.get('*')! };
}

export function indiceCocina(r: Registro): IndiceCocina {
  const pedidos = lista(r, 'pedidos');
  let ix = indices.get(pedidos);
  if (!ix) indices.set(pedidos, (ix = construir(pedidos)));
  return ix;
}

const VACIA = vistaVacia();

export function vistaDe(r: Registro, estacionId: string | null): Vista {
  const ix = indiceCocina(r);
  return estacionId === null ? ix.todas : (ix.porEstacion.get(estacionId) ?? VACIA);
}

export function ms(iso: string | null | undefined): number {
  const x = iso ? Date.parse(iso) : NaN;
  return Number.isFinite(x) ? x : NaN;
}

/** Sorted by a time read once per group, not once per comparison. */
function ordenarPor(gs: readonly Grupo[], t: (g: Grupo) => number): Grupo[] {
  return gs
    .map((g) => [t(g) || 0, g] as const)
    .sort((a, b) => a[0] - b[0])
    .map(([, g]) => g);
}

const enCursoCache = new WeakMap<Vista, { enCurso: Grupo[]; historial: Grupo[] }>();

/** A station's sides: not yet delivered, oldest capture first; delivered, latest delivery first. */
export function ladosEstacion(v: Vista): { enCurso: Grupo[]; historial: Grupo[] } {
  let l = enCursoCache.get(v);
  if (!l) {
    const enCurso = ordenarPor([...v.grupos.pendiente, ...v.grupos.preparando, ...v.grupos.listo], (g) =>
      ms(g.horaCaptura),
    );
    l = { enCurso, historial: ordenarPor(v.grupos.entregado, (g) => -ms(g.horaEntrega)) };
    enCursoCache.set(v, l);
  }
  return l;
}

export const unidadesDe = (gs: readonly Grupo[]): number => gs.reduce((s, g) => s + g.cantidad, 0);
export const idsDe = (gs: readonly Grupo[]): string[] => gs.flatMap((g) => g.ids);

export const SIGUIENTE: Partial<Record<EstadoPedido, { estado: EstadoPedido; texto: string }>> = {
  pendiente: { estado: 'preparando', texto: '▶ Iniciar' },
  preparando: { estado: 'listo', texto: '🛎️ Listo' },
  listo: { estado: 'entregado', texto: '✅ Entregado' },
};
export const ANTERIOR: Partial<Record<EstadoPedido, EstadoPedido>> = {
  preparando: 'pendiente',
  listo: 'preparando',
  entregado: 'listo',
};

/** Minutes since capture, rounded, never negative. */
export function minutosDesde(desde: string | null | undefined, ahora: number): number {
  const d = (ahora - ms(desde)) / 60_000;
  return Number.isFinite(d) ? Math.max(0, Math.round(d)) : 0;
}

export type Semaforo = 'verde' | 'ambar' | 'rojo';
export const COLOR_SEMAFORO: Readonly<Record<Semaforo, string>> = {
  verde: 'rgb(74 222 128)',
  ambar: 'rgb(251 191 36)',
  rojo: 'rgb(248 113 113)',
};

export function semaforo(minutos: number): Semaforo {
  return minutos >= 20 ? 'rojo' : minutos >= 10 ? 'ambar' : 'verde';
}

/** How a card's clock reads: the border colour (null: none), and the minutes' colour (null: plain). */
export function lecturaReloj(
  g: Pick<Grupo, 'estado' | 'horaCaptura'>,
  conTiempos: boolean,
  ahora: number,
): { m: number; borde: string | null; colorMinutos: string | null } {
  const m = minutosDesde(g.horaCaptura, ahora);
  const listo = g.estado === 'listo';
  if (conTiempos && !listo) {
    const c = COLOR_SEMAFORO[semaforo(m)];
    return { m, borde: c, colorMinutos: c };
  }
  return { m, borde: listo ? COLOR_SEMAFORO.verde : null, colorMinutos: m >= 15 ? COLOR_SEMAFORO.rojo : null };
}

/** The panel's filter: contains, ignoring case, in the kitchen name, product or capturer. */
export function coincide(g: Grupo, busqueda: string): boolean {
  const q = busqueda.trim().toLocaleLowerCase('es');
  if (!q) return true;
  return [g.mesaNombre, g.productoNombre, g.capturadoPor].some((t) => t.toLocaleLowerCase('es').includes(q));
}

/** Newest first by delivery time, else capture time. */
export function recientesPrimero(gs: readonly Grupo[]): Grupo[] {
  return ordenarPor(gs, (g) => -(ms(g.horaEntrega) || ms(g.horaCaptura) || 0));
}
