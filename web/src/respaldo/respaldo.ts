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

/** The settings as a backup carries them: the stamping service's token never travels, whichever copy it came from. */
function ajustesDeRespaldo(ajustes: unknown): Registro['ajustes'] {
  const copia = copiaJson(ajustes) as Registro['ajustes'];
  const facturacion = esObjeto(copia) ? copia.facturacion : null;
  const servicio = esObjeto(facturacion) ? facturacion.servicio : null;
  if (esObjeto(servicio)) delete servicio.token;
  return copia;
}

/**
 * The backup record. Its register shares the live register's lists, which the store never changes in
 * place (every change makes new ones): a deep copy of a year of cuts would cost more than writing it.
 * Only the settings are copied, to drop the token. The record is for writing out, not for changing.
 */
export function armarRespaldo(r: Registro, ahora: Date = new Date()): Respaldo {
  return {
    formato: FORMATO_RESPALDO,
    version: VERSION_RESPALDO,
    negocio: nombreNegocio(r),
    fecha: ahora.toISOString(),
    resumen: resumenRegistro(r),
    registro: { ...r, ajustes: ajustesDeRespaldo(r.ajustes) },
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

/**
 * The backup as JSON indented by one blank down to each document of the register, every document
 * written on one line: fully indented, a year of cuts comes out 1.7 times longer and twice as slow
 * to write, for a file nobody reads by eye. Any JSON reader reads it the same. The pieces go to the
 * file as they are: joining tens of megabytes into one text first would cost as much again.
 */
export function partesRespaldo(b: Respaldo): string[] {
  const partes: string[] = [];
  const miembros = (o: object, sangria: string, valor: (k: string, v: unknown) => boolean) => {
    let primero = true;
    partes.push('{');
    for (const [k, v] of Object.entries(o)) {
      const marca = partes.length;
      partes.push(`${primero ? '' : ','}\n${sangria}${JSON.stringify(k)}: `);
      if (valor(k, v)) primero = false;
      else partes.length = marca;
    }
    partes.push(primero ? '}' : `\n${sangria.slice(1)}}`);
  };
  const plano = (v: unknown): boolean => {
    const t = JSON.stringify(v);
    if (t === undefined) return false;
    partes.push(t);
    return true;
  };
  const documentos = (v: unknown): boolean => {
    if (!Array.isArray(v) || !v.length) return plano(v);
    partes.push('[');
    v.forEach((x, i) => partes.push(i ? ',\n   ' : '\n   ', JSON.stringify(x) ?? 'null'));
    partes.push('\n  ]');
    return true;
  };
  miembros(b, ' ', (k, v) => {
    if (k !== 'registro' || typeof v !== 'object' || v === null) return plano(v);
    miembros(v, '  ', (_k, x) => documentos(x));
    return true;
  });
  return partes;
}

export function textoRespaldo(b: Respaldo): string {
  return partesRespaldo(b).join('');
}

/** True once the browser was handed the file (also inside the desktop window: a plain download). */
export function descargarRespaldo(r: Registro): boolean {
  try {
    const ahora = new Date();
    const direccion = URL.createObjectURL(
      new Blob(partesRespaldo(armarRespaldo(r, ahora)), { type: 'application/json' }),
    );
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

// JSON lengths of register members already measured: a list the store did not replace keeps its length.
const largos = new WeakMap<object, number>();

function largoJson(v: unknown): number | undefined {
  if (typeof v !== 'object' || v === null) return JSON.stringify(v)?.length;
  const guardado = largos.get(v);
  if (guardado !== undefined) return guardado;
  const n = JSON.stringify(v)?.length;
  if (n !== undefined) largos.set(v, n);
  return n;
}

/** The length of the backup's JSON without indentation, member by member, without writing it. */
export function largoRespaldo(r: Registro): number {
  const { registro, ...portada } = armarRespaldo(r);
  let cuerpo = 2;
  let miembros = 0;
  for (const [k, v] of Object.entries(registro)) {
    const n = k === 'ajustes' ? JSON.stringify(v)?.length : largoJson(v);
    if (n === undefined) continue;
    cuerpo += JSON.stringify(k).length + 1 + n;
    miembros++;
  }
  if (miembros > 1) cuerpo += miembros - 1;
  // The cover with a one-character register in its place, then the register's own length.
  return JSON.stringify({ ...portada, registro: 0 }).length - 1 + cuerpo;
}

/** The size of the backup's JSON without indentation, as a short text. */
export function pesoRespaldo(r: Registro): string {
  return textoDePeso(largoRespaldo(r));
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
  if (!copia || !Array.isArray(copia.bitacora))
    bitacora = await leerBitacora({ limite: LIMITE_BITACORA }).catch(() => []);
  const registro = (copia ? { ...copia, rev: local.rev } : copiaJson(local)) as Registro & { bitacora?: unknown[] };
  if (bitacora) registro.bitacora = bitacora;
  return registro;
}
