// The page the hub serves opens as the main register's own, on the seeded register with its shift, and
// the probe only reads.
import { abrir, entrar, enviado, expect, guardarMesa, test } from './soporte/pruebas';
import { TURNO } from './soporte/caja';
import { conCarga } from './soporte/carga';

test('la página de la caja abre en modo caja con el turno abierto y late cada 2 s', async ({ caja, context }) => {
  const pagina = await abrir(context, caja.url);
  expect(await pagina.evaluate(() => window.__velantro.estado())).toMatchObject({
    modo: 'caja',
    conectado: true,
    errorNube: null,
  });
  expect(await pagina.evaluate(() => window.__velantro.registro()?.turno?.id)).toBe(TURNO);
  const antes = await pagina.evaluate(() => window.__velantro.latido().latidos);
  await expect
    .poll(() => pagina.evaluate(() => window.__velantro.latido().latidos), { timeout: conCarga(5_000) })
    .toBeGreaterThan(antes);
});

test('lo leído por la sonda es una copia y la sonda no se reemplaza', async ({ caja, context }) => {
  const pagina = await abrir(context, caja.url);
  const r = await pagina.evaluate(() => {
    const copia = window.__velantro.registro()!;
    copia.mesas.push({ id: 'intrusa', nombre: 'x', orden: 0 });
    let reemplazada = true;
    try {
      (window as unknown as Record<string, unknown>).__velantro = {};
    } catch {
      reemplazada = false;
    }
    return {
      mesas: window.__velantro.registro()!.mesas.length,
      reemplazada: reemplazada && !window.__velantro.registro,
    };
  });
  expect(r).toEqual({ mesas: 0, reemplazada: false });
});

test('una mesa guardada por el mesero llega a la caja en un lote', async ({ caja, context }) => {
  const pagina = await abrir(context, caja.url);
  await entrar(caja, pagina);
  const lotes = await caja.lotesAplicados();
  await guardarMesa(pagina, 'm-1');
  await enviado(pagina);
  expect((await caja.registro()).mesas.map((m) => m.id)).toEqual(['m-1']);
  expect(await caja.lotesAplicados()).toBe(lotes + 1);
});

// One after the other in one worker: what the first case opened is gone when the second starts.
test.describe('contextos abiertos por un caso', () => {
  test.describe.configure({ mode: 'serial' });
  test('un caso abre una pestaña en un contexto propio', async ({ browser, caja }) => {
    await abrir(await browser.newContext(), caja.url);
    expect(browser.contexts().length).toBeGreaterThan(0);
  });
  test('el siguiente caso ya no la encuentra abierta', ({ browser }) => {
    expect(browser.contexts()).toHaveLength(0);
  });
});
