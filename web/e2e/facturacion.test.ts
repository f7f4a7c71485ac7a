// The invoicing tab against the real hub and the fake stamping service: fiscal data, the service
// test and the certificate upload, with the token never in the register devices read; a ticket's
// invoice stamped, downloaded and cancelled; the daily global invoice; a stamping whose answer never
// came; a waiter on the relay. With VELANTRO_CAPTURAS set, the views are photographed there.
import type { BrowserContext, Page } from '@playwright/test';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { MESERO, type Caja } from './soporte/caja';
import { abrir, avisado, enviado, expect, foto, test } from './soporte/pruebas';
import { aAdministracion } from './soporte/servicio';
import { abrirCuenta, abrirTurno, cerrarConVenta, cobrar } from './soporte/ventas';

const TOKEN = 'timbrado-token-secreto-3b7e'; // the fake's account

test('Datos fiscales: emisor, servicio, Probar y el CSD; el token no llega al registro', async ({ caja, browser }) => {
  const p = await abrir(await browser.newContext({ viewport: { width: 1280, height: 800 } }), caja.url);
  await aAdministracion(p, '🧮 Facturación');
  await expect(p.getByRole('button', { name: '🏛️ Datos fiscales', pressed: true })).toBeVisible();
  await p.getByLabel('RFC').fill('EKU9003173C9');
  await p.getByLabel('Código postal fiscal').fill('06000');
  await p
    .getByLabel('Nombre o razón social (sin «S.A. de C.V.», tal como en la constancia)')
    .fill('escuela kemper urgate');
  await p.getByLabel('Dirección').fill(caja.espacio!.urls.timbrado!);
  await p.getByLabel('Token del local').fill(TOKEN);
  await p.getByRole('switch', { name: /Facturación activa/ }).click();
  await p.getByRole('button', { name: 'Guardar datos fiscales' }).click();
  await avisado(p, 'Datos fiscales guardados');
  await enviado(p);
  await p.getByRole('button', { name: 'Probar' }).click();
  await avisado(p, '✅ Servicio de timbrado conectado');

  await p.getByRole('button', { name: 'Cargar en el PAC' }).click();
  await avisado(p, 'Faltan el .cer, el .key y su contraseña');
  const cer = join(tmpdir(), `csd-${process.pid}.cer`);
  const key = join(tmpdir(), `csd-${process.pid}.key`);
  writeFileSync(cer, Buffer.from([0x30, 0x82, 0x01, 0x00]));
  writeFileSync(key, Buffer.from([0x30, 0x82, 0x02, 0x00]));
  await p.getByLabel('Archivo .cer').setInputFiles(cer);
  await p.getByLabel('Archivo .key').setInputFiles(key);
  await p.getByLabel('Contraseña del .key').fill('12345678a');
  await p.getByRole('button', { name: 'Cargar en el PAC' }).click();
  await avisado(p, '✅ CSD cargado en el PAC (el archivo no se guarda aquí)');
  await expect(p.getByLabel('Contraseña del .key')).toHaveValue('');
  await enviado(p);
  await foto(p, 'facturacion-datos');

  const csd = (await caja.falsas('timbrado')).filter((x) => x.destino.endsWith('/csd'));
  expect(csd).toHaveLength(1);
  expect(JSON.parse(csd[0]!.cuerpo)).toEqual({
    rfc: 'EKU9003173C9',
    certificado: 'MIIBAA==',
    llave: 'MIICAA==',
    clave: '12345678a',
  });

  const r = await caja.registro();
  const f = (r.ajustes as Record<string, unknown>).facturacion as Record<string, unknown>;
  expect(f).toMatchObject({
    activa: true,
    csdCargado: true,
    emisor: { rfc: 'EKU9003173C9', cp: '06000', nombre: 'ESCUELA KEMPER URGATE' },
  });
  // Neither the token nor the certificate, its key or its password is kept where devices read.
  for (const secreto of [TOKEN, 'MIIBAA==', 'MIICAA==', '12345678a']) expect(JSON.stringify(r)).not.toContain(secreto);

  for (const [chip, nombre] of [
    ['🧾 Facturar un ticket', 'facturacion-ticket'],
    ['🌐 Factura global', 'facturacion-global'],
    ['📚 Historial', 'facturacion-historial'],
  ] as const) {
    await p.getByRole('button', { name: chip }).click();
    await foto(p, nombre);
  }
});

