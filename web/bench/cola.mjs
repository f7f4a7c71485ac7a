// @ts-check
// The outgoing queue in Node against fake-indexeddb and a loopback HTTP stand-in for the hub (the
// Chromium and Release-hub runs belong to the browser tier). Each figure beside a same-run reference:
// enqueue p95 with 0 and 1,000 entries queued / one IndexedDB put of the same entry; draining 1,000
// entries / a plain loop posting the same bodies one by one (goal ≤ 4). Under Node the IndexedDB is
// fake-indexeddb; each entry has its own key, so neither figure grows with the queue.
import 'fake-indexeddb/auto';
import { createServer } from 'node:http';
import { construirModulo } from './soporte/construir.mjs';

const m = await construirModulo('bench/soporte/cola.ts');
const N = Number(process.env.VELANTRO_BENCH_COLA) || 1_000;

const servidor = createServer((req, res) => {
  req.resume();
  req.on('end', () => res.writeHead(200, { 'content-type': 'application/json' }).end('{"corregidas":[]}'));
});
await new Promise((ok) => servidor.listen(0, '127.0.0.1', () => ok(undefined)));
const dir = servidor.address();
const base = `http://127.0.0.1:${typeof dir === 'object' && dir ? dir.port : 0}`;

const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];
const autor = { de: 'bench:1', zona: 'comedor', sesion: 's', permiso: '' };
const op = (i) => ({
  tabla: 'lineas',
  tipo: 'upsert',
  filas: [{ id: `l${i}`, datos: { id: `l${i}`, cuentaId: 'c1', cantidad: 1, precio: 35, nombre: 'Taco' } }],
});

async function base_datos() {
  return new Promise((ok) => {
    const p = indexedDB.open('velantro-ref', 1);
    p.onupgradeneeded = () => p.result.createObjectStore('kv');
    p.onsuccess = () => ok(p.result);
  });
}
const ref = await base_datos();
/** @param {unknown} v */
const poner = (v) =>
  new Promise((ok) => {
    // @ts-ignore
    const tx = ref.transaction('kv', 'readwrite');
    tx.objectStore('kv').put(v, 'x');
    tx.oncomplete = () => ok(undefined);
  });

const cola = m.crearCola({ pestana: 'bench' });
const medirEncolar = async (n) => {
  const t = [];
  for (let i = 0; i < n; i++) {
    const a = performance.now();
    await cola.encolar([op(i)], autor);
    t.push(performance.now() - a);
  }
  return t;
};
const medirPut = async (n) => {
  const t = [];
  for (let i = 0; i < n; i++) {
    const a = performance.now();
    await poner({ idLote: 'x', ops: [op(i)], ...autor });
    t.push(performance.now() - a);
  }
  return t;
};
const vacia = p95(await medirEncolar(50));
await medirEncolar(N - 50);
const llena = p95(await medirEncolar(50));
const put = p95(await medirPut(100));
console.log(
  `cola: encolar p95 con 0 en cola ${vacia.toFixed(2)} ms, con ${N} ${llena.toFixed(2)} ms; un put de IndexedDB ${put.toFixed(2)} ms`,
);
console.log(`  razones ${(vacia / put).toFixed(1)} y ${(llena / put).toFixed(1)}`);

const pendientes = await cola.pendientes();
const transporte = m.crearTransporteCaja({ base, de: 'bench:1' });
const entradas = await cola.colaActual();
let t = performance.now();
const r = await cola.enviar((e) => transporte.enviar(e));
const tCola = performance.now() - t;
t = performance.now();
for (const e of entradas) {
  await fetch(`${base}/api/ops`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ ops: e.ops, de: e.de, idLote: e.idLote }),
  }).then((x) => x.text());
}
const tBucle = performance.now() - t;
const razon = tCola / tBucle;
console.log(
  `  vaciar ${pendientes} entradas (${r.r}): ${tCola.toFixed(0)} ms; bucle de POST uno a uno: ${tBucle.toFixed(0)} ms`,
);
console.log(`  razón ${razon.toFixed(2)} (meta ≤ 4): ${razon <= 4 ? 'cumple' : 'NO CUMPLE'}`);
servidor.close();
