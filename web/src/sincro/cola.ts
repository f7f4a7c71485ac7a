// The one outgoing queue of this browser. Any tab may queue and any tab may send; the stored keys are the
// only copy. The sender claims the head in one transaction (the in-flight record names the tab and a
// deadline), so a tab that dies mid-send leaves a record another tab takes back after 20 s, and the hub
// sees the same idLote again (it answers `repetida`).
import {
  almacenIdb,
  almacenLocal,
  CLAVE_COLA_V1,
  filasDeEntrada,
  leerEstado,
  type AlmacenCola,
  type Cambios,
  type EnCamino,
  type EnCola,
  type Entrada,
  type Pausa,
  type Lectura,
  type Paso,
  type Vista,
} from './almacen';
import { filasDe, type Fila, type Operacion } from './ops';

export const PLAZO_RECLAMO = 20_000;
export const REINTENTO_RED = 8_000;
export const FALLAS_PARA_ATASCAR = 5;
const REINTENTOS_ENCOLAR = [100, 500];

/** Who queues: the author's device and tab, zone, session token and permit valid now. */
export interface Autor {
  de: string;
  zona: string;
  sesion: string;
  permiso: string;
}

/** What the transport made of one entry's POST. */
export type Respuesta =
  | { estado: 'ok'; corregidas: Operacion[]; repetida?: boolean }
  | { estado: 'sesion'; error: string }
  | { estado: 'rechazo'; error: string }
  | { estado: 'sinEnlace' }
  | { estado: 'red'; status?: number; error?: string };

export interface Avisos {
  corregidas?: (ops: Operacion[]) => void;
  rechazo?: (error: string, e: Entrada) => void;
  sesionTerminada?: (error: string, e: Entrada) => void;
  sinEnlace?: () => void;
  /** The queue emptied after at least one entry was sent: one reload. */
  vacia?: () => void;
}

export type ResultadoEnvio =
  | { r: 'vacia' }
  | { r: 'ocupada'; reintentarEn: number }
  | { r: 'red'; reintentarEn: number }
  | { r: 'atascada'; error: string }
  | { r: 'pausada' }
  | { r: 'sinEnlace' }
  | { r: 'almacen'; reintentarEn: number };

export const YA_SE_ESTA_ENVIANDO = 'ya se está enviando';

export interface OpcionesCola {
  pestana: string;
  almacen?: AlmacenCola;
  local?: AlmacenCola;
  ahora?: () => number;
  esperar?: (ms: number) => Promise<void>;
  /** Tells the other tabs the queue changed ({tipo: "cola"}). */
  avisar?: () => void;
  aleatorio?: (b: Uint8Array) => Uint8Array;
  ls?: Storage;
  /** The employee a session token belongs to (read before the ended sessions are forgotten). */
  empleadoDe?: (sesion: string) => string | null;
}

export function nuevoIdLote(aleatorio: (b: Uint8Array) => Uint8Array = (b) => crypto.getRandomValues(b)): string {
  return [...aleatorio(new Uint8Array(16))].map((x) => x.toString(16).padStart(2, '0')).join('');
}

/** Same document whatever the order of its members. */
function canonico(v: unknown): string {
  if (Array.isArray(v)) return `[${v.map(canonico).join(',')}]`;
  if (v && typeof v === 'object') {
    const o = v as Record<string, unknown>;
    return `{${Object.keys(o)
      .filter((k) => o[k] !== undefined)
      .sort()
      .map((k) => `${JSON.stringify(k)}:${canonico(o[k])}`)
      .join(',')}}`;
  }
  return JSON.stringify(v) ?? 'null';
}

function unaFila(e: Entrada): { tabla: string; fila: Fila } | null {
  if (e.ops.length !== 1) return null;
  const op = e.ops[0]!;
  return op.tipo === 'upsert' && op.filas.length === 1 ? { tabla: op.tabla, fila: op.filas[0]! } : null;
}

