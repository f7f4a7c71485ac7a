// @ts-check
// On a busy shift (300 accounts, 3,000 lines), an order of 10 items and a payment through the store:
// the change, the diff and the queue write (fake-indexeddb under Node) included; the sending to the hub
// waits until the step is timed. Each beside one JSON deep copy of the same register. Goal: ratio ≤ 3.
import 'fake-indexeddb/auto';
import { construirModulo } from './soporte/construir.mjs';
import { copiaJson, iniciarConCajaFalsa, piezasDe } from './soporte/caja_falsa.mjs';
import { registroOcupado } from './soporte/registro_ocupado.mjs';

const m = await construirModulo('bench/soporte/acciones.ts');
const RONDAS = 21;
const META = 3;

const r = registroOcupado(m);
const caja = await iniciarConCajaFalsa(m, r);

const abiertas = r.cuentas.filter((c) => c.estatus === 'abierta').map((c) => c.id);
const carrito = piezasDe(r.productos.slice(0, 10));
const mediana = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

async function pedido(cuentaId) {
  const t = performance.now();
  if (!(await m.acciones.enviarPedido(cuentaId, carrito, 'Ana'))) throw new Error('pedido rechazado');
  await m.trabajoEnCurso();
  return performance.now() - t;
}
async function cobro(cuentaId) {
  const actual = m.useRegistro.getState().r;
  const total = m.totalesCuenta(
    actual,
    actual.cuentas.find((c) => c.id === cuentaId),
  ).total;
  const t = performance.now();
  if (!m.acciones.pagarCuenta(cuentaId, [{ metodo: 'Efectivo', monto: total }], 0, 'Ana'))
    throw new Error('cobro rechazado');
  await m.trabajoEnCurso();
  return performance.now() - t;
}
const copia = () => copiaJson(m);

const tPedido = [];
const tCobro = [];
const tCopia = [];
for (let i = 0; i < RONDAS + 3; i++) {
  // A fresh open account each time: the order always meets an account of 10 lines.
  caja.detener();
  const a = await pedido(abiertas[i]);
  const b = await cobro(abiertas[abiertas.length - 1 - i]);
  const c = copia();
  caja.soltar();
  // The queue drains between rounds (not timed), so every round writes into the same short queue.
  if (!(await m.esperarEnvio(10_000))) throw new Error('la cola no se vació');
  await new Promise((ok) => setTimeout(ok, 100)); // the reload after the queue emptied
  if (i < 3) continue;
  tPedido.push(a);
  tCobro.push(b);
  tCopia.push(c);
}
const [p, c, j] = [mediana(tPedido), mediana(tCobro), mediana(tCopia)];
const rp = p / j;
const rc = c / j;
const r2 = m.useRegistro.getState().r;
console.log(
  `acciones en turno ocupado: ${r.cuentas.length} cuentas, ${r.lineas.length} líneas al empezar, ${r2.lineas.length} al final`,
);
console.log(
  `  pedido de 10 artículos: ${p.toFixed(2)} ms; cobro: ${c.toFixed(2)} ms; copia JSON del registro: ${j.toFixed(2)} ms`,
);
console.log(
  `  razón pedido ${rp.toFixed(2)}, cobro ${rc.toFixed(2)} (meta ≤ ${META}): ${rp <= META && rc <= META ? 'cumple' : 'NO CUMPLE'}`,
);
process.exit(0);
