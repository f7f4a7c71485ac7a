// The service worker's listeners on a fake worker scope: what install and activate keep, a page load
// that falls back to the cached page when the network fails or hangs, and files cached only when fit.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const ORIGEN = 'http://127.0.0.1:8765';

/** Caches keyed by path, as the worker uses them. */
function cachesFalsas() {
  const cajas = new Map<string, Map<string, Response>>();
  const ruta = (r: RequestInfo | URL) =>
    new URL(typeof r === 'string' ? r : r instanceof URL ? r.href : r.url, ORIGEN).pathname;
  const abrir = (nombre: string) => {
    if (!cajas.has(nombre)) cajas.set(nombre, new Map());
    const c = cajas.get(nombre)!;
    return {
      addAll: async (rutas: string[]) => {
        for (const r of rutas) c.set(r, await fetch(new Request(ORIGEN + r)));
      },
      put: async (r: RequestInfo, res: Response) => void c.set(ruta(r), res),
      match: async (r: RequestInfo) => c.get(ruta(r))?.clone(),
      keys: async () => [...c.keys()].map((k) => new Request(ORIGEN + k)),
      delete: async (r: RequestInfo) => c.delete(ruta(r)),
    };
  };
  return {
    cajas,
    api: {
      open: async (n: string) => abrir(n),
      keys: async () => [...cajas.keys()],
      delete: async (n: string) => cajas.delete(n),
      match: async (r: RequestInfo) => {
        for (const n of cajas.keys()) {
          const v = await abrir(n).match(r);
          if (v) return v;
        }
        return undefined;
      },
    },
    rutas: (n = 'velantro-app-v2') => [...(cajas.get(n)?.keys() ?? [])].sort(),
  };
}

type Escucha = (e: unknown) => void;

async function cargarTrabajador(red: (url: string) => Promise<Response>) {
  const escuchas = new Map<string, Escucha>();
  const c = cachesFalsas();
  vi.stubGlobal('self', {
    location: new URL(ORIGEN),
    skipWaiting: vi.fn(async () => {}),
    clients: { claim: vi.fn(async () => {}) },
    addEventListener: (t: string, f: Escucha) => escuchas.set(t, f),
  });
  vi.stubGlobal('caches', c.api);
  vi.stubGlobal(
    'fetch',
    vi.fn((r: Request | string) => red(typeof r === 'string' ? new URL(r, ORIGEN).href : r.url)),
  );
  vi.resetModules();
  await import('../../src/trabajador/sw');

  /** Dispatches an event and waits for everything it asked to wait for. */
  async function despachar(tipo: string, extra: Record<string, unknown> = {}) {
    const esperas: Promise<unknown>[] = [];
    let respuesta: Promise<Response> | null = null;
    escuchas.get(tipo)!({
      ...extra,
      waitUntil: (p: Promise<unknown>) => esperas.push(p),
      respondWith: (p: Promise<Response>) => (respuesta = p),
    });
    return { respuesta: respuesta as Promise<Response> | null, esperas: () => Promise.all(esperas) };
  }
  /** A request as the worker reads it: address, method and mode ("navigate" for a page load). */
  const pedir = (ruta: string, mode = 'no-cors', method = 'GET') =>
    despachar('fetch', { request: { url: ORIGEN + ruta, method, mode } });
  return { c, despachar, pedir };
}

