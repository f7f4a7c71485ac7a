// Checking a chosen backup file and putting its register back. Restoring only adds what is missing:
// the hub never overwrites a row it holds, and the page without a hub does the same.
import { esObjeto } from '../comun/numeros';
import { TABLAS_LISTA } from '../registro/tablas';
import type { Registro } from '../registro/tipos';
import { aplicar, recargarRegistro, transporteActivo } from '../sincro/registro';
import { FORMATO_RESPALDO, VERSION_RESPALDO, type Respaldo } from './respaldo';

/** The hub's limit for a restore body: a bigger file is refused before it is read. */
export const LIMITE_RESTAURAR = 256 * 1024 * 1024;
export const RESPALDO_DEMASIADO_GRANDE = '⛔ El respaldo es más grande de lo que la caja acepta';
export const PALABRA_RESTAURAR = 'RESTAURAR';

export type Validacion = { ok: Respaldo } | { error: string };

/** The four checks of a backup file, in their order. */
export function validarRespaldo(texto: string): Validacion {
  let v: unknown;
  try {
    v = JSON.parse(texto);
  } catch {
    return { error: 'El archivo no se puede leer: ¿seguro que es un respaldo de Velantro?' };
  }
  if (!esObjeto(v) || v.formato !== FORMATO_RESPALDO) return { error: 'Ese archivo no es un respaldo de Velantro' };
  const registro = v.registro;
  if (!esObjeto(registro) || !esObjeto(registro.ajustes) || !esObjeto(registro.ajustes.negocio))
    return { error: 'El respaldo está incompleto o dañado' };
  if (typeof v.version === 'number' && v.version > VERSION_RESPALDO)
    return { error: 'Ese respaldo viene de una versión más nueva del sistema' };
  return { ok: v as unknown as Respaldo };
}

/** What the confirmation field holds: whatever is typed, in capitals. */
export function confirmacionRestaurar(typed: string): string {
  return typed.toUpperCase();
}

interface TransporteRestaurar {
  restaurar?: (registro: Registro, alProgreso: (t: string) => void) => Promise<string | null>;
}

/** The documents of the backup whose (table, id) the register lacks, added to it; nothing else changes. */
export function anadirLoQueFalta(r: Registro, respaldo: Registro): void {
  const destino = r as unknown as Record<string, unknown>;
  const origen = respaldo as unknown as Record<string, unknown>;
  for (const tabla of [...TABLAS_LISTA, 'cortes'] as const) {
    const traidas = origen[tabla];
    if (!Array.isArray(traidas)) continue;
    const propias = Array.isArray(destino[tabla]) ? (destino[tabla] as unknown[]) : [];
    const ids = new Set(propias.map((d) => (esObjeto(d) ? d.id : undefined)));
    const nuevas = traidas.filter((d) => esObjeto(d) && typeof d.id === 'string' && d.id && !ids.has(d.id));
    if (nuevas.length) destino[tabla] = [...propias, ...(JSON.parse(JSON.stringify(nuevas)) as unknown[])];
  }
}

/** Null on success, else the error text. With the hub: its restore, then the register read again from
 * it; without one: what is missing is added through `aplicar`. */
export async function restaurarRespaldo(registro: Registro, alProgreso: (t: string) => void): Promise<string | null> {
  const t = transporteActivo() as TransporteRestaurar | null;
  if (t?.restaurar) {
    const error = await t.restaurar(registro, alProgreso);
    if (error) return error;
    await recargarRegistro();
    return null;
  }
  await aplicar((r) => anadirLoQueFalta(r, registro));
  alProgreso('Listo');
  return null;
}
