// @ts-check
// Builds the page (or one module of it) into a private temporary folder with the project's own
// Vite configuration, so a benchmark measures exactly what the hub would serve.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

export const raizWeb = resolve(fileURLToPath(new URL('../..', import.meta.url)));

/** The production build of the page; returns its folder and a function that removes it. */
export async function construirPagina() {
  const salida = mkdtempSync(join(tmpdir(), 'velantro-bench-'));
  await build({ root: raizWeb, logLevel: 'silent', build: { outDir: salida, emptyOutDir: true } });
  return { salida, borrar: () => rmSync(salida, { recursive: true, force: true }) };
}

/** One source module as a plain ES module Node can import. */
export async function construirModulo(relativa) {
  const salida = mkdtempSync(join(tmpdir(), 'velantro-bench-'));
  await build({
    root: raizWeb,
    logLevel: 'silent',
    build: {
      outDir: salida,
      emptyOutDir: true,
      minify: true,
      lib: { entry: resolve(raizWeb, relativa), formats: ['es'], fileName: 'modulo' },
      // In place of the page's two entries (index.html and the service worker).
      rollupOptions: { input: resolve(raizWeb, relativa), output: { entryFileNames: 'modulo.js' } },
    },
  });
  const modulo = await import(join(salida, 'modulo.js'));
  rmSync(salida, { recursive: true, force: true });
  return modulo;
}

/**
 * One benchmark page (an HTML entry under bench/soporte) built and served on 127.0.0.1 at a free port;
 * returns its address and a function that stops the server and removes the build.
 */
export async function servirEntrada(relativa) {
  const { createServer } = await import('node:http');
  const { readFileSync } = await import('node:fs');
  const { extname } = await import('node:path');
  const salida = mkdtempSync(join(tmpdir(), 'velantro-bench-'));
  await build({
    root: raizWeb,
    logLevel: 'silent',
    build: { outDir: salida, emptyOutDir: true, rollupOptions: { input: resolve(raizWeb, relativa) } },
  });
  const TIPOS = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };
  const servidor = createServer((req, res) => {
    const ruta = join(salida, decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname));
    try {
      const cuerpo = readFileSync(ruta);
      res.writeHead(200, {
        'content-type': TIPOS[/** @type {keyof TIPOS} */ (extname(ruta))] ?? 'application/octet-stream',
      });
      res.end(cuerpo);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => servidor.listen(0, '127.0.0.1', () => ok(undefined)));
  const direccion = servidor.address();
  const puerto = typeof direccion === 'object' && direccion ? direccion.port : 0;
  return {
    url: `http://127.0.0.1:${puerto}/${relativa}`,
    cerrar: () => {
      servidor.close();
      rmSync(salida, { recursive: true, force: true });
    },
  };
}

/** The p-th percentile (nearest rank) of a list of numbers. */
export function percentil(xs, p) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
}

/** Headless Chromium on a benchmark page, once its `window.bench` is there. */
export async function abrirEnChromium(url) {
  const { chromium } = await import('@playwright/test');
  const navegador = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  const pagina = await navegador.newPage({ viewport: { width: 1280, height: 800 } });
  pagina.on('pageerror', (e) => console.error('error en la página:', e.message));
  await pagina.goto(url);
  await pagina.waitForFunction(() => 'bench' in window);
  return { pagina, cerrar: () => navegador.close() };
}
