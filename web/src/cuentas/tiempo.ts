// Table time: minutes run, what they cost, and how a duration reads.
import { centavos, listaDe, miembro, num } from '../comun/numeros';
import type { TiempoCuenta } from '../registro/tipos';

function ms(t: unknown): number {
  const x = typeof t === 'string' ? Date.parse(t) : NaN;
  return Number.isFinite(x) ? x : NaN;
}

/** Whole minutes over every stretch, an open one running until ahora. */
export function minutosCorridos(tiempo: TiempoCuenta | null | undefined, ahora: Date | number = Date.now()): number {
  const fin = typeof ahora === 'number' ? ahora : ahora.getTime();
  let total = 0;
  for (const t of listaDe(miembro(tiempo, 'tramos'))) {
    const a = ms(miembro(t, 'inicio'));
    const f = miembro(t, 'fin') == null ? fin : ms(miembro(t, 'fin'));
    const d = f - a;
    if (Number.isFinite(d) && d > 0) total += d;
  }
  return Math.floor(total / 60_000);
}

/** The minutes charged (minimum, then rounded up to the step) and their amount. */
export function cobroTiempo(
  tiempo: TiempoCuenta | null | undefined,
  minutos: number,
): { minutos: number; importe: number } {
  const cobrables = Math.max(num(minutos), num(miembro(tiempo, 'minimoMin')));
  const paso = Math.max(1, num(miembro(tiempo, 'redondeoMin')) || 1);
  const cobrados = Math.ceil(cobrables / paso) * paso;
  return { minutos: cobrados, importe: centavos((cobrados / 60) * num(miembro(tiempo, 'porHora'))) };
}

export function textoDuracion(minutos: number): string {
  const m = Math.max(0, Math.floor(num(minutos)));
  if (m < 60) return `${m} min`;
  const resto = m % 60;
  return `${Math.floor(m / 60)} h` + (resto ? ` ${resto} min` : '');
}
