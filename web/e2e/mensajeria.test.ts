// Mail, WhatsApp, the dollar rate and the automatic close against the real hub, with the fake outside
// services recording what the hub sent and the page's clock moved by hand.
import type { Browser, Page } from '@playwright/test';
import type { Caja } from './soporte/caja';
import { TURNO } from './soporte/caja';
import { abrirCuenta, cerrarConVenta, cobrar } from './soporte/ventas';
import { aAdministracion } from './soporte/servicio';
import { abrir, avisado, comoDueno, enviado, expect, foto, test } from './soporte/pruebas';

const DESTINOS = ['dueno@fonda.mx', 'socia@fonda.mx'];

/** Settings members changed at the hub, as the owner would from Administración. */
async function conAjustes(caja: Caja, cambios: (a: Record<string, unknown>) => Record<string, unknown>): Promise<void> {
  const a = (await caja.registro()).ajustes as Record<string, unknown>;
  await comoDueno(caja, [{ tabla: 'ajustes', tipo: 'upsert', filas: [{ id: 'unico', datos: cambios(a) }] }]);
}

const funciones = (a: Record<string, unknown>, f: Record<string, boolean>) => ({
  ...((a.funciones as object) ?? {}),
  ...f,
});

/** The main register's window: the page on the hub's loopback address with its runner started. */
async function cajaPrincipal(
  caja: Caja,
  browser: Browser,
  o: { atrasoMs?: number; vigilante?: boolean } = {},
): Promise<Page> {
  const contexto = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  // Behind the hub's clock: moved forward by hand, the page never dates a cut after the hub's now.
  if (o.atrasoMs !== undefined) await contexto.clock.install({ time: Date.now() - o.atrasoMs });
  const pagina = await abrir(contexto, caja.url);
  if (o.vigilante !== false) await pagina.evaluate(() => window.__velantroMandos.iniciarVigilante());
  return pagina;
}

async function guion(caja: Caja, regla: Record<string, unknown>): Promise<void> {
  const r = await fetch(`${caja.espacio!.control}/_control/espacios/${caja.espacio!.id}/guion`, {
    method: 'POST',
    body: JSON.stringify(regla),
  });
  expect(r.ok).toBe(true);
}

const enviados = async (caja: Caja) =>
  ((await caja.registro()).ajustes as { correos: { enviados?: Record<string, unknown> } }).correos.enviados ?? {};

const mandados = async (caja: Caja) =>
  (await caja.falsas('correo')).map(
    (x) =>
      JSON.parse(x.cuerpo) as {
        to: string[];
        subject: string;
        html: string;
        attachments?: { filename: string; content: string }[];
      },
  );

test('Mensajería: el correo de prueba llega a los dos destinatarios y el WhatsApp de prueba va con hello_world', async ({
  caja,
  browser,
}) => {
  await caja.ok('POST', '/api/config', { whatsappToken: 'EAA-prueba' });
  await conAjustes(caja, (a) => ({
    ...a,
    mensajeria: { whatsapp: { activo: true, phoneNumberId: '1234567890', idioma: 'es_MX' } },
  }));
  const pagina = await abrir(await browser.newContext({ viewport: { width: 1280, height: 800 } }), caja.url);
  await aAdministracion(pagina, '✉️ Mensajería');
  for (const d of DESTINOS) {
    await pagina.getByLabel('¿A quién le llegan los cortes y avisos?').fill(d);
    await pagina.getByLabel('¿A quién le llegan los cortes y avisos?').press('Enter');
  }
  await expect(pagina.getByRole('button', { name: `Quitar ${DESTINOS[1]}` })).toBeVisible();
  await foto(pagina, 'mensajeria');
  await pagina.getByRole('region', { name: 'WhatsApp automático' }).scrollIntoViewIfNeeded();
  await foto(pagina, 'mensajeria-whatsapp');
  await pagina.getByRole('button', { name: 'Mandar correo de prueba' }).click();
  await avisado(pagina, '✉️ Prueba enviada a 2 correo(s)');
  const [prueba] = await mandados(caja);
  expect(prueba!.subject).toBe('Prueba de correo · Velantro');
  expect([prueba!.to].flat()).toEqual(DESTINOS);

  await pagina.getByLabel('Mandar un mensaje de prueba a').fill('5215512345678');
  await pagina.getByRole('button', { name: 'Enviar prueba' }).click();
  await avisado(pagina, '💬 Mensaje de prueba enviado');
  const [mensaje] = await caja.falsas('whatsapp');
  expect(JSON.parse(mensaje!.cuerpo)).toMatchObject({
    to: '5215512345678',
    type: 'template',
    template: { name: 'hello_world' },
  });
  await enviado(pagina);
  expect(((await caja.registro()).ajustes as { correos: { destinatarios: string[] } }).correos.destinatarios).toEqual(
    DESTINOS,
  );
});

