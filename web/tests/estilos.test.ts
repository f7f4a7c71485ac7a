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
function clasesDe(css: string): Set<string> {
  const limpio = css.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(["'])(?:\\.|(?!\1)[^\\])*\1/g, '""');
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
});
