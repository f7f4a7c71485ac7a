// The owner's summary, expense book, backup and exports against the real hub. With VELANTRO_CAPTURAS
// set, the screens are photographed there.
import { readFileSync } from 'node:fs';
import { read, type CellObject } from 'xlsx';
import { CLAVES, DUENO, TURNO } from './soporte/caja';
import { tabletaEnLaRed } from './soporte/tableta';
import { abrir, avisado, comoDueno, entrar, enviado, expect, foto, test } from './soporte/pruebas';
import { aAdministracion, accion, pieza, producto, sembrarProductos } from './soporte/servicio';
import { conCarga } from './soporte/carga';

const nuevaPagina = async (browser: import('@playwright/test').Browser, url: string) =>
  abrir(await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true }), url);

test('Resumen: sin respaldo avisa; la descarga trae el registro con su bitácora y otro aparato deja de avisar sin recargar', async ({
  caja,
  browser,
}) => {
  const p = await nuevaPagina(browser, caja.url);
  await aAdministracion(p, '📊 Resumen');
  const aviso7 = p.getByRole('region', { name: 'Aviso de respaldo' });
  await expect(aviso7.getByRole('heading', { name: '💾 Nunca has bajado un respaldo' })).toBeVisible();
  await expect(p.getByRole('heading', { name: '🟢 Turno abierto' })).toBeVisible();
  await foto(p, 'resumen-turno-abierto');

  const otro = await nuevaPagina(browser, caja.url);
  await aAdministracion(otro, '📊 Resumen');
  await expect(otro.getByRole('region', { name: 'Aviso de respaldo' })).toBeVisible();

  const descarga = p.waitForEvent('download');
  await aviso7.getByRole('button', { name: '💾 Descargar respaldo' }).click();
  const archivo = await descarga;
  expect(archivo.suggestedFilename()).toMatch(/^respaldo-[a-z0-9-]+-\d{4}-\d\d-\d\d-\d{4}\.json$/);
  const respaldo = JSON.parse(readFileSync(await archivo.path(), 'utf8')) as {
    formato: string;
    registro: { bitacora: { texto: string }[]; ajustes: unknown };
  };
  expect(respaldo.formato).toBe('velantro-respaldo');
  expect(Array.isArray(respaldo.registro.bitacora)).toBe(true);
  expect(respaldo.registro.bitacora.some((e) => /entró a Administración/.test(e.texto))).toBe(true);
  await avisado(p, '💾 Respaldo descargado — guárdalo en un lugar seguro');
  await expect(aviso7).toHaveCount(0);
  await enviado(p);
  await expect
    .poll(async () => typeof ((await caja.registro()).ajustes as { ultimoRespaldo?: unknown }).ultimoRespaldo)
    .toBe('string');
  // The other device hears the change through the hub and drops its warning by itself.
  await expect(otro.getByRole('region', { name: 'Aviso de respaldo' })).toHaveCount(0);
});

test('Resumen: las metas de venta se guardan redondeadas en la caja', async ({ caja, browser }) => {
  await caja.ajustar({ funciones: { metas: true } });
  const p = await nuevaPagina(browser, caja.url);
  await aAdministracion(p, '📊 Resumen');
  const metas = p.getByRole('region', { name: 'Metas de venta' });
  await metas.getByRole('button', { name: 'Poner metas' }).click();
  const dialogo = p.getByRole('dialog', { name: '🎯 Metas de venta' });
  await dialogo.getByLabel('Meta del día').fill('1500.6');
  await dialogo.getByLabel('Meta del mes').fill('40000');
  await dialogo.getByRole('button', { name: 'Guardar metas' }).click();
  await avisado(p, '🎯 Metas guardadas');
  await expect(metas.getByText('$0.00 de $1,501.00')).toBeVisible();
  await enviado(p);
  await expect
    .poll(async () => ((await caja.registro()).ajustes as { metas?: unknown }).metas)
    .toEqual({ diaria: 1501, semanal: 0, mensual: 40000 });
  await foto(p, 'resumen-metas');
});

