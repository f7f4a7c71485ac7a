// What a busy night must not do to a device: a screen that fails to draw blanks nothing else and loses
// nothing queued; an order sent while the hub is down says it is only saved here, and reaches its station
// once when the hub is back. With VELANTRO_CAPTURAS set to a folder, the error screen is photographed there.
import { join } from 'node:path';
import { abrir, avisado, avisosVistos, enviado, entrar, expect, guardarMesa, test } from './soporte/pruebas';
import { accion, producto, sembrarProductos } from './soporte/servicio';

test('una pantalla que falla al dibujarse muestra sus salidas, no pierde lo que estaba en la cola, y vuelve al inicio', async ({
  caja,
  context,
}) => {
  const pagina = await abrir(context, caja.url);
  const consola: string[] = [];
  pagina.on('console', (m) => m.type() === 'error' && consola.push(m.text()));
  await entrar(caja, pagina);
  await pagina.evaluate(() => window.__velantroMandos.ir({ n: 'comedor' }));
  await expect(pagina.getByRole('heading', { name: 'Comedor' })).toBeVisible();

  // A change waiting in the queue (the hub stopped: its request waits in the socket) when the screen fails.
  caja.detener();
  const salio = pagina.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/api/ops'));
  await guardarMesa(pagina, 'm-antes');
  await salio;
  await pagina.evaluate(() => window.__velantroMandos.fallarAlDibujar('comedor'));
  await expect(pagina.getByText('Algo falló en esta pantalla')).toBeVisible();
  await expect(pagina.getByRole('button', { name: 'Recargar' })).toBeVisible();
  await expect(pagina.getByRole('heading', { name: 'Comedor' })).toHaveCount(0);
  expect(consola.some((t) => t.includes('«comedor»'))).toBe(true);
  const carpeta = process.env.VELANTRO_CAPTURAS;
  if (carpeta) await pagina.screenshot({ path: join(carpeta, 'limite-error.png') });

  caja.reanudar();
  await enviado(pagina);
  expect((await caja.registro()).mesas.map((m) => m.id)).toContain('m-antes');

  await pagina.evaluate(() => window.__velantroMandos.fallarAlDibujar(null));
  await pagina.getByRole('button', { name: 'Volver al inicio' }).click();
  await expect.poll(() => pagina.evaluate(() => window.__velantro.sesion().pantalla.n)).toBe('inicio');
  await expect(pagina.getByRole('button', { name: /^Comedor/ })).toBeVisible();
});

test('un pedido enviado sin la caja dice que quedó en este aparato y llega una sola vez a su estación al volver', async ({
  caja,
  context,
}) => {
  await sembrarProductos(caja, [producto('p-refresco', 'Refresco', 35, 'est-barra')]);
  const pagina = await abrir(context, caja.url);
  await entrar(caja, pagina);
  const [cuentaId] = (await accion(
    pagina,
    'abrirMesa',
    { nombre: '3', guardar: true },
    ['Luis'],
    'Luis',
    null,
    null,
  )) as string[];
  await enviado(pagina);
  const cuentas = (await caja.registro()).cuentas as { id: string; mesaId: string }[];
  const mesaId = cuentas.find((c) => c.id === cuentaId)!.mesaId;
  await pagina.evaluate((p) => window.__velantroMandos.ir(p as never), { n: 'selector', mesaId, cuentaId });

  await caja.matar();
  await expect.poll(() => pagina.evaluate(() => window.__velantro.conexion().enLinea)).toBe(false);
  await pagina.getByRole('button', { name: /^Refresco/ }).click();
  await pagina.getByRole('button', { name: /^📨 ENVIAR PEDIDO/ }).click();
  await avisado(pagina, '📨 Pedido guardado en este aparato: llega a sus estaciones al volver la conexión');
  expect((await avisosVistos(pagina)).join(' | ')).not.toContain('📨 Pedido enviado a sus estaciones');

  await caja.levantar();
  await enviado(pagina);
  const hub = await caja.registro();
  const lineas = (hub.lineas as { id: string; cuentaId: string }[]).filter((l) => l.cuentaId === cuentaId);
  expect(lineas).toHaveLength(1);
  expect(
    (hub.pedidos as { lineaId: string; estacionId: string }[])
      .filter((p) => p.lineaId === lineas[0]!.id)
      .map((p) => p.estacionId),
  ).toEqual(['est-barra']);
});