/** Coalescing, in queue order. `entero`: a merge or split, one entry applied or refused whole. */
export function coalescer(
  entradas: Entrada[],
  ops: Operacion[],
  entero: boolean,
  nueva: (ops: Operacion[]) => Entrada,
): Entrada[] {
  const cola = [...entradas];
  if (entero) {
    const limpias = ops.filter((o) => filasDe(o) > 0);
    if (limpias.length) cola.push(nueva(limpias));
    return cola;
  }
  for (const op of ops) {
    if (op.tipo === 'upsert') {
      for (const f of op.filas) {
        const ultima = cola[cola.length - 1];
        const u = ultima && !ultima.enviada && !ultima.error ? unaFila(ultima) : null;
        if (
          u &&
          u.tabla === op.tabla &&
          u.fila.id === f.id &&
          u.fila.antes &&
          f.antes &&
          canonico(u.fila.datos) === canonico(f.antes)
        ) {
          cola[cola.length - 1] = {
            ...ultima!,
            ops: [{ tabla: op.tabla, tipo: 'upsert', filas: [{ id: f.id, datos: f.datos, antes: u.fila.antes }] }],
          };
        } else cola.push(nueva([{ tabla: op.tabla, tipo: 'upsert', filas: [f] }]));
      }
    } else if (op.ids.length) {
      const ids = new Set(op.ids);
      for (let i = cola.length - 1; i >= 0; i--) {
        const u = cola[i]!.enviada ? null : unaFila(cola[i]!);
        if (u && u.tabla === op.tabla && ids.has(u.fila.id)) cola.splice(i, 1);
      }
      cola.push(nueva([{ tabla: op.tabla, tipo: 'delete', ids: [...op.ids] }]));
    }
  }
  return cola;
}

/** What coalescing changed, as changes of the entries it was given (it only drops entries, rewrites
 * one in place, keeping its idLote, and appends). */
export function diferencia(antes: EnCola[], despues: Entrada[]): Cambios {
  const porLote = new Map(antes.map((x) => [x.entrada.idLote, x]));
  const siguen = new Set<string>();
  const reemplazar: EnCola[] = [];
  const agregar: Entrada[] = [];
  for (const e of despues) {
    const a = porLote.get(e.idLote);
    if (!a) agregar.push(e);
    else {
      siguen.add(e.idLote);
      if (a.entrada !== e) reemplazar.push({ orden: a.orden, entrada: e });
    }
  }
  return { quitar: antes.filter((x) => !siguen.has(x.entrada.idLote)).map((x) => x.orden), reemplazar, agregar };
}

/** A step that only reads. */
function lectura<T>(f: (v: Vista) => T, lee: Lectura): Paso<T> {
  return { lee, correr: (v) => ({ cambios: null, resultado: f(v) }) };
}

