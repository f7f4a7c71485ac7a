// The register as one file the owner keeps: how it is built, named, sized and handed to the browser.
import { esObjeto, textoDe } from '../comun/numeros';
import { copiaJson, lista } from '../registro/tablas';
import type { Registro } from '../registro/tipos';
import { transporteActivo, useRegistro } from '../sincro/registro';
import { leerBitacora } from '../bitacora/bitacora';
import { mutar } from '../acciones/comunes';

export const FORMATO_RESPALDO = 'velantro-respaldo';
export const VERSION_RESPALDO = 1;
export const LIBERAR_RESPALDO_MS = 4_000;
const DIA_MS = 86_400_000;
export const LIMITE_BITACORA = 20_000;

export interface ResumenRegistro {
  productos: number;
  categorias: number;
  insumos: number;
  promociones: number;
  empleados: number;
  estaciones: number;
  secciones: number;
  mesas: number;
  cortes: number;
  jornadas: number;
  cuentasAbiertas: number;
}

export interface Respaldo {
  formato: typeof FORMATO_RESPALDO;
  version: number;
  negocio: string;
  fecha: string;
  resumen: ResumenRegistro;
  registro: Registro & { bitacora?: unknown[] };
}

/** The counts a backup carries on its cover; missing or malformed lists count 0. */
export function resumenRegistro(r: Registro): ResumenRegistro {
  return {
    productos: lista(r, 'productos').length,
    categorias: lista(r, 'categorias').length,
    insumos: lista(r, 'insumos').length,
    promociones: lista(r, 'promos').length,
    empleados: lista(r, 'empleados').length,
    estaciones: lista(r, 'estaciones').length,
    secciones: lista(r, 'secciones').length,
    mesas: lista(r, 'mesas').length,
    cortes: lista(r, 'cortes').length,
    jornadas: lista(r, 'jornadas').length,
    cuentasAbiertas: lista(r, 'cuentas').filter((c) => c?.estatus === 'abierta').length,
  };
}

function nombreNegocio(r: Registro): string {
  const negocio = esObjeto(r.ajustes) && esObjeto(r.ajustes.negocio) ? r.ajustes.negocio : {};
  return textoDe(negocio.nombreComercial);
}

/** The stamping service's token never travels in a backup, whichever copy it was built from. */
function sinTokenTimbrado(registro: Registro): void {
  const facturacion = esObjeto(registro.ajustes) ? registro.ajustes.facturacion : null;
  const servicio = esObjeto(facturacion) ? facturacion.servicio : null;
  if (esObjeto(servicio)) delete servicio.token;
}

export function armarRespaldo(r: Registro, ahora: Date = new Date()): Respaldo {
  const registro = copiaJson(r);
  sinTokenTimbrado(registro);
  return {
    formato: FORMATO_RESPALDO,
    version: VERSION_RESPALDO,
    negocio: nombreNegocio(r),
    fecha: ahora.toISOString(),
    resumen: resumenRegistro(r),
    registro,
  };
}

/** Lower case, accents dropped, every other run of characters a single "-", none at the ends. */
export function slug(texto: string): string {
  return texto
    .normalize('NFD')
    .replace(/\p{M}+/gu, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
}

const dos = (n: number) => String(n).padStart(2, '0');

/** Local date and time as YYYY-MM-DD-HHMM. */
export function marcaLocal(d: Date): string {
  return `${d.getFullYear()}-${dos(d.getMonth() + 1)}-${dos(d.getDate())}-${dos(d.getHours())}${dos(d.getMinutes())}`;
}

export function nombreRespaldo(r: Registro, ahora: Date = new Date()): string {
  return `respaldo-${slug(nombreNegocio(r)) || 'restaurante'}-${marcaLocal(ahora)}.json`;
}

/** True once the browser was handed the file (also inside the desktop window: a plain download). */
export function descargarRespaldo(r: Registro): boolean {
  try {
    const ahora = new Date();
    const texto = JSON.stringify(armarRespaldo(r, ahora), null, 1);
    const direccion = URL.createObjectURL(new Blob([texto], { type: 'application/json' }));
    const a = document.createElement('a');
    a.href = direccion;
    a.download = nombreRespaldo(r, ahora);
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(direccion), LIBERAR_RESPALDO_MS);
    return true;
  } catch {
    return false;
  }
}

export function textoDePeso(bytes: number): string {
  if (bytes < 1_024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${Math.round(bytes / 1_024)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

/** The size of the backup's JSON without indentation, as a short text. */
export function pesoRespaldo(r: Registro): string {
  return textoDePeso(JSON.stringify(armarRespaldo(r)).length);
}

/** Whole days since an instant, rounded down (a future one counts as today); null when never or unreadable. */
export function diasDesde(hora: unknown, ahora: number = Date.now()): number | null {
  if (typeof hora !== 'string' || !hora) return null;
  const t = Date.parse(hora);
  if (Number.isNaN(t)) return null;
  return Math.max(0, Math.floor((ahora - t) / DIA_MS));
}

/** Stamps the settings with the moment a backup was downloaded. */
export function marcarRespaldo(): void {
  mutar((r) => {
    r.ajustes.ultimoRespaldo = new Date().toISOString();
  });
}

/**
 * What a downloaded backup holds: the hub's full copy (with this page's `rev`) when the back end offers
 * one and this session may have it, else the page's own register; the log read here when the copy
 * brought none.
 */
export async function registroParaRespaldo(): Promise<Registro | null> {
  const local = useRegistro.getState().r;
  if (!local) return null;
  const t = transporteActivo() as { respaldoCompleto?: () => Promise<Record<string, unknown> | null> } | null;
  let copia: Record<string, unknown> | null = null;
  if (t && typeof t.respaldoCompleto === 'function') {
    try {
      const c = await t.respaldoCompleto();
      copia = esObjeto(c) && esObjeto(c.ajustes) ? c : null;
    } catch {
      copia = null;
    }
  }
  let bitacora: unknown[] | null = null;
  if (!copia || !Array.isArray(copia.bitacora)) bitacora = await leerBitacora({ limite: LIMITE_BITACORA }).catch(() => []);
  const registro = (copia ? { ...copia, rev: local.rev } : copiaJson(local)) as Registro & { bitacora?: unknown[] };
  if (bitacora) registro.bitacora = bitacora;
  return registro;
}
