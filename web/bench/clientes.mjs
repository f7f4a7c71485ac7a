// @ts-check
// The customer file at 5,000 customers and a year of cuts (73,000 tickets): the history index beside one
// plain pass over the same tickets, buscarDuplicado per keystroke beside a plain loop over the customers
// (ratios printed), and in headless Chromium the customers tab re-drawn after one "ops" event, p95 beside
// the 16.7 ms frame.
import { construirModulo } from './soporte/construir.mjs';
import { abrirPagina, CUADRO, ms, percentil } from './soporte/pagina.mjs';

const m = await construirModulo('bench/soporte/clientes_modelo.ts');
const RONDAS = 21;
const mediana = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
let sumidero = 0;

const r = m.registroConClientes();
const tickets = r.cortes.reduce((s, c) => s + c.tickets.length, 0);
const tIndice = [];
const tPlano = [];
for (let i = 0; i < RONDAS + 3; i++) {
  // A new list of cuts: the index is built again.
  const x = { ...r, rev: r.rev + i + 1, cortes: [...r.cortes] };
  let t = performance.now();
  sumidero += m.indicesHistorial(x)[0].size;
  const a = performance.now() - t;
  t = performance.now();
  let total = 0;
  for (const c of r.cortes) for (const k of c.tickets) if (k.clienteId) total += k.total;
  sumidero += total;
  const b = performance.now() - t;
  if (i < 3) continue;
  tIndice.push(a);
  tPlano.push(b);
}
const [ia, ib] = [mediana(tIndice), mediana(tPlano)];
console.log(`historial: ${r.clientes.length} clientes, ${tickets} tickets en ${r.cortes.length} cortes`);
console.log(
  `  índice de los cortes de una revisión: ${ms(ia)}; una pasada simple por los tickets: ${ms(ib)} · razón ${(ia / ib).toFixed(2)}`,
);
const otra = { ...r, rev: r.rev + 100, mesas: [...r.mesas] };
m.indicesHistorial(otra);
const t0 = performance.now();
for (let i = 0; i < 1000; i++) sumidero += m.indicesHistorial({ ...otra, rev: otra.rev + i })[0].size;
console.log(
  `  tras un cambio que no toca reservaciones, cortes ni cuentas, el índice se reusa: ${ms((performance.now() - t0) / 1000)} por revisión`,
);

// Typing a phone: every prefix from 1 to 10 digits is one keystroke.
const telefono = r.clientes[4_321].telefono;
const teclas = Array.from({ length: 10 }, (_, i) => ({
  telefono: telefono.slice(0, i + 1),
  nombre: 'Cliente 4321 Pé'.slice(0, i + 1),
  correo: '',
}));
const tDup = [];
const tLazo = [];
for (let i = 0; i < RONDAS + 3; i++) {
  let t = performance.now();
  for (const d of teclas) sumidero += m.buscarDuplicado(r, d, null) ? 1 : 0;
  const a = (performance.now() - t) / teclas.length;
  t = performance.now();
  for (const d of teclas) {
    const buscado = m.telefonoNormal(d.telefono);
    for (const c of r.clientes)
      if (m.telefonoNormal(c.telefono) === buscado) {
        sumidero++;
        break;
      }
  }
  const b = (performance.now() - t) / teclas.length;
  if (i < 3) continue;
  tDup.push(a);
  tLazo.push(b);
}
const [da, db] = [mediana(tDup), mediana(tLazo)];
console.log(
  `buscarDuplicado por tecla: ${ms(da)}; un lazo simple sobre los ${r.clientes.length} clientes: ${ms(db)} · razón ${(da / db).toFixed(2)}${sumidero ? '' : ' '}`,
);

const MEDIDAS = 40;
const { pagina, cerrar } = await abrirPagina('clientes');
try {
  const x = await pagina.evaluate(async (n) => {
    const b = /** @type {any} */ (window).bench;
    await b.montar();
    for (let i = 0; i < 5; i++) await b.evento();
    const tiempos = [];
    for (let i = 0; i < n; i++) tiempos.push(await b.evento());
    const tarjetas = b.tarjetas();
    b.desmontar();
    return { tiempos, tarjetas };
  }, MEDIDAS);
  const p50 = percentil(x.tiempos, 50);
  const p95 = percentil(x.tiempos, 95);
  console.log(
    `pestaña de clientes (${x.tarjetas} tarjetas), un evento "ops": p50 ${ms(p50)}, p95 ${ms(p95)} · cuadro ${ms(CUADRO)} (p95/cuadro ${(p95 / CUADRO).toFixed(2)}): ${p95 <= CUADRO ? 'cabe en un cuadro' : 'NO CABE en un cuadro'}`,
  );
} finally {
  await cerrar();
}
process.exit(0);