export function crearCola(o: OpcionesCola) {
  const ahora = o.ahora ?? Date.now;
  const esperar = o.esperar ?? ((ms: number) => new Promise<void>((r) => setTimeout(r, ms)));
  let almacen: AlmacenCola = o.almacen ?? almacenIdb();
  const local = o.local ?? almacenLocal(o.ls);
  /** Entries no storage took: sent after the stored queue. */
  const memoria: Entrada[] = [];
  /** Revocations no storage took. */
  const revocarEnMemoria = new Set<string>();
  let enviandoAqui = false;
  /** The stored pause as this tab last read it. */
  let pausa: Pausa | null = null;
  /** An ended session of an entry in memory: no storage holds this pause, so only this tab waits on it. */
  let pausaMemoria: Pausa | null = null;
  let fallaCola = false;
  let cargada: Promise<void> | null = null;

  const transaccion = async <T>(paso: Paso<T>): Promise<T> => {
    try {
      const r = await almacen.transaccion(paso);
      fallaCola = false;
      return r;
    } catch (e) {
      fallaCola = true;
      throw e;
    }
  };
  const vacia: Vista = {
    cabecera: { fallas: 0, pausa: null, filas: 0, revocar: [] },
    enCamino: null,
    entradas: [],
    lee: 'todas',
  };
  const leer = (lee: Lectura): Promise<Vista> => almacen.transaccion(lectura((v) => v, lee)).catch(() => vacia);

  /** Merges the old localStorage queue in once; the key goes only after the merge committed. */
  function cargar(): Promise<void> {
    cargada ??= (async () => {
      const ls = o.ls ?? globalThis.localStorage;
      let v1: unknown = null;
      try {
        v1 = JSON.parse(ls?.getItem(CLAVE_COLA_V1) ?? 'null');
      } catch {
        v1 = null;
      }
      if (!Array.isArray(v1) || !v1.length) return;
      const viejas = leerEstado(v1, null).entradas;
      try {
        await transaccion({ lee: 'primera', correr: () => ({ cambios: { alFrente: viejas }, resultado: null }) });
        ls?.removeItem(CLAVE_COLA_V1);
      } catch {
        // Stays under the old key: merged by the next page.
      }
    })();
    return cargada;
  }

  async function encolar(ops: Operacion[], autor: Autor, entero = false): Promise<void> {
    await cargar();
    const nueva = (lote: Operacion[]): Entrada => ({
      idLote: nuevoIdLote(o.aleatorio),
      ops: lote,
      ...autor,
      creada: ahora(),
      enviada: false,
      intentos: 0,
      error: null,
    });
    // Only a delete looks through the whole queue; anything else merges into the last entry or appends.
    const paso: Paso<null> = {
      lee: !entero && ops.some((op) => op.tipo === 'delete') ? 'todas' : 'ultima',
      correr: (v) => {
        const base = v.entradas;
        return {
          cambios: diferencia(
            base,
            coalescer(
              base.map((x) => x.entrada),
              ops,
              entero,
              nueva,
            ),
          ),
          resultado: null,
        };
      },
    };
    for (let i = 0; ; i++) {
      try {
        await transaccion(paso);
        o.avisar?.();
        return;
      } catch {
        if (i < REINTENTOS_ENCOLAR.length) await esperar(REINTENTOS_ENCOLAR[i]!);
        else break;
      }
    }
    if (almacen !== local) {
      almacen = local;
      try {
        await transaccion(paso);
        o.avisar?.();
        return;
      } catch {
        // falls to memory
      }
    }
    memoria.push(...coalescer([], ops, entero, nueva));
  }

  type Reclamo =
    | { tipo: 'vacia' }
    | { tipo: 'ocupada'; hasta: number }
    | { tipo: 'atascada'; error: string }
    | { tipo: 'tomada'; entrada: Entrada };

  let fallasLeidas = 0;

  /** The head becomes this tab's in-flight record; a dead tab's stale record is taken back first. */
  const reclamar: Paso<Reclamo> = {
    lee: 'primera',
    correr: (v) => {
      const t = ahora();
      pausa = v.cabecera.pausa;
      fallasLeidas = v.cabecera.fallas;
      const c = v.enCamino;
      if (c) {
        const viva = t < c.hasta && c.hasta - t <= PLAZO_RECLAMO;
        if (viva && c.pestana !== o.pestana) return { cambios: null, resultado: { tipo: 'ocupada', hasta: c.hasta } };
      }
      const primera = v.entradas[0];
      const cabeza = c ? c.entrada : primera?.entrada;
      // A stale record that cannot go now goes back to the head of the queue.
      const devolver: Cambios | null = c ? { alFrente: [c.entrada], enCamino: null } : null;
      if (!cabeza) return { cambios: devolver, resultado: { tipo: 'vacia' } };
      if (cabeza.error) return { cambios: devolver, resultado: { tipo: 'atascada', error: cabeza.error } };
      if (pausa && cabeza.sesion === pausa.sesion) return { cambios: devolver, resultado: { tipo: 'vacia' } };
      const entrada = { ...cabeza, enviada: true, intentos: cabeza.intentos + 1 };
      const enCamino: EnCamino = { entrada, pestana: o.pestana, hasta: t + PLAZO_RECLAMO };
      return { cambios: { enCamino, quitar: c ? [] : [primera!.orden] }, resultado: { tipo: 'tomada', entrada } };
    },
  };

  /** Closes this tab's claim of the entry (false when the record is no longer ours) and, when the send
   * goes on, claims the next head in the same transaction: one transaction per entry sent. */
  function terminar(
    entrada: Entrada,
    vuelve: Entrada | null,
    fallas: number | 'cero',
    nuevaPausa: Pausa | null,
    yReclamar: boolean,
  ): Paso<{ cerrado: boolean; reclamo: Reclamo | null }> {
    return {
      lee: vuelve || yReclamar ? 'primera' : 'nada',
      correr: (v) => {
        const c = v.enCamino;
        if (!c || c.pestana !== o.pestana || c.entrada.idLote !== entrada.idLote)
          return { cambios: null, resultado: { cerrado: false, reclamo: null } };
        const cierre: Cambios = {
          enCamino: null,
          alFrente: vuelve ? [vuelve] : [],
          fallas: fallas === 'cero' ? 0 : fallas,
          ...(nuevaPausa ? { pausa: nuevaPausa } : {}),
        };
        if (!yReclamar || vuelve) return { cambios: cierre, resultado: { cerrado: true, reclamo: null } };
        const despues: Vista = {
          ...v,
          enCamino: null,
          cabecera: { ...v.cabecera, fallas: cierre.fallas!, pausa: nuevaPausa ?? v.cabecera.pausa },
        };
        const r = reclamar.correr(despues);
        return { cambios: { ...cierre, ...(r.cambios ?? {}) }, resultado: { cerrado: true, reclamo: r.resultado } };
      },
    };
  }

  /** Sends the whole queue, one entry at a time, in order. */
  async function enviar(post: (e: Entrada) => Promise<Respuesta>, avisos: Avisos = {}): Promise<ResultadoEnvio> {
    if (enviandoAqui) return { r: 'ocupada', reintentarEn: 120 };
    enviandoAqui = true;
    let enviadas = 0;
    /** The next head, claimed by the previous entry's finish. */
    let siguiente: Reclamo | null = null;
    try {
      await cargar();
      for (;;) {
        let reclamo: Reclamo;
        if (siguiente) {
          reclamo = siguiente;
          siguiente = null;
        } else {
          try {
            reclamo = await transaccion(reclamar);
          } catch {
            return { r: 'almacen', reintentarEn: REINTENTO_RED };
          }
        }
        if (reclamo.tipo === 'ocupada') return { r: 'ocupada', reintentarEn: Math.max(0, reclamo.hasta - ahora()) };
        if (reclamo.tipo === 'atascada') return { r: 'atascada', error: reclamo.error };
        if (reclamo.tipo === 'vacia') {
          const enMemoria = memoria[0];
          if (enMemoria && !pausa && enMemoria.sesion !== pausaMemoria?.sesion) {
            const r = await postSeguro(post, enMemoria);
            if (r.estado === 'ok') {
              memoria.shift();
              enviadas++;
              if (r.corregidas.length) avisos.corregidas?.(r.corregidas);
              continue;
            }
            if (r.estado === 'rechazo') {
              memoria.shift();
              avisos.rechazo?.(r.error, enMemoria);
              continue;
            }
            if (r.estado === 'sesion') {
              pausaMemoria = { sesion: enMemoria.sesion, empleadoId: o.empleadoDe?.(enMemoria.sesion) ?? null };
              avisos.sesionTerminada?.(r.error, enMemoria);
              return { r: 'pausada' };
            }
            return { r: 'red', reintentarEn: REINTENTO_RED };
          }
          if (enviadas) avisos.vacia?.();
          return pausa || (enMemoria && pausaMemoria) ? { r: 'pausada' } : { r: 'vacia' };
        }
        const entrada: Entrada = reclamo.entrada;
        const r = await postSeguro(post, entrada);
        let vuelve: Entrada | null = null;
        let fallas: number | 'cero' = 'cero';
        if (r.estado === 'sesion') vuelve = entrada;
        else if (r.estado === 'sinEnlace') vuelve = entrada;
        else if (r.estado === 'red') {
          vuelve = entrada;
          if (r.status !== undefined) {
            fallas = fallasLeidas + 1;
            if (fallas >= FALLAS_PARA_ATASCAR)
              vuelve = { ...entrada, error: r.error || `La caja respondió ${r.status}` };
          } else fallas = fallasLeidas;
        }
        const nuevaPausa =
          r.estado === 'sesion' ? { sesion: entrada.sesion, empleadoId: o.empleadoDe?.(entrada.sesion) ?? null } : null;
        try {
          const fin: { reclamo: Reclamo | null } = await transaccion(
            terminar(entrada, vuelve, fallas, nuevaPausa, r.estado === 'ok' || r.estado === 'rechazo'),
          );
          siguiente = fin.reclamo;
        } catch {
          // The record stays ours until its deadline; then any tab takes it back.
          return { r: 'almacen', reintentarEn: PLAZO_RECLAMO };
        }
        o.avisar?.();
        if (r.estado === 'ok') {
          enviadas++;
          if (r.corregidas.length) avisos.corregidas?.(r.corregidas);
        } else if (r.estado === 'rechazo') {
          avisos.rechazo?.(r.error, entrada);
        } else if (r.estado === 'sesion') {
          pausa = nuevaPausa;
          avisos.sesionTerminada?.(r.error, entrada);
          return { r: 'pausada' };
        } else if (r.estado === 'sinEnlace') {
          avisos.sinEnlace?.();
          return { r: 'sinEnlace' };
        } else {
          if (vuelve?.error) return { r: 'atascada', error: vuelve.error };
          return { r: 'red', reintentarEn: REINTENTO_RED };
        }
      }
    } finally {
      enviandoAqui = false;
    }
  }

  async function postSeguro(post: (e: Entrada) => Promise<Respuesta>, e: Entrada): Promise<Respuesta> {
    let r: Respuesta;
    try {
      r = await post(e);
    } catch {
      return { estado: 'red' };
    }
    // Made before anyone entered a zone: no session of its own ended, and no login could resume it, so the
    // hub's answer is its refusal (shown, the register reloaded) instead of a pause no one would ever lift.
    return r.estado === 'sesion' && !e.sesion ? { estado: 'rechazo', error: r.error } : r;
  }

  /** An employee signed in here: when the queue waits for them, their entries take the new token.
   * True when it resumed. */
  async function reanudar(empleadoId: string, sesionNueva: string): Promise<boolean> {
    const enMemoria = pausaMemoria?.empleadoId === empleadoId ? pausaMemoria.sesion : null;
    let vieja: string | null = null;
    try {
      vieja = await transaccion<string | null>({
        lee: 'todas',
        correr: (v) => {
          const p = v.cabecera.pausa;
          if (!p || p.empleadoId !== empleadoId) return { cambios: null, resultado: null };
          const reemplazar = v.entradas
            .filter((x) => x.entrada.sesion === p.sesion)
            .map((x) => ({ ...x, entrada: { ...x.entrada, sesion: sesionNueva } }));
          return { cambios: { reemplazar, pausa: null }, resultado: p.sesion };
        },
      });
    } catch (e) {
      if (enMemoria === null) throw e;
    }
    if (vieja === null && enMemoria === null) return false;
    memoria.forEach((m, i) => {
      if (m.sesion === vieja || m.sesion === enMemoria) memoria[i] = { ...m, sesion: sesionNueva };
    });
    if (vieja !== null) pausa = null;
    if (enMemoria !== null) pausaMemoria = null;
    return true;
  }

  /** A stuck head (five HTTP failures, or unreadable) tried again on the staff's request. */
  async function reintentarAtascada(): Promise<void> {
    await transaccion({
      lee: 'primera',
      correr: (v) => {
        const c = v.entradas[0];
        if (!c?.entrada.error || !c.entrada.ops.length) return { cambios: null, resultado: null };
        return {
          cambios: { fallas: 0, reemplazar: [{ orden: c.orden, entrada: { ...c.entrada, error: null } }] },
          resultado: null,
        };
      },
    });
  }

  /** Drops one waiting entry for good (the staff chose to); an entry already on its way is not touched. */
  async function descartar(idLote: string): Promise<boolean> {
    const hecho = await transaccion({
      lee: 'todas',
      correr: (v) => {
        const quitar = v.entradas.filter((x) => x.entrada.idLote === idLote).map((x) => x.orden);
        if (!quitar.length) return { cambios: null, resultado: false };
        const cabeza = v.entradas[0]?.entrada.idLote === idLote;
        return { cambios: { quitar, ...(cabeza ? { fallas: 0 } : {}) }, resultado: true };
      },
    });
    if (hecho) o.avisar?.();
    return hecho;
  }

  return {
    cargar,
    descartar,
    encolar,
    enviar,
    reanudar,
    reintentarAtascada,
    /** The queued and in-flight entries, in sending order (for the queue viewer). */
    async colaActual(): Promise<Entrada[]> {
      const v = await leer('todas');
      return [...(v.enCamino ? [v.enCamino.entrada] : []), ...v.entradas.map((x) => x.entrada), ...memoria];
    },
    /** Rows waiting, from the queue's header: no entry is read. */
    async pendientes(): Promise<number> {
      const v = await leer('nada');
      const aparte = [...(v.enCamino ? [v.enCamino.entrada] : []), ...memoria];
      return v.cabecera.filas + aparte.reduce((n, e) => n + filasDeEntrada(e), 0);
    },
    /** Whether some tab holds a live claim. */
    async enviando(): Promise<boolean> {
      const v = await leer('nada');
      return !!v.enCamino && ahora() < v.enCamino.hasta;
    },
    /** Keeps a session to revoke with the queue, so a reload before its entries went does not lose it. */
    async apuntarRevocacion(token: string): Promise<void> {
      try {
        await transaccion({
          lee: 'nada',
          correr: (v) =>
            v.cabecera.revocar.includes(token)
              ? { cambios: null, resultado: null }
              : { cambios: { revocar: [...v.cabecera.revocar, token] }, resultado: null },
        });
      } catch {
        revocarEnMemoria.add(token);
      }
    },
    /** The sessions to revoke that no waiting entry (queued, in flight or in memory) carries any more. */
    async revocacionesListas(): Promise<string[]> {
      const v = await leer('todas');
      const llevan = new Set(
        [...(v.enCamino ? [v.enCamino.entrada] : []), ...v.entradas.map((x) => x.entrada), ...memoria].map(
          (e) => e.sesion,
        ),
      );
      return [...new Set([...v.cabecera.revocar, ...revocarEnMemoria])].filter((t) => !llevan.has(t));
    },
    /** The hub took the revocation: off the list. */
    async revocada(token: string): Promise<void> {
      revocarEnMemoria.delete(token);
      await transaccion({
        lee: 'nada',
        correr: (v) =>
          v.cabecera.revocar.includes(token)
            ? { cambios: { revocar: v.cabecera.revocar.filter((t) => t !== token) }, resultado: null }
            : { cambios: null, resultado: null },
      });
    },
    get almacenFallaCola() {
      return fallaCola;
    },
    get enMemoria() {
      return memoria.length;
    },
    get pausada() {
      return pausa?.sesion ?? pausaMemoria?.sesion ?? null;
    },
    get tipoAlmacen() {
      return almacen.tipo;
    },
  };
}

export type Cola = ReturnType<typeof crearCola>;
