// @ts-check
// "Cortes y reportes" over a year of cuts (365 × 200 tickets) in headless Chromium: "Por mes" re-drawn
// after one incoming "ops" event that leaves the cuts alone, p95 beside a 16.7 ms frame, and how many
// period sums each event took (goal 0; exactly 1 when a new cut arrives).
import { abrirPagina, CUADRO, ms, percentil } from './soporte/pagina.mjs';

const MEDIDAS = 80;

const { pagina, cerrar } = await abrirPagina('cortes');
try {
  const r = await pagina.evaluate(async (n) => {
    const b = /** @type {any} */ (window).bench;
    await b.montar('Por mes');
    for (let i = 0; i < 10; i++) await b.evento();
    const tiempos = [];
    let sumas = 0;
    for (let i = 0; i < n; i++) {
      const x = await b.evento();
      tiempos.push(x.t);
      sumas += x.sumas;
    }
    const nuevos = [];
    for (let i = 0; i < 9; i++) nuevos.push(await b.corteNuevo());
    const nuevo = {
      t: nuevos.map((x) => x.t).sort((a, c) => a - c)[4],
      sumas: Math.max(...nuevos.map((x) => x.sumas)),
    };
    const titulo = b.titulo();
    b.desmontar();
    return { tiempos, sumas, nuevo, titulo };
  }, MEDIDAS);
  const p50 = percentil(r.tiempos, 50);
  const p95 = percentil(r.tiempos, 95);
  console.log(
    `Por mes (${r.titulo}), un evento "ops": p50 ${ms(p50)}, p95 ${ms(p95)} · cuadro ${ms(CUADRO)} (p95/cuadro ${(p95 / CUADRO).toFixed(2)}): ${p95 <= CUADRO ? 'cabe en un cuadro' : 'NO CABE en un cuadro'}`,
  );
  console.log(
    `sumarCortes: ${r.sumas} en ${MEDIDAS} eventos (meta 0) · cada corte nuevo: ${r.nuevo.sumas} (meta 1), redibujo p50 ${ms(r.nuevo.t)}: ${r.sumas === 0 && r.nuevo.sumas === 1 ? 'cumple' : 'NO CUMPLE'}`,
  );
} finally {
  await cerrar();
}
