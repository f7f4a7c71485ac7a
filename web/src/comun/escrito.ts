// Numbers as people type them in Mexico: "1,200" is twelve hundred, "3,5" is three and a half.

const MILES_CON_PUNTO = /^-?\d{1,3}(,\d{3})*(\.\d+)?$/;
const MILES_SIN_PUNTO = /^-?\d{1,3}(,\d{3})+$/;
const DECIMAL_CON_COMA = /^-?\d*,\d+$/;
const LLANO = /^-?(\d+\.?\d*|\.\d+)$/;

/**
 * A typed number, or null. With a point, commas are thousands separators; without one, commas each
 * followed by three digits are thousands separators and a single other comma is the decimal mark.
 */
export function leerNumeroEscrito(texto: string): number | null {
  const t = texto.trim();
  if (!t) return null;
  let limpio: string;
  if (!t.includes(',')) limpio = t;
  else if (t.includes('.')) {
    if (!MILES_CON_PUNTO.test(t)) return null;
    limpio = t.replace(/,/g, '');
  } else if (MILES_SIN_PUNTO.test(t)) limpio = t.replace(/,/g, '');
  else if (DECIMAL_CON_COMA.test(t)) limpio = t.replace(',', '.');
  else return null;
  if (!LLANO.test(limpio)) return null;
  const n = Number(limpio);
  return Number.isFinite(n) ? n : null;
}
