// Where the outgoing queue lives: the browser's IndexedDB "velantro" (store "kv"), or localStorage under the
// same keys. In IndexedDB the queue key holds a small header and each entry has a key of its own,
// [queue key, orden], so a step reads and writes only the entries it touches, never the whole queue. Every
// step reads and writes the queue and the in-flight key in one readwrite transaction, so an entry is in
// exactly one of them whatever tab dies, or whatever write fails, in between.
import { filasDe, type Operacion } from './ops';

export const CLAVE_COLA = 'velantro-cola-v2';
export const CLAVE_EN_CAMINO = 'velantro-cola-en-camino';
export const CLAVE_COLA_V1 = 'velantro-cola-v1';

export interface Entrada {
  idLote: string;
  ops: Operacion[];
  de: string;
  zona: string;
  sesion: string;
  permiso: string;
  creada: number;
  enviada: boolean;
  intentos: number;
  error: string | null;
}

export interface EnCamino {
  entrada: Entrada;
  pestana: string;
  hasta: number;
}

/** The queue as one list: how the localStorage fallback keeps it, and the older stored shapes. */
export interface EstadoCola {
  entradas: Entrada[];
  /** HTTP failures in a row of the head entry. */
  fallas: number;
  enCamino: EnCamino | null;
  /** The hub said this session ended: its entries wait until that employee signs in again here. */
  pausa?: Pausa | null;
  revocar?: string[];
}

export interface Pausa {
  sesion: string;
  empleadoId: string | null;
}

/** What the queue key holds beside its entries: kept small, so a step never rewrites the queue. */
export interface Cabecera {
  fallas: number;
  pausa: Pausa | null;
  /** Rows waiting in the queue (not in flight), kept up to date by every step. */
  filas: number;
  /** Session tokens to revoke at the hub once no waiting entry carries them (they outlive a reload). */
  revocar: string[];
}

/** An entry and its place: entries sort by `orden`. */
export interface EnCola {
  orden: number;
  entrada: Entrada;
}

/** Which entries a step reads: all of them, the first, the last, or none (the header and in-flight key only). */
export type Lectura = 'todas' | 'primera' | 'ultima' | 'nada';

/** What a step sees: the entries it asked for, in queue order. */
export interface Vista {
  cabecera: Cabecera;
  enCamino: EnCamino | null;
  entradas: EnCola[];
  lee: Lectura;
}

/** What a step changes; entries it names by `orden` are ones of its view. */
export interface Cambios {
  quitar?: number[];
  reemplazar?: EnCola[];
  /** Before every entry, in this order (the step read the first, or all). */
  alFrente?: Entrada[];
  /** After every entry, in this order (the step read the last, or all). */
  agregar?: Entrada[];
  /** Absent: unchanged. */
  enCamino?: EnCamino | null;
  fallas?: number;
  pausa?: Pausa | null;
  revocar?: string[];
}

/** One step over the queue, run inside one transaction. */
export interface Paso<T> {
  lee: Lectura;
  correr(v: Vista): { cambios: Cambios | null; resultado: T };
}

export interface AlmacenCola {
  readonly tipo: 'idb' | 'local';
  /** Runs the step in one transaction; rejects when it did not commit (then nothing changed). */
  transaccion<T>(paso: Paso<T>): Promise<T>;
}

export const ILEGIBLE = 'Cambio ilegible';

function esOperacion(v: unknown): v is Operacion {
  if (!v || typeof v !== 'object') return false;
  const o = v as Record<string, unknown>;
  if (typeof o.tabla !== 'string') return false;
  if (o.tipo === 'upsert')
    return Array.isArray(o.filas) && o.filas.every((f) => f && typeof (f as Fila).id === 'string');
  return o.tipo === 'delete' && Array.isArray(o.ids);
}
type Fila = { id: unknown };

/** An old bare operation, or anything that is not an entry, as an entry (the unreadable ones stuck). */
function envolver(v: unknown, enviada: boolean, i: number): Entrada {
  if (v && typeof v === 'object' && typeof (v as Entrada).idLote === 'string' && Array.isArray((v as Entrada).ops)) {
    const e = v as Entrada;
    if (e.ops.every(esOperacion)) return e;
    return { ...e, error: ILEGIBLE };
  }
  const op = esOperacion(v);
  return {
    idLote: `antigua-${i}-${JSON.stringify(v ?? null).length}`,
    ops: op ? [v] : [],
    de: '',
    zona: '',
    sesion: '',
    permiso: '',
    creada: 0,
    enviada,
    intentos: 0,
    error: op ? null : ILEGIBLE,
  };
}

/** A pause waits for one session's owner to sign in again; one for no session (stored by an earlier page)
 * nobody could ever lift, and it held the whole queue behind it. */