test('un mesero en el relevo: la facturación se hace en Administración', async ({ caja }) => {
  await caja.ajustar({ facturacion: { servicio: { url: caja.espacio!.urls.timbrado!, token: TOKEN } } });
  const mesero = await caja.entrar(MESERO, 'comedor');
  const r = await caja.pedir('GET', '/api/timbrado/estado', undefined, mesero.sesion);
  expect(r.status).toBe(403);
  expect(r.json).toEqual({ error: 'La facturación se hace en Administración' });
  const dueno = (await caja.entrar(caja.dueno, 'admin')).sesion;
  for (const ruta of ['pdf/%2e%2e', 'xml/%2E', 'pdf/', 'otra/x']) {
    const sube = await caja.pedir('GET', `/api/timbrado/${ruta}`, undefined, dueno);
    expect(sube.status, ruta).toBe(400);
  }
  expect(await caja.falsas('timbrado')).toHaveLength(0);
  // Encoded slashes stay one segment: it goes out percent-encoded and lands inside the service's base.
  expect((await caja.pedir('GET', '/api/timbrado/pdf/..%2F..%2F_trampa', undefined, dueno)).status).toBe(404);
  expect((await caja.falsas('timbrado')).map((x) => x.destino.replace(/^.*\/timbrado\//, ''))).toEqual([
    'pdf/..%2F..%2F_trampa',
  ]);
  expect([await contarEnFalso(caja, 'canario'), await contarEnFalso(caja, 'trampa')]).toEqual([0, 0]);
});

const HORA = 3_600_000;
const dia = (ms: number) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

/** What the fakes' space counted: `canario` (a token outside the service's base) or `trampa`. */
async function contarEnFalso(caja: Caja, que: 'canario' | 'trampa'): Promise<number> {
  const r = await fetch(`${caja.espacio!.control}/_control/espacios/${caja.espacio!.id}/${que}`);
  return ((await r.json()) as { cuenta: number }).cuenta;
}

/** A scripted answer of the fakes' space for the requests that match. */
async function guion(caja: Caja, regla: Record<string, unknown>): Promise<void> {
  const r = await fetch(`${caja.espacio!.control}/_control/espacios/${caja.espacio!.id}/guion`, {
    method: 'POST',
    body: JSON.stringify(regla),
  });
  expect(r.ok).toBe(true);
}

/** Invoicing ready as the fiscal-data screen leaves it, with the fake's address and token. */
function listaParaFacturar(caja: Caja, cambios: Record<string, unknown> = {}): Promise<void> {
  return caja.ajustar({
    facturacion: {
      activa: true,
      activaDesde: dia(Date.now()),
      csdCargado: true,
      emisor: { rfc: 'EKU9003173C9', nombre: 'ESCUELA KEMPER URGATE', regimen: '601', cp: '06000' },
      servicio: { url: caja.espacio!.urls.timbrado!, token: TOKEN },
      ...cambios,
    },
  });
}

const facturacionEnCaja = async (caja: Caja) =>
  ((await caja.registro()).ajustes as { facturacion: Record<string, unknown> }).facturacion;
const timbradas = async (caja: Caja) =>
  (await caja.falsas('timbrado')).filter((x) => x.metodo === 'POST' && x.destino.endsWith('/timbrar'));

async function enFacturacion(contexto: BrowserContext, caja: Caja): Promise<Page> {
  const p = await abrir(contexto, caja.url);
  await aAdministracion(p, '🧮 Facturación');
  return p;
}

/** The receptor of a person's invoice, filled as the owner types it. */
async function llenarReceptor(p: Page): Promise<void> {
  await p.getByLabel('RFC').fill('GODE561231GR8');
  await p.getByLabel('Código postal fiscal').fill('64000');
  await p.getByLabel('Nombre o razón social (tal como en su constancia, sin S.A. de C.V.)').fill('diana gomez');
}

async function timbrarTicket(p: Page): Promise<void> {
  await p.getByRole('button', { name: /^Timbrar factura por / }).click();
  await p.getByRole('dialog', { name: '¿Timbrar la factura?' }).getByRole('button', { name: 'Sí, timbrar' }).click();
}

const PDF = '%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n%%EOF\n';

test('Facturar un ticket: la solicitud en orden, el PDF y la cancelación con sustituta; el ticket vuelve a facturarse', async ({
  caja,
  browser,
}) => {
  await listaParaFacturar(caja);
  await abrirCuenta(caja, 'c-1');
  await cobrar(caja, 'c-1', 1);
  await guion(caja, {
    servicio: 'timbrado',
    metodo: 'GET',
    ruta: '^/timbrado/pdf/',
    respuesta: { estado: 200, cuerpo: JSON.stringify({ contenido: Buffer.from(PDF).toString('base64') }) },
  });
  const p = await enFacturacion(await browser.newContext({ viewport: { width: 1280, height: 800 } }), caja);
  await expect(p.getByRole('button', { name: '🧾 Facturar un ticket', pressed: true })).toBeVisible();
  await p.getByRole('button', { name: /^000001 · / }).click();
  await expect(p.getByText('Ticket 000001 · Mesa')).toBeVisible();
  await expect(p.getByText('IVA 16 %')).toBeVisible();
  await llenarReceptor(p);
  await timbrarTicket(p);
  await avisado(p, '✅ Factura timbrada');

  const [sol] = await timbradas(caja);
  const cuerpo = JSON.parse(sol!.cuerpo) as Record<string, unknown> & { Items: Record<string, unknown>[] };
  expect(Object.keys(cuerpo)).toEqual([
    'NameId',
    'CfdiType',
    'Serie',
    'Folio',
    'Currency',
    'ExpeditionPlace',
    'PaymentForm',
    'PaymentMethod',
    'Issuer',
    'Receiver',
    'Items',
  ]);
  expect(Object.keys(cuerpo.Receiver as object)).toEqual(['Rfc', 'Name', 'CfdiUse', 'FiscalRegime', 'TaxZipCode']);
  expect(Object.keys(cuerpo.Items[0]!)).toEqual([
    'ProductCode',
    'IdentificationNumber',
    'Description',
    'Unit',
    'UnitCode',
    'UnitPrice',
    'Quantity',
    'Subtotal',
    'TaxObject',
    'Taxes',
    'Total',
  ]);
  expect(cuerpo).toMatchObject({
    Serie: 'A',
    Folio: '1',
    ExpeditionPlace: '06000',
    PaymentForm: '01',
    Receiver: { Rfc: 'GODE561231GR8', Name: 'DIANA GOMEZ', TaxZipCode: '64000' },
  });
  expect(cuerpo.Items[0]).toMatchObject({
    IdentificationNumber: '000001',
    Subtotal: 103.45,
    Total: 120,
    Taxes: [{ Name: 'IVA', Base: 103.45, Rate: 0.16, Total: 16.55 }],
  });
  await expect.poll(async () => (await facturacionEnCaja(caja)).folioSiguiente).toBe(2);

  const tarjeta = p.getByRole('article', { name: 'Factura «A1»' });
  const bajada = p.waitForEvent('download');
  await tarjeta.getByRole('button', { name: '📄 PDF' }).click();
  const archivo = await bajada;
  expect(archivo.suggestedFilename()).toBe('factura-A1.pdf');
  expect(
    readFileSync((await archivo.path())!)
      .subarray(0, 4)
      .toString(),
  ).toBe('%PDF');
  await avisado(p, 'PDF descargado');
  await foto(p, 'facturacion-ticket-timbrada');

  const sustituta = '0c7a1d4e-8f3b-4b2a-9e6d-5a1f2c3b4d5e';
  await tarjeta.getByRole('button', { name: 'Cancelar' }).click();
  const dialogo = p.getByRole('dialog', { name: 'Cancelar factura A1' });
  await dialogo.getByLabel('Motivo (catálogo SAT)').selectOption('01');
  await dialogo.getByLabel('UUID de la factura que la sustituye').fill(` ${sustituta} `);
  await dialogo.getByRole('button', { name: 'Solicitar cancelación' }).click();
  await avisado(p, 'Factura cancelada ante el SAT');
  const cancelada = (await caja.falsas('timbrado')).filter((x) => x.destino.includes('/cancelar/'));
  expect(cancelada).toHaveLength(1);
  expect(cancelada[0]!.destino.endsWith('/cancelar/F12')).toBe(true);
  expect(JSON.parse(cancelada[0]!.cuerpo)).toEqual({ motivo: '01', uuidSustituto: sustituta });
  // The card under the ticket column shows the invoice as it is now: cancelled, nothing more to cancel.
  await expect(tarjeta.getByText('cancelada', { exact: true })).toBeVisible();
  await expect(tarjeta.getByRole('button', { name: 'Cancelar' })).toHaveCount(0);
  await enviado(p);
  expect(
    ((await caja.registro()).facturas as Record<string, unknown>[]).map((f) => [
      f.folio,
      f.estatus,
      f.motivoCancelacion,
    ]),
  ).toEqual([['1', 'cancelada', '01']]);

  await p.getByLabel('Folio del ticket').fill('1');
  await p.getByRole('button', { name: 'Buscar' }).click();
  await expect(p.getByText('Ticket 000001 · Mesa')).toBeVisible();
  await expect(p.getByRole('button', { name: /^Timbrar factura por / })).toBeEnabled();
  await p.getByRole('button', { name: '📚 Historial' }).click();
  await expect(p.getByRole('article', { name: 'Factura «A1»' })).toHaveAttribute('data-cancelada', '1');
  await foto(p, 'facturacion-historial-cancelada');
});

test('factura global diaria: tras el corte y un día después, G1; el otro periodo espera mientras timbra', async ({
  caja,
  browser,
}) => {
  const ahora = Date.now();
  await listaParaFacturar(caja, { periodicidadGlobal: '01', activaDesde: dia(ahora - 72 * HORA) });
  // Two cuts: three days back (its deadline within the next 24 h) and yesterday.
  await cerrarConVenta(caja, { cuenta: 'c-1', folio: 1, fecha: new Date(ahora - 72 * HORA).toISOString() });
  await abrirTurno(caja, 't-2');
  await cerrarConVenta(caja, {
    cuenta: 'c-2',
    folio: 2,
    turno: 't-2',
    fecha: new Date(ahora - 24 * HORA).toISOString(),
  });
  // The page on the day of the second cut: only the first period is over.
  const contexto = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await contexto.clock.install({ time: ahora - 24 * HORA });
  const p = await enFacturacion(contexto, caja);
  await expect(p.getByRole('button', { name: '🌐 Factura global · 1' })).toBeVisible();

  await p.clock.setSystemTime(ahora);
  await p.getByRole('button', { name: '📚 Historial' }).click();
  await expect(p.getByRole('button', { name: '🌐 Factura global · 2' })).toBeVisible();
  await expect(
    p
      .getByRole('alert')
      .filter({ hasText: 'Factura global por vencer: 1 periodo(s) con tickets sin facturar vencen en menos de 24 h.' }),
  ).toBeVisible();
  await foto(p, 'facturacion-por-vencer');
  await p.getByRole('alert').getByRole('button', { name: 'Ir' }).click();
  const periodos = p.getByRole('article').filter({ hasText: / ticket\(s\) · / });
  await expect(periodos).toHaveCount(2);
  await expect(periodos.first()).toHaveAttribute('data-plazo', 'pronto');
  await foto(p, 'facturacion-global-pendientes');

  // The hub stopped: the first stamping waits in its socket while the other period is looked at.
  caja.detener();
  try {
    const salio = p.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/api/timbrado/timbrar'));
    await periodos.first().getByRole('button', { name: 'Emitir factura global' }).click();
    await p
      .getByRole('dialog', { name: '¿Emitir la factura global?' })
      .getByRole('button', { name: 'Sí, timbrar' })
      .click();
    await salio;
    await expect(periodos.first().getByRole('button', { name: 'Timbrando…' })).toBeDisabled();
    await expect(periodos.last().getByRole('button', { name: 'Emitir factura global' })).toBeDisabled();
  } finally {
    caja.reanudar();
  }
  const inicio = dia(ahora - 72 * HORA);
  await avisado(p, `✅ Factura global del ${inicio} al ${inicio} timbrada`);
  await expect(periodos).toHaveCount(1);
  await expect(p.getByRole('button', { name: '🌐 Factura global · 1' })).toBeVisible();
  const [sol] = await timbradas(caja);
  const cuerpo = JSON.parse(sol!.cuerpo) as Record<string, unknown> & { Items: Record<string, unknown>[] };
  expect(Object.keys(cuerpo)).toEqual([
    'NameId',
    'CfdiType',
    'Serie',
    'Folio',
    'Currency',
    'ExpeditionPlace',
    'PaymentForm',
    'PaymentMethod',
    'Issuer',
    'Receiver',
    'GlobalInformation',
    'Items',
  ]);
  expect(cuerpo).toMatchObject({
    Serie: 'G',
    Folio: '1',
    Receiver: { Rfc: 'XAXX010101000' },
    GlobalInformation: { Periodicity: '01', Months: inicio.slice(5, 7), Year: Number(inicio.slice(0, 4)) },
  });
  expect(cuerpo.Items.map((i) => i.IdentificationNumber)).toEqual(['000001']);
  await enviado(p);
  const f = await facturacionEnCaja(caja);
  expect(f.folioGlobalSiguiente).toBe(2);
  expect(
    ((await caja.registro()).facturas as Record<string, unknown>[]).map((x) => [x.tipo, x.serie, x.folio]),
  ).toEqual([['global', 'G', '1']]);
  await p.getByRole('button', { name: '📚 Historial' }).click();
  await foto(p, 'facturacion-historial-global');
});

test('el servicio cierra «timbrar» sin respuesta: el aviso de revisar el portal y el folio enviado queda gastado', async ({
  caja,
  browser,
}) => {
  await listaParaFacturar(caja, { folioSiguiente: 7 });
  await abrirCuenta(caja, 'c-1');
  await cobrar(caja, 'c-1', 1);
  await guion(caja, { servicio: 'timbrado', ruta: '^/timbrado/timbrar$', veces: 1, respuesta: { cerrar: true } });
  const p = await enFacturacion(await browser.newContext({ viewport: { width: 1280, height: 800 } }), caja);
  await p.getByRole('button', { name: /^000001 · / }).click();
  await llenarReceptor(p);
  await timbrarTicket(p);
  await expect(p.getByRole('alert').filter({ hasText: 'No llegó la respuesta del PAC' })).toHaveText(
    '⚠ No llegó la respuesta del PAC: revisa en su portal si la factura A7 quedó timbrada antes de timbrar otra vez.',
  );
  await avisado(p, '⚠ No se alcanzó el servicio de timbrado (¿hay internet?)');
  expect(JSON.parse((await timbradas(caja))[0]!.cuerpo)).toMatchObject({ Folio: '7' });
  await enviado(p);
  expect((await facturacionEnCaja(caja)).folioSiguiente).toBe(8);
  expect((await caja.registro()).facturas ?? []).toEqual([]);
  await foto(p, 'facturacion-sin-respuesta');

  // Stamped again, the next folio goes out.
  await timbrarTicket(p);
  await avisado(p, '✅ Factura timbrada');
  expect((await timbradas(caja)).map((x) => (JSON.parse(x.cuerpo) as { Folio: string }).Folio)).toEqual(['7', '8']);
});
