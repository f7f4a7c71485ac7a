// One remote change until the page shows it (the register holds the row and a frame has been drawn),
// p50 and p95: in cloud mode, a row written in PostgreSQL reaching the page through the project's realtime
// (the fakes' gateway), beside the same row posted to a hub by another device reaching a hub-mode page
// through the hub's websocket, in the same run; the ratio printed.
import type { Page } from '@playwright/test';
import { MESERO } from '../../e2e/soporte/caja';
import { abrirNube, ProyectoNube } from '../../e2e/soporte/nube';
import { abrir, test } from '../../e2e/soporte/pruebas';

const MUESTRAS = Number(process.env.VELANTRO_BENCH_NUBE) || 40;
const cuantil = (xs: number[], q: number) =>
  [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * q))]!;
const ms = (x: number) => `${x.toFixed(1)} ms`;
const hub = () => (process.env.VELANTRO_HUB?.includes('/build/bench/') ? 'Release' : 'Debug');

/** The wall time at the first frame drawn once the tab's register holds that table. */
function alPintarse(p: Page, id: string): Promise<number> {
  return p.evaluate(
    (id) =>
      new Promise<number>((ok) => {
        const mirar = () => {
          if ((window.__velantro.registro()?.mesas ?? []).some((m) => m.id === id))
            requestAnimationFrame(() => ok(Date.now()));
          else requestAnimationFrame(mirar);
        };
        mirar();
      }),
    id,
  );
}

/** Times of `MUESTRAS` changes, each made by `cambiar` and awaited until painted. */
async function medir(
  p: Page,
  prefijo: string,
  cambiar: (id: string, i: number) => Promise<unknown>,
): Promise<number[]> {
  const t: number[] = [];
  for (let i = 0; i < MUESTRAS; i++) {
    const id = `${prefijo}${i}`;
    const pintado = alPintarse(p, id);
    const t0 = Date.now();
    await cambiar(id, i);
    t.push((await pintado) - t0);
  }
  return t;
}

const mesa = (id: string, i: number) => ({ id, datos: { id, nombre: `Mesa ${i}`, orden: 100 + i, guardada: true } });

test('un cambio remoto hasta pintarse: en la nube por su tiempo real, en la caja por su websocket', async ({
  caja,
  browser,
}) => {
  const nube = await ProyectoNube.iniciar();
  try {
    const enNube = await abrirNube(await browser.newContext(), nube);
    await (async () => {
      for (let i = 0; i < 200 && (await nube.ajustar({})).canales !== 1; i++)
        await new Promise((r) => setTimeout(r, 50));
    })();
    const tNube = await medir(enNube, 'n', (id, i) => nube.escribir('mesas', [mesa(id, i)]));

    const enCaja = await abrir(await browser.newContext(), caja.url);
    const s = await caja.entrar(MESERO, 'comedor');
    const tCaja = await medir(enCaja, 'c', async (id, i) => {
      const r = await caja.pedir(
        'POST',
        '/api/ops',
        { de: 'otro-aparato', ops: [{ tabla: 'mesas', tipo: 'upsert', filas: [mesa(id, i)] }] },
        s.sesion,
      );
      if (r.status !== 200) throw new Error(`caja: ${r.status} ${JSON.stringify(r.json)}`);
    });
    const [n50, n95, c50, c95] = [cuantil(tNube, 0.5), cuantil(tNube, 0.95), cuantil(tCaja, 0.5), cuantil(tCaja, 0.95)];
    console.log(
      `cambio remoto hasta pintarse (${MUESTRAS} muestras, caja ${hub()}): nube p50 ${ms(n50)} p95 ${ms(n95)}; caja p50 ${ms(c50)} p95 ${ms(c95)}`,
    );
    console.log(`  razones nube/caja: p50 ${(n50 / c50).toFixed(1)}, p95 ${(n95 / c95).toFixed(1)}`);
    await enNube.context().close();
    await enCaja.context().close();
  } finally {
    await nube.cerrar();
  }
});