function leerPausa(p: Pausa | null | undefined): Pausa | null {
  return p && typeof p.sesion === 'string' && p.sesion
    ? { sesion: p.sesion, empleadoId: typeof p.empleadoId === 'string' ? p.empleadoId : null }
    : null;
}

function leerTokens(v: unknown): string[] {
  return Array.isArray(v) ? v.filter((t): t is string => typeof t === 'string' && t !== '') : [];
}

export function filasDeEntrada(e: Entrada): number {
  return e.ops.reduce((n, o) => n + filasDe(o), 0);
}

export function leerEstado(cola: unknown, enCamino: unknown): EstadoCola {
  let entradas: Entrada[] = [];
  let fallas = 0;
  let pausa: Pausa | null = null;
  let revocar: string[] = [];
  if (Array.isArray(cola)) entradas = cola.map((v, i) => envolver(v, false, i));
  else if (cola && typeof cola === 'object' && Array.isArray((cola as EstadoCola).entradas)) {
    entradas = (cola as EstadoCola).entradas.map((v, i) => envolver(v, false, i));
    fallas = Number((cola as EstadoCola).fallas) || 0;
    pausa = leerPausa((cola as EstadoCola).pausa);
    revocar = leerTokens((cola as EstadoCola).revocar);
  }
  let camino: EnCamino | null = null;
  if (enCamino && typeof enCamino === 'object') {
    const c = enCamino as EnCamino;
    if (c.entrada && typeof c.pestana === 'string' && typeof c.hasta === 'number')
      camino = { ...c, entrada: envolver(c.entrada, true, -1) };
    else if (esOperacion(enCamino)) {
      // An old page's operation in flight: it may have reached the hub already.
      entradas.unshift(envolver(enCamino, true, -1));
    } else entradas.unshift(envolver(enCamino, true, -1));
  }
  return { entradas, fallas, enCamino: camino, pausa, revocar };
}

/** A step's changes as writes: the entries to put (with their places), the places to delete, the new
 * header. New places go after the last entry of the view, or before its first. */
export function escrituras(v: Vista, c: Cambios): { poner: EnCola[]; borrar: number[]; cabecera: Cabecera } {
  const vistas = new Map(v.entradas.map((x) => [x.orden, x.entrada]));
  if (
    (c.alFrente?.length && v.lee !== 'todas' && v.lee !== 'primera') ||
    (c.agregar?.length && v.lee !== 'todas' && v.lee !== 'ultima')
  ) {
    throw new Error('un paso de la cola agrega sin leer dónde');
  }
  // Nothing queued: nothing waits, whatever the header says.
  let filas = v.lee !== 'nada' && !v.entradas.length ? 0 : v.cabecera.filas;
  const borrar: number[] = [];
  const poner: EnCola[] = [];
  for (const orden of c.quitar ?? []) {
    const e = vistas.get(orden);
    if (!e) continue;
    filas -= filasDeEntrada(e);
    borrar.push(orden);
  }
  for (const x of c.reemplazar ?? []) {
    const e = vistas.get(x.orden);
    if (!e) continue;
    filas += filasDeEntrada(x.entrada) - filasDeEntrada(e);
    poner.push(x);
  }
  const primera = v.entradas[0]?.orden ?? 0;
  const frente = c.alFrente ?? [];
  frente.forEach((entrada, i) => poner.push({ orden: primera - frente.length + i, entrada }));
  let siguiente = v.entradas.length ? v.entradas[v.entradas.length - 1]!.orden + 1 : 0;
  for (const entrada of c.agregar ?? []) poner.push({ orden: siguiente++, entrada });
  for (const e of [...frente, ...(c.agregar ?? [])]) filas += filasDeEntrada(e);
  // The count starts over from what is there whenever a step sees it all.
  if (v.lee === 'todas') {
    const final = new Map(vistas);
    for (const o of borrar) final.delete(o);
    for (const x of poner) final.set(x.orden, x.entrada);
    filas = [...final.values()].reduce((n, e) => n + filasDeEntrada(e), 0);
  }
  return {
    poner,
    borrar,
    cabecera: {
      fallas: c.fallas ?? v.cabecera.fallas,
      pausa: c.pausa !== undefined ? c.pausa : v.cabecera.pausa,
      filas: Math.max(0, filas),
      revocar: c.revocar ?? v.cabecera.revocar,
    },
  };
}

export interface OpcionesIdb {
  fabrica?: IDBFactory;
  /** The key ranges of that factory's realm (a test's fake IndexedDB has its own). */
  rangos?: typeof IDBKeyRange;
  /** Test hook: runs before the writes of a step; a throw aborts the transaction. */
  antesDeEscribir?: () => void;
}

