// The business tab's rules apart from its screen: typed numbers, payment methods, codes and merged records.
import { esObjeto } from '../comun/numeros';
import { FABRICA } from '../registro/fabrica';
import type { Ajustes } from '../registro/tipos';

/** A typed integer clamped to min..max; `siNo` when unreadable. */
export function enteroEn(texto: string, min: number, max: number, siNo = min): number {
  const n = Math.round(Number(texto));
  if (texto.trim() === '' || !Number.isFinite(n)) return siNo;
  return Math.min(max, Math.max(min, n));
}

/** The payment methods typed as a comma list; null when nothing is left. */
export function metodosDeTexto(texto: string): string[] | null {
  const metodos = texto
    .split(',')
    .map((m) => m.trim())
    .filter(Boolean);
  return metodos.length ? metodos : null;
}

const TRIVIALES = [
  FABRICA.codigoDueno,
  FABRICA.codigoAutorizacion,
  FABRICA.codigoPanelVentas,
  '1111',
  '123456',
  '000000',
];

/** Why a typed code cannot be stored, or null when it can. */
export function rechazoDeCodigo(codigo: string): string | null {
  if (!/^\d{4,6}$/.test(codigo)) return 'El código debe ser de 4 a 6 dígitos';
  if (TRIVIALES.includes(codigo)) return 'Ese código es demasiado fácil: elige otro';
  return null;
}

export interface Candados {
  avisoDuplicado: { activo: boolean; minutos: number; tambienMismaPersona: boolean };
  duenoDeMesa: { activo: boolean; modo: 'tomar' | 'registrar' };
}

/** `candados` with its defaults merged member by member. */
export function candadosDe(a: Ajustes): Candados {
  const c = esObjeto(a.candados) ? a.candados : {};
  const aviso = esObjeto(c.avisoDuplicado) ? c.avisoDuplicado : {};
  const dueno = esObjeto(c.duenoDeMesa) ? c.duenoDeMesa : {};
  return {
    avisoDuplicado: {
      activo: typeof aviso.activo === 'boolean' ? aviso.activo : true,
      minutos: typeof aviso.minutos === 'number' ? aviso.minutos : 3,
      tambienMismaPersona: aviso.tambienMismaPersona === true,
    },
    duenoDeMesa: { activo: dueno.activo === true, modo: dueno.modo === 'tomar' ? 'tomar' : 'registrar' },
  };
}

/** `pideCodigoSiempre` with `zona` added (appended) or removed. */
export function conZona(lista: unknown, zona: string, pide: boolean): string[] {
  const actual = Array.isArray(lista) ? lista.filter((z): z is string => typeof z === 'string') : [];
  const sin = actual.filter((z) => z !== zona);
  return pide ? [...sin, zona] : sin;
}
