// The frame every device loads, in a real browser on the main register's address: the page the hub
// carries inside, the service worker and a start without the hub, the connection banner across a hub
// restart, and the beep's audio.
import { Caja } from './soporte/caja';
import { abrir, expect, listo, rastrear, rastroDe, test } from './soporte/pruebas';
import { entrarAlComedor } from './soporte/servicio';
import { conCarga } from './soporte/carga';

test('en 127.0.0.1 el trabajador se instala; con la caja colgada una recarga arranca de la caché y de la copia local', async ({
  caja,
  context,
}) => {
  const pagina = await abrir(context, caja.url);
  await pagina.waitForFunction(() => !!navigator.serviceWorker?.controller);
  const guardado = await pagina.evaluate(async () => {
    const c = await caches.open('velantro-app-v2');
    return { cajas: await caches.keys(), rutas: (await c.keys()).map((k) => new URL(k.url).pathname) };
  });
  expect(guardado.cajas).toEqual(['velantro-app-v2']);
  expect(guardado.rutas).toEqual(expect.arrayContaining(['/', '/manifest.webmanifest', '/icono.svg']));
  expect(guardado.rutas.filter((r) => r.startsWith('/api') || r.endsWith('.json'))).toEqual([]);

  caja.detener();
  try {
    await pagina.reload({ waitUntil: 'commit' });
    await listo(pagina);
    expect(await pagina.evaluate(() => window.__velantro.conexion().enLinea)).toBe(false);
    // The hub's answers and config.json are never served from the cache: with the hub hung they time out.
    const respuestas = await pagina.evaluate(() =>
      Promise.all(
        ['/api/info', '/config.json'].map((r) =>
          fetch(r, { signal: AbortSignal.timeout(1_500) }).then(
            (x) => `${r} ${x.status}`,
            () => `${r} sin respuesta`,
          ),
        ),
      ),
    );
    expect(respuestas).toEqual(['/api/info sin respuesta', '/config.json sin respuesta']);
    await expect(
      pagina.getByRole('button', { name: /📴 Sin conexión con la caja principal · guardando en este aparato/ }),
    ).toBeVisible();
  } finally {
    caja.reanudar();
  }
});

test('la barra se pone roja cuando la caja se cae y se quita cuando vuelve', async ({ caja, context }) => {
  const pagina = await abrir(context, caja.url);
  const barra = pagina.getByRole('button', { name: /Sin conexión con la caja principal/ });
  await expect(barra).toHaveCount(0);

  await caja.matar();
  try {
    await expect(barra).toHaveText('📴 Sin conexión con la caja principal · guardando en este aparato');
  } catch (e) {
    // Seen once on a loaded machine: what the tab heard and sent says which signal it missed.
    const conexion = await pagina.evaluate(() => JSON.stringify(window.__velantro.conexion()));
    throw new Error(`${(e as Error).message}\nconexión: ${conexion}\n${rastroDe(pagina)}`);
  }
  await expect(barra).toHaveClass(/barra-roja/);

  await caja.levantar();
  await expect(barra).toHaveCount(0, { timeout: conCarga(30_000) });
  expect(await pagina.evaluate(() => window.__velantro.conexion().enLinea)).toBe(true);
});

test('un módulo que la caja cortó a medio bajar se pide otra vez: la página sigue y la pantalla abre', async ({
  caja,
  context,
}) => {
  const pagina = await context.newPage();
  rastrear(pagina);
  // Cut: the first download of the notice every screen carries, and the first two of the dining room's
  // screen (the head start after the register is in, then the screen itself).
  const cortes = { AvisoCorteAuto: 1, PantallaComedor: 2 };
  const pedidas = { AvisoCorteAuto: 0, PantallaComedor: 0 };
  await pagina.route(/\/assets\/(AvisoCorteAuto|PantallaComedor)-[^/]+\.js$/, async (ruta) => {
    const nombre = /(AvisoCorteAuto|PantallaComedor)-/.exec(ruta.request().url())![1] as keyof typeof cortes;
    if (++pedidas[nombre] <= cortes[nombre]) await ruta.abort('connectionreset');
    else await ruta.continue();
  });
  await pagina.goto(caja.url);
  await listo(pagina);
  await expect.poll(() => pedidas.AvisoCorteAuto).toBe(2);
  await entrarAlComedor(pagina);
  expect(pedidas.PantallaComedor).toBe(3);
  await expect(pagina.getByText('Algo falló en esta pantalla')).toHaveCount(0);
});

