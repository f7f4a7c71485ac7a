// The register store: the only path by which the register changes. A change is applied here, told to the
// other tabs as operations, saved as the local copy and queued once in this browser's one queue.
import { create } from 'zustand';
import { nuevoId } from '../comun/ids';
import { registroDemo } from '../registro/demo';
import type { Documento, Registro } from '../registro/tipos';
import { alertasDePedidos, type Alerta } from './alertas';
import { ajustesMigrados } from './apariencia';
import { abrirBase, type Entrada } from './almacen';
import { idAparato, SIN_CAMBIOS, SIN_RESPUESTA } from './caja';
import { abrirCanal, type Canal, type Mensaje } from './canal';
import { crearCola, type Autor, type Cola, type Respuesta, type ResultadoEnvio } from './cola';
import { nombreAparato } from './enlace';
import { aplicarOps, calcularOps, type Operacion } from './ops';
import {
  alGuardarSesion,
  borrarSesion,
  borrarSesiones,
  empleadoDeToken,
  guardarSesion,
  leerSesiones,
  permisoVigente,
  tokenDeZona,
} from './sesiones';

/** What the store needs of a back end (the hub's and the cloud's transports both offer it). */
export interface Transporte {
  modo: 'caja' | 'nube';
  /** false when the back end says this device has no session; throws when it did not answer. */
  haySesion(): Promise<boolean>;
  /** With `siNoCambio` (the ETag of the local copy) the hub may answer SIN_CAMBIOS. */
  cargar(siNoCambio?: string): Promise<Registro | null | typeof SIN_CAMBIOS>;
  /** The ETag of the register the last load returned, when the back end gives one. */
  etiqueta?(): string | null;
  sembrar(): Promise<void>;
  enviar(e: Entrada): Promise<Respuesta>;
  suscribir(
    alOps: (ops: Operacion[]) => void,
    alEstado: (e: Record<string, unknown>) => void,
    alRecargar: () => void,
  ): void;
  ping(): Promise<boolean>;
  avisarZona?(zona: string | null): void;
  salir?(sesion: string): Promise<boolean>;
  /** The link screen's key: null when linked, "PENDIENTE" while the device waits for approval, else a message. */
  conectar?(clave: string, nombre: string): Promise<string | null>;
  /** The log as the back end holds it; null when it could not be read. */
  bitacora?(filtro: Record<string, unknown>): Promise<unknown[] | null>;
  /** Raw bytes relayed to a printer the settings list (the hub's transport only); true once it took them. */
  imprimir?(ip: string, puerto: number, bytes: Uint8Array): Promise<boolean>;
}

export type Modo = 'caja' | 'lan' | 'nube' | 'demo';

export const CLAVE_DEMO = 'velantro-registro-v3';
export const CLAVE_COPIA = 'velantro-copia-v2';
/** Beside the copy: the ETag of the hub's snapshot the copy is, while no operation has touched it. */
export const CLAVE_ETIQUETA = 'velantro-etiqueta-registro';
export const REINTENTO_MS = 8_000;

interface EstadoRegistro {
  r: Registro | null;
  listo: boolean;
  modoNube: boolean;
  modo: Modo;
  conectado: boolean;
  errorNube: string | null;
}

export const useRegistro = create<EstadoRegistro>(() => ({
  r: null,
  listo: false,
  modoNube: false,
  modo: 'demo',
  conectado: false,
  errorNube: null,
}));

export const useConexion = create(() => ({
  enLinea: typeof navigator === 'undefined' || navigator.onLine !== false,
  pendientes: 0,
  enviando: false,
  recuperando: false,
  almacenFallaCola: false,
  almacenFallaCopia: false,
  almacenFalla: false,
}));

export const useEstadoCaja = create(() => ({ pendientesCaja: 0, nubeEnLinea: true }));

/** The screen shown: only `ir` changes it; the address bar and the history never hold it. */
export type Pantalla =
  | { n: 'inicio' }
  | { n: 'comedor' }
  | { n: 'mesa'; mesaId: string }
  | { n: 'selector'; mesaId: string; cuentaId: string }
  | { n: 'cuenta'; mesaId: string; cuentaId: string }
  | { n: 'estacion'; estacionId: string }
  | { n: 'entregas' }
  | { n: 'checador' }
  | { n: 'admin' }
  | { n: 'caja' }
  | { n: 'super' };
