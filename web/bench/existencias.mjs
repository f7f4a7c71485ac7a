// @ts-check
// An order of 10 items with 5 stock links each through the store (the change, the diff and the queue
// write included) with the inventory on, beside the same order with it off. Goal: ratio ≤ 1.5.
import 'fake-indexeddb/auto';
import { construirModulo } from './soporte/construir.mjs';
import { iniciarConCajaFalsa, piezasDe } from './soporte/caja_falsa.mjs';
import { registroOcupado } from './soporte/registro_ocupado.mjs';

const m = await construirModulo('bench/soporte/acciones.ts');
const RONDAS = 21;
const META = 1.5;

const r = registroOcupado(m);
// 2,000 items; each of the first 10 products takes 5 of them.
r.insumos = Array.from({ length: 2000 }, (_, i) => ({
  id: `ins-${i}`,
  nombre: `Insumo ${i}`,
  propio: true,
  modo: 'unidad',
  unidadNombre: 'pieza',
  existencia: 1e6,
  stockMinimo: null,
}));
r.productos.slice(0, 10).forEach((p, k) => {
  p.descuenta = Array.from({ length: 5 }, (_, j) => ({ id: `ins-${k * 5 + j}`, cantidad: 1 }));
});
const caja = await iniciarConCajaFalsa(m, r);
const abiertas = r.cuentas.filter((c) => c.estatus === 'abierta').map((c) => c.id);
const carrito = piezasDe(r.productos.slice(0, 10));
const mediana = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

function inventario(encendido) {
  const actual = m.useRegistro.getState().r;
  m.useRegistro.setState({ r: { ...actual, ajustes: { ...actual.ajustes, inventarioActivo: encendido } } });
}
async function pedido(cuentaId) {
  const t = performance.now();
  if (!(await m.acciones.enviarPedido(cuentaId, carrito, 'Ana'))) throw new Error('pedido rechazado');
  await m.trabajoEnCurso();
  return performance.now() - t;
}

const encendido = [];
const apagado = [];
for (let i = 0; i < RONDAS + 3; i++) {
  caja.detener();
  inventario(true);
  const a = await pedido(abiertas[2 * i]);
  inventario(false);
  const b = await pedido(abiertas[2 * i + 1]);
  caja.soltar();
  if (!(await m.esperarEnvio(10_000))) throw new Error('la cola no se vació');
  await new Promise((ok) => setTimeout(ok, 100));
  if (i < 3) continue;
  encendido.push(a);
  apagado.push(b);
}
const [e, o] = [mediana(encendido), mediana(apagado)];
const razon = e / o;
const tomadas = m.useRegistro.getState().r.insumos.filter((i) => i.existencia < 1e6).length;
console.log(
  `existencias: pedido de 10 artículos con 5 ligas cada uno sobre ${r.insumos.length} insumos (${tomadas} movidos)`,
);
console.log(
  `  encendido ${e.toFixed(2)} ms; apagado ${o.toFixed(2)} ms; razón ${razon.toFixed(2)} (meta ≤ ${META}): ${razon <= META ? 'cumple' : 'NO CUMPLE'}`,
);
process.exit(0);
