// The invoicing tab against the real hub and the fake stamping service: fiscal data, the service
// test and the certificate upload, with the token never in the register devices read. With
// VELANTRO_CAPTURAS set, the views are photographed there.
import type { Page } from '@playwright/test';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { MESERO } from './soporte/caja';
import { abrir, enviado, expect, foto, test } from './soporte/pruebas';
import { aAdministracion } from './soporte/servicio';

const TOKEN = 'timbrado-token-secreto-3b7e'; // the fake's account
const aviso = (pagina: Page, texto: string | RegExp) => expect(pagina.getByRole('status').filter({ hasText: texto })).toBeVisible();

test('Datos fiscales: emisor, servicio, Probar y el CSD; el token no llega al registro', async ({ caja, browser }) => {
  const p = await abrir(await browser.newContext({ viewport: { width: 1280, height: 800 } }), caja.url);
  await aAdministracion(p, '🧮 Facturación');
  await expect(p.getByRole('button', { name: '🏛️ Datos fiscales', pressed: true })).toBeVisible();
  await p.getByLabel('RFC').fill('EKU9003173C9');
  await p.getByLabel('Código postal fiscal').fill('06000');
  await p.getByLabel('Nombre o razón social (sin «S.A. de C.V.», tal como en la constancia)').fill('escuela kemper urgate');
  await p.getByLabel('Dirección').fill(caja.espacio!.urls.timbrado!);
  await p.getByLabel('Token del local').fill(TOKEN);
  await p.getByRole('switch', { name: /Facturación activa/ }).click();
  await p.getByRole('button', { name: 'Guardar datos fiscales' }).click();
  await aviso(p, 'Datos fiscales guardados');
  await enviado(p);
  await p.getByRole('button', { name: 'Probar' }).click();
  await aviso(p, '✅ Servicio de timbrado conectado');

  await p.getByRole('button', { name: 'Cargar en el PAC' }).click();
  await aviso(p, 'Faltan el .cer, el .key y su contraseña');
  const cer = join(tmpdir(), `csd-${process.pid}.cer`);
  const key = join(tmpdir(), `csd-${process.pid}.key`);
  writeFileSync(cer, Buffer.from([0x30, 0x82, 0x01, 0x00]));
  writeFileSync(key, Buffer.from([0x30, 0x82, 0x02, 0x00]));
  await p.getByLabel('Archivo .cer').setInputFiles(cer);
  await p.getByLabel('Archivo .key').setInputFiles(key);
  await p.getByLabel('Contraseña del .key').fill('12345678a');
  await p.getByRole('button', { name: 'Cargar en el PAC' }).click();
  await aviso(p, '✅ CSD cargado en el PAC (el archivo no se guarda aquí)');
  await expect(p.getByLabel('Contraseña del .key')).toHaveValue('');
  await enviado(p);
  await foto(p, 'facturacion-datos');

  const csd = (await caja.falsas('timbrado')).filter((x) => x.destino.endsWith('/csd'));
  expect(csd).toHaveLength(1);
  expect(JSON.parse(csd[0]!.cuerpo)).toEqual({ rfc: 'EKU9003173C9', certificado: 'MIIBAA==', llave: 'MIICAA==', clave: '12345678a' });

  const r = await caja.registro();
  const f = (r.ajustes as Record<string, unknown>).facturacion as Record<string, unknown>;
  expect(f).toMatchObject({ activa: true, csdCargado: true, emisor: { rfc: 'EKU9003173C9', cp: '06000', nombre: 'ESCUELA KEMPER URGATE' } });
  expect(JSON.stringify(r)).not.toContain(TOKEN);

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
  const sube = await caja.pedir('GET', '/api/timbrado/pdf/%2e%2e', undefined, (await caja.entrar(caja.dueno, 'admin')).sesion);
  expect(sube.status).toBe(400);
  expect(await caja.falsas('timbrado')).toHaveLength(0);
});
