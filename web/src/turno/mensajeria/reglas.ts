// What the Mensajería tab accepts as typed: recipients, template names, digits and the month's count.
import { esObjeto, textoDe } from '../../comun/numeros';
import { ajuste } from '../../registro/ajustes';
import type { Ajustes } from '../../registro/tipos';
import { CLAVE_WHATSAPP_DEMO, leerDemo } from './correo';

export const MAX_DESTINATARIOS = 10;
const CORREO = /^[^@\s]+@[^@\s]+\.[^@\s]{2,}$/;

/** The list with `texto` added, or the refusal to toast. */
export function agregarDestinatario(lista: readonly string[], texto: string): { lista: string[] } | { error: string } {
  const correo = texto.trim().toLowerCase();
  if (!CORREO.test(correo)) return { error: 'Escribe un correo válido' };
  if (lista.includes(correo)) return { error: 'Ese correo ya está' };
  if (lista.length >= MAX_DESTINATARIOS) return { error: 'Máximo 10 destinatarios' };
  return { lista: [...lista, correo] };
}

export const nombrePlantilla = (t: string) =>
  t
    .toLowerCase()
    .replace(/[^a-z0-9_]/g, '')
    .slice(0, 60);
export const soloDigitos = (t: string, max = 25) => t.replace(/\D/g, '').slice(0, max);
export const enteroNoNegativo = (t: string) => Math.max(0, Math.trunc(Number(t)) || 0);
export const numeroNoNegativo = (t: string) => Math.max(0, Number(t) || 0);

/** The mail member with its defaults, `cambio` applied, ready to be written whole. */
export function conCorreos(a: Ajustes, cambio: Partial<ReturnType<typeof ajuste<'correos'>>>): Ajustes {
  return { ...a, correos: { ...ajuste(a, 'correos'), ...cambio } };
}

export function conWhatsapp(a: Ajustes, cambio: Record<string, unknown>): Ajustes {
  const m = ajuste(a, 'mensajeria');
  return { ...a, mensajeria: { ...m, whatsapp: { ...m.whatsapp, ...cambio } } };
}

/** The hub's month as it keeps it: the local year-month. */
export function mesLocal(d: Date): string {
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`;
}

/** This month's WhatsApp count: the hub's when its month is this one (else 0), or the demo records. */
export function cuentaDelMes(info: Record<string, unknown> | null | undefined, ahora: Date, conCaja: boolean): number {
  const mes = mesLocal(ahora);
  if (conCaja) {
    const w = info?.whatsappMes;
    return esObjeto(w) && w.mes === mes && typeof w.enviados === 'number' ? w.enviados : 0;
  }
  return leerDemo(CLAVE_WHATSAPP_DEMO).filter((x) => {
    const d = new Date(textoDe(x.hora));
    return !Number.isNaN(d.getTime()) && mesLocal(d) === mes;
  }).length;
}
