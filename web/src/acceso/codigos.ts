// Codes on the page: checked by the hub when there is one (the register then holds no codes), else
// against the register's stored forms, the same three the hub accepts.
import { hexToBytes } from '@noble/hashes/utils.js';
import { hashSecreto, pbkdf2Hex, sha256Hex } from '../comun/cripto';
import { esObjeto } from '../comun/numeros';
import type { Documento, Registro } from '../registro/tipos';
import { guardarPermiso, guardarSesion } from '../sincro/sesiones';
import { transporteConCodigos } from '../sincro/zonas';

const ITERACIONES_MAXIMAS = 2_000_000;
const NO_RECONOCIDO = 'Código no reconocido';
const INCORRECTO = 'Código incorrecto';

/** Equal texts, every character compared when the lengths agree. */
function igualesTiempoConstante(a: string, b: string): boolean {
  if (a.length !== b.length) return false;
  let d = 0;
  for (let i = 0; i < a.length; i++) d |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return d === 0;
}

/**
 * Whether a typed code opens a stored one. A "pbkdf2$" text opens only in its exact written form
 * (decimal count 1..2,000,000, even-length lower-case hex salt, lower-case hex hash); any other
 * "pbkdf2$" text opens nothing, and no count out of range is ever derived.
 */
export async function codigoCoincide(guardado: unknown, codigo: string): Promise<boolean> {
  if (typeof guardado !== 'string' || !guardado || !codigo) return false;
  if (guardado.startsWith('pbkdf2$')) {
    const partes = guardado.split('$');
    if (partes.length !== 4) return false;
    const [, cuenta, sal] = partes as [string, string, string, string];
    // A count with a sign or leading zeros, or upper-case hex, never equals the derived text.
    if (!/^[1-9][0-9]{0,6}$/.test(cuenta) || Number(cuenta) > ITERACIONES_MAXIMAS) return false;
    if (sal.length % 2 !== 0 || !/^[0-9a-f]*$/.test(sal)) return false;
    const n = Number(cuenta);
    const hash = await pbkdf2Hex(codigo, hexToBytes(sal), n);
    return !!hash && igualesTiempoConstante(`pbkdf2$${n}$${sal}$${hash}`, guardado);
  }
  if (/^[0-9a-fA-F]{64}$/.test(guardado))
    return igualesTiempoConstante(await sha256Hex(codigo), guardado.toLowerCase());
  return igualesTiempoConstante(guardado, codigo);
}

/** How a page writer stores a new code: as typed for the hub (which hashes it), else as secret text. */
export async function codigoAGuardar(codigo: string): Promise<string> {
  if (!codigo) return '';
  return transporteConCodigos() ? codigo : hashSecreto(codigo);
}

export async function buscarEmpleadoPorCodigo(r: Registro, codigo: string): Promise<Documento | null> {
  for (const e of r.empleados) {
    if (e.activo === true && (await codigoCoincide(e.codigo, codigo))) return e;
  }
  return null;
}

function mensaje(res: Record<string, unknown>, defecto: string): string {
  return (typeof res.error === 'string' && res.error) || defecto;
}

/** The register's employee the hub answered with, or the answer's own copy when the register lacks it. */
function empleadoDeRespuesta(r: Registro, res: Record<string, unknown>): Documento | null {
  const dado = res.empleado;
  if (!esObjeto(dado) || typeof dado.id !== 'string' || !dado.id) return null;
  return r.empleados.find((e) => e.id === dado.id) ?? (dado as Documento);
}

export type ResultadoEntrada = { empleado: Documento } | { error: string };

/** Login to a zone. With a hub the session it issues is stored; without, the caller checks `puedeEntrar`. */
export async function entrarConCodigo(r: Registro, codigo: string, zona: string): Promise<ResultadoEntrada> {
  const caja = transporteConCodigos();
  if (!caja) {
    const e = await buscarEmpleadoPorCodigo(r, codigo);
    return e ? { empleado: e } : { error: NO_RECONOCIDO };
  }
  const res = await caja.entrar(codigo, zona);
  if (res.error || typeof res.sesion !== 'string' || !res.sesion) return { error: mensaje(res, NO_RECONOCIDO) };
  const e = empleadoDeRespuesta(r, res);
  if (!e) return { error: NO_RECONOCIDO };
  guardarSesion(zona, e.id, res.sesion, typeof res.hasta === 'number' ? res.hasta : undefined);
  return { empleado: e };
}

