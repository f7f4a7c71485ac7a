// The store actions of invoicing and the calls to the stamping service: through the hub's relay when
// there is a hub, straight to the service in demo mode, never from the cloud (its settings document is
// read by every device, so the service token cannot live there).
import { esObjeto, listaDe, miembro, textoDe } from '../comun/numeros';
import { copiaJson } from '../registro/tablas';
import type { Registro } from '../registro/tipos';
import { modoActual, transporteActivo, useSesion } from '../sincro/registro';
import { mutar } from '../acciones/comunes';
import { configDe, diaLocal, type ConfigFacturacion, type Factura, type Receptor, type Solicitud } from './modelo';

export const SIN_NUBE = 'La facturación necesita la caja principal: el token del servicio no se guarda en la nube';
export const SOLO_HTTPS = 'El servicio de timbrado debe ser https';
export const SIN_SERVICIO = 'Falta el servicio de timbrado (lo configura el proveedor)';
export const SIN_RED = 'No se alcanzó el servicio de timbrado (¿hay internet?)';
const SIN_RED_CORTO = 'No se alcanzó el servicio de timbrado';
export const LIMITE_TIMBRADO_MS = 60_000;

// ---- Store actions ----

function folioNumero(v: unknown): number {
  const n = typeof v === 'number' ? v : Number.parseInt(textoDe(v), 10);
  return Number.isFinite(n) ? n : 0;
}

/** Sets the invoicing settings as a whole; the first time `activa` is on, that local day is kept as
 * the start of the global periods. */
export function guardarFacturacion(cfg: ConfigFacturacion): void {
  const nuevo = copiaJson(cfg);
  mutar((r: Registro) => {
    const antes = r.ajustes.facturacion;
    const desde = esObjeto(antes) && typeof antes.activaDesde === 'string' ? antes.activaDesde : nuevo.activaDesde;
    if (desde) nuevo.activaDesde = desde;
    else if (nuevo.activa) nuevo.activaDesde = diaLocal(Date.now());
    r.ajustes = { ...r.ajustes, facturacion: nuevo };
  });
}

/** Raises the counter of that kind of invoice past `folio` (the larger of the two). */
function subirFolio(r: Registro, tipo: 'individual' | 'global', folio: unknown): void {
  const g = r.ajustes.facturacion;
  if (!esObjeto(g)) return;
  const clave = tipo === 'global' ? 'folioGlobalSiguiente' : 'folioSiguiente';
  const actual = typeof g[clave] === 'number' ? (g[clave] as number) : 1;
  r.ajustes = { ...r.ajustes, facturacion: { ...g, [clave]: Math.max(actual, folioNumero(folio) + 1) } };
}

export function registrarFactura(factura: Factura): void {
  const copia = copiaJson(factura);
  mutar((r: Registro) => {
    r.facturas = [...(Array.isArray(r.facturas) ? r.facturas : []), copia];
    subirFolio(r, copia.tipo === 'global' ? 'global' : 'individual', copia.folio);
  });
}

/** A folio sent whose answer never came may be stamped already: it is never sent again. */
export function gastarFolio(tipo: 'individual' | 'global', folio: unknown): void {
  mutar((r: Registro) => subirFolio(r, tipo, folio));
}

export function actualizarFactura(id: string, cambios: Partial<Factura>): void {
  const copia = copiaJson(cambios);
  mutar((r: Registro) => {
    if (!Array.isArray(r.facturas)) return;
    r.facturas = r.facturas.map((f) => (f?.id === id ? { ...f, ...copia } : f));
  });
}

export function guardarClienteFiscal(receptor: Receptor): void {
  const copia = copiaJson(receptor);
  mutar((r: Registro) => {
    const g = r.ajustes.facturacion;
    if (!esObjeto(g)) return;
    const rfc = textoDe(copia.rfc).toUpperCase();
    const clientes = listaDe(g.clientes).filter((c) => textoDe(miembro(c, 'rfc')).toUpperCase() !== rfc);
    const i = listaDe(g.clientes).findIndex((c) => textoDe(miembro(c, 'rfc')).toUpperCase() === rfc);
    if (i < 0) clientes.push(copia);
    else clientes.splice(i, 0, copia);
    r.ajustes = { ...r.ajustes, facturacion: { ...g, clientes } };
  });
}

/** The members the fiscal-data screen edits; everything else (folios, saved customers and whether the
 * certificate was accepted) stays as stored when it saves. */
