// Where the outgoing queue lives: the browser's IndexedDB "velantro" (store "kv"), or localStorage under the
// same keys. Every change reads and writes both queue keys in one readwrite transaction, so an entry is in
// exactly one of them whatever tab dies, or whatever write fails, in between.
import type { Operacion } from './ops';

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

export interface EstadoCola {
  entradas: Entrada[];
  /** HTTP failures in a row of the head entry. */
  fallas: number;
  enCamino: EnCamino | null;
  /** The hub said this session ended: its entries wait until that employee signs in again here. */
  pausa?: Pausa | null;
}

export interface Pausa {
  sesion: string;
  empleadoId: string | null;
}

/** One step over both keys: answers the new state (or null: nothing to write) and a result. */
export type Paso<T> = (estado: EstadoCola) => { estado: EstadoCola | null; resultado: T };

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
  if (o.tipo === 'upsert') return Array.isArray(o.filas) && o.filas.every((f) => f && typeof (f as Fila).id === 'string');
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

export function leerEstado(cola: unknown, enCamino: unknown): EstadoCola {
  let entradas: Entrada[] = [];
  let fallas = 0;
  let pausa: Pausa | null = null;
  if (Array.isArray(cola)) entradas = cola.map((v, i) => envolver(v, false, i));
  else if (cola && typeof cola === 'object' && Array.isArray((cola as EstadoCola).entradas)) {
    entradas = (cola as EstadoCola).entradas.map((v, i) => envolver(v, false, i));
    fallas = Number((cola as EstadoCola).fallas) || 0;
    const p = (cola as EstadoCola).pausa;
    if (p && typeof p.sesion === 'string') pausa = { sesion: p.sesion, empleadoId: typeof p.empleadoId === 'string' ? p.empleadoId : null };
  }
  let camino: EnCamino | null = null;
  if (enCamino && typeof enCamino === 'object') {
    const c = enCamino as EnCamino;
    if (c.entrada && typeof c.pestana === 'string' && typeof c.hasta === 'number') camino = { ...c, entrada: envolver(c.entrada, true, -1) };
    else if (esOperacion(enCamino)) {
      // An old page's operation in flight: it may have reached the hub already.
      entradas.unshift(envolver(enCamino, true, -1));
    } else entradas.unshift(envolver(enCamino, true, -1));
  }
  return { entradas, fallas, enCamino: camino, pausa };
}

function escribible(e: EstadoCola): [unknown, unknown] {
  return [{ entradas: e.entradas, fallas: e.fallas, pausa: e.pausa ?? null }, e.enCamino];
}

export interface OpcionesIdb {
  fabrica?: IDBFactory;
  /** Test hook: runs before the writes of a step; a throw aborts the transaction. */
  antesDeEscribir?: () => void;
}

let abriendo: Promise<IDBDatabase> | null = null;
const abiertas = new WeakMap<IDBFactory, Promise<IDBDatabase>>();

export function abrirBase(fabrica: IDBFactory | undefined = globalThis.indexedDB): Promise<IDBDatabase> {
  if (!fabrica) return Promise.reject(new Error('sin IndexedDB'));
  const ya = abiertas.get(fabrica);
  if (ya) return ya;
  abriendo = new Promise<IDBDatabase>((ok, mal) => {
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

export function almacenIdb(opciones: OpcionesIdb = {}): AlmacenCola {
  const base = () => abrirBase(opciones.fabrica ?? globalThis.indexedDB);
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
        const a = kv.get(CLAVE_COLA);
        const b = kv.get(CLAVE_EN_CAMINO);
        b.onsuccess = () => {
          try {
            const r = paso(leerEstado(a.result, b.result));
            resultado = r.resultado;
            if (r.estado) {
              opciones.antesDeEscribir?.();
              const [cola, camino] = escribible(r.estado);
              kv.put(cola, CLAVE_COLA);
              kv.put(camino, CLAVE_EN_CAMINO);
            }
          } catch (e) {
            fallo = e;
            tx.abort();
          }
        };
        tx.oncomplete = () => ok(resultado);
        tx.onabort = () => mal(fallo ?? tx.error ?? new Error('transacción abortada'));
      });
    },
  };
}

/** localStorage under the same keys: synchronous, so a step is atomic within this tab. Writes the key that
 * gains the entry before the one that loses it, and reads the queue back. */
export function almacenLocal(ls: Storage | undefined = globalThis.localStorage): AlmacenCola {
  const leer = (k: string): unknown => {
    const t = ls!.getItem(k);
    return t == null ? null : JSON.parse(t);
  };
  return {
    tipo: 'local',
    async transaccion<T>(paso: Paso<T>): Promise<T> {
      if (!ls) throw new Error('sin localStorage');
      let ultimo: unknown = null;
      for (let intento = 0; intento <= 3; intento++) {
        try {
          const antes = leerEstado(leer(CLAVE_COLA), leer(CLAVE_EN_CAMINO));
          const r = paso(antes);
          if (!r.estado) return r.resultado;
          const [cola, camino] = escribible(r.estado);
          const textoCola = JSON.stringify(cola);
          const textoCamino = JSON.stringify(camino);
          // An entry moving into flight is added to the in-flight key first; one coming back, to the queue first.
          if (r.estado.enCamino && !antes.enCamino) {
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
