// The service worker's decisions, kept apart from its listeners so they can be tested as tables.

export const CACHE = 'velantro-app-v2';
export const PRECARGA = ['/', '/manifest.webmanifest', '/icono.svg'];

export interface Peticion {
  method: string;
  url: string;
  /** "navigate" for a page load. */
  mode: string;
}

/** red: left to the network untouched; pagina: network first, the cached "/" when it fails; archivo: cache first. */
export type Camino = 'red' | 'pagina' | 'archivo';

export function camino(p: Peticion, origen: string): Camino {
  if (p.method !== 'GET') return 'red';
  let url: URL;
  try {
    url = new URL(p.url);
  } catch {
    return 'red';
  }
  if (url.origin !== origen) return 'red';
  const ruta = url.pathname;
  // The hub's and the cloud's answers, and config.json, are never cached.
  if (
    ruta === '/api' ||
    ruta.startsWith('/api/') ||
    ruta === '/ws' ||
    ruta.startsWith('/ws/') ||
    ruta.endsWith('.json')
  )
    return 'red';
  return p.mode === 'navigate' ? 'pagina' : 'archivo';
}

export interface Respuesta {
  ok: boolean;
  redirected: boolean;
  type: string;
  headers: { get(nombre: string): string | null };
}

/**
 * Whether an answer may be cached: OK, not redirected, same-origin "basic". The hub answers index.html
 * with 200 for any unknown path, so an HTML answer is cached only for a page load.
 */
export function guardable(r: Respuesta, esPagina: boolean): boolean {
  if (!r.ok || r.redirected || r.type !== 'basic') return false;
  const tipo = (r.headers.get('content-type') ?? '').toLowerCase();
  return esPagina || !tipo.startsWith('text/html');
}

// "/assets/x" in the document and the style sheets; "./x" between code files, which all sit in assets/.
const NOMBRE_ASSET = /(?:\/?assets\/|\.\/)([A-Za-z0-9_-][A-Za-z0-9._-]*\.[A-Za-z0-9]+)/g;

function nombresEn(texto: string): string[] {
  return [...texto.matchAll(NOMBRE_ASSET)].map((m) => `/assets/${m[1]}`);
}

/**
 * The assets the current page uses: those index.html names, and, through them, those their style sheets
 * and code name (fonts, dictionaries, code loaded on demand). `visitar` is called once per asset and
 * gives the text of a style sheet or a code file (`escanear`), else null.
 */
export async function assetsVivos(
  indice: string,
  visitar: (ruta: string, escanear: boolean) => Promise<string | null>,
): Promise<Set<string>> {
  const vivos = new Set<string>();
  const pendientes = nombresEn(indice);
  while (pendientes.length) {
    const r = pendientes.pop()!;
    if (vivos.has(r)) continue;
    vivos.add(r);
    const escanear = /\.(js|css)$/.test(r);
    const texto = await visitar(r, escanear);
    if (escanear && texto) pendientes.push(...nombresEn(texto));
  }
  return vivos;
}

/** Cached assets the current page no longer names; the other files keep their fixed names. */
export function sobrantes(cacheadas: string[], vivos: Set<string>): string[] {
  return cacheadas.filter((r) => r.startsWith('/assets/') && !vivos.has(r));
}
