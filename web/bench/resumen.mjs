// @ts-check
// Administración's summary and the export card's summary line over a year of cuts (365 × 200 tickets)
// and 300 open accounts in headless Chromium: both re-drawn after one incoming "ops" event, p95 beside
// a 16.7 ms frame; and the log reads (GET /api/bitacora) while events keep coming: at most one per 5 s.
import { abrirPagina, CUADRO, ms, percentil } from './soporte/pagina.mjs';

const MEDIDAS = 80;
const SEGUNDOS = 12;

const { pagina, cerrar } = await abrirPagina('resumen');
try {
  const r = await pagina.evaluate(
    async ([medidas, segundos]) => {
      const b = /** @type {any} */ (window).bench;
      await b.montar();
      for (let i = 0; i < 10; i++) await b.evento();
      const tiempos = [];
      for (let i = 0; i < medidas; i++) tiempos.push(await b.evento());
      // Events every 100 ms for a while: the reads they cause.
      const desde = b.ahora();
      const fin = desde + segundos * 1000;
      while (b.ahora() < fin) {
        await b.evento();
        await new Promise((ok) => setTimeout(ok, 100));
      }
      await new Promise((ok) => setTimeout(ok, 5_100));
      const lecturas = b.lecturas(desde);
      const resumen = b.resumen();
      b.desmontar();
      return { tiempos, lecturas, resumen };
    },
    [MEDIDAS, SEGUNDOS],
  );
  const p50 = percentil(r.tiempos, 50);
  const p95 = percentil(r.tiempos, 95);
  console.log(
    `Resumen y tarjeta de exportar (${r.resumen}), un evento "ops": p50 ${ms(p50)}, p95 ${ms(p95)} · cuadro ${ms(CUADRO)} (p95/cuadro ${(p95 / CUADRO).toFixed(2)}): ${p95 <= CUADRO ? 'cabe en un cuadro' : 'NO CABE en un cuadro'}`,
  );
  const tope = Math.ceil(SEGUNDOS / 5) + 1;
  const separadas = r.lecturas.n < 2 || r.lecturas.minimo >= 4_990;
  console.log(
    `GET /api/bitacora con un evento cada 100 ms durante ${SEGUNDOS} s: ${r.lecturas.n} lecturas (a lo más ${tope}), la menor separación ${r.lecturas.n < 2 ? '—' : ms(r.lecturas.minimo)}: ${r.lecturas.n <= tope && separadas ? 'cumple' : 'NO CUMPLE'}`,
  );
} finally {
  await cerrar();
}
