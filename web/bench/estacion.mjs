// @ts-check
// A station screen on a busy shift (1,000 tickets; the kitchen's in progress make 100 groups) in
// headless Chromium: one ticket's state change redrawn, p50/p95 beside the 16.7 ms frame and beside
// the same change drawn with every card made again; then the 30-second clock redraw.
import { abrirPagina, CUADRO, ms, percentil } from './soporte/pagina.mjs';

const MEDIDAS = 80;

const { pagina, cerrar } = await abrirPagina('estacion');
try {
  /** @param {'cambio' | 'tic' | 'completo' | 'sinPantalla' | 'indice'} tipo */
  function serie(tipo) {
    return pagina.evaluate(
      async ({ tipo, n }) => {
        const b = /** @type {any} */ (window).bench;
        b.preparar();
        if (tipo !== 'sinPantalla' && tipo !== 'indice') await b.montar();
        for (let i = 0; i < 10; i++) await b[tipo]();
        const tiempos = [];
        b.maqueta();
        for (let i = 0; i < n; i++) tiempos.push(await b[tipo]());
        const maqueta = b.maqueta() / n;
        const tarjetas = b.tarjetas();
        b.desmontar();
        return { tiempos, tarjetas, maqueta };
      },
      { tipo, n: MEDIDAS },
    );
  }
  const sin = await serie('sinPantalla');
  const indice = await serie('indice');
  console.log(
    `sin pantalla p50 ${ms(percentil(sin.tiempos, 50))}; con el índice p50 ${ms(percentil(indice.tiempos, 50))}`,
  );
  const cambio = await serie('cambio');
  const completo = await serie('completo');
  const tic = await serie('tic');
  console.log(`de eso, estilo y maquetación tras el commit: ${ms(cambio.maqueta)} por cambio`);
  const p95 = percentil(cambio.tiempos, 95);
  const p95Completo = percentil(completo.tiempos, 95);
  console.log(
    `estación (${cambio.tarjetas} tarjetas, 1,000 pedidos), un cambio de estado: p50 ${ms(percentil(cambio.tiempos, 50))}, p95 ${ms(p95)} · cuadro ${ms(CUADRO)} (p95/cuadro ${(p95 / CUADRO).toFixed(2)}) · redibujando todas p95 ${ms(p95Completo)} (razón ${(p95 / p95Completo).toFixed(2)}): ${p95 <= CUADRO ? 'cabe en un cuadro' : 'NO CABE en un cuadro'}`,
  );
  const p95Tic = percentil(tic.tiempos, 95);
  console.log(
    `redibujo de 30 s (${tic.tarjetas} tarjetas): p50 ${ms(percentil(tic.tiempos, 50))}, p95 ${ms(p95Tic)} · cuadro ${ms(CUADRO)} (p95/cuadro ${(p95Tic / CUADRO).toFixed(2)})`,
  );
} finally {
  await cerrar();
}
