// @ts-check
// A busy shift: 300 accounts, 3,000 lines and 10 automatic promotions. The cash cut plus the total
// of every account, against one JSON deep copy of the same register (what every change costs the
// store anyway). Goal: ratio at most 1.
import { construirModulo } from './soporte/construir.mjs';
import { PROMOS, registroOcupado } from './soporte/registro_ocupado.mjs';

const m = await construirModulo('bench/soporte/cuentas.ts');

const RONDAS = 31;

function mediana(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[s.length >> 1];
}

const r = registroOcupado(m);
const grupos = new Set(r.lineas.map((l) => l.promoGrupo).filter(Boolean)).size;
let sumidero = 0;
const corte = () => {
  const c = m.armarCorte(r, 'Ana');
  for (const cuenta of r.cuentas) sumidero += m.totalesCuenta(r, cuenta).total;
  sumidero += c.ventaTotal;
};
const copia = () => {
  sumidero += JSON.parse(JSON.stringify(r)).lineas.length;
};
for (let i = 0; i < 5; i++) {
  corte();
  copia();
}
const tCorte = [];
const tCopia = [];
for (let i = 0; i < RONDAS; i++) {
  let t = performance.now();
  corte();
  tCorte.push(performance.now() - t);
  t = performance.now();
  copia();
  tCopia.push(performance.now() - t);
}
const a = mediana(tCorte);
const b = mediana(tCopia);
const ratio = a / b;
console.log(
  `turno ocupado: ${r.cuentas.length} cuentas, ${r.lineas.length} líneas, ${PROMOS} promociones (${grupos} grupos)`,
);
console.log(`  corte + totales de cada cuenta: ${a.toFixed(2)} ms; copia JSON del registro: ${b.toFixed(2)} ms`);
console.log(`  razón ${ratio.toFixed(2)} (meta ≤ 1): ${ratio <= 1 ? 'cumple' : 'NO CUMPLE'}${sumidero ? '' : ' '}`);