export const MIEMBROS_DATOS_FISCALES = [
  'activa',
  'emisor',
  'periodicidadGlobal',
  'claveProdServ',
  'claveUnidad',
  'tasaIva',
  'servicio',
  'serie',
  'serieGlobal',
  'formasPago',
  'leyendaTicket',
  'correoCopia',
] as const;

export function datosFiscalesSobre(
  actual: ConfigFacturacion,
  copia: ConfigFacturacion,
  csdCargado?: true,
): ConfigFacturacion {
  const salida = { ...actual } as unknown as Record<string, unknown>;
  for (const k of MIEMBROS_DATOS_FISCALES) {
    const v = (copia as unknown as Record<string, unknown>)[k];
    if (v === undefined) delete salida[k];
    else salida[k] = v;
  }
  if (csdCargado) salida.csdCargado = true;
  return salida as unknown as ConfigFacturacion;
}

/** Saves the screen's working copy over the settings as they are now. */
export function guardarDatosFiscales(copia: ConfigFacturacion, csdCargado?: true): void {
  mutar((r: Registro) => {
    const actual = configDe(r.ajustes);
    const nuevo = copiaJson(datosFiscalesSobre(actual, copia, csdCargado));
    const antes = r.ajustes.facturacion;
    if (esObjeto(antes) && typeof antes.activaDesde === 'string') nuevo.activaDesde = antes.activaDesde;
    else if (nuevo.activa) nuevo.activaDesde = diaLocal(Date.now());
    r.ajustes = { ...r.ajustes, facturacion: nuevo };
  });
}

// ---- Calls ----

export interface RespuestaTimbrado {
  ok: boolean;
  /** 0: no answer (time limit or network). */
  status: number;
  json: Record<string, unknown>;
}

export interface OpcionesTimbrado {
  method?: 'GET' | 'POST';
  body?: unknown;
}

const sinRespuesta = (): RespuestaTimbrado => ({ ok: false, status: 0, json: {} });
const negativa = (status: number, error: string): RespuestaTimbrado => ({ ok: false, status, json: { error } });

/** Whether the page may call this address itself: https, and in the browser tests' build the loopback service. */
export function direccionPermitida(url: string): boolean {
  let u: URL;
  try {
    u = new URL(url);
  } catch {
    return false;
  }
  if (u.protocol === 'https:') return true;
  return import.meta.env.MODE === 'e2e' && u.protocol === 'http:' && u.hostname === '127.0.0.1';
}

async function leerJson(res: Response): Promise<Record<string, unknown>> {
  try {
    const v = JSON.parse(await res.text()) as unknown;
    return esObjeto(v) ? v : {};
  } catch {
    return {};
  }
}

/**
 * One call to the stamping service. `ruta` starts with "/" and its id segment is already
 * percent-encoded: the relay decodes it once.
 */
export async function llamarTimbrado(
  cfg: ConfigFacturacion,
  ruta: string,
  opciones: OpcionesTimbrado = {},
): Promise<RespuestaTimbrado> {
  const metodo = opciones.method ?? (opciones.body !== undefined ? 'POST' : 'GET');
  const modo = modoActual();
  if (modo === 'nube') return negativa(403, SIN_NUBE);
  if (modo === 'caja' || modo === 'lan') {
    const t = transporteActivo() as {
      timbrado?: (ruta: string, p: Record<string, unknown>) => Promise<RespuestaTimbrado>;
    } | null;
    if (typeof t?.timbrado !== 'function') return sinRespuesta();
    try {
      const r = await t.timbrado(ruta, {
        method: metodo,
        ...(opciones.body !== undefined ? { body: opciones.body } : {}),
      });
      return {
        ok: r.ok === true,
        status: typeof r.status === 'number' ? r.status : 0,
        json: esObjeto(r.json) ? r.json : {},
      };
    } catch {
      return sinRespuesta();
    }
  }
  const base = textoDe(cfg.servicio?.url).trim().replace(/\/+$/, '');
  if (!base) return negativa(409, SIN_SERVICIO);
  if (!direccionPermitida(base)) return negativa(400, SOLO_HTTPS);
  const ctl = new AbortController();
  const reloj = setTimeout(() => ctl.abort(), LIMITE_TIMBRADO_MS);
  try {
    const res = await fetch(base + ruta, {
      method: metodo,
      headers: { 'Content-Type': 'application/json', 'x-token': textoDe(cfg.servicio?.token) },
      cache: 'no-store',
      signal: ctl.signal,
      ...(opciones.body !== undefined ? { body: JSON.stringify(opciones.body) } : {}),
    });
    return { ok: res.ok, status: res.status, json: await leerJson(res) };
  } catch {
    return sinRespuesta();
  } finally {
    clearTimeout(reloj);
  }
}