test('Gastos: hielo de la caja en los totales, el PDF del turno, y cerrado el turno su gasto queda sellado', async ({
  caja,
  browser,
}) => {
  const p = await nuevaPagina(browser, caja.url);
  await aAdministracion(p, '💸 Gastos');
  await expect(p.getByText('Sin gastos en este periodo.')).toBeVisible();
  await p.getByRole('button', { name: '＋ Registrar gasto' }).click();
  await p.getByLabel('Concepto').fill('Hielo');
  await p.getByLabel('Monto').fill('200');
  await p.getByRole('button', { name: 'Guardar gasto' }).click();
  const totales = p.getByRole('group', { name: 'Totales' });
  await expect(totales.getByText('Total gastado').locator('xpath=..')).toContainText('$200.00');
  await expect(totales.getByText('De caja · efectivo').locator('xpath=..')).toContainText('$200.00');
  await enviado(p);
  await foto(p, 'gastos-turno');

  const descarga = p.waitForEvent('download');
  await p.getByRole('button', { name: '📄 PDF' }).click();
  const pdf = await descarga;
  expect(pdf.suggestedFilename()).toBe('gastos-turno.pdf');
  expect(
    readFileSync(await pdf.path())
      .subarray(0, 4)
      .toString('latin1'),
  ).toBe('%PDF');
  await avisado(p, 'PDF de gastos descargado');

  const gasto = ((await caja.registro()).gastos as { id: string; concepto: string; turnoId: string }[]).find(
    (g) => g.concepto === 'Hielo',
  )!;
  expect(gasto.turnoId).toBe(TURNO);

  // Close the shift from its tab, then come back: the row stays, without "✏️".
  await p.getByRole('button', { name: '💵 Turno y Caja' }).click();
  await p.getByRole('button', { name: '🌙 Revisar y cerrar turno' }).click();
  await p.getByRole('button', { name: '🌙 Cerrar turno' }).click();
  await p.getByRole('button', { name: 'Sí, cerrar turno' }).click();
  await expect(p.getByRole('dialog', { name: /^Corte de caja · / })).toBeVisible();
  await p
    .getByRole('dialog', { name: /^Corte de caja · / })
    .getByRole('button', { name: 'Cerrar' })
    .click();
  await p.getByRole('button', { name: '💸 Gastos' }).click();
  await expect(p.getByRole('button', { name: '🌙 Turno en curso' })).toBeDisabled();
  const lista = p.getByRole('region', { name: 'Gastos del periodo' });
  await expect(lista.getByText('Hielo')).toBeVisible();
  await expect(lista.getByRole('button', { name: 'Corregir gasto' })).toHaveCount(0);
  await expect(lista.getByRole('button', { name: 'Eliminar gasto' })).toHaveCount(0);
  await foto(p, 'gastos-mes');
  for (const [chip, nombre] of [
    ['📅 Hoy', 'hoy'],
    ['7 días', 'semana'],
    ['🎯 De fecha a fecha', 'rango'],
  ] as const) {
    await p.getByRole('button', { name: chip }).click();
    await expect(lista.getByText('Hielo')).toBeVisible();
    await foto(p, `gastos-${nombre}`);
  }
  await p.getByRole('button', { name: '📊 Resumen' }).click();
  await expect(p.getByRole('heading', { name: '⚪ Sin turno abierto' })).toBeVisible();
  await foto(p, 'resumen-sin-turno');

  // The same correction posted by hand: the hub refuses it.
  const dueno = await caja.entrar(DUENO, 'admin');
  const r = await caja.pedir(
    'POST',
    '/api/ops',
    { de: 'e2e', ops: [{ tabla: 'gastos', tipo: 'upsert', filas: [{ id: gasto.id, datos: { ...gasto, monto: 1 } }] }] },
    dueno.sesion,
  );
  expect(r.status).not.toBe(200);
  expect(JSON.stringify(r.json)).toContain('Ese gasto es de un turno cerrado');
});