export type NombrePantalla = Pantalla['n'];

export interface EstadoSesion {
  pantalla: Pantalla;
  empleado: Documento | null;
  zonaActiva: string | null;
  carrito: unknown[];
}
export const useSesion = create<EstadoSesion>(() => ({
  pantalla: { n: 'inicio' },
  empleado: null,
  zonaActiva: null,
  carrito: [],
}));

// This tab.
export const pestana = nuevoId();
export const de = `${idAparato()}:${pestana}`;

let transporte: Transporte | null = null;
let cola: Cola | null = null;
let canal: Canal | null = null;
let avisador: (texto: string) => void = () => {};
let temporizador: ReturnType<typeof setTimeout> | null = null;
let pasada: Promise<void> | null = null;
/** Asked for while a pass ran: one more pass right after it. */
let otraPasada = false;

export function transporteActivo(): Transporte | null {
  return transporte;
}
export function modoActual(): Modo {
  return useRegistro.getState().modo;
}
export function ponerAvisadorNube(f: (texto: string) => void): void {
  avisador = f;
}

function pedirPaso(ms: number): void {
  if (temporizador) return;
  temporizador = setTimeout(() => {
    temporizador = null;
    void intentarRecuperar();
  }, ms);
}

async function refrescarConexion(): Promise<void> {
  if (!cola) return;
  const [pendientes, enviando] = await Promise.all([cola.pendientes(), cola.enviando()]);
  const falla = cola.almacenFallaCola;
  const c = useConexion.getState();
  useConexion.setState({ pendientes, enviando, almacenFallaCola: falla, almacenFalla: falla || c.almacenFallaCopia });
}

let copiaPendiente: ReturnType<typeof setTimeout> | null = null;
/** `etiqueta`: the copy is exactly that snapshot; any other write drops the stored ETag at once. */
let copiasPedidas = 0;
function guardarCopiaLocal(r: Registro, etiqueta: string | null = null): void {
  if (copiaPendiente) clearTimeout(copiaPendiente);
  const esta = ++copiasPedidas;
  if (!etiqueta) void escribirKv(CLAVE_ETIQUETA, null);
  copiaPendiente = setTimeout(() => {
    copiaPendiente = null;
    void escribirKv(CLAVE_COPIA, r).then((ok) => {
      // Only while no later change has replaced this copy.
      if (ok && etiqueta && esta === copiasPedidas) void escribirKv(CLAVE_ETIQUETA, etiqueta);
      const c = useConexion.getState();
      if (c.almacenFallaCopia === !ok) return;
      useConexion.setState({ almacenFallaCopia: !ok, almacenFalla: !ok || c.almacenFallaCola });
    });
  }, 250);
}

async function escribirKv(clave: string, valor: unknown): Promise<boolean> {
  try {
    const db = await abrirBase();
    return await new Promise<boolean>((ok) => {
      const tx = db.transaction('kv', 'readwrite');
      tx.objectStore('kv').put(valor, clave);
      tx.oncomplete = () => ok(true);
      tx.onerror = tx.onabort = () => ok(false);
    });
  } catch {
    try {
      globalThis.localStorage?.setItem(clave, JSON.stringify(valor));
      return true;
    } catch {
      return false;
    }
  }
}

async function leerKv(clave: string): Promise<unknown> {
  try {
    const db = await abrirBase();
    return await new Promise<unknown>((ok) => {
      const p = db.transaction('kv').objectStore('kv').get(clave);
      p.onsuccess = () => ok(p.result ?? null);
      p.onerror = () => ok(null);
    });
  } catch {
    try {
      return JSON.parse(globalThis.localStorage?.getItem(clave) ?? 'null');
    } catch {
      return null;
    }
  }
}

