// A global class belongs to one stylesheet: two global files with rules for the same name style each
// other's screens, and which one wins depends on which screen's chunk loaded last. Feature styles are
// CSS Modules; the shared primitives live once in marco/estilos.css.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const src = resolve(dirname(fileURLToPath(import.meta.url)), '../src');

function archivos(carpeta: string): string[] {
  return readdirSync(carpeta).flatMap((n) => {
    const p = join(carpeta, n);
    return statSync(p).isDirectory() ? archivos(p) : [p];
  });
}

/** The class names in a stylesheet's selectors (at-rule preludes, declarations and comments left out). */
function clasesDe(css: string, { sinGlobales = false } = {}): Set<string> {
  const sinComentarios = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const limpio = (sinGlobales ? sinComentarios.replace(/:global\([^)]*\)/g, '') : sinComentarios).replace(
    /(["'])(?:\\.|(?!\1)[^\\])*\1/g,
    '""',
  );
  const clases = new Set<string>();
  let inicio = 0;
  for (let i = 0; i < limpio.length; i++) {
    const c = limpio[i];
    if (c === '{') {
      const selector = limpio.slice(inicio, i).trim();
      if (!selector.startsWith('@')) for (const m of selector.matchAll(/\.(-?[A-Za-z_][\w-]*)/g)) clases.add(m[1]!);
      inicio = i + 1;
    } else if (c === '}' || c === ';') inicio = i + 1;
  }
  return clases;
}

describe('las hojas de estilo globales', () => {
  it('leen las clases de los selectores, no de los valores ni de las reglas @', () => {
    const css = `
      /* .comentario { } */
      @media (max-width: 40.5rem) { .a, .b > .c:hover { margin: 0.5rem; } }
      @keyframes latido { 50% { opacity: 0.4; } }
      .d:not(.e)::after { content: '.f { }'; }
      div.g[data-x] { background: url(./img.png); }`;
    expect([...clasesDe(css)].sort()).toEqual(['a', 'b', 'c', 'd', 'e', 'g']);
  });

  it('ninguna clase está definida en dos archivos globales', () => {
    const globales = archivos(src).filter((f) => f.endsWith('.css') && !f.endsWith('.module.css'));
    expect(globales).toContain(join(src, 'marco/estilos.css'));
    const donde = new Map<string, string[]>();
    for (const f of globales)
      for (const clase of clasesDe(readFileSync(f, 'utf8')))
        donde.set(clase, [...(donde.get(clase) ?? []), relative(src, f)]);
    const repetidas = [...donde]
      .filter(([, fs]) => fs.length > 1)
      .map(([clase, fs]) => `.${clase}: ${fs.sort().join(', ')}`)
      .sort();
    expect(repetidas).toEqual([]);
  });

  it('cada clase que el código pide a un módulo existe en él, y cada clase de un módulo se usa', () => {
    // Vite's camelCase names: `.fila-doc` is read as `css.filaDoc`.
    const camello = (c: string) => c.replace(/-+([a-z0-9])/g, (_, l: string) => l.toUpperCase());
    const modulos = new Map<string, { clases: Set<string>; usadas: Set<string> }>();
    const faltan: string[] = [];
    for (const f of archivos(src).filter((x) => /\.tsx?$/.test(x))) {
      const codigo = readFileSync(f, 'utf8');
      for (const [, nombre, ruta] of codigo.matchAll(/^import (\w+) from '([^']+\.module\.css)';$/gm)) {
        const m = resolve(dirname(f), ruta!);
        if (!modulos.has(m))
          modulos.set(m, {
            clases: new Set([...clasesDe(readFileSync(m, 'utf8'), { sinGlobales: true })].map(camello)),
            usadas: new Set(),
          });
        const modulo = modulos.get(m)!;
        for (const [, clase] of codigo.matchAll(new RegExp(`\\b${nombre}\\.(\\w+)`, 'g'))) {
          if (modulo.clases.has(clase!)) modulo.usadas.add(clase!);
          else faltan.push(`${relative(src, f)}: ${nombre}.${clase} no está en ${relative(src, m)}`);
        }
      }
    }
    expect(modulos.size).toBeGreaterThan(0);
    expect(faltan).toEqual([]);
    const sinUso = [...modulos].flatMap(([m, { clases, usadas }]) =>
      [...clases].filter((c) => !usadas.has(c)).map((c) => `${relative(src, m)}: .${c}`),
    );
    expect(sinUso).toEqual([]);
  });
});
