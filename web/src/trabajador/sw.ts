// The service worker (built as /sw.js): the last page and its files for a start without the network.
import { assetsVivos, CACHE, camino, guardable, PRECARGA, sobrantes } from './reglas';

interface EventoEspera extends Event {
  waitUntil(p: Promise<unknown>): void;
}
interface EventoPeticion extends EventoEspera {
  request: Request;
  respondWith(r: Promise<Response>): void;
}
interface Ambito {
  location: Location;
  skipWaiting(): Promise<void>;
  clients: { claim(): Promise<void> };
  addEventListener(tipo: 'install' | 'activate', f: (e: EventoEspera) => void): void;
  addEventListener(tipo: 'fetch', f: (e: EventoPeticion) => void): void;
}
const ambito = self as unknown as Ambito;

/**
 * The whole page at hand for a start without the network: every asset the current index.html reaches is
 * fetched into the cache when missing (the first visit's files were loaded before the worker had
 * control), and the cached assets it no longer names are dropped.
 */
async function completarYPodar(indice: string): Promise<void> {
  const cache = await caches.open(CACHE);
  const visitar = async (ruta: string, escanear: boolean): Promise<string | null> => {
    let r = await cache.match(ruta);
    if (!r) {
      const nueva = await fetch(ruta).catch(() => null);
      if (!nueva || !guardable(nueva, false)) return null;
      await cache.put(ruta, nueva.clone());
      r = nueva;
    }
    return escanear ? r.text() : null;
  };
  const vivos = await assetsVivos(indice, visitar);
  const rutas = (await cache.keys()).map((k) => new URL(k.url).pathname);
  await Promise.all(sobrantes(rutas, vivos).map((r) => cache.delete(r)));
}

async function precargar(): Promise<void> {
  const cache = await caches.open(CACHE);
  await cache.addAll(PRECARGA);
  const indice = await cache.match('/');
  if (indice) await completarYPodar(await indice.text());
}

ambito.addEventListener('install', (e) => {
  e.waitUntil(
    precargar()
      .catch(() => undefined)
      .then(() => ambito.skipWaiting()),
  );
});

ambito.addEventListener('activate', (e) => {
  e.waitUntil(
    (async () => {
      for (const nombre of await caches.keys()) if (nombre !== CACHE) await caches.delete(nombre);
      await ambito.clients.claim();
    })(),
  );
});

/** The cached page is served when the network fails, or has not answered in this time (a hub that
 * accepts the connection but hangs would otherwise leave the device on a blank screen). */
const ESPERA_PAGINA_MS = 4_000;

async function guardarPagina(copia: Response): Promise<void> {
  const cache = await caches.open(CACHE);
  await cache.put('/', copia.clone());
  await completarYPodar(await copia.text());
}

async function pagina(peticion: Request, e: EventoEspera): Promise<Response> {
  let guardar: Promise<void> = Promise.resolve();
  const red = fetch(peticion).then((r) => {
    // The copy is taken before the page reads the answer, and stored beside it, never before it.
    if (guardable(r, true)) guardar = guardarPagina(r.clone()).catch(() => undefined);
    return r;
  });
  // The worker lives until a late answer has been stored too.
  e.waitUntil(
    red.then(
      () => guardar,
      () => undefined,
    ),
  );
  const guardada = await caches.match('/');
  if (!guardada) return red;
  let plazo: ReturnType<typeof setTimeout> | undefined;
  const vencido = new Promise<null>((ok) => (plazo = setTimeout(() => ok(null), ESPERA_PAGINA_MS)));
  try {
    return (await Promise.race([red, vencido])) ?? guardada;
  } catch {
    return guardada;
  } finally {
    clearTimeout(plazo);
  }
}

async function archivo(peticion: Request, e: EventoEspera): Promise<Response> {
  const guardada = await caches.match(peticion);
  if (guardada) return guardada;
  const r = await fetch(peticion);
  if (guardable(r, false)) {
    const copia = r.clone();
    e.waitUntil(
      caches
        .open(CACHE)
        .then((c) => c.put(peticion, copia))
        .catch(() => undefined),
    );
  }
  return r;
}

ambito.addEventListener('fetch', (e) => {
  const c = camino(e.request, ambito.location.origin);
  if (c === 'red') return;
  e.respondWith(c === 'pagina' ? pagina(e.request, e) : archivo(e.request, e));
});
