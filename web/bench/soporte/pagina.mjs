// @ts-check
// A benchmark page built alone (its own .html under bench/soporte) and served on loopback, so headless
// Chromium measures exactly the modules it mounts; plus the figures every browser benchmark prints.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { chromium } from '@playwright/test';
import { build } from 'vite';
import { raizWeb } from './construir.mjs';

export const CUADRO = 1000 / 60;

const TIPOS = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };

/** @param {number[]} xs @param {number} p */
export function percentil(xs, p) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
}

/** @param {number} x */
export const ms = (x) => `${x.toFixed(2)} ms`;

/**
 * Builds bench/soporte/{nombre}.html, serves it and opens it in Chromium once `window.bench` exists.
 * @param {string} nombre
 * @returns {Promise<{ pagina: import('@playwright/test').Page, cerrar: () => Promise<void> }>}
 */
export async function abrirPagina(nombre) {
  const salida = mkdtempSync(join(tmpdir(), 'velantro-bench-'));
  await build({ root: raizWeb, logLevel: 'silent', build: { outDir: salida, emptyOutDir: true, rollupOptions: { input: resolve(raizWeb, `bench/soporte/${nombre}.html`) } } });
  const servidor = createServer((req, res) => {
    const ruta = join(salida, decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname));
    try {
      const cuerpo = readFileSync(ruta);
      res.writeHead(200, { 'content-type': TIPOS[/** @type {keyof TIPOS} */ (extname(ruta))] ?? 'application/octet-stream' });
      res.end(cuerpo);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => servidor.listen(0, '127.0.0.1', () => ok(undefined)));
  const direccion = servidor.address();
  const puerto = typeof direccion === 'object' && direccion ? direccion.port : 0;
  const navegador = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  const pagina = await navegador.newPage({ viewport: { width: 1280, height: 800 } });
  pagina.on('pageerror', (e) => console.error('error en la página:', e.message));
  await pagina.goto(`http://127.0.0.1:${puerto}/bench/soporte/${nombre}.html`);
  await pagina.waitForFunction(() => 'bench' in window);
  return {
    pagina,
    cerrar: async () => {
      await navegador.close();
      servidor.close();
      rmSync(salida, { recursive: true, force: true });
    },
  };
}