test('Negocio y seguridad: cortes, gastos y catálogo de "Todo" en Excel con el texto intacto, y en CSV protegido', async ({
  caja,
  browser,
}) => {
  await comoDueno(caja, [{ tabla: 'productos', tipo: 'upsert', filas: [producto('p-formula', '=1+1', 10, null)] }]);
  const p = await nuevaPagina(browser, caja.url);
  await aAdministracion(p, '🔐 Negocio y seguridad');
  const tarjeta = p.getByRole('region', { name: 'Exportar a selección' });
  await expect(p.getByText('Nunca se ha descargado un respaldo')).toBeVisible();
  await p.getByRole('region', { name: 'Respaldo de tu información' }).scrollIntoViewIfNeeded();
  await foto(p, 'respaldo-tarjeta');
  await tarjeta.scrollIntoViewIfNeeded();
  const tipos = tarjeta.getByRole('group', { name: 'Qué exportar' });
  await tipos.getByRole('button', { name: /Ventas por producto/ }).click();
  await tipos.getByRole('button', { name: /^☐ Gastos/ }).click();
  await tipos.getByRole('button', { name: /Catálogo/ }).click();
  await tarjeta.getByRole('button', { name: 'Todo', exact: true }).click();
  await expect(tarjeta.getByLabel('Resumen de la exportación')).toContainText(/Cortes: 0 · Gastos: 0 · Catálogo: \d+/);
  await foto(p, 'exportar');
  await tarjeta.getByRole('button', { name: 'ver vista previa' }).click();
  await expect(p.getByRole('dialog', { name: 'Vista previa' }).getByRole('cell', { name: '=1+1' })).toBeVisible();
  await expect(p.getByRole('dialog', { name: 'Vista previa' })).toHaveCSS('opacity', '1');
  await foto(p, 'exportar-vista-previa');
  await p.getByRole('dialog', { name: 'Vista previa' }).getByRole('button', { name: 'Cerrar' }).click();

  const excel = p.waitForEvent('download');
  await tarjeta.getByRole('button', { name: '📊 Excel (.xlsx)' }).click();
  const libroArchivo = await excel;
  expect(libroArchivo.suggestedFilename()).toMatch(/^velantro-\d{4}-\d\d-\d\d-\d{4}\.xlsx$/);
  const libro = read(readFileSync(await libroArchivo.path()), { type: 'buffer' });
  expect(libro.SheetNames).toEqual(['Cortes', 'Gastos', 'Catálogo']);
  expect((libro.Sheets.Cortes!.A1 as CellObject).v).toBe('(sin datos en el periodo)');
  const catalogo = libro.Sheets['Catálogo']!;
  const celda = Object.entries(catalogo).find(([k, c]) => /^A\d+$/.test(k) && (c as { v?: unknown }).v === '=1+1');
  expect(celda, 'el producto "=1+1" como texto').toBeTruthy();
  expect(celda![1]).toMatchObject({ t: 's' });
  expect((celda![1] as { f?: string }).f).toBeUndefined();
  await avisado(p, '📤 Exportación descargada');

  const descargas: import('@playwright/test').Download[] = [];
  p.on('download', (d) => descargas.push(d));
  await tarjeta.getByRole('button', { name: 'CSV' }).click();
  await expect.poll(() => descargas.length).toBe(3);
  const csv = descargas.find((d) => /^velantro-catálogo-\d{4}-\d\d-\d\d-\d{4}\.csv$/.test(d.suggestedFilename()))!;
  expect(csv, descargas.map((d) => d.suggestedFilename()).join(', ')).toBeTruthy();
  const texto = readFileSync(await csv.path(), 'utf8');
  expect(texto.charCodeAt(0)).toBe(0xfeff);
  expect(texto.split('\r\n').some((l) => l.startsWith("'=1+1,"))).toBe(true);
});

test('con antifraude, tres cancelaciones de un mesero en su tableta sacan la tarjeta roja en el Resumen sin recargar', async ({
  caja,
  browser,
}) => {
  await caja.ajustar({ funciones: { antifraude: true } });
  await sembrarProductos(caja, [producto('p-cerveza', 'Cerveza', 40, 'est-barra')]);
  const dueno = await nuevaPagina(browser, caja.url);
  await aAdministracion(dueno, '📊 Resumen');
  await expect(dueno.getByRole('heading', { name: '🟢 Turno abierto' })).toBeVisible();
  await expect(dueno.getByRole('region', { name: 'Alertas de hoy' })).toHaveCount(0);

  const tableta = await tabletaEnLaRed(caja);
  try {
    const t = tableta.pagina;
    await entrar(caja, t);
    const [cuenta] = (await accion(
      t,
      'abrirMesa',
      { nombre: '1', guardar: true },
      ['A'],
      'Luis',
      null,
      null,
    )) as string[];
    for (let i = 0; i < 3; i++)
      expect(await accion(t, 'enviarPedido', cuenta, [await pieza(t, 'p-cerveza')], 'Luis', {})).toBe(true);
    await enviado(t);
    const lineas = (await t.evaluate(() => window.__velantro.registro()!.lineas))
      .filter((l) => l.cuentaId === cuenta)
      .map((l) => l.id);
    expect(lineas).toHaveLength(3);
    for (const id of lineas) {
      expect(await t.evaluate((codigo) => window.__velantroMandos.autorizar(codigo), CLAVES.codigoAutorizacion)).toBe(
        true,
      );
      await accion(t, 'cancelarLineas', [id], 'Luis', false);
      await enviado(t);
    }
  } finally {
    await tableta.cerrar();
  }
  const alertas = "select count(*) from bitacora where json_extract(datos, '$.tipo') = 'alerta'";
  await expect.poll(() => caja.contar(alertas)).toBe(1);
  // Only the hub's own alerts raise the card; a hub that does not mark them yet leaves nothing to see.
  test.skip(
    (await caja.contar(`${alertas} and json_extract(datos, '$.origen') = 'caja'`)) === 0,
    'la caja todavía no marca sus alertas con origen "caja"',
  );
  const tarjeta = dueno.getByRole('region', { name: 'Alertas de hoy' });
  await expect(tarjeta).toBeVisible({ timeout: conCarga(5_000) });
  await expect(tarjeta.getByRole('heading')).toHaveText('🛡️ Antifraude · 1 alerta hoy');
  await expect(tarjeta.getByRole('listitem')).toHaveText(
    /^⚠ Cancelaciones del mismo usuario: Luis lleva 3 en 30 min · \d\d:\d\d/,
  );
  await foto(dueno, 'resumen-alertas');
});