test('un turno cerrado sale por correo con su PDF y su bitácora, y la marca queda en la caja; un 500 espera 15 min', async ({
  caja,
  browser,
}) => {
  await conAjustes(caja, (a) => ({
    ...a,
    funciones: funciones(a, { correos: true }),
    correos: { destinatarios: DESTINOS },
  }));
  const pagina = await cajaPrincipal(caja, browser, { atrasoMs: 20 * 60_000 });
  // The first pass finds the week and month before without cuts: marked, nothing mailed.
  await pagina.clock.fastForward(6_000);
  await expect.poll(async () => Object.keys(await enviados(caja)).sort()).toEqual(['mensual', 'semanal']);
  expect(await caja.falsas('correo')).toHaveLength(0);
  await guion(caja, { servicio: 'correo', veces: 1, respuesta: { estado: 500, cuerpo: '{"message":"caído"}' } });
  // A log entry of the shift that a spreadsheet would read as a formula.
  const entrada = {
    id: 'b-e2e',
    hora: new Date().toISOString(),
    por: 'Dueño',
    tipo: 'turno',
    texto: '=SUMA(A1) "x"',
    turnoId: TURNO,
  };
  await comoDueno(caja, [{ tabla: 'bitacora', tipo: 'upsert', filas: [{ id: entrada.id, datos: entrada }] }]);
  const corteId = await cerrarConVenta(caja);
  await expect.poll(() => pagina.evaluate(() => window.__velantro.registro()!.cortes.length)).toBe(1);
  await pagina.clock.fastForward(60_000);
  await expect.poll(async () => (await caja.falsas('correo')).length).toBe(1);
  await pagina.clock.fastForward(14 * 60_000);
  await pagina.evaluate(() => window.__velantroMandos.correrVigilante());
  expect(await caja.falsas('correo')).toHaveLength(1);
  expect((await enviados(caja)).diario).toBeUndefined();
  await pagina.clock.fastForward(61_000);
  // The pass that jump fires is skipped while the one before still runs: each try runs its own.
  await expect
    .poll(async () => {
      await pagina.evaluate(() => window.__velantroMandos.correrVigilante());
      return (await caja.falsas('correo')).length;
    })
    .toBe(2);
  const correo = (await mandados(caja))[1]!;
  expect(correo.subject).toBe('🧾 Corte · venta $120.00');
  const dia = await pagina.evaluate(() => {
    const d = new Date(window.__velantro.registro()!.cortes[0]!.fecha);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  });
  const adjuntos = Object.fromEntries(
    (correo.attachments ?? []).map((a) => [a.filename, Buffer.from(a.content, 'base64')]),
  );
  expect(Object.keys(adjuntos)).toEqual([`corte-${dia}.pdf`, `bitacora-corte-${dia}.csv`]);
  expect(adjuntos[`corte-${dia}.pdf`]!.subarray(0, 4).toString()).toBe('%PDF');
  const csv = adjuntos[`bitacora-corte-${dia}.csv`]!.toString('utf8');
  expect(csv.startsWith('\uFEFF"Fecha","Quién","Tipo","Qué"\r\n')).toBe(true);
  expect(csv).toMatch(/\r\n"[^"]+","Dueño","turno","'=SUMA\(A1\) ""x"""$/);
  await enviado(pagina);
  await expect.poll(async () => (await enviados(caja)).diario).toBe(corteId);
  if (process.env.VELANTRO_CAPTURAS) {
    const vista = await browser.newPage();
    await vista.setContent(correo.html);
    await foto(vista, 'correo-corte');
  }
});

test('una pestaña suelta en la dirección de la caja no corre tareas: un correo por corte', async ({
  caja,
  browser,
}) => {
  await conAjustes(caja, (a) => ({
    ...a,
    funciones: funciones(a, { correos: true }),
    correos: { destinatarios: DESTINOS },
  }));
  const principal = await cajaPrincipal(caja, browser, { atrasoMs: 5 * 60_000 });
  const suelta = await cajaPrincipal(caja, browser, { atrasoMs: 5 * 60_000, vigilante: false });
  await cerrarConVenta(caja);
  for (const p of [principal, suelta])
    await expect.poll(() => p.evaluate(() => window.__velantro.registro()!.cortes.length)).toBe(1);
  for (let i = 0; i < 3; i++) for (const p of [principal, suelta]) await p.clock.fastForward(61_000);
  await expect.poll(async () => (await caja.falsas('correo')).length).toBe(1);
  for (const p of [principal, suelta]) await p.clock.fastForward(61_000);
  await enviado(principal);
  expect(await caja.falsas('correo')).toHaveLength(1);
});