/** The local copy: the current one, else the older localStorage one; only a register with a business. */
export async function leerCopiaLocal(): Promise<Registro | null> {
  const tiene = (v: unknown): v is Registro => !!(v as Registro | null)?.ajustes?.negocio;
  const actual = await leerKv(CLAVE_COPIA);
  if (tiene(actual)) return actual;
  try {
    const vieja = JSON.parse(globalThis.localStorage?.getItem('velantro-copia-v1') ?? 'null') as unknown;
    return tiene(vieja) ? vieja : null;
  } catch {
    return null;
  }
}

/** Who an action acts as: this tab, the zone and its session when the action started. */
export type AutorAccion = Omit<Autor, 'permiso'>;

/** The author of the action whose synchronous step runs now (see `empezarAccion`). */
let autorFijo: AutorAccion | null = null;
/** Sessions of actions still running, by count: none is revoked under them. */
const sesionesEnUso = new Map<string, number>();
/** The employee of each session an action started with: a session forgotten on leaving its zone can still
 * pause the queue for its employee's next login. */
const empleadoDeAccion = new Map<string, string>();
/** Revocations held back by a running action. */
const revocarAlTerminar = new Set<string>();

function autorDeZona(): AutorAccion {
  const { zonaActiva } = useSesion.getState();
  return { de, zona: zonaActiva ?? '', sesion: tokenDeZona(zonaActiva) };
}

/** The permit is the one valid now: a code typed during the action is what grants it. */
function autor(): Autor {
  return { ...(autorFijo ?? autorDeZona()), permiso: permisoVigente() };
}

export interface Accion {
  readonly autor: AutorAccion;
  /** Runs a step of the action as its author: what the step queues (`aplicar` and the log take their author
   * before their first wait) carries the action's session, whatever zone the tab is in by then. */
  readonly como: <T>(paso: () => T) => T; // a plain function: it is handed on apart from its action
  /** The action is over: its session may be revoked now. Its `como` still works (a late step then risks a
   * revoked session, which pauses the queue for the employee's next login instead of dropping the change). */
  terminar(): void;
}

/**
 * An action starts: its author is taken now, so a change it queues after a wait (the hub checking a code, a
 * close waiting for the queue) goes with this session even if the zone was left or another employee came in
 * meanwhile. Inside another action's step it is that action's author. `propio`: a session of the action's
 * own (the time clock's).
 */
export function empezarAccion(propio?: { zona: string; sesion: string }): Accion {
  const a: AutorAccion = propio ? { de, ...propio } : (autorFijo ?? autorDeZona());
  const token = a.sesion;
  if (token) {
    sesionesEnUso.set(token, (sesionesEnUso.get(token) ?? 0) + 1);
    const empleado = propio
      ? empleadoDeToken(token)
      : autorFijo
        ? null
        : (useSesion.getState().empleado?.id as string | undefined);
    if (empleado) empleadoDeAccion.set(token, empleado);
  }
  let viva = true;
  return {
    autor: a,
    como(paso) {
      const antes = autorFijo;
      autorFijo = a;
      try {
        return paso();
      } finally {
        autorFijo = antes;
      }
    },
    terminar() {
      if (!viva) return;
      viva = false;
      if (!token) return;
      const n = (sesionesEnUso.get(token) ?? 1) - 1;
      if (n > 0) sesionesEnUso.set(token, n);
      else {
        sesionesEnUso.delete(token);
        // A revocation that waited for this action goes now.
        if (revocarAlTerminar.delete(token)) void revocarPendientes();
      }
    },
  };
}

/** Runs an action with waits: `como` wraps each step that changes something after a wait. */
export async function enAccion<T>(
  f: (como: Accion['como']) => Promise<T> | T,
  propio?: { zona: string; sesion: string },
): Promise<T> {
  const a = empezarAccion(propio);
  try {
    return await f((paso) => a.como(paso));
  } finally {
    a.terminar();
  }
}

/** A server's register with this browser's in-flight and queued changes on top. */
async function conLoMio(r: Registro): Promise<Registro> {
  const mias = await propias();
  return mias.length ? aplicarOps(r, mias) : r;
}

function poner(r: Registro, etiqueta: string | null = null): void {
  useRegistro.setState({ r });
  if (transporte) guardarCopiaLocal(r, etiqueta);
}

/** The one-time appearance upgrade, in the cloud only (a hub upgrades its register at its start): saved on
 * the next tick after a load, so the screens first see what the server holds. */
