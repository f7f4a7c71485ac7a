// What every browser case starts from: a hub of its own, and pages opened on it once the register shows.
import { expect, test as base, type Browser, type BrowserContext, type Page } from '@playwright/test';
import { join } from 'node:path';
import type { Mandos, Sonda } from '../../src/sonda';
import { Caja, MESERO, type Persona, type Sesion } from './caja';
import { borrarEspacio, nuevoEspacio, terminarFalsos } from './falsos';
import { conCarga } from './carga';

declare global {
  interface Window {
    __velantro: Sonda;
    __velantroMandos: Mandos;
  }
}

export { expect };

/** `clavesDeFabrica` (test.use) keeps the factory keys, so the page meets the first-start overlay. */
export const test = base.extend<
  {
    caja: Caja;
    clavesDeFabrica: boolean;
    archivosCaja: Record<string, string> | undefined;
    buzon: boolean;
    contextosDelCaso: void;
  },
  { falsos: void }
>({
  clavesDeFabrica: [false, { option: true }],
  buzon: [false, { option: true }],
  archivosCaja: [undefined, { option: true }],
  // The fakes' process of this worker (unless the runner named one), ended with the worker.
  falsos: [
    async ({}, usar) => {
      await usar();
      terminarFalsos();
    },
    { scope: 'worker' },
  ],
  // The worker's browser outlives the case and keeps every context a case opened with
  // `browser.newContext()`: left open, their pages went on polling their dead hubs, one more each case,
  // and could meet a later case's hub on a reused port. Closed after every case.
  contextosDelCaso: [
    async ({ browser }, usar) => {
      const antes = new Set(browser.contexts());
      await usar();
      await Promise.all(
        browser
          .contexts()
          .filter((c) => !antes.has(c))
          .map((c) => c.close()),
      );
    },
    { auto: true },
  ],
  caja: async ({ clavesDeFabrica, archivosCaja, buzon, falsos: _ }, usar, info) => {
    const espacio = await nuevoEspacio();
    const caja = await Caja.iniciar({
      espacio,
      clavesDeFabrica,
      buzon,
      ...(archivosCaja ? { archivos: archivosCaja } : {}),
    });
    try {
      await usar(caja);
    } finally {
      if (info.status !== info.expectedStatus)
        await info.attach('caja.log', { body: caja.log(), contentType: 'text/plain' });
      await caja.cerrar();
      await borrarEspacio(espacio);
    }
  },
});

/** What a tab did on its way to the register: its API calls with their times, failed loads, console
 * errors. Told when it never gets there, so a start that hangs says where. */
const rastros = new WeakMap<Page, string[]>();

export function rastrear(pagina: Page): void {
  if (rastros.has(pagina)) return;
  const lineas: string[] = [];
  rastros.set(pagina, lineas);
  const inicio = Date.now();
  const anotar = (t: string) =>
    lineas.length < 200 && lineas.push(`${((Date.now() - inicio) / 1000).toFixed(1)} s ${t}`);
  const camino = (u: string) => new URL(u).pathname;
  pagina.on('request', (r) => camino(r.url()).startsWith('/api/') && anotar(`→ ${r.method()} ${camino(r.url())}`));
  pagina.on('requestfinished', (r) => {
    if (!camino(r.url()).startsWith('/api/')) return;
    // The tab may close before the answer is read: the trace only notes what it can.
    r.response().then(
      (a) => anotar(`← ${a?.status() ?? '?'} ${r.method()} ${camino(r.url())}`),
      () => undefined,
    );
  });
  pagina.on('requestfailed', (r) => anotar(`✗ ${r.method()} ${camino(r.url())}: ${r.failure()?.errorText ?? ''}`));
  pagina.on('console', (m) => m.type() === 'error' && anotar(`consola: ${m.text()}`));
  pagina.on('pageerror', (e) => anotar(`error: ${e.message}`));
  pagina.on('framenavigated', (f) => f === pagina.mainFrame() && anotar(`página ${f.url()}`));
}