const textoError = (r: RespuestaTimbrado): string =>
  typeof r.json.error === 'string' && r.json.error ? r.json.error : '';

export type ResultadoTimbrado =
  | { ok: true; id: string; uuid: string; folio: string }
  /** `perdida`: no answer came back, so the service may have stamped the folio. */
  | { ok: false; error: string; perdida?: true };

export async function timbrar(cfg: ConfigFacturacion, solicitud: Solicitud): Promise<ResultadoTimbrado> {
  const r = await llamarTimbrado(cfg, '/timbrar', { method: 'POST', body: solicitud });
  if (r.status === 0) return { ok: false, error: SIN_RED, perdida: true };
  if (r.ok) return { ok: true, id: textoDe(r.json.id), uuid: textoDe(r.json.uuid), folio: textoDe(r.json.folio) };
  const error =
    textoError(r) ||
    (typeof r.json.Message === 'string' && r.json.Message) ||
    `El PAC rechazó la factura (${r.status})`;
  return r.status === 502 && error === SIN_RED ? { ok: false, error, perdida: true } : { ok: false, error };
}

const conId = (clase: string, idPac: string) => `/${clase}/${encodeURIComponent(idPac)}`;

function base64ABytes(b64: string): Uint8Array<ArrayBuffer> | null {
  try {
    const bin = atob(b64.replace(/\s+/g, ''));
    const bytes = new Uint8Array(new ArrayBuffer(bin.length));
    for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    return bytes;
  } catch {
    return null;
  }
}

export async function descargarDelPac(
  cfg: ConfigFacturacion,
  idPac: string,
  clase: 'pdf' | 'xml',
): Promise<Blob | null> {
  if (!idPac) return null;
  const r = await llamarTimbrado(cfg, conId(clase, idPac), { method: 'GET' });
  if (!r.ok) return null;
  const contenido =
    typeof r.json.contenido === 'string' ? r.json.contenido : typeof r.json.Content === 'string' ? r.json.Content : '';
  const bytes = contenido ? base64ABytes(contenido) : null;
  return bytes ? new Blob([bytes], { type: clase === 'pdf' ? 'application/pdf' : 'application/xml' }) : null;
}

async function sinError(r: Promise<RespuestaTimbrado>, defecto: string): Promise<string | null> {
  const x = await r;
  if (x.status === 0) return SIN_RED_CORTO;
  return x.ok ? null : textoError(x) || defecto;
}

export function enviarFacturaPorCorreo(cfg: ConfigFacturacion, idPac: string, correo: string): Promise<string | null> {
  return sinError(
    llamarTimbrado(cfg, conId('correo', idPac), { method: 'POST', body: { correo } }),
    'No se pudo enviar el correo',
  );
}

export function cancelarFactura(
  cfg: ConfigFacturacion,
  idPac: string,
  motivo: string,
  uuidSustituto = '',
): Promise<string | null> {
  return sinError(
    llamarTimbrado(cfg, conId('cancelar', idPac), { method: 'POST', body: { motivo, uuidSustituto } }),
    'El PAC no aceptó la cancelación',
  );
}

export function cargarCsd(
  cfg: ConfigFacturacion,
  certificado: string,
  llave: string,
  clave: string,
): Promise<string | null> {
  const rfc = textoDe(cfg.emisor?.rfc).trim().toUpperCase();
  return sinError(
    llamarTimbrado(cfg, '/csd', { method: 'POST', body: { rfc, certificado, llave, clave } }),
    'El PAC no aceptó el certificado',
  );
}

export async function probarTimbrado(cfg: ConfigFacturacion): Promise<string | null> {
  const r = await llamarTimbrado(cfg, '/estado', { method: 'GET' });
  if (r.status === 0) return SIN_RED_CORTO;
  const error = textoError(r);
  if (error) return error;
  if (r.ok) return typeof r.json.rfc === 'string' && r.json.rfc ? null : 'El servicio respondió pero sin RFC asignado';
  if (r.status === 401) return 'Token del servicio no válido';
  return `El servicio respondió ${r.status}`;
}

/** The name written as `por` of an invoice. */
export function autorFactura(): string {
  return textoDe(useSesion.getState().empleado?.nombre).trim() || 'Administración';
}
