// @ts-check
// The appearance settings in headless Chromium: one colour changed on a dining room of 200 tables
// (theme resolved and written, screen re-rendered, layout) beside writing the style variables alone and
// beside a 16.7 ms frame; the colour sampling of a 4000 × 3000 JPEG beside drawing it onto the 64-pixel
// canvas alone; the ticket preview after one keystroke beside a frame.
import { abrirPagina, CUADRO, ms, percentil } from './soporte/pagina.mjs';

const MEDIDAS = 80;

const { pagina, cerrar } = await abrirPagina('apariencia');
try {
  const color = await pagina.evaluate(async (n) => {
    const b = /** @type {any} */ (window).bench;
    b.preparar();
    await b.montarComedor();
    for (let i = 0; i < 10; i++) await b.color(1);
    const con = [];
    const ref = [];
    for (let i = 0; i < n; i++) {
      con.push(await b.color(1));
      ref.push(await b.variables(1));
    }
    const tablas = b.tablas();
    b.desmontar();
    return { con, ref, tablas, variables: b.cuantasVariables() };
  }, MEDIDAS);
  const p95 = percentil(color.con, 95);
  const p95Ref = percentil(color.ref, 95);
  console.log(
    `un color en el comedor de 200 mesas (${color.tablas} tarjetas dibujadas): temaEfectivo + aplicarTema + render p50 ${ms(percentil(color.con, 50))}, p95 ${ms(p95)} · cuadro ${ms(CUADRO)} (p95/cuadro ${(p95 / CUADRO).toFixed(2)}) · escribir solo las ${color.variables} variables p50 ${ms(percentil(color.ref, 50))}, p95 ${ms(p95Ref)} (razón ${(p95 / p95Ref).toFixed(1)}): ${p95 <= CUADRO ? 'cabe en un cuadro' : 'NO CABE en un cuadro'}`,
  );

  const muestra = await pagina.evaluate(async () => {
    const b = /** @type {any} */ (window).bench;
    // A new picture for each measure: the browser keeps decoded pictures by address.
    await b.muestreo(b.foto(99));
    const con = [];
    const ref = [];
    for (let i = 0; i < 5; i++) {
      con.push(await b.muestreo(b.foto(2 * i)));
      ref.push(await b.dibujo(b.foto(2 * i + 1)));
    }
    return { con, ref };
  });
  const m = percentil(muestra.con, 50);
  const mRef = percentil(muestra.ref, 50);
  console.log(
    `temaDeImagen de un JPEG de 4000 × 3000: p50 ${ms(m)} · cargarlo y dibujarlo a 64 px solo p50 ${ms(mRef)} (razón ${(m / mRef).toFixed(2)})`,
  );

  const tecla = await pagina.evaluate(async (n) => {
    const b = /** @type {any} */ (window).bench;
    b.preparar();
    await b.montarTicket();
    for (let i = 0; i < 10; i++) b.tecla();
    const t = [];
    for (let i = 0; i < n; i++) t.push(b.tecla());
    b.desmontar();
    return t;
  }, MEDIDAS);
  const pt = percentil(tecla, 95);
  console.log(
    `vista previa del ticket tras una tecla: p50 ${ms(percentil(tecla, 50))}, p95 ${ms(pt)} · cuadro ${ms(CUADRO)} (p95/cuadro ${(pt / CUADRO).toFixed(2)}): ${pt <= CUADRO ? 'cabe en un cuadro' : 'NO CABE en un cuadro'}`,
  );
} finally {
  await cerrar();
}