export function migrarApariencia(): void {
  if (useRegistro.getState().modo !== 'nube') return;
  setTimeout(() => {
    const r = useRegistro.getState().r;
    if (!r || !ajustesMigrados(r.ajustes)) return;
    void aplicar((x) => {
      const nuevos = ajustesMigrados(x.ajustes);
      if (nuevos) x.ajustes = nuevos;
    });
  }, 0);
}

/** Operations that landed while a snapshot was on its way, one list per load in flight. */
const durantesCargas = new Set<Operacion[]>();
function vistasDurante(ops: Operacion[]): void {
  for (const l of durantesCargas) l.push(...ops);
}

/** This tab's changes already on the screen whose queue write has not committed (a retry of a refused
 *  write can take longer than a load): a load lays them on top as it does the queue's, in order. */
const sinEncolar = new Set<Operacion[]>();
async function encolarVisibles<T>(ops: Operacion[], f: () => Promise<T>): Promise<T> {
  sinEncolar.add(ops);
  try {
    return await alaCola(f);
  } finally {
    sinEncolar.delete(ops);
  }
}
/** The queue's operations (in flight and waiting), then those still being written to it. */
async function propias(): Promise<Operacion[]> {
  const enCola = cola ? (await cola.colaActual()).flatMap((e) => e.ops) : [];
  return [...enCola, ...[...sinEncolar].flat()];
}

export async function recargarRegistro(): Promise<void> {
  if (!transporte) return;
  // The hub reads its snapshot at one moment and it arrives later: a change this tab sent or heard in
  // between may be missing from it, and would vanish from the screen until the next reload. Rows go
  // whole and in order, so those changes laid again on top give the register as it stands now.
  const vistas: Operacion[] = [];
  durantesCargas.add(vistas);
  try {
    const nuevo = await transporte.cargar();
    if (!nuevo || nuevo === SIN_CAMBIOS) return;
    // The queue read first: from here to `poner` nothing waits, so no change slips in between.
    const mias = await propias();
    const alDia = vistas.length ? aplicarOps(nuevo, vistas) : nuevo;
    const rev = (useRegistro.getState().r?.rev ?? 0) + 1;
    poner({ ...(mias.length ? aplicarOps(alDia, mias) : alDia), rev });
    migrarApariencia();
  } catch {
    // the next reload catches up
  } finally {
    durantesCargas.delete(vistas);
  }
}

let alertador: (a: Alerta) => void = () => {};
/** The page root's beep and system notification for ticket alerts. */
export function ponerAlertador(f: (a: Alerta) => void): void {
  alertador = f;
}

/** Operations from another device or tab: applied, never queued. */
function recibirOps(ops: Operacion[], deOtraPestana = false): void {
  const r = useRegistro.getState().r;
  if (!r || !ops.length) return;
  vistasDurante(ops);
  for (const a of alertasDePedidos(r.pedidos, ops, useSesion.getState().zonaActiva, r.ajustes, !deOtraPestana))
    alertador(a);
  poner({ ...aplicarOps(r, ops), rev: r.rev + 1 });
}

function salirAqui(): void {
  transporte?.avisarZona?.(null);
  useSesion.setState({ empleado: null, zonaActiva: null, pantalla: { n: 'inicio' }, carrito: [] });
}

function alMensaje(m: Mensaje): void {
  if (!m || typeof m !== 'object') return;
  if (m.tipo === 'ops') {
    if (m.de !== de && Array.isArray(m.ops)) recibirOps(m.ops, true);
  } else if (m.tipo === 'cola') void refrescarConexion();
  else if (m.tipo === 'salir') salirAqui();
  else if (m.tipo === 'recargar') void recargarRegistro();
}

function abrirLoDeLaPestana(pestanaId = pestana): void {
  canal ??= abrirCanal(alMensaje);
  cola ??= crearCola({
    pestana: pestanaId,
    avisar: () => canal?.publicar({ tipo: 'cola' }),
    empleadoDe: (s) => empleadoDeToken(s) ?? empleadoDeAccion.get(s) ?? null,
  });
}

/** Revokes the stored sessions no waiting entry carries any more; one the hub did not take stays listed
 * for the next pass. */