const abiertas = new WeakMap<IDBFactory, Promise<IDBDatabase>>();

export function abrirBase(fabrica: IDBFactory | undefined = globalThis.indexedDB): Promise<IDBDatabase> {
  if (!fabrica) return Promise.reject(new Error('sin IndexedDB'));
  const ya = abiertas.get(fabrica);
  if (ya) return ya;
  const abriendo = new Promise<IDBDatabase>((ok, mal) => {
    try {
      const p = fabrica.open('velantro', 1);
      p.onupgradeneeded = () => {
        if (!p.result.objectStoreNames.contains('kv')) p.result.createObjectStore('kv');
      };
      p.onsuccess = () => ok(p.result);
      p.onerror = () => mal(p.error ?? new Error('IndexedDB no abrió'));
      p.onblocked = () => mal(new Error('IndexedDB bloqueada'));
    } catch (e) {
      mal(e);
    }
  });
  abiertas.set(fabrica, abriendo);
  abriendo.catch(() => abiertas.delete(fabrica));
  return abriendo;
}

/** An entry's own key in the "kv" store: array keys sort after every text key, by `orden`. */
export function claveEntrada(orden: number): IDBValidKey {
  return [CLAVE_COLA, orden];
}

function esCabecera(v: unknown): v is Cabecera {
  return (
    !!v && typeof v === 'object' && !Array.isArray(v) && !('entradas' in v) && typeof (v as Cabecera).filas === 'number'
  );
}

export function almacenIdb(opciones: OpcionesIdb = {}): AlmacenCola {
  const base = () => abrirBase(opciones.fabrica ?? globalThis.indexedDB);
  const TODAS = () =>
    (opciones.rangos ?? globalThis.IDBKeyRange).bound([CLAVE_COLA, -Infinity], [CLAVE_COLA, Infinity]);
  return {
    tipo: 'idb',
    async transaccion<T>(paso: Paso<T>): Promise<T> {
      const db = await base();
      return new Promise<T>((ok, mal) => {
        let resultado: T;
        let fallo: unknown = null;
        let tx: IDBTransaction;
        try {
          tx = db.transaction('kv', 'readwrite');
        } catch (e) {
          mal(e);
          return;
        }
        const kv = tx.objectStore('kv');
        const leidas: { cola?: unknown; camino?: unknown; entradas: EnCola[] } = { entradas: [] };
        let faltan = 0;
        const cuando = (r: IDBRequest, f: () => void) => {
          faltan++;
          r.onsuccess = () => {
            try {
              f();
              if (--faltan === 0) correr();
            } catch (e) {
              fallo = e;
              tx.abort();
            }
          };
        };
        const enCola = (orden: IDBValidKey, v: unknown): EnCola => {
          const o = Number((orden as unknown[])[1]);
          return { orden: o, entrada: envolver(v, false, o) };
        };
        const a = kv.get(CLAVE_COLA);
        cuando(a, () => {
          leidas.cola = a.result;
        });
        const b = kv.get(CLAVE_EN_CAMINO);
        cuando(b, () => {
          leidas.camino = b.result;
        });
        if (paso.lee === 'todas') {
          const claves = kv.getAllKeys(TODAS());
          const valores = kv.getAll(TODAS());
          cuando(claves, () => undefined);
          cuando(valores, () => (leidas.entradas = claves.result.map((k, i) => enCola(k, valores.result[i]))));
        } else if (paso.lee !== 'nada') {
          const c = kv.openCursor(TODAS(), paso.lee === 'primera' ? 'next' : 'prev');
          cuando(c, () => {
            if (c.result) leidas.entradas.push(enCola(c.result.key, c.result.value));
          });
        }
        function correr(): void {
          // An older page kept the whole list under the queue key, and may have left a bare operation in
          // flight: both become entries with keys of their own, in front, within this transaction.
          const cabecera = esCabecera(leidas.cola) ? leidas.cola : null;
          const vieja = leerEstado(cabecera ? null : leidas.cola, leidas.camino);
          const conClave = leidas.entradas;
          // In front of every keyed entry: below the first when the step read it, else far below any place
          // the queue reaches.
          const inicio =
            (paso.lee === 'todas' || paso.lee === 'primera' ? (conClave[0]?.orden ?? 0) : -1e9) - vieja.entradas.length;
          const viejas = vieja.entradas.map((entrada, i) => ({ orden: inicio + i, entrada }));
          const todas = [...viejas, ...conClave];
          const vista: Vista = {
            cabecera: {
              fallas: cabecera ? cabecera.fallas : vieja.fallas,
              pausa: cabecera ? leerPausa(cabecera.pausa) : (vieja.pausa ?? null),
              filas: (cabecera?.filas ?? 0) + viejas.reduce((n, x) => n + filasDeEntrada(x.entrada), 0),
              revocar: cabecera ? leerTokens(cabecera.revocar) : (vieja.revocar ?? []),
            },
            enCamino: vieja.enCamino,
            entradas:
              paso.lee === 'todas'
                ? todas
                : paso.lee === 'primera'
                  ? todas.slice(0, 1)
                  : paso.lee === 'ultima'
                    ? todas.slice(-1)
                    : [],
            lee: paso.lee,
          };
          const r = paso.correr(vista);
          resultado = r.resultado;
          const migrar = viejas.length > 0 || (!cabecera && leidas.cola != null);
          if (!r.cambios && !migrar) return;
          opciones.antesDeEscribir?.();
          const w = escrituras(vista, r.cambios ?? {});
          for (const x of viejas) kv.put(x.entrada, claveEntrada(x.orden));
          for (const o of w.borrar) kv.delete(claveEntrada(o));
          for (const x of w.poner) kv.put(x.entrada, claveEntrada(x.orden));
          kv.put(w.cabecera, CLAVE_COLA);
          const camino = r.cambios?.enCamino !== undefined ? r.cambios.enCamino : vista.enCamino;
          kv.put(camino ?? null, CLAVE_EN_CAMINO);
        }
        tx.oncomplete = () => ok(resultado);
        tx.onabort = () => {
          const razon: unknown = fallo ?? tx.error ?? new Error('transacción abortada');
          mal(razon);
        };
      });
    },
  };
}

