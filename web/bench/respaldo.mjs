// @ts-check
// Checking a chosen backup file: validarRespaldo of a year's backup (365 cuts of 200 tickets) beside a
// plain JSON.parse of the same text, medians of several rounds; the ratio is printed (goal ≤ 1.2).
import 'fake-indexeddb/auto';
import { construirModulo } from './soporte/construir.mjs';

const m = await construirModulo('bench/soporte/respaldo_anio.ts');
const RONDAS = 11;
const texto = m.textoDeUnAnio();
const mediana = (/** @type {number[]} */ xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

if (!('ok' in m.validarRespaldo(texto))) throw new Error('el respaldo de un año no pasó la revisión');
let sumidero = 0;
/** @param {() => unknown} f */
function tiempo(f) {
  const t = performance.now();
  sumidero += f() ? 1 : 0;
  return performance.now() - t;
}

// Alternated, so a busy moment of the machine falls on both.
const propio = [];
const referencia = [];
for (let i = 0; i < RONDAS + 2; i++) {
  const a = tiempo(() => 'ok' in m.validarRespaldo(texto));
  const b = tiempo(() => JSON.parse(texto));
  if (i >= 2) {
    propio.push(a);
    referencia.push(b);
  }
}
const p = mediana(propio);
const r = mediana(referencia);
const razon = p / r;
console.log(
  `validarRespaldo de un año (${(texto.length / 1_048_576).toFixed(1)} MB): ${p.toFixed(1)} ms · JSON.parse ${r.toFixed(1)} ms (razón ${razon.toFixed(2)}, meta ≤ 1.2): ${razon <= 1.2 ? 'cumple' : 'NO CUMPLE'} (${sumidero} lecturas)`,
);
