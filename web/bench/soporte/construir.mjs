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