/** That tab's trace so far, one line per event (empty when it was not traced). */
export function rastroDe(pagina: Page): string {
  return (rastros.get(pagina) ?? []).join('\n');
}

/** Waits until the probe is there and the register is shown (connected, shift loaded). */
export async function listo(pagina: Page): Promise<void> {
  rastrear(pagina);
  try {
    await pagina.waitForFunction(
      () => {
        const s = window.__velantro;
        return !!s && s.estado().listo && s.estado().conectado && !!s.registro();
      },
      undefined,
      { timeout: conCarga(60_000) },
    );
  } catch (e) {
    const estado = await pagina
      .evaluate(() => ({
        sonda: !!window.__velantro,
        estado: window.__velantro?.estado(),
        documento: document.readyState,
        texto: document.body?.innerText.slice(0, 300),
      }))
      .catch((x: unknown) => String(x));
    throw new Error(`la caja no se mostró en ${pagina.url()}: ${JSON.stringify(estado)}\n${rastroDe(pagina)}`, {
      cause: e,
    });
  }
}

/** A new tab of that browser on the hub's page. */
export async function abrir(contexto: BrowserContext, url: string): Promise<Page> {
  const pagina = await contexto.newPage();
  rastrear(pagina);
  await pagina.goto(url);
  await listo(pagina);
  return pagina;
}

/** Signs that person into a zone in that tab, as the code screen would: the hub's session (a new one, or
 * the one given: the tabs of a browser share their stored sessions), then the zone. */
export async function entrar(
  caja: Caja,
  pagina: Page,
  persona: Persona = MESERO,
  zona = 'comedor',
  dada?: Sesion,
): Promise<Sesion> {
  const s = dada ?? (await caja.entrar(persona, zona));
  await pagina.evaluate(([id, z, token, hasta]) => window.__velantroMandos.entrarConSesion(id, z, token, hasta), [
    persona.id,
    zona,
    s.sesion,
    s.hasta,
  ] as const);
  return s;
}

/** A table saved from that tab: one one-row upsert, queued and sent by the store. */
export function guardarMesa(pagina: Page, id: string, nombre = id): Promise<void> {
  return pagina.evaluate(
    ([i, n]) =>
      window.__velantroMandos.aplicar((r) => {
        r.mesas.push({ id: i, nombre: n, orden: r.mesas.length + 1, guardada: true });
      }),
    [id, nombre] as const,
  );
}

/** The shift's next order number moved by one from that tab (a counter the hub adds up). */
export function siguienteOrden(pagina: Page): Promise<void> {
  return pagina.evaluate(() =>
    window.__velantroMandos.aplicar((r) => {
      const t = r.turno as { ordenSiguiente: number };
      t.ordenSiguiente += 1;
    }),
  );
}

/** With the hub stopped, the order number moved from that tab: resolves once its POST has left the page
 * (and waits, unanswered, in the hub's socket). */
export async function ordenEnCamino(caja: Caja, pagina: Page): Promise<void> {
  caja.detener();
  const salio = pagina.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/api/ops'));
  await siguienteOrden(pagina);
  await salio;
}

/** Ids of the tables that tab shows. */
export function mesasDe(pagina: Page): Promise<string[]> {
  return pagina.evaluate(() => (window.__velantro.registro()?.mesas ?? []).map((m) => String(m.id)));
}

/** Resolves once the queue of that browser is empty and nothing is on its way. */
export async function enviado(pagina: Page, ms = 30_000): Promise<void> {
  expect(await pagina.evaluate((t) => window.__velantroMandos.esperarEnvio(t), ms)).toBe(true);
}

/** A code typed on the PIN pad that is open, then Enter. */
export async function teclear(pagina: Page, codigo: string): Promise<void> {
  // The keys go to the open pad: typed while it is still opening (the tile's own check first), they are lost.
  await expect(pagina.getByText('Teclea tu código', { exact: true }).last()).toBeVisible();
  for (const d of codigo) await pagina.keyboard.press(d);
  await pagina.keyboard.press('Enter');
}

