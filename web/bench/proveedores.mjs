// @ts-check
// Suppliers and purchases in headless Chromium: the CFDI reader on a 2,000-concept invoice (about 1 MB)
// beside the bare DOMParser on the same text; the purchases list and the price history over 5,000
// purchases of 4 lines, and the production times over 30 days of cuts, each re-drawn after one incoming
// "ops" event (a table renamed, or a sale moving one item's stock), p95 beside a 16.7 ms frame.
import { abrirPagina, CUADRO, ms, percentil } from './soporte/pagina.mjs';

const MEDIDAS = 60;

const { pagina, cerrar } = await abrirPagina('proveedores');
try {
  const x = await pagina.evaluate(() => /** @type {any} */ (window).bench.xml(2000, 15));
  console.log(
    `leerFacturaXml de ${x.leidos} conceptos (${(x.bytes / 1e6).toFixed(2)} MB): ${ms(x.lector)} · DOMParser solo ${ms(x.parser)} · razón ${(x.lector / x.parser).toFixed(2)}`,
  );
  for (const [vista, boton, nombre] of [
    ['compras', undefined, 'Compras (5,000 compras de 4 renglones)'],
    ['historial', undefined, 'Historial de precios (5,000 compras)'],
    ['tiempos', 'Últimos 30 días', 'Tiempos de producción (30 días de cortes)'],
  ]) {
    for (const tipo of ['mesa', 'venta']) {
      const r = await pagina.evaluate(async ([v, b, t, medidas]) => {
        const bench = /** @type {any} */ (window).bench;
        const filas = await bench.montar(v, b);
        for (let i = 0; i < 5; i++) await bench.evento(t);
        const tiempos = [];
        for (let i = 0; i < medidas; i++) tiempos.push(await bench.evento(t));
        bench.desmontar();
        return { tiempos, filas };
      }, /** @type {const} */ ([vista, boton, tipo, MEDIDAS]));
      const p50 = percentil(r.tiempos, 50);
      const p95 = percentil(r.tiempos, 95);
      console.log(
        `${nombre}, ${r.filas} filas, evento "ops" (${tipo === 'mesa' ? 'mesa renombrada' : 'venta que mueve un insumo'}): p50 ${ms(p50)}, p95 ${ms(p95)} · cuadro ${ms(CUADRO)} (p95/cuadro ${(p95 / CUADRO).toFixed(2)}): ${p95 <= CUADRO ? 'cabe en un cuadro' : 'NO CABE en un cuadro'}`,
      );
    }
  }
} finally {
  await cerrar();
}
