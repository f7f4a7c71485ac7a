// Two tabs of one browser share one queue: with the hub stopped each shows the other's change at once,
// and every change reaches the hub once, whichever tab is left to send it.
import { TURNO } from './soporte/caja';
import { abrir, enviado, entrar, expect, guardarMesa, listo, mesasDe, ordenEnCamino, test } from './soporte/pruebas';
import { conCarga } from './soporte/carga';

test('con la caja detenida cada pestaña ve el cambio de la otra; cerrada una, llegan los dos una vez', async ({
  caja,
  context,
}) => {
  const a = await abrir(context, caja.url);
  const b = await abrir(context, caja.url);
  await entrar(caja, a);
  await entrar(caja, b);
  const lotes = await caja.lotesAplicados();

  caja.detener();
  await guardarMesa(a, 'm-a');
  await guardarMesa(b, 'm-b');
  await expect.poll(() => mesasDe(a), { timeout: conCarga(2_000) }).toEqual(['m-a', 'm-b']);
  await expect.poll(() => mesasDe(b), { timeout: conCarga(2_000) }).toEqual(['m-a', 'm-b']);

  await b.close();
  caja.reanudar();
  await enviado(a, 45_000);
  expect((await caja.registro()).mesas.map((m) => m.id).sort()).toEqual(['m-a', 'm-b']);
  expect(await caja.lotesAplicados()).toBe(lotes + 2);
});

test('recargada la pestaña cuando el envío ya salió, el contador sube una vez', async ({ caja, context }) => {
  const pagina = await abrir(context, caja.url);
  await entrar(caja, pagina);
  const lotes = await caja.lotesAplicados();

  await ordenEnCamino(caja, pagina);
  // The page goes away before the hub can answer it; the hub then reads the POST it already holds.
  await pagina.goto('about:blank');
  caja.reanudar();
  await pagina.goto(caja.url);
  await listo(pagina);
  await enviado(pagina, 45_000);

  const turno = (await caja.registro()).turno;
  expect(turno).toMatchObject({ id: TURNO, ordenSiguiente: 2 });
  expect(await caja.lotesAplicados()).toBe(lotes + 1);
  expect(await pagina.evaluate(() => window.__velantro.registro()?.turno?.ordenSiguiente)).toBe(2);
});