test('el tipo de cambio del banco llega a la caja; un color cambiado mientras la respuesta tarda se queda', async ({
  caja,
  browser,
}) => {
  await caja.ok('POST', '/api/config', { banxicoToken: 'token-de-prueba' });
  const cuerpo = JSON.stringify({
    bmx: { series: [{ idSerie: 'SF43718', datos: [{ fecha: '15/12/2026', dato: '17.25' }] }] },
  });
  await guion(caja, {
    servicio: 'banxico',
    respuesta: { estado: 200, cuerpo, demora_ms: 5_000, cabeceras: [['Content-Type', 'application/json']] },
  });
  const pagina = await cajaPrincipal(caja, browser, { vigilante: false });
  const pasada = pagina.evaluate(() => window.__velantroMandos.correrVigilante());
  await expect.poll(async () => (await caja.falsas('banxico')).length).toBe(1);
  await conAjustes(caja, (a) => ({ ...a, colores: { ...((a.colores as object) ?? {}), p1: '#123456' } }));
  await expect
    .poll(() =>
      pagina.evaluate(() => (window.__velantro.registro()!.ajustes.colores as { p1?: string } | undefined)?.p1),
    )
    .toBe('#123456');
  await pasada;
  await enviado(pagina);
  const ajustes = (await caja.registro()).ajustes as {
    tipoCambio: { oficial: { valor: number } };
    colores: { p1: string };
  };
  expect(ajustes.tipoCambio.oficial.valor).toBe(17.25);
  expect(ajustes.colores.p1).toBe('#123456');
});

test('corte automático: el aviso, «Posponer 1 h» anotado, y una hora después la caja tiene el corte automático', async ({
  caja,
  browser,
}) => {
  // The page runs an hour behind the hub: an hour forward on its clock brings it to the hub's now.
  const atraso = 3_600_000;
  const paginaAhora = Date.now() - atraso;
  const hora = new Date(paginaAhora - 10 * 60_000);
  const hhmm = `${String(hora.getHours()).padStart(2, '0')}:${String(hora.getMinutes()).padStart(2, '0')}`;
  await conAjustes(caja, (a) => ({
    ...a,
    funciones: funciones(a, { corteAutomatico: true }),
    corteAuto: { hora: hhmm, avisoMin: 30 },
    correos: { destinatarios: DESTINOS },
  }));
  const turno = (await caja.registro()).turno as Record<string, unknown>;
  await comoDueno(caja, [
    {
      tabla: 'turnos',
      tipo: 'upsert',
      filas: [{ id: TURNO, datos: { ...turno, horaApertura: new Date(paginaAhora - 24 * 3_600_000).toISOString() } }],
    },
  ]);
  // One account still open: the close waits for it, so the banner stays to be postponed.
  await abrirCuenta(caja, 'c-abierta');
  const pagina = await cajaPrincipal(caja, browser, { atrasoMs: atraso });
  await pagina.clock.fastForward(6_000);
  const aviso = pagina.getByRole('status').filter({ hasText: `El turno se cierra solo a las ${hhmm}` });
  await expect(aviso).toBeVisible();
  await expect(aviso).toContainText('Hay 1 cuenta(s) abiertas: el corte espera a que se cobren.');
  await foto(pagina, 'aviso-corte');
  await expect.poll(async () => (await mandados(caja)).filter((m) => m.subject.startsWith('⏰')).length).toBe(1);
  await aviso.getByRole('button', { name: 'Posponer 1 h' }).click();
  await expect(aviso).toBeHidden();
  await enviado(pagina);
  const log = await pagina.evaluate(() => window.__velantroMandos.bitacora({ tipo: 'corte-auto' }));
  expect(log.map((e) => e.texto)).toEqual(
    expect.arrayContaining([expect.stringMatching(/^Pospuso el corte automático a las \d\d:\d\d$/)]),
  );
  await cobrar(caja, 'c-abierta');
  await expect
    .poll(() =>
      pagina.evaluate(() => window.__velantro.registro()!.cuentas.filter((x) => x.estatus === 'abierta').length),
    )
    .toBe(0);
  // Jumping the clock fires the time limits of what a pass still has in flight (the queue's send of a log
  // entry, a mail) and aborts it, and the page then counts itself offline until a pass a minute later: the
  // clock is set instead, which fires no timer, and each pass is awaited.
  const hasta = Date.parse(
    await pagina.evaluate(
      () => (JSON.parse(localStorage.getItem('velantro-corte-auto')!) as { posponerHasta: string }).posponerHasta,
    ),
  );
  const nueva = new Date(hasta);
  const aviso2 = pagina.getByRole('status').filter({
    hasText: `El turno se cierra solo a las ${String(nueva.getHours()).padStart(2, '0')}:${String(nueva.getMinutes()).padStart(2, '0')}`,
  });
  const pasada = () => pagina.evaluate(() => window.__velantroMandos.correrVigilante());
  const avisos = async () => (await mandados(caja)).filter((m) => m.subject.startsWith('⏰')).length;
  // Postponing cleared the warning: it comes again, logged and mailed, before the new hour.
  await pagina.clock.setSystemTime(hasta - 20 * 60_000);
  await expect
    .poll(async () => {
      await pasada();
      return avisos();
    })
    .toBe(2);
  await expect(aviso2).toBeVisible();
  await expect(aviso2).toContainText('Corte automático. El dinero contado se declara después.');
  await pagina.clock.setSystemTime(hasta + 1_000);
  await expect
    .poll(async () => {
      await pasada();
      return ((await caja.registro()).cortes as { automatico?: boolean }[]).map((x) => x.automatico);
    })
    .toEqual([true]);
  await expect(aviso2).toBeHidden();
  expect(await avisos()).toBe(2);
});
