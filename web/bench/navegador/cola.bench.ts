// The outgoing queue in Chromium against a real hub, each figure beside a reference of the same run:
// enqueue p95 with 0 and 1,000 queued / one IndexedDB put of the same entry; draining 1,000 entries / a
// Node loop posting the same bodies one by one to a hub like it (goal ≤ 4); `aplicar` to the hub's 200
// p50 and p99 / a bare fetch POST of the same body from the page.
import type { Page } from '@playwright/test';
import { Caja, MESERO } from '../../e2e/soporte/caja';
import { abrir, entrar, enviado, test } from '../../e2e/soporte/pruebas';

const N = Number(process.env.VELANTRO_BENCH_COLA) || 1_000;
const MUESTRAS = 50;
const cuantil = (xs: number[], q: number) =>
  [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))]!;
const ms = (x: number) => `${x.toFixed(2)} ms`;
const hub = () => (process.env.VELANTRO_HUB?.includes('/build/bench/') ? 'Release' : 'Debug');

/** Times of `veces` calls of the queue's enqueue, each alone. */
function encolar(p: Page, desde: number, veces: number): Promise<number[]> {
  return p.evaluate(
    async ([desde, veces]) => {
      const t: number[] = [];
      for (let i = desde; i < desde + veces; i++) {
        const op = {
          tabla: 'mesas',
          tipo: 'upsert' as const,
          filas: [{ id: `b${i}`, datos: { id: `b${i}`, nombre: `Mesa ${i}`, orden: i + 10, guardada: true } }],
        };
        const a = performance.now();
        await window.__velantroMandos.encolar([op]);
        t.push(performance.now() - a);
      }
      return t;
    },
    [desde, veces] as const,
  );
}

test('cola en Chromium: encolar con 0 y 1.000 en espera, vaciar 1.000', async ({ caja, context }) => {
  const p = await abrir(context, caja.url);
  await entrar(caja, p);
  caja.detener(); // nothing drains while the queue fills
  const vacia = cuantil(await encolar(p, 0, MUESTRAS), 0.95);
  await encolar(p, MUESTRAS, N - 2 * MUESTRAS);
  const llena = cuantil(await encolar(p, N - MUESTRAS, MUESTRAS), 0.95);
  const put = cuantil(
    await p.evaluate(async (n) => {
      const db = await new Promise<IDBDatabase>((ok) => {
        const r = indexedDB.open('velantro-referencia', 1);
        r.onupgradeneeded = () => r.result.createObjectStore('kv');
        r.onsuccess = () => ok(r.result);
      });
      const entrada = (await window.__velantro.cola())[1]!;
      const t: number[] = [];
      for (let i = 0; i < n; i++) {
        const a = performance.now();
        await new Promise<void>((ok) => {
          const tx = db.transaction('kv', 'readwrite');
          tx.objectStore('kv').put({ ...entrada, idLote: String(i) }, `x${i}`);
          tx.oncomplete = () => ok();
        });
        t.push(performance.now() - a);
      }
      return t;
    }, 2 * MUESTRAS),
    0.95,
  );
  console.log(
    `cola (Chromium, caja ${hub()}): encolar p95 con 0 en espera ${ms(vacia)}, con ${N} ${ms(llena)}; un put de IndexedDB ${ms(put)}`,
  );
  console.log(`  razones ${(vacia / put).toFixed(1)} y ${(llena / put).toFixed(1)}`);

  const cuerpos = (await p.evaluate(() => window.__velantro.cola())).map((e) => ({
    ops: e.ops,
    de: e.de,
    idLote: e.idLote,
  }));
  const t0 = Date.now();
  caja.reanudar();
  // Enqueuing alone starts no pass: one pass sends the whole queue.
  await p.evaluate(() => window.__velantroMandos.intentarRecuperar());
  await enviado(p, 600_000);
  const tCola = Date.now() - t0;

  // The same bodies, one by one from Node, to a second hub with the same seed.
  const otra = await Caja.iniciar();
  try {
    const s = await otra.entrar(MESERO, 'comedor');
    const t1 = Date.now();
    for (const c of cuerpos) {
      const r = await otra.pedir('POST', '/api/ops', c, s.sesion);
      if (r.status !== 200) throw new Error(`referencia: ${r.status} ${JSON.stringify(r.json)}`);
    }
    const tBucle = Date.now() - t1;
    const razon = tCola / tBucle;
    console.log(`  vaciar ${cuerpos.length} entradas: ${tCola} ms; bucle de POST uno a uno desde Node: ${tBucle} ms`);
    console.log(`  razón ${razon.toFixed(2)} (meta ≤ 4): ${razon <= 4 ? 'cumple' : 'NO CUMPLE'}`);
  } finally {
    await otra.cerrar();
  }
});

test('aplicar hasta el 200 de la caja, frente a un fetch desnudo del mismo cuerpo', async ({ caja, context }) => {
  const p = await abrir(context, caja.url);
  const { sesion } = await entrar(caja, p);
  const veces = 200;
  const { aplicar, desnudo } = await p.evaluate(
    async ([veces, sesion, prototipo]) => {
      performance.setResourceTimingBufferSize(10_000);
      /** When the next POST /api/ops after `desde` got its answer, by the page's own resource timing. */
      const respuesta = async (desde: number) => {
        for (;;) {
          const e = performance
            .getEntriesByType('resource')
            .find((r) => r.name.endsWith('/api/ops') && r.startTime >= desde);
          if (e && (e as PerformanceResourceTiming).responseEnd > 0)
            return (e as PerformanceResourceTiming).responseEnd;
          await new Promise((r) => setTimeout(r, 1));
        }
      };
      const aplicar: number[] = [];
      const desnudo: number[] = [];
      for (let i = 0; i < veces; i++) {
        performance.clearResourceTimings();
        let a = performance.now();
        await window.__velantroMandos.aplicar((r) => {
          r.mesas.push({ id: `a${i}`, nombre: `Mesa ${i}`, orden: i + 10, guardada: true });
        });
        aplicar.push((await respuesta(a)) - a);
        await window.__velantroMandos.esperarEnvio(10_000);
        performance.clearResourceTimings();
        const cuerpo = {
          ops: [
            {
              ...prototipo,
              filas: [{ id: `f${i}`, datos: { id: `f${i}`, nombre: `Mesa ${i}`, orden: i + 10, guardada: true } }],
            },
          ],
          de: 'bench',
          idLote: crypto.randomUUID().replace(/-/g, ''),
        };
        a = performance.now();
        await fetch('/api/ops', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'x-sesion': sesion },
          body: JSON.stringify(cuerpo),
          cache: 'no-store',
        }).then((r) => r.text());
        desnudo.push((await respuesta(a)) - a);
      }
      return { aplicar, desnudo };
    },
    [veces, sesion, { tabla: 'mesas', tipo: 'upsert' }] as const,
  );
  const [a50, a99, d50, d99] = [
    cuantil(aplicar, 0.5),
    cuantil(aplicar, 0.99),
    cuantil(desnudo, 0.5),
    cuantil(desnudo, 0.99),
  ];
  console.log(
    `aplicar → 200 de la caja (Chromium, caja ${hub()}): p50 ${ms(a50)}, p99 ${ms(a99)}; fetch desnudo p50 ${ms(d50)}, p99 ${ms(d99)}`,
  );
  console.log(`  razones p50 ${(a50 / d50).toFixed(2)}, p99 ${(a99 / d99).toFixed(2)}`);
});