async function revocarPendientes(): Promise<void> {
  const t = transporte;
  if (!cola || !t?.salir) return;
  try {
    for (const token of await cola.revocacionesListas()) {
      if (sesionesEnUso.has(token)) {
        revocarAlTerminar.add(token);
        continue;
      }
      if (await t.salir(token)) await cola.revocada(token);
    }
  } catch {
    // the storage failed: the next pass tries again
  }
}

/** One sync pass; a pass already running is shared. */
export function intentarRecuperar(): Promise<void> {
  if (!transporte || !cola) return Promise.resolve();
  if (pasada) {
    otraPasada = true;
    return pasada;
  }
  pasada = (async () => {
    const t = transporte!;
    const q = cola!;
    const rechazos: string[] = [];
    let res: ResultadoEnvio;
    // An empty queue sends nothing: only an answer from the hub says it is reachable.
    let contesto = false;
    const enviar = async (e: Parameters<typeof t.enviar>[0]) => {
      const r = await t.enviar(e);
      if (r.estado === 'ok' || r.estado === 'rechazo') contesto = true;
      if (r.estado === 'ok') vistasDurante(e.ops);
      return r;
    };
    try {
      res = await q.enviar(enviar, {
        corregidas: (ops) => {
          recibirOps(ops);
          canal?.publicar({ tipo: 'ops', de, ops });
        },
        rechazo: (error) => {
          if (!rechazos.includes(error)) rechazos.push(error);
        },
        sesionTerminada: (error) => {
          avisador(`⚠ ${error}`);
          borrarSesiones();
          salirAqui();
          canal?.publicar({ tipo: 'salir' });
        },
        sinEnlace: () => {
          void t
            .haySesion()
            .then((hay) => {
              if (!hay) useRegistro.setState({ conectado: false });
            })
            .catch(() => undefined);
        },
        vacia: () => void recargarRegistro(),
      });
    } catch {
      res = { r: 'red', reintentarEn: REINTENTO_MS };
    }
    if (rechazos.length) {
      avisador(`⚠ ${rechazos.slice(0, 2).join(' · ')}`);
      await recargarRegistro();
      canal?.publicar({ tipo: 'recargar' });
    }
    if (res.r === 'red' || res.r === 'almacen') {
      useConexion.setState({ enLinea: false });
      pedirPaso(res.reintentarEn);
    } else if (res.r === 'ocupada') pedirPaso(Math.max(120, res.reintentarEn));
    else if (res.r === 'vacia' && contesto) useConexion.setState({ enLinea: true });
    await revocarPendientes();
    await refrescarConexion();
  })().finally(() => {
    pasada = null;
    if (otraPasada) {
      otraPasada = false;
      void intentarRecuperar();
    }
  });
  return pasada;
}

/** True once the queue is empty and nothing is being sent; false when the time runs out. */
/** Changes shown already but not yet in the queue (its storage write still running). */
let encolando = 0;
async function alaCola<T>(f: () => Promise<T>): Promise<T> {
  encolando++;
  try {
    return await f();
  } finally {
    encolando--;
  }
}

export async function esperarEnvio(ms = 6_000): Promise<boolean> {
  const fin = Date.now() + ms;
  for (;;) {
    if (!cola) return true;
    if (encolando === 0 && (await cola.pendientes()) === 0 && !(await cola.enviando())) return true;
    if (Date.now() >= fin) return false;
    await new Promise((r) => setTimeout(r, 120));
  }
}

export interface OpcionesAplicar {
  sinNube?: boolean;
  /** A merge or split: its operations form one entry, applied or refused whole. */
  entero?: boolean;
  /** With `entero`: tables whose operations go after that entry, each row in its own (a payment's next folio). */
  aparte?: readonly string[];
}

let demoPendiente: ReturnType<typeof setTimeout> | null = null;

function escribirDemo(): void {
  try {
    globalThis.localStorage?.setItem(CLAVE_DEMO, JSON.stringify(useRegistro.getState().r));
  } catch {
    // ignored in demo
  }
}

/** The page goes away (a reload, a closed tab): a demo write still waiting in its timer is done now. */
function guardarDemoYa(): void {
  if (!demoPendiente) return;
  clearTimeout(demoPendiente);
  demoPendiente = null;
  escribirDemo();
}

