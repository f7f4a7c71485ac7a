// @ts-check
// Order capture on a busy shift (300 accounts, 3,000 lines, 10 promotions). In headless Chromium: the
// tap that adds a cart's 30th piece (signatures, promotion preview, the bar and the open cart dialog)
// and the history of a 200-line account after one incoming "ops" event, each p95 beside a 16.7 ms
// frame. Under Node: sending that 30-piece order through the store (change, diff, queue write) beside
// one JSON deep copy of the register.
import 'fake-indexeddb/auto';
import { copiaJson, iniciarConCajaFalsa, piezasDe } from './soporte/caja_falsa.mjs';
import { construirModulo } from './soporte/construir.mjs';
import { abrirPagina, CUADRO, ms, percentil } from './soporte/pagina.mjs';
import { registroOcupado } from './soporte/registro_ocupado.mjs';

const MEDIDAS = 60;
const veredicto = (p95) =>
  `p95/cuadro ${(p95 / CUADRO).toFixed(2)}: ${p95 <= CUADRO ? 'cabe en un cuadro' : 'NO CABE en un cuadro'}`;

const { pagina, cerrar } = await abrirPagina('pedidos');
try {
  const captura = await pagina.evaluate(async (n) => {
    const b = /** @type {any} */ (window).bench;
    b.preparar();
    await b.montarCaptura();
    for (let i = 0; i < 5; i++) await b.trigesima();
    const tiempos = [];
    for (let i = 0; i < n; i++) tiempos.push(await b.trigesima());
    const hecho = { tiempos, piezas: b.piezas(), filas: b.filasDialogo() };
    b.desmontar();
    return hecho;
  }, MEDIDAS);
  if (captura.piezas !== 30) throw new Error(`el carrito tiene ${captura.piezas} piezas, no 30`);
  const p95c = percentil(captura.tiempos, 95);
  console.log(
    `captura, la pieza 30 del carrito (${captura.filas} filas en el diálogo abierto): p50 ${ms(percentil(captura.tiempos, 50))}, p95 ${ms(p95c)} · cuadro ${ms(CUADRO)} (${veredicto(p95c)})`,
  );

  const historia = await pagina.evaluate(async (n) => {
    const b = /** @type {any} */ (window).bench;
    b.preparar();
    await b.montarHistoria();
    for (let i = 0; i < 5; i++) await b.evento();
    const tiempos = [];
    for (let i = 0; i < n; i++) tiempos.push(await b.evento());
    const hecho = { tiempos, movimientos: b.movimientos() };
    b.desmontar();
    return hecho;
  }, MEDIDAS);
  const p95h = percentil(historia.tiempos, 95);
  console.log(
    `historia de una cuenta de 200 líneas (${historia.movimientos} movimientos), un evento "ops": p50 ${ms(percentil(historia.tiempos, 50))}, p95 ${ms(p95h)} · cuadro ${ms(CUADRO)} (${veredicto(p95h)})`,
  );
} finally {
  await cerrar();
}

// The same order sent through the store, on a fresh open account each round.
const m = await construirModulo('bench/soporte/acciones.ts');
const r = registroOcupado(m);
const caja = await iniciarConCajaFalsa(m, r);
const abiertas = r.cuentas.filter((c) => c.estatus === 'abierta').map((c) => c.id);
const carrito = piezasDe(Array.from({ length: 30 }, (_, i) => r.productos[i % 20]));
const tEnvio = [];
const tCopia = [];
for (let i = 0; i < 24; i++) {
  caja.detener();
  const t = performance.now();
  if (!(await m.acciones.enviarPedido(abiertas[i], carrito, 'Ana'))) throw new Error('pedido rechazado');
  await m.trabajoEnCurso();
  const envio = performance.now() - t;
  const copia = copiaJson(m);
  caja.soltar();
  if (!(await m.esperarEnvio(10_000))) throw new Error('la cola no se vació');
  await new Promise((ok) => setTimeout(ok, 100));
  if (i < 3) continue;
  tEnvio.push(envio);
  tCopia.push(copia);
}
const [e, j] = [percentil(tEnvio, 50), percentil(tCopia, 50)];
console.log(
  `enviar esas 30 piezas por la tienda (cambio, diferencia y cola): mediana ${ms(e)} · una copia JSON del registro ${ms(j)} (razón ${(e / j).toFixed(2)})`,
);
process.exit(0);