/** A zone entered from the home screen's tile with that person's code. */
export async function entrarPorTarjeta(pagina: Page, tarjeta: RegExp, p: Persona): Promise<void> {
  await pagina.getByRole('button', { name: tarjeta }).click();
  await teclear(pagina, p.codigo);
}

/** A browser of its own at a desktop size, signed into a zone by its tile (a station's screen, say). */
export async function pantallaDe(browser: Browser, caja: Caja, tarjeta: RegExp, p: Persona): Promise<Page> {
  const pagina = await abrir(await browser.newContext({ viewport: { width: 1280, height: 800 } }), caja.url);
  await entrarPorTarjeta(pagina, tarjeta, p);
  return pagina;
}

/** Rows written with the owner's administrator session, as Administración would. */
export async function comoDueno(caja: Caja, ops: unknown[]): Promise<void> {
  const dueno = await caja.entrar(caja.dueno, 'admin');
  const r = await caja.pedir('POST', '/api/ops', { de: 'e2e', ops }, dueno.sesion);
  expect(r.status, JSON.stringify(r.json)).toBe(200);
}

/** With VELANTRO_CAPTURAS set to a folder (kept out of the repository), the screen photographed there
 * at a desktop and a phone size. */
export async function foto(pagina: Page, nombre: string): Promise<void> {
  const carpeta = process.env.VELANTRO_CAPTURAS;
  if (!carpeta) return;
  const antes = pagina.viewportSize();
  for (const [ancho, alto] of [
    [1280, 800],
    [390, 844],
  ] as const) {
    await pagina.setViewportSize({ width: ancho, height: alto });
    await pagina.screenshot({ path: join(carpeta, `${nombre}-${ancho}.png`) });
  }
  await pagina.setViewportSize(antes ?? { width: 1280, height: 800 });
}

/** Each toast answers one wait: a text shown twice is waited for twice. */
const tomados = new WeakMap<Page, Set<string>>();

/** Waits until one of those tabs has shown a toast holding that text (or matching the pattern), even
 * one gone by the time the test looks: a toast lasts 2.4 s, a step on a busy machine can take longer. */
export async function avisado(
  paginas: Page | Page[],
  texto: string | RegExp,
  opciones: { timeout?: number } = {},
): Promise<void> {
  const lista = Array.isArray(paginas) ? paginas : [paginas];
  const casa = (t: string) => (typeof texto === 'string' ? t.includes(texto) : new RegExp(texto).test(t));
  let hallado: { pagina: Page; clave: string } | null = null;
  await expect
    .poll(
      async () => {
        const vistos: string[] = [];
        for (const pagina of lista) {
          const usados = tomados.get(pagina) ?? new Set<string>();
          tomados.set(pagina, usados);
          const { carga, vistos: avisos } = await pagina.evaluate(() => window.__velantro.avisos());
          const n = avisos.findIndex((textos, i) => !usados.has(`${carga}:${i}`) && textos.some(casa));
          if (n >= 0) {
            hallado = { pagina, clave: `${carga}:${n}` };
            return 'visto';
          }
          vistos.push(...avisos.map((textos) => textos.join(' → ')));
        }
        return vistos.join(' | ') || '(ningún aviso)';
      },
      { message: `el aviso «${String(texto)}»`, ...opciones },
    )
    .toBe('visto');
  const { pagina, clave } = hallado!;
  tomados.get(pagina)!.add(clave);
}

/** Every toast those tabs have shown since they loaded (their last text each). */
export async function avisosVistos(...paginas: Page[]): Promise<string[]> {
  const todos: string[] = [];
  for (const pagina of paginas)
    todos.push(...(await pagina.evaluate(() => window.__velantro.avisos())).vistos.map((t) => t.at(-1) ?? ''));
  return todos;
}
