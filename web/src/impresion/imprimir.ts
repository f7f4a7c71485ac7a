// The ways a ticket reaches paper: raw bytes relayed by the hub for a "generica" printer, ePOS-Print
// from the browser for any other brand. Every operation answers true or false and never throws: the
// caller picks the fallback (the browser's print dialog, or a report).
import { miembro, textoDe } from '../comun/numeros';
import type { Registro } from '../registro/tipos';
import { modoActual, transporteActivo } from '../sincro/registro';
import { imprimirEpos } from './epos';
import { bytesLineas, bytesPrueba, bytesTicketCuenta, lineasEpos } from './flujos';
import { impresoraDeCaja, modeloPrueba, type Impresora, type ModeloTicket } from './modelo';

export const PUERTO_IMPRESORA = 9100;

function puertoDe(i: Impresora): number {
  const p = i.puerto;
  return typeof p === 'number' && Number.isInteger(p) && p >= 1 && p <= 65535 ? p : PUERTO_IMPRESORA;
}

const esGenerica = (i: Impresora) => i.marca === 'generica';

/** Whether this tab talks to a hub that relays raw printing (run modes caja and lan). */
export function hayImpresionCruda(): boolean {
  const modo = modoActual();
  return (modo === 'caja' || modo === 'lan') && typeof transporteActivo()?.imprimir === 'function';
}

export async function imprimirCrudo(impresora: Impresora, bytes: Uint8Array): Promise<boolean> {
  if (!esGenerica(impresora) || !hayImpresionCruda()) return false;
  try {
    return (await transporteActivo()!.imprimir!(impresora.ip, puertoDe(impresora), bytes)) === true;
  } catch {
    return false;
  }
}

export async function imprimirTicketCuenta(r: Pick<Registro, 'ajustes'>, modelo: ModeloTicket): Promise<boolean> {
  const i = impresoraDeCaja(r.ajustes);
  if (!i) return false;
  return esGenerica(i) ? imprimirCrudo(i, bytesTicketCuenta(modelo, i.ancho)) : imprimirEpos(i.ip, lineasEpos(modelo));
}

export async function imprimirLineas(r: Pick<Registro, 'ajustes'>, lineas: readonly string[]): Promise<boolean> {
  const i = impresoraDeCaja(r.ajustes);
  if (!i) return false;
  if (esGenerica(i)) return imprimirCrudo(i, bytesLineas(lineas, i.ancho));
  // The bold marker is an instruction for the raw ticket; on an ePOS printer it would print as "**".
  return imprimirEpos(
    i.ip,
    lineas.map((l) => (l.startsWith('**') ? l.slice(2) : l)),
  );
}

export async function probarImpresora(r: Registro, impresora: Impresora): Promise<boolean> {
  if (esGenerica(impresora)) {
    const nombre = textoDe(miembro(miembro(r.ajustes, 'negocio'), 'nombreComercial'));
    return imprimirCrudo(impresora, bytesPrueba(impresora, nombre));
  }
  return imprimirEpos(impresora.ip, lineasEpos(modeloPrueba(r.ajustes)));
}
