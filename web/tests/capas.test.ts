// Feature folders import one way only: comun ← registro ← cuentas, sincro ← marco ← acceso ← bitacora ← acciones ← respaldo, aparatos, impresion ← cocina ← piso ← pedidos ← ajustes ← catalogo, personal ← apariencia, inventario ← facturacion, proveedores ← turno ← maquina
// (and the entry module and the screen descriptor on top); the service worker's trabajador imports nothing.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const src = resolve(dirname(fileURLToPath(import.meta.url)), '../src');

/** Each folder and the folders it may import from. */
const CAPAS: Record<string, string[]> = {
  comun: [],
  registro: ['comun'],
  cuentas: ['comun', 'registro'],
  sincro: ['comun', 'registro'],
  marco: ['comun', 'registro', 'cuentas', 'sincro'],
  acceso: ['comun', 'registro', 'cuentas', 'sincro', 'marco'],
  bitacora: ['comun', 'registro', 'cuentas', 'sincro', 'marco', 'acceso'],
  acciones: ['comun', 'registro', 'cuentas', 'sincro', 'marco', 'acceso', 'bitacora'],
  impresion: ['comun', 'registro', 'cuentas', 'sincro', 'marco', 'acceso', 'bitacora', 'acciones'],
  respaldo: ['comun', 'registro', 'cuentas', 'sincro', 'marco', 'acceso', 'bitacora', 'acciones'],
  aparatos: ['comun', 'registro', 'cuentas', 'sincro', 'marco', 'acceso', 'bitacora', 'acciones'],
  trabajador: [],
  cocina: ['comun', 'registro', 'cuentas', 'sincro', 'marco', 'acceso', 'bitacora', 'acciones', 'impresion'],
  piso: [
    'comun',
    'registro',
    'cuentas',
    'sincro',
    'marco',
    'acceso',
    'bitacora',
    'acciones',
    'impresion',
    'cocina',
    'aparatos',
  ],
  pedidos: [
    'comun',
    'registro',
    'cuentas',
    'sincro',
    'marco',
    'acceso',
    'bitacora',
    'acciones',
    'impresion',
    'cocina',
    'aparatos',
    'piso',
  ],
  ajustes: [
    'comun',
    'registro',
    'cuentas',
    'sincro',
    'marco',
    'acceso',
    'bitacora',
    'acciones',
    'impresion',
    'cocina',
    'aparatos',
    'piso',
    'pedidos',
    'respaldo',
  ],
  catalogo: [
    'comun',
    'registro',
    'cuentas',
    'sincro',
    'marco',
    'acceso',
    'bitacora',
    'acciones',
    'impresion',
    'cocina',
    'aparatos',
    'piso',
    'pedidos',
    'respaldo',
    'ajustes',
  ],
  personal: [
    'comun',
    'registro',
    'cuentas',
    'sincro',
    'marco',
    'acceso',
    'bitacora',
    'acciones',
    'impresion',
    'cocina',
    'aparatos',
    'piso',
    'pedidos',
    'respaldo',
    'ajustes',
  ],
  apariencia: [
    'comun',
    'registro',
    'cuentas',
    'sincro',
    'marco',
    'acceso',
    'bitacora',
    'acciones',
    'impresion',
    'cocina',
    'aparatos',
    'piso',
    'pedidos',
    'respaldo',
    'ajustes',
    'catalogo',
    'personal',
  ],
  inventario: [
    'comun',
    'registro',
    'cuentas',
    'sincro',
    'marco',
    'acceso',
    'bitacora',
    'acciones',
    'impresion',
    'cocina',
    'aparatos',
    'piso',
    'pedidos',
    'respaldo',
    'ajustes',
    'catalogo',
    'personal',
  ],
  facturacion: [
    'comun',
    'registro',
    'cuentas',
    'sincro',
    'marco',
    'acceso',
    'bitacora',
    'acciones',
    'impresion',
    'cocina',
    'aparatos',
    'piso',
    'pedidos',
    'respaldo',
    'ajustes',
    'catalogo',
    'personal',
    'apariencia',
  ],
  proveedores: [
    'comun',
    'registro',
    'cuentas',
    'sincro',
    'marco',
    'acceso',
    'bitacora',
    'acciones',
    'impresion',
    'cocina',
    'aparatos',
    'piso',
    'pedidos',
    'respaldo',
    'ajustes',
    'catalogo',
    'personal',
    'inventario',
  ],
  turno: [
    'comun',
    'registro',
    'cuentas',
    'sincro',
    'marco',
    'acceso',
    'bitacora',
    'acciones',
    'impresion',
    'cocina',
    'aparatos',
    'piso',
    'pedidos',
    'respaldo',
    'ajustes',
    'catalogo',
    'personal',
    'apariencia',
    'inventario',
    'facturacion',
    'proveedores',
  ],
  maquina: [
    'comun',
    'registro',
    'cuentas',
    'sincro',
    'marco',
    'acceso',
    'bitacora',
    'acciones',
    'impresion',
    'cocina',
    'aparatos',
    'piso',
    'pedidos',
    'respaldo',
    'ajustes',
    'catalogo',
    'personal',
    'apariencia',
    'inventario',
    'facturacion',
    'proveedores',
    'turno',
  ],
};

function archivos(carpeta: string): string[] {
  return readdirSync(carpeta, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? archivos(join(carpeta, e.name)) : /\.tsx?$/.test(e.name) ? [join(carpeta, e.name)] : [],
  );
}

describe('capas de src/', () => {
  const fuentes = archivos(src);

  it('cada carpeta está en la tabla', () => {
    const carpetas = new Set(
      fuentes
        .map((f) => relative(src, f).split('/'))
        .filter((p) => p.length > 1)
        .map((p) => p[0]!),
    );
    expect([...carpetas].sort()).toEqual(Object.keys(CAPAS).sort());
  });

  it.each(fuentes.map((f) => [relative(src, f), f]))('%s importa solo hacia abajo', (_nombre, archivo) => {
    const carpeta = relative(src, archivo).split('/')[0]!;
    const permitidas = CAPAS[carpeta];
    if (!permitidas) return; // the entry module may import anything
    const texto = readFileSync(archivo, 'utf8');
    for (const [, destino] of texto.matchAll(/^\s*(?:import|export)[^'"]*from\s+['"]([^'"]+)['"]/gm)) {
      if (!destino!.startsWith('.')) continue;
      const a = relative(src, resolve(dirname(archivo), destino!)).split('/')[0]!;
      expect(a === carpeta || permitidas.includes(a), `${destino} desde ${carpeta}`).toBe(true);
    }
  });
});