export async function aplicar(cambio: (r: Registro) => void, opciones: OpcionesAplicar = {}): Promise<void> {
  const viejo = useRegistro.getState().r;
  if (!viejo) return;
  const nuevo = JSON.parse(JSON.stringify(viejo)) as Registro;
  cambio(nuevo);
  nuevo.rev = viejo.rev + 1;
  const ops = calcularOps(viejo, nuevo);
  useRegistro.setState({ r: nuevo });
  if (transporte) guardarCopiaLocal(nuevo);
  else {
    if (demoPendiente) clearTimeout(demoPendiente);
    demoPendiente = setTimeout(() => {
      demoPendiente = null;
      escribirDemo();
    }, 120);
  }
  if (!ops.length) return;
  canal?.publicar({ tipo: 'ops', de, ops });
  if (!transporte || opciones.sinNube || !cola) return;
  const q = cola;
  const aparte = new Set(opciones.aparte ?? []);
  const juntas = ops.filter((op) => !aparte.has(op.tabla));
  const sueltas = ops.filter((op) => aparte.has(op.tabla));
  // Every entry of the change goes as the author of its start (the second is written after the first's
  // wait), and the session stays unrevoked until both are stored.
  await encolarVisibles(ops, () =>
    enAccion(async (como) => {
      const quien = como(autor);
      if (juntas.length) await q.encolar(juntas, quien, opciones.entero ?? false);
      if (sueltas.length) await q.encolar(sueltas, quien);
    }),
  );
  await refrescarConexion();
  void intentarRecuperar();
}

/** Operations that are not a change of the register (log entries): queued with this tab's author and sent
 * right after, or the retry scheduled while offline. Nothing without a back end. */
export async function encolarOperaciones(ops: Operacion[]): Promise<void> {
  if (!transporte || !cola || !ops.length) return;
  const q = cola;
  await encolarVisibles(ops, () => enAccion((como) => q.encolar(ops, como(autor))));
  await refrescarConexion();
  if (useConexion.getState().enLinea) void intentarRecuperar();
  else pedirPaso(REINTENTO_MS);
}

/** Demo only: a fresh demo register through `aplicar`, keeping the rev so it still rises by one. */
export async function restablecerDemo(): Promise<void> {
  if (useRegistro.getState().modo !== 'demo') return;
  const nuevo = await registroDemo();
  await aplicar((r) => {
    const rev = r.rev;
    for (const k of Object.keys(r)) delete (r as unknown as Record<string, unknown>)[k];
    Object.assign(r, nuevo, { rev });
  });
}

let suscrito = false;
/** `inicio`: the page's start-up load, the only one that offers the local copy's ETag. */
async function cargarDelServidor(inicio = false): Promise<void> {
  const t = transporte!;
  if (cola && (await cola.pendientes()) > 0) await intentarRecuperar();
  let local: Registro | null = null;
  let previa: string | null = null;
  if (inicio && t.etiqueta) {
    const e = await leerKv(CLAVE_ETIQUETA);
    if (typeof e === 'string' && e) {
      previa = e;
      local = await leerCopiaLocal();
    }
  }
  let cargado = await t.cargar(local && previa ? previa : undefined);
  let r: Registro | null = cargado === SIN_CAMBIOS ? local : cargado;
  if (!r) {
    await t.sembrar();
    cargado = await t.cargar();
    r = cargado === SIN_CAMBIOS ? null : cargado;
  }
  if (!r) throw new Error('el registro sigue vacío');
  const rev = (useRegistro.getState().r?.rev ?? 0) + 1;
  const mio = await conLoMio(r);
  poner({ ...mio, rev }, mio === r ? (t.etiqueta?.() ?? null) : null);
  useRegistro.setState({ listo: true, conectado: true, errorNube: null });
  migrarApariencia();
  useConexion.setState({ enLinea: true });
  // A revocation an earlier page of this browser left waiting.
  void revocarPendientes();
  if (!suscrito) {
    suscrito = true;
    t.suscribir(
      (ops) => recibirOps(ops),
      recibirEstado,
      () => {
        void intentarRecuperar();
        void recargarRegistro();
      },
    );
  }
}

