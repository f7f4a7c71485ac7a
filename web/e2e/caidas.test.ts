// What survives the browser dying mid-send, and an employee's session ended at the hub while their
// changes wait.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { MESERO, TURNO } from './soporte/caja';
import { matarNavegador, navegadorConPerfil } from './soporte/navegador';
import { abrir, avisado, entrar, enviado, expect, guardarMesa, listo, ordenEnCamino, test } from './soporte/pruebas';

test('el navegador muerto a media entrega, arrancado de nuevo, la entrega una sola vez', async ({ caja }) => {
  const perfil = mkdtempSync(join(tmpdir(), 'velantro-perfil-'));
  try {
    const primero = await navegadorConPerfil(perfil);
    const pagina = await abrir(primero.contexto, caja.url);
    await entrar(caja, pagina);
    const lotes = await caja.lotesAplicados();

    await ordenEnCamino(caja, pagina);
    await matarNavegador(primero.pid);
    await primero.contexto.close().catch(() => undefined);
    caja.reanudar();

    const segundo = await navegadorConPerfil(perfil);
    try {
      const otra = segundo.contexto.pages()[0] ?? (await segundo.contexto.newPage());
      await otra.goto(caja.url);
      await listo(otra);
      await enviado(otra, 45_000);
      expect((await caja.registro()).turno).toMatchObject({ id: TURNO, ordenSiguiente: 2 });
      expect(await caja.lotesAplicados()).toBe(lotes + 1);
    } finally {
      await segundo.contexto.close();
    }
  } finally {
    rmSync(perfil, { recursive: true, force: true });
  }
});

test('la caja muerta y arrancada otra vez sobre su carpeta: el cambio hecho entretanto llega una vez', async ({
  caja,
  context,
}) => {
  const pagina = await abrir(context, caja.url);
  await entrar(caja, pagina);
  const lotes = await caja.lotesAplicados();
  await caja.matar();
  await guardarMesa(pagina, 'm-x');
  await expect.poll(() => pagina.evaluate(() => window.__velantro.conexion().enLinea)).toBe(false);
  await caja.levantar();
  await enviado(pagina, 30_000);
  expect((await caja.registro()).mesas.map((m) => m.id)).toEqual(['m-x']);
  expect(await caja.lotesAplicados()).toBe(lotes + 1);
});

test('la sesión revocada en la caja con tres cambios en espera: fuera en todas las pestañas; de vuelta el mesero, llegan los tres', async ({
  caja,
  context,
}) => {
  const a = await abrir(context, caja.url);
  const b = await abrir(context, caja.url);
  const { sesion, ...resto } = await entrar(caja, a);
  await entrar(caja, b, MESERO, 'comedor', { sesion, ...resto });
  const lotes = await caja.lotesAplicados();

  await context.setOffline(true);
  for (const id of ['m-1', 'm-2', 'm-3']) await guardarMesa(a, id);
  await expect.poll(() => a.evaluate(() => window.__velantro.cola().then((c) => c.length))).toBe(3);
  await caja.revocar(sesion);
  await context.setOffline(false);

  // The toast shows in whichever tab sent the entry.
  await avisado([a, b], '⚠ Tu sesión terminó: vuelve a entrar con tu código');
  for (const p of [a, b]) {
    await expect
      .poll(() => p.evaluate(() => ({ ...window.__velantro.sesion(), sesiones: window.__velantro.sesiones() })))
      .toMatchObject({
        empleadoId: null,
        zonaActiva: null,
        sesiones: {},
      });
  }
  expect(await a.evaluate(() => window.__velantro.cola().then((c) => c.map((e) => e.sesion)))).toEqual([
    sesion,
    sesion,
    sesion,
  ]);
  expect(await caja.lotesAplicados()).toBe(lotes);

  const nueva = (await entrar(caja, b)).sesion;
  await enviado(a, 30_000);
  expect((await caja.registro()).mesas.map((m) => m.id)).toEqual(['m-1', 'm-2', 'm-3']);
  expect(await caja.lotesAplicados()).toBe(lotes + 3);
  expect(nueva).not.toBe(sesion);
});
