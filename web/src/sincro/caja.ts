// The hub transport: every request to the main register, the queue's POST with only its entry's tokens,
// and the websocket client.
import { hashSecreto } from '../comun/cripto';
import { ajustesDeFabrica } from '../registro/ajustes';
import { estacion } from '../registro/demo';
import { FABRICA } from '../registro/fabrica';
import type { Corte, Registro } from '../registro/tipos';
import type { Entrada } from './almacen';
import type { Respuesta } from './cola';
import type { Operacion } from './ops';
import { permisoVigente, tokenDeZona, tokensSesion, tokenProveedorVigente } from './sesiones';

export const CLAVE_ENLACE = 'velantro-enlace';
export const CLAVE_APARATO = 'velantro-aparato';
export const LATIDO_MS = 25_000;
export const RECONEXION_MS = 3_000;

function ls(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function aleatorio36(n: number): string {
  const b = crypto.getRandomValues(new Uint8Array(n));
  return [...b].map((x) => (x % 36).toString(36)).join('');
}

let aparatoEnMemoria: string | null = null;
/** This browser's device id; without storage, a random one for this page (never a shared constant). */
export function idAparato(): string {
  try {
    const s = ls();
    if (!s) throw new Error('sin localStorage');
    let id = s.getItem(CLAVE_APARATO);
    if (!id) {
      id = aleatorio36(8);
      s.setItem(CLAVE_APARATO, id);
    }
    return id;
  } catch {
    aparatoEnMemoria ??= aleatorio36(8);
    return aparatoEnMemoria;
  }
}

export function tokenEnlace(): string {
  try {
    return ls()?.getItem(CLAVE_ENLACE) ?? '';
  } catch {
    return '';
  }
}

export interface Peticion {
  method?: string;
  body?: unknown;
  headers?: Record<string, string>;
}

/** The hub's answer to a load asked with the ETag of the copy this device holds: that copy is current. */
export const SIN_CAMBIOS = 'sin-cambios' as const;

/** The error of a question the hub did not answer (in time, or at all): never taken for a "no". */
export const SIN_RESPUESTA = 'sin conexión';

export interface RespuestaCaja {
  ok: boolean;
  status: number;
  json: Record<string, unknown>;
  /** The answer's ETag, when it has one. */
  etiqueta?: string;
}

export interface OpcionesCaja {
  base?: string;
  fetch?: typeof fetch;
  WebSocket?: typeof WebSocket;
  /** The author of this tab's "de" ("<aparato>:<tab id>"). */
  de?: string;
}

/** The header set of a request from the page itself: every live token of this device. */
/** The stored sessions' headers with the session an action started with first (its zone may be gone). */
function conSesion(sesion: string): Record<string, string> | undefined {
  if (!sesion) return undefined;
  const h = cabecerasCaja();
  h['x-sesion'] = [...new Set([sesion, ...tokensSesion()])].join(' ');
  return h;
}

export function cabecerasCaja(): Record<string, string> {
  const h: Record<string, string> = { 'Content-Type': 'application/json' };
  const enlace = tokenEnlace();
  if (enlace) h['x-enlace'] = enlace;
  const sesiones = tokensSesion();
  if (sesiones.length) h['x-sesion'] = sesiones.join(' ');
  const permiso = permisoVigente();
  if (permiso) h['x-permiso'] = permiso;
  const superT = tokenProveedorVigente();
  if (superT) h['x-super'] = superT;
  return h;
}

/** A queue entry's headers: its author's session and permit only (the hub unions every token's rights). */
export function cabecerasEntrada(e: Entrada): Record<string, string> {
  const h: Record<string, string> = { 'Content-Type': 'application/json' };
  const enlace = tokenEnlace();
  if (enlace) h['x-enlace'] = enlace;
  if (e.sesion) h['x-sesion'] = e.sesion;
  if (e.permiso) h['x-permiso'] = e.permiso;
  return h;
}

const RECHAZOS = new Set([400, 402, 409, 413, 415, 422]);
const SESION_TERMINO = /sesi[oó]n termin/i;

/** The table of the hub's answers to a queue entry. */
export function respuestaDeEnvio(r: RespuestaCaja): Respuesta {
  const error = typeof r.json.error === 'string' ? r.json.error : '';
  if (r.status === 0) return { estado: 'red' };
  if (r.ok) {
    return {
      estado: 'ok',
      corregidas: Array.isArray(r.json.corregidas) ? (r.json.corregidas as Operacion[]) : [],
      repetida: r.json.repetida === true,
    };
  }
  if (r.status === 409 && SESION_TERMINO.test(error)) return { estado: 'sesion', error };
  if (RECHAZOS.has(r.status)) return { estado: 'rechazo', error: error || 'La caja no aceptó el cambio' };
  if (r.status === 401) return { estado: 'sinEnlace' };
  return { estado: 'red', status: r.status, ...(error ? { error } : {}) };
}

/** The invoicing route's segments as given (an id arrives percent-encoded once and is not encoded
 * again); only characters a path segment cannot hold are escaped, and never a step up or a dot. */
function segmentosTimbrado(ruta: string): string | null {
  const partes = ruta.replace(/^\/+/, '').split('/');
  if (partes.some((p) => p === '.' || p === '..')) return null;
  return partes
    .map((p) => p.replace(/%(?![0-9A-Fa-f]{2})|[^A-Za-z0-9\-._~!$&'()*+,;=:@%]/gu, (c) => encodeURIComponent(c)))
    .join('/');
}

/** The hub's 401 and 403 answers the page expects, or whose error text the caller shows itself; any other
 *  is shown (below), so none goes unseen by accident.
 *  - /api/sesion, /api/registro, /api/ops (401): the device lost its link; the link screen takes over.
 *  - /api/enlazar, /api/entrar, /api/verificar, /api/super, /api/super/accion, /api/cerrar-turno,
 *    /api/corte-automatico, /api/restaurar, /api/correo, /api/whatsapp: the caller shows the hub's text.
 *  - /api/salir: a session the hub has already ended; logging out changes nothing more. */
const NEGADAS_PREVISTAS: Readonly<Record<string, readonly number[]>> = {
  '/api/sesion': [401, 403],
  '/api/registro': [401, 403],
  '/api/ops': [401],
  '/api/enlazar': [401, 403],
  '/api/entrar': [401, 403],
  '/api/verificar': [401, 403],
  '/api/super': [401, 403],
  '/api/super/accion': [401, 403],
  '/api/cerrar-turno': [401, 403],
  '/api/corte-automatico': [401, 403],
  '/api/restaurar': [401, 403],
  '/api/correo': [401, 403],
  '/api/whatsapp': [401, 403],
  '/api/salir': [401, 403],
};
const MS_ENTRE_NEGADAS = 30_000;
const negadasVistas = new Map<string, number>();

/** A refusal nobody else shows: the hub's own text as a notice (the root shows "velantro-aviso"), once in a
 *  while for a change the queue keeps sending. */
function avisarNegada(ruta: string, status: number, json: Record<string, unknown>): void {
  if (status !== 401 && status !== 403) return;
  if (NEGADAS_PREVISTAS[ruta.split('?')[0]!]?.includes(status)) return;
  const texto =
    (typeof json.error === 'string' && json.error) || 'La caja principal no permitió esta acción desde aquí';
  const ahora = Date.now();
  if ((negadasVistas.get(texto) ?? -Infinity) > ahora - MS_ENTRE_NEGADAS) return;
  negadasVistas.set(texto, ahora);
  if (typeof CustomEvent === 'function')
    globalThis.dispatchEvent?.(new CustomEvent('velantro-aviso', { detail: `⛔ ${texto}` }));
}

export function crearTransporteCaja(o: OpcionesCaja = {}) {
  const base = o.base ?? '';
  const hacerFetch = o.fetch ?? ((...a: Parameters<typeof fetch>) => fetch(...a));
  const de = o.de ?? idAparato();

  let etiquetaCargada: string | null = null;
  async function pedirCaja(
    ruta: string,
    peticion: Peticion = {},
    limite = 8_000,
    cabeceras?: Record<string, string>,
  ): Promise<RespuestaCaja> {
    const ctl = new AbortController();
    const t = setTimeout(() => ctl.abort(), limite);
    try {
      const metodo = peticion.method ?? (peticion.body !== undefined ? 'POST' : 'GET');
      const res = await hacerFetch(base + ruta, {
        method: metodo,
        headers: { ...(cabeceras ?? cabecerasCaja()), ...(peticion.headers ?? {}) },
        cache: 'no-store',
        signal: ctl.signal,
        ...(peticion.body !== undefined ? { body: JSON.stringify(peticion.body) } : {}),
      });
      let json: Record<string, unknown> = {};
      try {
        const v = JSON.parse(await res.text()) as unknown;
        if (v && typeof v === 'object' && !Array.isArray(v)) json = v as Record<string, unknown>;
      } catch {
        json = {};
      }
      avisarNegada(ruta, res.status, json);
      const etiqueta = res.headers?.get?.('etag') ?? undefined;
      return { ok: res.ok, status: res.status, json, ...(etiqueta ? { etiqueta } : {}) };
    } catch {
      return { ok: false, status: 0, json: {} };
    } finally {
      clearTimeout(t);
    }
  }
  const err = (r: RespuestaCaja, defecto: string) => (typeof r.json.error === 'string' && r.json.error) || defecto;

  // The websocket client.
  let zona: string | null = null;
  let ws: WebSocket | null = null;
  let reconexion: ReturnType<typeof setTimeout> | null = null;
  let latido: ReturnType<typeof setInterval> | null = null;
  let cerradaAntes = false;
  let manejadores: {
    alOps: (ops: Operacion[]) => void;
    alEstado: (e: Record<string, unknown>) => void;
    alRecargar: () => void;
  } | null = null;

  function urlWs(): string {
    const loc = globalThis.location;
    const esquema = loc?.protocol === 'https:' ? 'wss://' : 'ws://';
    const host = base ? new URL(base).host : (loc?.host ?? '');
    const q = new URLSearchParams({
      enlace: tokenEnlace(),
      aparato: idAparato(),
      zona: zona ?? '',
      sesion: tokenDeZona(zona),
    });
    return `${esquema}${host}/ws?${q.toString()}`;
  }

  function conectarWs(): void {
    if (!manejadores || (ws && ws.readyState <= 1)) return;
    const W = o.WebSocket ?? globalThis.WebSocket;
    if (!W) return;
    const s = new W(urlWs());
    ws = s;
    s.onopen = () => {
      manejadores?.alEstado({ enLinea: true });
      if (cerradaAntes) manejadores?.alRecargar();
      if (latido) clearInterval(latido);
      latido = setInterval(() => {
        try {
          s.send(JSON.stringify({ t: 'latido' }));
        } catch {
          // a dead socket shows up as its close
        }
      }, LATIDO_MS);
    };
    s.onmessage = (ev) => {
      let m: Record<string, unknown>;
      try {
        m = JSON.parse(String(ev.data)) as Record<string, unknown>;
      } catch {
        return;
      }
      if (m.t === 'ops' && m.de !== de && Array.isArray(m.ops)) manejadores?.alOps(m.ops as Operacion[]);
      else if (m.t === 'estado')
        manejadores?.alEstado({ enLinea: true, pendientesCaja: m.pendientes, nubeEnLinea: m.nubeEnLinea });
      else if (m.t === 'recargar') manejadores?.alRecargar();
      else if (m.t === 'aviso' && typeof m.texto === 'string')
        globalThis.dispatchEvent?.(new CustomEvent('velantro-aviso', { detail: m.texto }));
    };
    s.onerror = () => s.close();
    s.onclose = () => {
      if (ws === s) ws = null;
      if (latido) clearInterval(latido);
      latido = null;
      cerradaAntes = true;
      manejadores?.alEstado({ enLinea: false });
      if (!reconexion) {
        reconexion = setTimeout(() => {
          reconexion = null;
          conectarWs();
        }, RECONEXION_MS);
      }
    };
  }

  return {
    modo: 'caja' as const,
    pedirCaja,
    async haySesion(): Promise<boolean> {
      const r = await pedirCaja('/api/sesion', {}, 4_000);
      // Only the hub's own refusal means "not paired": a busy hub that answers late must not send the
      // device (or the main register itself) to the link screen.
      if (r.status === 401 || r.status === 403) return false;
      if (!r.ok) throw new Error(SIN_RESPUESTA);
      return true;
    },
    async conectar(clave: string, nombre: string): Promise<string | null> {
      const r = await pedirCaja('/api/enlazar', { body: { clave, nombre, aparato: idAparato() } });
      if (r.status === 0) return 'No se alcanza la caja principal: revisa que esté encendida y en el mismo wifi';
      if (r.status === 401) return 'Clave del local incorrecta';
      if (!r.ok) return err(r, 'No se pudo enlazar con la caja principal');
      if (typeof r.json.token === 'string') ls()?.setItem(CLAVE_ENLACE, r.json.token);
      return r.json.pendiente ? 'PENDIENTE' : null;
    },
    /** An address `enlace` replaces the stored one only when the hub accepts it. */
    async adoptarEnlace(nuevo: string): Promise<boolean> {
      const r = await pedirCaja('/api/sesion', {}, 4_000, { ...cabecerasCaja(), 'x-enlace': nuevo });
      if (r.ok) ls()?.setItem(CLAVE_ENLACE, nuevo);
      return r.ok;
    },
    async cargar(siNoCambio?: string): Promise<Registro | null | typeof SIN_CAMBIOS> {
      etiquetaCargada = null;
      const r = await pedirCaja(
        '/api/registro',
        {},
        20_000,
        siNoCambio ? { ...cabecerasCaja(), 'if-none-match': siNoCambio } : undefined,
      );
      if (r.status === 401 || r.status === 403) throw new Error('sin enlace');
      if (r.status === 0) throw new Error(SIN_RESPUESTA);
      // Unchanged since the copy this device holds: never an empty register (which would seed).
      if (r.status === 304 && siNoCambio) {
        etiquetaCargada = r.etiqueta ?? siNoCambio;
        return SIN_CAMBIOS;
      }
      if (!r.ok) throw new Error('No se pudo leer el registro de la caja');
      etiquetaCargada = r.etiqueta ?? null;
      return r.json.ajustes ? (r.json as unknown as Registro) : null;
    },
    etiqueta(): string | null {
      return etiquetaCargada;
    },
    async sembrar(): Promise<void> {
      const r = await pedirCaja('/api/sembrar', { body: { ops: await opsSiembra(), de } });
      if (!r.ok) throw new Error('No se pudo preparar el registro');
    },
    async enviar(e: Entrada): Promise<Respuesta> {
      return respuestaDeEnvio(
        await pedirCaja('/api/ops', { body: { ops: e.ops, de: e.de, idLote: e.idLote } }, 15_000, cabecerasEntrada(e)),
      );
    },
    suscribir(
      alOps: (ops: Operacion[]) => void,
      alEstado: (e: Record<string, unknown>) => void,
      alRecargar: () => void,
    ): void {
      manejadores = { alOps, alEstado, alRecargar };
      globalThis.addEventListener?.('online', conectarWs);
      conectarWs();
    },
    avisarZona(z: string | null): void {
      zona = z;
      if (ws && ws.readyState === 1) {
        try {
          ws.send(JSON.stringify({ t: 'zona', zona: z ?? '', sesion: tokenDeZona(z) }));
        } catch {
          // ignored
        }
      }
    },
    async cerrarTurno(corte: Corte, sesion = ''): Promise<{ corte?: Corte; error?: string }> {
      const r = await pedirCaja('/api/cerrar-turno', { body: { corte, de } }, 30_000, conSesion(sesion));
      if (r.status === 0) return { error: 'No se alcanza la caja principal' };
      return r.ok ? { corte: (r.json.corte as Corte) ?? corte } : { error: err(r, 'La caja no pudo cerrar el turno') };
    },
    async corteAutomatico(corte: Corte, sesion = ''): Promise<{ corte?: Corte; error?: string }> {
      const r = await pedirCaja('/api/corte-automatico', { body: { corte, de } }, 30_000, conSesion(sesion));
      if (r.status === 0) return { error: 'No se alcanza la caja principal' };
      return r.ok
        ? { corte: (r.json.corte as Corte) ?? corte }
        : { error: err(r, 'La caja no hizo el corte automático') };
    },
    async restaurar(registro: Registro, alProgreso: (t: string) => void): Promise<string | null> {
      alProgreso('Enviando el respaldo a la caja principal…');
      const r = await pedirCaja('/api/restaurar', { body: { registro } }, 120_000);
      if (r.status === 0) return 'No se alcanza la caja principal';
      if (!r.ok) return err(r, 'No se pudo restaurar');
      alProgreso('Listo');
      return null;
    },
    async ping(): Promise<boolean> {
      return (await pedirCaja('/api/info', {}, 2_500)).ok;
    },
    async info(): Promise<Record<string, unknown> | null> {
      const r = await pedirCaja('/api/info', {}, 4_000);
      return r.ok ? r.json : null;
    },
    async bitacora(filtro: Record<string, unknown>): Promise<unknown[] | null> {
      const q = new URLSearchParams();
      for (const [k, v] of Object.entries(filtro))
        if ((typeof v === 'string' && v !== '') || typeof v === 'number') q.set(k, String(v));
      const r = await pedirCaja(`/api/bitacora?${q.toString()}`, {}, 12_000);
      if (!r.ok) return null;
      return Array.isArray(r.json.entradas) ? (r.json.entradas as unknown[]) : [];
    },
    async imprimir(ip: string, puerto: number, bytes: Uint8Array): Promise<boolean> {
      let bin = '';
      for (const b of bytes) bin += String.fromCharCode(b);
      return (await pedirCaja('/api/imprimir', { body: { ip, puerto, datos: btoa(bin) } }, 15_000)).ok;
    },
    async whatsapp(cuerpo: unknown) {
      const r = await pedirCaja('/api/whatsapp', { body: cuerpo }, 30_000);
      if (r.status === 0) return { error: 'No se alcanza la caja principal' };
      return r.ok ? { ok: true, enviadosMes: r.json.enviadosMes } : { error: err(r, 'No se pudo mandar el WhatsApp') };
    },
    async correo(cuerpo: unknown) {
      const r = await pedirCaja('/api/correo', { body: cuerpo }, 30_000);
      if (r.status === 0) return { error: 'No se alcanza la caja principal' };
      return r.ok ? { ok: true } : { error: err(r, 'No se pudo mandar el correo') };
    },
    async entrar(codigo: string, zonaPedida: string): Promise<Record<string, unknown>> {
      const r = await pedirCaja('/api/entrar', { body: { codigo, zona: zonaPedida } });
      if (r.status === 0) return { error: 'No se alcanza la caja principal para revisar el código' };
      return r.ok ? r.json : { error: err(r, 'Código no reconocido') };
    },
    async verificar(codigo: string, para: string): Promise<Record<string, unknown>> {
      const r = await pedirCaja('/api/verificar', { body: { codigo, para } });
      if (r.status === 0) return { error: 'No se alcanza la caja principal para revisar el código' };
      return r.ok ? r.json : { error: err(r, 'Código incorrecto') };
    },
    async salir(sesion: string): Promise<boolean> {
      // The hub ends the sessions its body lists; the header alone ends none (and still answers 200).
      return (
        await pedirCaja('/api/salir', { body: { sesiones: [sesion] } }, 8_000, {
          ...cabecerasCaja(),
          'x-sesion': sesion,
        })
      ).ok;
    },
    async superEntrar(cuerpo: unknown) {
      const r = await pedirCaja('/api/super', { body: cuerpo });
      if (r.status === 0) return { error: 'No se alcanza la caja principal' };
      return r.ok ? r.json : { error: err(r, 'Acceso denegado') };
    },
    async superAccion(accion: string, datos: Record<string, unknown> = {}) {
      const r = await pedirCaja('/api/super/accion', { body: { accion, ...datos } });
      if (r.status === 0) return { error: 'No se alcanza la caja principal' };
      return r.ok ? r.json : { error: err(r, 'No se pudo') };
    },
    async respaldoCompleto(): Promise<Record<string, unknown> | null> {
      const r = await pedirCaja('/api/respaldo', {}, 60_000);
      return r.ok ? r.json : null;
    },
    async timbrado(ruta: string, peticion: Peticion = {}): Promise<RespuestaCaja> {
      const limpia = segmentosTimbrado(ruta);
      if (limpia === null) return { ok: false, status: 400, json: { error: 'Ruta no válida' } };
      return pedirCaja(`/api/timbrado/${limpia}`, peticion, 60_000);
    },
    async cortesVerificar(): Promise<Record<string, unknown> | null> {
      const r = await pedirCaja('/api/cortes/verificar');
      return r.ok ? r.json : null;
    },
  };
}

export type TransporteCaja = ReturnType<typeof crearTransporteCaja>;

/** The seeding batch: factory settings, the owner and the two stations; every code as secret text (the
 * cloud project stores what it gets, the hub keeps a secret text as it is). */
export async function opsSiembra(): Promise<Operacion[]> {
  const [ajustes, codigoDueno] = await Promise.all([
    ajustesDeFabrica('Mi Restaurante'),
    hashSecreto(FABRICA.codigoDueno),
  ]);
  return [
    { tabla: 'ajustes', tipo: 'upsert', filas: [{ id: 'unico', datos: ajustes }] },
    {
      tabla: 'empleados',
      tipo: 'upsert',
      filas: [
        {
          id: 'emp-dueno',
          datos: { id: 'emp-dueno', nombre: 'Dueño', codigo: codigoDueno, zonas: [], esDueno: true, activo: true },
        },
      ],
    },
    {
      tabla: 'estaciones',
      tipo: 'upsert',
      filas: [
        { id: 'est-cocina', datos: estacion('est-cocina', 'Cocina', '#fb923c', '🍳') },
        { id: 'est-barra', datos: estacion('est-barra', 'Barra', '#2dd4bf', '🍺') },
      ],
    },
  ];
}

/** The desktop shell's command bridge, when the page runs inside it. */
export function hayEscritorio(): boolean {
  return (
    typeof (globalThis as { velantroEscritorio?: { invocar?: unknown } }).velantroEscritorio?.invocar === 'function'
  );
}

export function invocarEscritorio(comando: string, argumentos: Record<string, unknown> = {}): Promise<unknown> | null {
  const e = (globalThis as { velantroEscritorio?: { invocar?: (c: string, a: unknown) => Promise<unknown> } })
    .velantroEscritorio;
  return e?.invocar ? e.invocar(comando, argumentos) : null;
}
