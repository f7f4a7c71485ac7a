// The arithmetic of a counted close: which methods are asked for, and how the typed money compares
// with what the system recorded. Pure, so the dialog and the store action agree to the cent.
import { centavos, esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import type { Corte } from '../cuentas/corte';
import type { Registro } from '../registro/tipos';

/** What the business counted, as the close dialog returns it. */
export interface Declarado {
  porMetodo: { metodo: string; monto: number }[];
  efectivoEnCaja: number;
  dolaresEnCaja?: number;
  total: number;
  nota: string;
}

/** A stored cut may be old or partial: every reader goes through this shape. */
export type CorteGuardado = Partial<Omit<Corte, 'declarado'>> & {
  id: string;
  declarado?: Declarado | null;
  diferenciaEfectivo?: number;
  automatico?: boolean;
  /** Only on a cut shown with its late declaration: when that was written. */
  declaradoTarde?: string;
  hash?: string;
  hashAnterior?: string;
};

/**
 * a − b in cents, with both sides squared in thousandths first and the half rounded away from zero:
 * 0.005 is a difference and 0.004 is not, which subtracting floats gets wrong.
 */
export function diferenciaCentavos(a: unknown, b: unknown): number {
  const d = Math.round(num(a) * 1000) - Math.round(num(b) * 1000);
  const c = Math.floor((Math.abs(d) + 5) / 10);
  return c === 0 ? 0 : (Math.sign(d) * c) / 100;
}

/** A typed amount: its number, 0 when empty or unreadable. */
export function montoTecleado(texto: string | undefined): number {
  const t = (texto ?? '').trim().replace(',', '.');
  if (!t) return 0;
  const n = Number(t);
  return Number.isFinite(n) ? n : 0;
}

/** The settings' methods in order, then each method the shift charged in that they no longer name. */
export function metodosDelCierre(r: Pick<Registro, 'ajustes'> | null, previo: CorteGuardado): string[] {
  const deAjustes = listaDe((r?.ajustes.operacion as { metodosPago?: unknown } | undefined)?.metodosPago).filter(
    (m): m is string => typeof m === 'string',
  );
  const extra = listaDe(previo.cobradoPorMetodo)
    .map((m) => (esObjeto(m) ? textoDe(m.metodo) : ''))
    .filter((m) => m && !deAjustes.includes(m));
  return [...deAjustes, ...new Set(extra)];
}

export function registradoDe(previo: CorteGuardado, metodo: string): number {
  const m = listaDe(previo.cobradoPorMetodo).find((x) => esObjeto(x) && x.metodo === metodo);
  return esObjeto(m) ? num(m.monto) : 0;
}

export function dolaresDe(previo: CorteGuardado): { montoMoneda: number; enPesos: number } | null {
  const u = listaDe(previo.cobradoPorMoneda).find((x) => esObjeto(x) && x.moneda === 'USD');
  return esObjeto(u) ? { montoMoneda: num(u.montoMoneda), enPesos: num(u.enPesos) } : null;
}

/** The change given in pesos for dollar payments: what the dollars were worth beyond what they paid. */
export function cambioEnPesos(previo: CorteGuardado): number {
  const u = dolaresDe(previo);
  if (!u) return 0;
  const excedente = centavos(u.enPesos - registradoDe(previo, 'Dólares'));
  return excedente > 0.005 ? excedente : 0;
}

export interface Tecleado {
  metodos: Record<string, string>;
  efectivo: string;
  dolares: string;
  nota: string;
}

export interface Cuadre {
  y: number;
  N: number;
  C: number;
  E: number;
  cuadra: boolean;
  negativo: boolean;
  declarado: Declarado;
}

export function cuadre(metodos: string[], previo: CorteGuardado, t: Tecleado): Cuadre {
  const porMetodo = metodos.map((metodo) => ({ metodo, monto: montoTecleado(t.metodos[metodo]) }));
  const y = porMetodo.reduce((s, m) => s + m.monto, 0);
  const efectivo = montoTecleado(t.efectivo);
  const u = dolaresDe(previo);
  const dolares = montoTecleado(t.dolares);
  const N = diferenciaCentavos(y, previo.ventaTotal);
  const C = diferenciaCentavos(efectivo, previo.efectivoEsperado);
  const E = u ? diferenciaCentavos(dolares, u.montoMoneda) : 0;
  const negativo = porMetodo.some((m) => m.monto < 0) || efectivo < 0 || (u !== null && dolares < 0);
  const declarado: Declarado = {
    porMetodo,
    efectivoEnCaja: efectivo,
    ...(u ? { dolaresEnCaja: dolares } : {}),
    total: centavos(y),
    nota: t.nota.trim(),
  };
  return { y, N, C, E, cuadra: N === 0 && C === 0 && E === 0, negativo, declarado };
}

/** A stored cut with its late declaration merged in, when one names it. */
export function conDeclaracion(r: Pick<Registro, 'declaraciones'> | null, corte: CorteGuardado): CorteGuardado {
  if (corte.declarado) return corte;
  const d = listaDe(r?.declaraciones).find((x) => esObjeto(x) && x.corteId === corte.id);
  if (!esObjeto(d) || !esObjeto(d.declarado)) return corte;
  return {
    ...corte,
    declarado: d.declarado as unknown as Declarado,
    diferencia: num(d.diferencia),
    diferenciaEfectivo: num(d.diferenciaEfectivo),
    declaradoTarde: textoDe(d.fecha),
  };
}

/** Automatic cuts still waiting for their count, newest first as the register keeps them. */
export function cortesSinDeclarar(r: Pick<Registro, 'declaraciones' | 'cortes'> | null): CorteGuardado[] {
  if (!r) return [];
  const declarados = new Set(listaDe(r.declaraciones).map((d) => (esObjeto(d) ? textoDe(d.corteId) : '')));
  return (listaDe(r.cortes) as CorteGuardado[]).filter(
    (c) => esObjeto(c) && c.automatico === true && !c.declarado && !declarados.has(c.id),
  );
}
