// What the hub embeds and serves: the production build, checked in a folder of its own.
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FABRICA } from '../src/registro/fabrica';
import { CACHE } from '../src/trabajador/reglas';

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
// The test copy's vendor password (config/proveedor.json holds only its digest).
const CLAVE_DE_PRUEBA = 'tecnico-de-prueba';

function archivos(carpeta: string): string[] {
  return readdirSync(carpeta).flatMap((n) => {
    const p = join(carpeta, n);
    return statSync(p).isDirectory() ? archivos(p) : [p];
  });
}

describe('la construcción de producción', () => {
  let salida = '';
  let lista: string[] = [];

  beforeAll(async () => {
    salida = mkdtempSync(join(tmpdir(), 'velantro-dist-'));
    await build({ root: web, logLevel: 'silent', build: { outDir: salida, emptyOutDir: true } });
    lista = archivos(salida).map((f) => relative(salida, f));
    // The PDF library's lazy chunks (its SVG renderer pulls core-js) make this build the slowest step of
    // the suite on a loaded machine.
  }, 300_000);

  afterAll(() => rmSync(salida, { recursive: true, force: true }));

  it('index.html carga su módulo de fuera, sin script en línea', () => {
    const html = readFileSync(join(salida, 'index.html'), 'utf8');
    const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    expect(scripts.length).toBeGreaterThan(0);
    for (const [, atributos, cuerpo] of scripts) {
      expect(atributos).toMatch(/\bsrc="\/assets\/[^"]+\.js"/);
      expect(cuerpo!.trim()).toBe('');
    }
    expect(html).not.toMatch(/\son[a-z]+\s*=/i); // no inline event handlers either
  });

  it('sin mapas de fuentes, manifiesto ni eval', () => {
    // The build tool's own manifest stays out; the page's manifest.webmanifest is one of its files.
    expect(lista.filter((f) => f.endsWith('.map') || /(^|\/)\.vite\/|manifest\.json$/.test(f))).toEqual([]);
    expect(lista).toContain('manifest.webmanifest');
    for (const f of lista.filter((f) => f.endsWith('.js'))) {
      const js = readFileSync(join(salida, f), 'utf8');
      expect(js).not.toMatch(/sourceMappingURL/);
      expect(js).not.toMatch(/\beval\s*\(|new Function\s*\(/);
    }
  });

  it('ningún archivo lleva la contraseña del proveedor', () => {
    for (const f of lista) expect(readFileSync(join(salida, f)).includes(CLAVE_DE_PRUEBA), f).toBe(false);
  });

  it('el registro de demostración construido lleva el digest, no la contraseña', async () => {
    const carpeta = mkdtempSync(join(tmpdir(), 'velantro-demo-'));
    try {
      await build({
        root: web,
        logLevel: 'silent',
        build: {
          outDir: carpeta,
          lib: { entry: join(web, 'src/registro/demo.ts'), formats: ['es'], fileName: 'demo' },
          // In place of the page's two entries (index.html and the service worker).
          rollupOptions: { input: join(web, 'src/registro/demo.ts'), output: { entryFileNames: 'demo.js' } },
        },
      });
      const js = readFileSync(join(carpeta, 'demo.js'), 'utf8');
      expect(js).toContain(FABRICA.claveProveedorSha256);
      expect(js).not.toContain(CLAVE_DE_PRUEBA);
    } finally {
      rmSync(carpeta, { recursive: true, force: true });
    }
  }, 120_000);

  it('el árbol tiene los archivos fijos y, aparte, solo assets/ con su hash en el nombre', () => {
    const fijos = [
      'config.ejemplo.json',
      'fondos/aurora.svg',
      'fondos/hojas.svg',
      'fondos/humo.svg',
      'fondos/lino.svg',
      'icono.svg',
      'index.html',
      'manifest.webmanifest',
      'sw.js',
    ];
    expect(lista.filter((f) => !f.startsWith('assets/')).sort()).toEqual(fijos);
    for (const f of lista.filter((f) => f.startsWith('assets/')))
      expect(f).toMatch(/^assets\/[A-Za-z0-9_.-]+-[A-Za-z0-9_-]{8}\.(js|css|woff2)$/);
    // Registered as a classic worker script: no module syntax may reach it.
    const sw = readFileSync(join(salida, 'sw.js'), 'utf8');
    expect(sw).not.toMatch(/^\s*(import|export)\b/m);
    // The worker's cache name, from the module the worker itself is built from.
    expect(sw).toContain(CACHE);
    const config = JSON.parse(readFileSync(join(salida, 'config.ejemplo.json'), 'utf8')) as Record<string, unknown>;
    expect(Object.keys(config).sort()).toEqual(['_comentario', 'correo', 'llave', 'url']);
  });

  it('sin la sonda de las pruebas de navegador, que solo lleva la construcción e2e', async () => {
    const conSonda = (carpeta: string) =>
      archivos(carpeta).filter((f) => f.endsWith('.js') && /__velantro/.test(readFileSync(f, 'utf8')));
    expect(conSonda(salida)).toEqual([]);
    const e2e = mkdtempSync(join(tmpdir(), 'velantro-e2e-'));
    try {
      await build({ root: web, mode: 'e2e', logLevel: 'silent', build: { outDir: e2e, emptyOutDir: true } });
      expect(conSonda(e2e).length).toBeGreaterThan(0);
    } finally {
      rmSync(e2e, { recursive: true, force: true });
    }
  }, 120_000);

  it('los nombres de archivo son los que el empaquetador del hub acepta', () => {
    for (const f of lista) {
      expect(f).toMatch(/^[A-Za-z0-9._-]+(\/[A-Za-z0-9._-]+)*$/);
      expect(f.split('/')).not.toContain('..');
    }
  });
});
