// Readings of untrusted document members, as the hub reads them: a value that is not a finite
// number is 0 for every money rule (the text "10" included), a member that is not a text is "".

export function num(v: unknown): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

/** Clamped to at least 0. */
export function noNegativo(v: unknown): number {
  const x = num(v);
  return x > 0 ? x : 0;
}

/** Clamped to 0..100. */
export function porcentaje(v: unknown): number {
  return Math.min(100, Math.max(0, num(v)));
}

/** Nearest cent, a half away from zero (the hub's std::round). */
export function centavos(x: number): number {
  if (!Number.isFinite(x)) return 0;
  const r = x < 0 ? -Math.round(-x * 100) : Math.round(x * 100);
  return r / 100 + 0; // + 0 turns -0 into 0
}

export function textoDe(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

export function esObjeto(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** A member of an object, or undefined for anything that is not one. */
export function miembro(v: unknown, clave: string): unknown {
  return esObjeto(v) ? v[clave] : undefined;
}

export function listaDe(v: unknown): unknown[] {
  return Array.isArray(v) ? v : [];
}