/** Confirms a person without a login; the error is the hub's own text when it has one. */
export async function revisarEmpleado(r: Registro, codigo: string, soloAdmin: boolean): Promise<ResultadoEntrada> {
  const caja = transporteConCodigos();
  if (caja) {
    const res = await caja.verificar(codigo, soloAdmin ? 'admin' : 'empleado');
    if (res.error || res.ok !== true) return { error: mensaje(res, NO_RECONOCIDO) };
    const e = empleadoDeRespuesta(r, res);
    return e ? { empleado: e } : { error: NO_RECONOCIDO };
  }
  const e = await buscarEmpleadoPorCodigo(r, codigo);
  if (!e) return { error: NO_RECONOCIDO };
  if (soloAdmin && !(e.esDueno === true || (Array.isArray(e.zonas) && e.zonas.includes('admin'))))
    return { error: NO_RECONOCIDO };
  return { empleado: e };
}

export async function verificarEmpleado(r: Registro, codigo: string, soloAdmin = false): Promise<Documento | null> {
  const res = await revisarEmpleado(r, codigo, soloAdmin);
  return 'empleado' in res ? res.empleado : null;
}

/** Null when the authorisation code (or an owner's code) is right, else the text to show. */
export async function revisarAutorizacion(r: Registro, codigo: string): Promise<string | null> {
  const caja = transporteConCodigos();
  if (caja) {
    const res = await caja.verificar(codigo, 'autorizacion');
    if (res.ok === true && !res.error && typeof res.permiso === 'string' && res.permiso) {
      guardarPermiso(res.permiso);
      return null;
    }
    return mensaje(res, INCORRECTO);
  }
  const seguridad = r.ajustes.seguridad;
  if (esObjeto(seguridad) && (await codigoCoincide(seguridad.codigoAutorizacion, codigo))) return null;
  const e = await buscarEmpleadoPorCodigo(r, codigo);
  return e?.esDueno === true ? null : INCORRECTO;
}

export async function autorizar(r: Registro, codigo: string): Promise<boolean> {
  return (await revisarAutorizacion(r, codigo)) === null;
}

/** A settings code (sales panel, time clock): the hub's check, else the stored form. Null when right. */
async function revisarCodigoAjustes(
  para: 'panelVentas' | 'checador',
  guardado: unknown,
  codigo: string,
): Promise<string | null> {
  const caja = transporteConCodigos();
  if (caja) {
    const res = await caja.verificar(codigo, para);
    return res.ok === true && !res.error ? null : mensaje(res, INCORRECTO);
  }
  return (await codigoCoincide(guardado, codigo)) ? null : INCORRECTO;
}

export function revisarPanelVentas(r: Registro, codigo: string): Promise<string | null> {
  return revisarCodigoAjustes('panelVentas', r.ajustes.codigoPanelVentas, codigo);
}
export function revisarChecador(r: Registro, codigo: string): Promise<string | null> {
  const c = r.ajustes.checador;
  return revisarCodigoAjustes('checador', esObjeto(c) ? c.codigo : '', codigo);
}
export async function verificarPanelVentas(r: Registro, codigo: string): Promise<boolean> {
  return (await revisarPanelVentas(r, codigo)) === null;
}
export async function verificarChecador(r: Registro, codigo: string): Promise<boolean> {
  return (await revisarChecador(r, codigo)) === null;
}

/** Time-clock login: with a hub a 3-minute session of zone "checador-<id>". */
export async function entrarChecador(r: Registro, codigo: string): Promise<Documento | null> {
  const caja = transporteConCodigos();
  if (!caja) return buscarEmpleadoPorCodigo(r, codigo);
  const res = await caja.entrar(codigo, 'checador');
  if (typeof res.sesion !== 'string' || !res.sesion) return null;
  const e = empleadoDeRespuesta(r, res);
  if (!e) return null;
  guardarSesion(`checador-${e.id}`, e.id, res.sesion, typeof res.hasta === 'number' ? res.hasta : undefined);
  return e;
}

/** Whether another employee already opens with that code (the hub enforces unique codes itself). */
export async function codigoEnUso(r: Registro, codigo: string, exceptoId?: string | null): Promise<boolean> {
  if (transporteConCodigos() || !codigo) return false;
  for (const e of r.empleados) {
    if (e.id !== exceptoId && (await codigoCoincide(e.codigo, codigo))) return true;
  }
  return false;
}