function recibirEstado(e: Record<string, unknown>): void {
  if (typeof e.enLinea === 'boolean' && e.enLinea !== useConexion.getState().enLinea) {
    useConexion.setState({ enLinea: e.enLinea });
    if (e.enLinea) void intentarRecuperar();
  }
  if (typeof e.pendientesCaja === 'number' || typeof e.nubeEnLinea === 'boolean') {
    useEstadoCaja.setState({
      pendientesCaja: typeof e.pendientesCaja === 'number' ? e.pendientesCaja : 0,
      nubeEnLinea: typeof e.nubeEnLinea === 'boolean' ? e.nubeEnLinea : true,
    });
  }
}

/** Start with a given back end (or none: demo). Mode detection and the link screen's flow sit above this. */
export async function iniciarCon(modo: Modo, t: Transporte | null): Promise<void> {
  useRegistro.setState({ modo, modoNube: modo !== 'demo' });
  abrirLoDeLaPestana();
  if (!t) {
    let r: Registro | null = null;
    try {
      const v = JSON.parse(globalThis.localStorage?.getItem(CLAVE_DEMO) ?? 'null') as Registro | null;
      if (v?.ajustes?.negocio) r = v;
    } catch {
      r = null;
    }
    if (!r) {
      r = await registroDemo();
      try {
        globalThis.localStorage?.setItem(CLAVE_DEMO, JSON.stringify(r));
      } catch {
        // ignored in demo
      }
    }
    useRegistro.setState({ r, listo: true, conectado: true });
    globalThis.addEventListener?.('pagehide', guardarDemoYa);
    return;
  }
  transporte = t;
  globalThis.addEventListener?.('online', alVolverLaRed);
  globalThis.addEventListener?.('offline', alIrseLaRed);
  await cola!.cargar();
  await refrescarConexion();
  let error: string | null = null;
  for (let intento = 0; ; intento++) {
    try {
      if (await t.haySesion()) {
        await cargarDelServidor(true);
        return;
      }
      if (!(await t.ping()) && (await arranqueSinConexion())) return;
      useRegistro.setState({ listo: true, conectado: false });
      return;
    } catch (e) {
      const m = (e as Error)?.message ?? '';
      if (RELOJ.test(m) && intento < 3) {
        await new Promise((r) => setTimeout(r, 2_500));
        continue;
      }
      if (await arranqueSinConexion()) return;
      // A hub that did not answer may only be busy: a device with no copy to start from asks again.
      if (m === SIN_RESPUESTA && intento < 3) {
        await new Promise((r) => setTimeout(r, 2_500));
        continue;
      }
      error = /jwt|issued|future/i.test(m)
        ? 'La nube está sincronizando su reloj — espera unos segundos y recarga la página'
        : `No se pudo leer el registro: ${m || 'sin conexión'}`;
      break;
    }
  }
  useRegistro.setState({ listo: true, conectado: false, errorNube: error });
}

// The browser's own network events: back online, the queue goes at once rather than at the next retry.
function alVolverLaRed(): void {
  void intentarRecuperar();
}
function alIrseLaRed(): void {
  useConexion.setState({ enLinea: false });
}

const RELOJ = /jwt|token|issued|future|expired/i;

/** The link screen's submit: the transport's answer as it is, then the register from the server. */
export async function conectar(clave: string): Promise<string | null> {
  const t = transporte;
  if (!t?.conectar) return null;
  const res = await t.conectar(clave, nombreAparato());
  if (res !== null) return res;
  for (let intento = 0; ; intento++) {
    try {
      await cargarDelServidor();
      return null;
    } catch (e) {
      const m = (e as Error)?.message ?? '';
      if (RELOJ.test(m) && intento < 3) {
        await new Promise((r) => setTimeout(r, 2_500));
        continue;
      }
      return `Conectado, pero no se pudo leer el registro: ${m || 'sin conexión'}`;
    }
  }
}
let reintentoSinConexion: ReturnType<typeof setInterval> | null = null;

