// @ts-check
// Administración › Inventario over 2,000 items and 1,500 products (300 composites with groups) in headless
// Chromium: the items' list and "Costeo y márgenes", each re-drawn after one incoming "ops" event (a sale
// elsewhere took one piece of an item), p95 beside a 16.7 ms frame and beside the same event with the tab
// unmounted (ratio printed). The order through the store with the links is web/bench/existencias.mjs.
import { abrirPagina, CUADRO, ms, percentil } from './soporte/pagina.mjs';

const MEDIDAS = 60;

const { pagina, cerrar } = await abrirPagina('inventario');
try {
  /** @param {'lista' | 'costeo' | 'nada'} vista */
  const medir = (vista) =>
    pagina.evaluate(async ([v, n]) => {
      const b = /** @type {any} */ (window).bench;
      await b.montar(v);
      for (let i = 0; i < 5; i++) await b.evento();
      const tiempos = [];
      for (let i = 0; i < n; i++) tiempos.push(await b.evento());
      const renglones = b.renglones();
      b.desmontar();
      return { tiempos, renglones };
    }, /** @type {const} */ ([vista, MEDIDAS]));
  const nada = await medir('nada');
  const base = percentil(nada.tiempos, 95);
  for (const [vista, titulo] of /** @type {const} */ ([
    ['lista', 'lista de insumos'],
    ['costeo', 'Costeo y márgenes'],
  ])) {
    const r = await medir(vista);
    if (r.renglones === 0) throw new Error(`${titulo}: no se dibujó ningún renglón`);
    const p95 = percentil(r.tiempos, 95);
    console.log(
      `inventario, ${titulo} (${r.renglones} renglones), un evento "ops": p50 ${ms(percentil(r.tiempos, 50))}, p95 ${ms(p95)} · ` +
        `cuadro ${ms(CUADRO)} (p95/cuadro ${(p95 / CUADRO).toFixed(2)}): ${p95 <= CUADRO ? 'cabe en un cuadro' : 'NO CABE en un cuadro'} · ` +
        `sin la pestaña p95 ${ms(base)} (razón ${(p95 / base).toFixed(1)})`,
    );
  }
} finally {
  await cerrar();
}