const html = (cuerpo: string) => new Response(cuerpo, { headers: { 'content-type': 'text/html' } });
/** A real fetch answer is "basic"; a constructed Response is "default". */
function basica(r: Response): Response {
  Object.defineProperty(r, 'type', { value: 'basic' });
  return r;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('sw.js', () => {
  it('al instalar guarda la página con todo lo que alcanza; al activar borra las otras cachés; una página nueva poda lo viejo', async () => {
    let version = 'uno';
    const t = await cargarTrabajador(async (url) => {
      const ruta = new URL(url).pathname;
      if (ruta === '/')
        return basica(
          html(`<script src="/assets/index-${version}.js"></script><link href="/assets/estilo-${version}.css">`),
        );
      if (ruta.endsWith('.css'))
        return basica(
          new Response('@font-face{src:url(/assets/letra-1.woff2)}', { headers: { 'content-type': 'text/css' } }),
        );
      if (ruta.endsWith('.js'))
        return basica(new Response('import("./dic-1.js")', { headers: { 'content-type': 'text/javascript' } }));
      return basica(new Response('x'));
    });
    await (await t.despachar('install')).esperas();
    // The first visit's files were fetched before the worker had control: they are fetched again here.
    expect(t.c.rutas()).toEqual([
      '/',
      '/assets/dic-1.js',
      '/assets/estilo-uno.css',
      '/assets/index-uno.js',
      '/assets/letra-1.woff2',
      '/icono.svg',
      '/manifest.webmanifest',
    ]);

    await (await t.c.api.open('velantro-app-v1')).put('/viejo', new Response('v'));
    await (await t.despachar('activate')).esperas();
    expect(await t.c.api.keys()).toEqual(['velantro-app-v2']);

    version = 'dos';
    const d = await t.pedir('/', 'navigate');
    expect(await (await d.respuesta!).text()).toContain('index-dos');
    await d.esperas();
    expect(t.c.rutas()).toEqual([
      '/',
      '/assets/dic-1.js',
      '/assets/estilo-dos.css',
      '/assets/index-dos.js',
      '/assets/letra-1.woff2',
      '/icono.svg',
      '/manifest.webmanifest',
    ]);
  });

  it('sin red, o con una caja que no contesta, la página sale de la caché', async () => {
    let modo: 'cae' | 'cuelga' = 'cae';
    const t = await cargarTrabajador((url) => {
      if (!url.endsWith('/')) return Promise.resolve(basica(new Response('x')));
      return modo === 'cae' ? Promise.reject(new TypeError('sin red')) : new Promise<Response>(() => {});
    });
    await (await t.c.api.open('velantro-app-v2')).put('/', html('guardada'));
    expect(await (await (await t.pedir('/', 'navigate')).respuesta!).text()).toBe('guardada');

    modo = 'cuelga';
    const d = await t.pedir('/', 'navigate');
    let listo = false;
    void d.respuesta!.then(() => (listo = true));
    await vi.advanceTimersByTimeAsync(3_900);
    expect(listo).toBe(false);
    await vi.advanceTimersByTimeAsync(200);
    expect(await (await d.respuesta!).text()).toBe('guardada');
  });

  it.each([
    [
      'un archivo bueno se guarda',
      '/assets/a-1.js',
      () => basica(new Response('js', { headers: { 'content-type': 'text/javascript' } })),
      true,
    ],
    [
      'el index.html que la caja da por un archivo que no existe, no',
      '/assets/borrado-2.js',
      () => basica(html('<!doctype html>')),
      false,
    ],
    ['un error, no', '/assets/b-3.js', () => basica(new Response('no', { status: 404 })), false],
  ])('%s', async (_caso, ruta, respuesta, guardado) => {
    const t = await cargarTrabajador(async () => respuesta());
    const d = await t.pedir(ruta);
    await d.respuesta;
    await d.esperas();
    expect(t.c.rutas().includes(ruta)).toBe(guardado);
  });

  it('la API, config.json y los POST pasan de largo; un archivo guardado no vuelve a la red', async () => {
    const red = vi.fn(async () => basica(new Response('nuevo')));
    const t = await cargarTrabajador(red);
    for (const [ruta, metodo] of [
      ['/api/info', 'GET'],
      ['/config.json', 'GET'],
      ['/ws', 'GET'],
      ['/assets/x-1.js', 'POST'],
    ] as const) {
      expect((await t.pedir(ruta, 'cors', metodo)).respuesta).toBeNull();
    }
    await (await t.c.api.open('velantro-app-v2')).put('/icono.svg', new Response('guardado'));
    expect(await (await (await t.pedir('/icono.svg')).respuesta!).text()).toBe('guardado');
    expect(red).not.toHaveBeenCalled();
  });
});