/** Opens from the local copy and keeps trying the back end until it answers with a session. */
async function arranqueSinConexion(): Promise<boolean> {
  const r = await leerCopiaLocal();
  if (!r) return false;
  useRegistro.setState({ r, listo: true, conectado: true, errorNube: null });
  useConexion.setState({ enLinea: false });
  const probar = async () => {
    const t = transporte;
    if (!t || useConexion.getState().enLinea) return;
    try {
      if ((await t.ping()) && (await t.haySesion())) await cargarDelServidor();
    } catch {
      // the next try
    }
    if (useConexion.getState().enLinea && reintentoSinConexion) {
      clearInterval(reintentoSinConexion);
      reintentoSinConexion = null;
      globalThis.removeEventListener?.('online', alVolverLaRed);
    }
  };
  // probar catches its own failures: the listener only starts it.
  const alVolverLaRed = () => void probar();
  globalThis.addEventListener?.('online', alVolverLaRed);
  reintentoSinConexion ??= setInterval(() => void probar(), 15_000);
  return true;
}

// Sessions: the zone store's doors.

export function ir(pantalla: EstadoSesion['pantalla']): void {
  useSesion.setState({ pantalla });
}
export function ponerCarrito(carrito: unknown[]): void {
  useSesion.setState({ carrito });
}

const alEntrarZona = new Set<(empleado: Documento, zona: string) => void>();
/** Called after every entry to a zone (the log writes the entries to Administración). */
export function alEntrar(f: (empleado: Documento, zona: string) => void): () => void {
  alEntrarZona.add(f);
  return () => alEntrarZona.delete(f);
}

/** Enter a zone: a stored session for this employee is kept, else a new one (12 h, no token). */
export function entrar(empleado: Documento, zona: string): void {
  const s = leerSesiones()[zona];
  if (!s || s.empleadoId !== empleado.id || !(Number(s.hasta) > Date.now())) guardarSesion(zona, empleado.id);
  useSesion.setState({ empleado, zonaActiva: zona });
  transporte?.avisarZona?.(zona);
  for (const f of alEntrarZona) f(empleado, zona);
}

/** Leave the zone; a zone that asks for the code every time loses its session here at once and is revoked
 * at the hub once no waiting entry carries it. */
export async function salir(): Promise<void> {
  const { zonaActiva } = useSesion.getState();
  const siempre = useRegistro.getState().r?.ajustes.pideCodigoSiempre;
  salirAqui();
  if (zonaActiva && Array.isArray(siempre) && siempre.includes(zonaActiva)) {
    const vieja = borrarSesion(zonaActiva);
    if (vieja?.token && cola) {
      await cola.apuntarRevocacion(vieja.token).catch(() => undefined);
      await revocarPendientes();
    }
  }
}

// The employee whose session ended signs in again here: their entries take the new token and go.
alGuardarSesion((_zona, s) => {
  if (!cola || !s.token || !transporte) return;
  void cola.reanudar(s.empleadoId, s.token).then(
    (si) => (si ? intentarRecuperar() : undefined),
    () => undefined,
  );
});

/** The tab goes away: no timer, channel or back end left behind. */
export function cerrarPestana(): void {
  if (temporizador) clearTimeout(temporizador);
  if (copiaPendiente) clearTimeout(copiaPendiente);
  if (demoPendiente) clearTimeout(demoPendiente);
  if (reintentoSinConexion) clearInterval(reintentoSinConexion);
  temporizador = copiaPendiente = demoPendiente = reintentoSinConexion = null;
  globalThis.removeEventListener?.('pagehide', guardarDemoYa);
  globalThis.removeEventListener?.('online', alVolverLaRed);
  globalThis.removeEventListener?.('offline', alIrseLaRed);
  canal?.cerrar();
  canal = null;
  transporte = null;
}

/** The queue viewer's discard: the entry leaves the shared queue in one transaction and the next one goes. */
export async function descartarEntrada(idLote: string): Promise<boolean> {
  if (!cola) return false;
  const hecho = await cola.descartar(idLote).catch(() => false);
  await refrescarConexion();
  if (hecho) void intentarRecuperar();
  return hecho;
}

/** Tests: the queue this tab uses. */
export function colaDeLaPestana(): Cola | null {
  return cola;
}