/** The queue as one list, with each entry's place its index. */
function vistaDeLista(e: EstadoCola): Vista {
  const entradas = e.entradas.map((entrada, orden) => ({ orden, entrada }));
  return {
    cabecera: {
      fallas: e.fallas,
      pausa: e.pausa ?? null,
      filas: e.entradas.reduce((n, x) => n + filasDeEntrada(x), 0),
      revocar: e.revocar ?? [],
    },
    enCamino: e.enCamino,
    entradas,
    lee: 'todas',
  };
}

function listaConCambios(v: Vista, c: Cambios): EstadoCola {
  const w = escrituras(v, c);
  const porOrden = new Map(v.entradas.map((x) => [x.orden, x.entrada]));
  for (const o of w.borrar) porOrden.delete(o);
  for (const x of w.poner) porOrden.set(x.orden, x.entrada);
  const entradas = [...porOrden].sort(([a], [b]) => a - b).map(([, e]) => e);
  return {
    entradas,
    fallas: w.cabecera.fallas,
    pausa: w.cabecera.pausa,
    revocar: w.cabecera.revocar,
    enCamino: c.enCamino !== undefined ? c.enCamino : v.enCamino,
  };
}

/** localStorage under the same keys, the queue as one list: synchronous, so a step is atomic within this
 * tab. Writes the key that gains the entry before the one that loses it, and reads the queue back. */
export function almacenLocal(ls: Storage | undefined = globalThis.localStorage): AlmacenCola {
  const leer = (k: string): unknown => {
    const t = ls!.getItem(k);
    return t == null ? null : (JSON.parse(t) as unknown);
  };
  return {
    tipo: 'local',
    // eslint-disable-next-line @typescript-eslint/require-await -- the queue's contract: a failure is a rejection, as with IndexedDB
    async transaccion<T>(paso: Paso<T>): Promise<T> {
      if (!ls) throw new Error('sin localStorage');
      let ultimo: unknown = null;
      for (let intento = 0; intento <= 3; intento++) {
        try {
          const antes = leerEstado(leer(CLAVE_COLA), leer(CLAVE_EN_CAMINO));
          const vista = vistaDeLista(antes);
          const r = paso.correr(vista);
          if (!r.cambios) return r.resultado;
          const despues = listaConCambios(vista, r.cambios);
          const textoCola = JSON.stringify({
            entradas: despues.entradas,
            fallas: despues.fallas,
            pausa: despues.pausa ?? null,
            revocar: despues.revocar ?? [],
          });
          const textoCamino = JSON.stringify(despues.enCamino);
          // An entry moving into flight is added to the in-flight key first; one coming back, to the queue first.
          if (despues.enCamino && !antes.enCamino) {
            ls.setItem(CLAVE_EN_CAMINO, textoCamino);
            ls.setItem(CLAVE_COLA, textoCola);
          } else {
            ls.setItem(CLAVE_COLA, textoCola);
            ls.setItem(CLAVE_EN_CAMINO, textoCamino);
          }
          if (ls.getItem(CLAVE_COLA) !== textoCola) throw new Error('la cola no quedó escrita');
          return r.resultado;
        } catch (e) {
          ultimo = e;
        }
      }
      throw ultimo;
    },
  };
}