test('el audio sigue suspendido hasta el primer toque; después un pitido lo deja sonando', async ({
  caja,
  context,
}) => {
  // Headless Chromium starts audio without a gesture (and Playwright's evaluate counts as one); a tablet's
  // browser does not. The tablet's rule, played here: until a real touch, click or key on the page, a
  // context starts suspended and cannot resume.
  await context.addInitScript(() => {
    let gesto = false;
    for (const t of ['pointerdown', 'touchend', 'keydown']) addEventListener(t, (e) => (gesto ||= e.isTrusted), true);
    const Original = window.AudioContext;
    class ComoTableta extends Original {
      constructor(o?: AudioContextOptions) {
        super(o);
        if (!gesto) void super.suspend();
      }
      override resume(): Promise<void> {
        return gesto ? super.resume() : Promise.resolve();
      }
    }
    window.AudioContext = ComoTableta;
  });
  const pagina = await abrir(context, caja.url);
  await pagina.evaluate(() => window.__velantroMandos.sonarAviso());
  await expect.poll(() => pagina.evaluate(() => window.__velantro.audio())).toBe('suspended');
  await pagina.waitForTimeout(500); // a beep while suspended is skipped, and nothing resumes it
  expect(await pagina.evaluate(() => window.__velantro.audio())).toBe('suspended');
  await pagina.mouse.click(5, 5);
  await expect.poll(() => pagina.evaluate(() => window.__velantro.audio())).toBe('running');
  await pagina.evaluate(() => window.__velantroMandos.sonarAviso());
  expect(await pagina.evaluate(() => window.__velantro.audio())).toBe('running');
});

test('el hub con la página de producción incluida: portada, luego la primera pantalla, sin errores de consola ni de CSP', async ({
  context,
}) => {
  const caja = await Caja.iniciar({ web: null });
  try {
    await context.addInitScript(() => {
      const w = window as unknown as { __vistos: string[]; __csp: string[] };
      w.__vistos = [];
      w.__csp = [];
      addEventListener('securitypolicyviolation', (e) => w.__csp.push(`${e.violatedDirective} ${e.blockedURI}`));
      new MutationObserver(() => {
        const t = document.getElementById('root')?.textContent ?? '';
        if (t && w.__vistos[w.__vistos.length - 1] !== t) w.__vistos.push(t);
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    const pagina = await context.newPage();
    const errores: string[] = [];
    pagina.on('console', (m) => m.type() === 'error' && errores.push(m.text()));
    pagina.on('pageerror', (e) => errores.push(e.message));
    await pagina.goto(caja.url);
    // The first screen: the home screen under the seeded business's name.
    await expect(pagina.getByRole('heading', { name: 'Mi Restaurante' })).toBeVisible();
    expect(await pagina.title()).toBe('Mi Restaurante · Velantro');
    const { vistos, csp } = await pagina.evaluate(() => {
      const w = window as unknown as { __vistos: string[]; __csp: string[] };
      return { vistos: w.__vistos, csp: w.__csp };
    });
    expect(vistos[0]).toContain('Abriendo el registro…');
    // The production page: no browser-test probe in it.
    expect(await pagina.evaluate(() => typeof (window as unknown as Record<string, unknown>).__velantro)).toBe(
      'undefined',
    );
    expect(csp).toEqual([]);
    expect(errores).toEqual([]);
  } finally {
    await caja.cerrar();
  }
});
