// The vendor technician's store actions and login. With the hub, it decides and keeps the secrets; without
// one (demo), the register keeps them in their salted stored form and the plain code is only returned.
import { codigoAGuardar, codigoCoincide } from '../acceso/codigos';
import type { Registro } from '../registro/tipos';
import { detectarEntorno } from '../sincro/entorno';
import { aplicar, modoActual, transporteActivo, type Modo } from '../sincro/registro';
import { guardarTokenProveedor } from '../sincro/sesiones';

export const MINIMO_CLAVE_SUPER = 10;
export const PROVEEDOR_SIN_CAJA = 'El acceso del proveedor necesita la caja principal';

interface TransporteProveedor {
  superEntrar?: (cuerpo: unknown) => Promise<Record<string, unknown>>;
  superAccion?: (accion: string, datos?: Record<string, unknown>) => Promise<Record<string, unknown>>;
  info?: () => Promise<Record<string, unknown> | null>;
}

const proveedorDe = () => transporteActivo() as TransporteProveedor | null;
const errorDe = (r: Record<string, unknown>, defecto: string) => (typeof r.error === 'string' && r.error) || defecto;

export async function cambiarClaveSuper(clave: string): Promise<string | null> {
  const t = proveedorDe();
  if (t?.superAccion) {
    const r = await t.superAccion('clave', { clave });
    return r.ok === true ? null : errorDe(r, 'No se pudo');
  }
  const guardada = await codigoAGuardar(clave);
  await aplicar((r) => {
    r.ajustes.claveSuperAdmin = guardada;
  });
  return null;
}

/** Six digits: a strong random 32-bit number modulo 1,000,000, with leading zeros. */
export function codigoTemporal(aleatorio: () => number = () => crypto.getRandomValues(new Uint32Array(1))[0]!): string {
  return String(aleatorio() % 1_000_000).padStart(6, '0');
}

/** A temporary owner code, or null. */
export async function restablecerDueno(aleatorio?: () => number): Promise<string | null> {
  const t = proveedorDe();
  if (t?.superAccion) {
    const r = await t.superAccion('dueno');
    return typeof r.codigo === 'string' && r.codigo ? r.codigo : null;
  }
  const codigo = codigoTemporal(aleatorio);
  const guardado = await codigoAGuardar(codigo);
  await aplicar((r) => {
    const dueno = r.empleados.find((e) => e.esDueno === true);
    if (dueno) {
      dueno.codigo = guardado;
      dueno.activo = true;
    }
    r.ajustes.codigoRecuperacion = guardado;
  });
  return codigo;
}

export type Credencial = { clave: string } | { boletoServicio: string };

/** Null when access is granted, else the error text. */
export async function entrarProveedor(
  registro: Registro | null,
  credencial: Credencial,
  modo: Modo = modoActual(),
): Promise<string | null> {
  if (modo === 'nube') return PROVEEDOR_SIN_CAJA;
  const t = proveedorDe();
  if (t?.superEntrar) {
    const r = await t.superEntrar(credencial);
    if (typeof r.super === 'string' && r.super) {
      guardarTokenProveedor(r.super);
      return null;
    }
    return errorDe(r, 'Acceso denegado');
  }
  if (
    'clave' in credencial &&
    credencial.clave &&
    (await codigoCoincide(registro?.ajustes.claveSuperAdmin, credencial.clave))
  )
    return null;
  return 'Contraseña incorrecta';
}

/** "NUBE-" and the first label of the cloud project's host in capitals ("NUBE" when it does not parse). */
export function idDeNube(url: string | null | undefined): string {
  try {
    const etiqueta = new URL(String(url)).hostname.split('.')[0];
    return etiqueta ? `NUBE-${etiqueta.toUpperCase()}` : 'NUBE';
  } catch {
    return 'NUBE';
  }
}

/** The identifier shown on the login card. */
export async function idInstalacionPagina(
  modo: Modo = modoActual(),
  urlNube: () => Promise<string | null | undefined> = async () => (await detectarEntorno()).nube?.url,
): Promise<string> {
  if (modo === 'demo') return 'DEMO';
  if (modo === 'nube') return idDeNube(await urlNube());
  const info = await proveedorDe()?.info?.();
  return typeof info?.idInstalacion === 'string' ? info.idInstalacion : '';
}
