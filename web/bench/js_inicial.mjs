// @ts-check
// Initial JavaScript: the gzip size of the module index.html names and of everything it imports
// statically (what a tablet downloads before the first screen). Goal: at most 250 KB.
import { readFileSync } from 'node:fs';
import { dirname, join, posix } from 'node:path';
import { gzipSync } from 'node:zlib';
import { construirPagina } from './soporte/construir.mjs';

const META_KB = 250;

const { salida, borrar } = await construirPagina();
try {
  const html = readFileSync(join(salida, 'index.html'), 'utf8');
  const entradas = [...html.matchAll(/<script\b[^>]*type="module"[^>]*src="([^"]+)"/g)].map((m) => m[1]);
  if (entradas.length === 0) throw new Error('index.html no nombra ningún módulo');

  const vistos = new Set();
  const pendientes = entradas.map((e) => e.replace(/^\//, ''));
  let crudo = 0;
  let comprimido = 0;
  while (pendientes.length) {
    const archivo = /** @type {string} */ (pendientes.pop());
    if (vistos.has(archivo)) continue;
    vistos.add(archivo);
    const bytes = readFileSync(join(salida, archivo));
    crudo += bytes.length;
    comprimido += gzipSync(bytes, { level: 9 }).length;
    // Static imports only: `import ... from "./x.js"` and bare `import "./x.js"`, not import().
    const texto = bytes.toString('utf8');
    for (const m of texto.matchAll(/(?:^|[;\s}])(?:import|export)\s*(?:[\w*{}\s,$]+from\s*)?["']([^"']+\.js)["']/g)) {
      pendientes.push(posix.normalize(posix.join(dirname(archivo), m[1])));
    }
  }
  const kb = comprimido / 1024;
  console.log(
    `JS inicial: ${vistos.size} módulo(s), ${(crudo / 1024).toFixed(1)} KB, ${kb.toFixed(1)} KB con gzip (meta ≤ ${META_KB} KB): ${kb <= META_KB ? 'cumple' : 'NO CUMPLE'}`,
  );
} finally {
  borrar();
}
