// The one writer of the settings document: every settings screen hands it the whole document with only
// its own members replaced, and it logs the changes the owner must be able to trace.
import { esObjeto } from '../comun/numeros';
import { FUNCIONES_DE_FABRICA } from '../registro/funciones';
import type { Ajustes, Registro } from '../registro/tipos';
import { copiaJson } from '../registro/tablas';
import { avisar } from '../marco/avisos';
import { registrarBitacora } from '../bitacora/bitacora';
import { mutar, registroActual } from '../acciones/comunes';

type Miembros = Record<string, unknown>;

/** The switches of a settings document with the factory ones overlaid, stored keys beyond them kept. */
export function funcionesDe(ajustes: Miembros | null | undefined): Record<string, boolean> {
  const salida: Record<string, boolean> = { ...FUNCIONES_DE_FABRICA };
  const propias = ajustes?.funciones;
  if (esObjeto(propias)) for (const [k, v] of Object.entries(propias)) if (typeof v === 'boolean') salida[k] = v;
  return salida;
}

/** The log entries a change of settings deserves, in the order they are written. */
export function entradasDeCambio(antes: Miembros, nuevos: Miembros): { tipo: string; texto: string }[] {
  const entradas: { tipo: string; texto: string }[] = [];
  if ((antes.inventarioActivo === true) !== (nuevos.inventarioActivo === true)) {
    entradas.push({
      tipo: 'inventario',
      texto: nuevos.inventarioActivo === true ? 'Encendió el inventario' : 'APAGÓ el inventario',
    });
  }
  const fa = funcionesDe(antes);
  const fn = funcionesDe(nuevos);
  const claves = [...new Set([...Object.keys(FUNCIONES_DE_FABRICA), ...Object.keys(fa), ...Object.keys(fn)])];
  for (const k of claves) {
    if ((fa[k] === true) === (fn[k] === true)) continue;
    entradas.push({ tipo: 'ajustes', texto: `${fn[k] === true ? 'Encendió' : 'Apagó'} la función «${k}»` });
  }
  if (JSON.stringify(antes.seguridad ?? null) !== JSON.stringify(nuevos.seguridad ?? null)) {
    entradas.push({ tipo: 'ajustes', texto: 'Cambió la seguridad (código de autorización o qué acciones lo piden)' });
  }
  return entradas;
}

/** The settings document travels whole in one queued entry: past this size the hub and the cloud
 * would refuse it, so it is never made. */
export const LIMITE_AJUSTES = 1_500_000;

export const AJUSTES_DEMASIADO_GRANDES = 'La imagen es demasiado grande para guardarla';

export function bytesJson(v: unknown): number {
  return new TextEncoder().encode(JSON.stringify(v)).length;
}

/** Replaces the settings with `nuevos`, a complete document, after logging what changed; false (and a
 * toast) when the document would pass the size the queue carries. */
export function guardarAjustes(nuevos: Ajustes): boolean {
  if (bytesJson(nuevos) > LIMITE_AJUSTES) {
    avisar(AJUSTES_DEMASIADO_GRANDES);
    return false;
  }
  const r = registroActual();
  if (r)
    for (const e of entradasDeCambio(r.ajustes as Miembros, nuevos as Miembros)) registrarBitacora(e.tipo, e.texto);
  const copia = copiaJson(nuevos);
  mutar((x: Registro) => {
    x.ajustes = copia;
  });
  return true;
}

/** The current settings with `cambio` applied to a deep copy: what a screen hands to `guardarAjustes`. */
export function ajustesCon(cambio: (a: Ajustes) => void): Ajustes | null {
  const r = registroActual();
  if (!r) return null;
  const copia = copiaJson(r.ajustes);
  cambio(copia);
  return copia;
}

/** Changes the current settings through `guardarAjustes`; false without a register or when refused. */
export function cambiarAjustes(cambio: (a: Ajustes) => void): boolean {
  const nuevos = ajustesCon(cambio);
  return nuevos ? guardarAjustes(nuevos) : false;
}
