// @ts-check
// A benchmark page built alone (its own .html under bench/soporte) and served on loopback, so headless
// Chromium measures exactly the modules it mounts; plus the figures every browser benchmark prints.
import { abrirEnChromium, percentil, servirEntrada } from './construir.mjs';

export { percentil };

export const CUADRO = 1000 / 60;

/** @param {number} x */
export const ms = (x) => `${x.toFixed(2)} ms`;

/**
 * Builds bench/soporte/{nombre}.html, serves it and opens it in Chromium once `window.bench` exists.
 * @param {string} nombre
 * @returns {Promise<{ pagina: import('@playwright/test').Page, cerrar: () => Promise<void> }>}
 */
export async function abrirPagina(nombre) {
  const entrada = await servirEntrada(`bench/soporte/${nombre}.html`);
  const navegador = await abrirEnChromium(entrada.url);
  return {
    pagina: navegador.pagina,
    cerrar: async () => {
      await navegador.cerrar();
      entrada.cerrar();
    },
  };
}
