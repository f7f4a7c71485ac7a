// Suppliers and purchases against the real hub: a supplier's CFDI imported into stock and costs, the same
// invoice refused on the page and by the hub, a file with a DTD refused, a cancellation, a purchase order
// mailed through the fake mail service, and the production times of a dish marked ready.
// With VELANTRO_CAPTURAS set, the screens are photographed there.
import type { Browser, Page } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { read, utils } from 'xlsx';
import { COCINERO, type Caja } from './soporte/caja';
import { abrir, avisado, comoDueno, enviado, expect, foto, pantallaDe, test } from './soporte/pruebas';
import { aAdministracion, accion, pieza, producto, sembrarProductos } from './soporte/servicio';

type Fila = Record<string, unknown> & { id: string };
const tabla = async (caja: Caja, t: string) => ((await caja.registro())[t] ?? []) as Fila[];
const insumo = async (caja: Caja, id: string) => (await tabla(caja, 'insumos')).find((i) => i.id === id);

const CFDI = `<?xml version="1.0" encoding="UTF-8"?>
<cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/4" xmlns:tfd="http://www.sat.gob.mx/TimbreFiscalDigital"
  Version="4.0" Serie="F" Folio="1024" Fecha="2026-03-02T10:15:00" TipoDeComprobante="I" SubTotal="2,022.00" Total="2,345.50">
  <cfdi:Emisor Rfc="dno010101ab1" Nombre="Distribuidora del Norte" RegimenFiscal="601"/>
  <cfdi:Receptor Rfc="XAXX010101000" Nombre="Tacos E2E"/>
  <cfdi:Conceptos>
    <cfdi:Concepto Descripcion="Jitomate saladet" Cantidad="10" ClaveUnidad="KGM" Unidad="kg" ValorUnitario="22.50" Importe="225.00"/>
    <cfdi:Concepto Descripcion="Refresco de cola 600 ml" NoIdentificacion="RC-600" Cantidad="2" Unidad="caja" ValorUnitario="1,200.00" Importe="2,400.00"/>
    <cfdi:Concepto Descripcion="Bolsas de plástico" Cantidad="1" Unidad="paquete" ValorUnitario="40" Importe="40"/>
  </cfdi:Conceptos>
  <cfdi:Complemento><tfd:TimbreFiscalDigital Version="1.1" UUID="5fb2822e-396d-4725-8521-cdc4bdd20ccf"/></cfdi:Complemento>
</cfdi:Comprobante>`;
const CON_ENTIDAD = CFDI.replace(
  '<cfdi:Comprobante',
  '<!DOCTYPE cfdi:Comprobante [<!ENTITY proveedor SYSTEM "file:///etc/hostname">]>\n<cfdi:Comprobante',
).replace('Nombre="Distribuidora del Norte"', 'Nombre="&proveedor;"');

async function preparar(caja: Caja): Promise<void> {
  const antes = (await caja.registro()).ajustes as { funciones?: Record<string, boolean> };
  await caja.ajustar({
    inventarioActivo: true,
    funciones: { ...antes.funciones, proveedores: true, tiemposProduccion: true },
  });
  const item = (id: string, nombre: string, unidadNombre: string, extra: Record<string, unknown> = {}) => ({
    id,
    datos: { id, nombre, propio: true, modo: 'unidad', unidadNombre, existencia: 10, stockMinimo: null, ...extra },
  });
  await comoDueno(caja, [
    {
      tabla: 'insumos',
      tipo: 'upsert',
      filas: [
        item('ins-jit', 'Jitomate', 'kg'),
        item('ins-ref', 'Refresco', 'pieza', { costo: 8, origenCosto: 'compra' }),
      ],
    },
    {
      tabla: 'proveedores',
      tipo: 'upsert',
      filas: [
        {
          id: 'prov-sur',
          datos: {
            id: 'prov-sur',
            nombre: 'Bebidas del Sur',
            contacto: '',
            telefono: '',
            correo: 'ventas@sur.prueba',
            rfc: '',
            diasEntrega: [],
            notas: '',
            activo: true,
          },
        },
      ],
    },
    // An earlier purchase of the drink: 1 box of 12 at $96, so its cost was 8.
    {
      tabla: 'compras',
      tipo: 'upsert',
      filas: [
        {
          id: 'comp-antes',
          datos: {
            id: 'comp-antes',
            fecha: '2026-02-01T18:00:00.000Z',
            proveedorId: 'prov-sur',
            folio: '',
            renglones: [
              { insumoId: 'ins-ref', cantidad: 1, unidad: 'caja', precioUnitario: 96, importe: 96, factor: 12 },
            ],
            total: 96,
            origen: 'manual',
            aplicada: false,
            xml: null,
            nota: '',
            recibio: 'Dueño',
          },
        },
      ],
    },
  ]);
}

async function pestana(browser: Browser, caja: Caja): Promise<Page> {
  const p = await abrir(
    await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true }),
    caja.url,
  );
  await aAdministracion(p, '🚚 Proveedores y compras');
  return p;
}

const elegirXml = (p: Page, texto: string, nombre = 'factura.xml') =>
  p
    .getByLabel('Archivo XML de la factura')
    .setInputFiles({ name: nombre, mimeType: 'text/xml', buffer: Buffer.from(texto) });

test('Proveedores: la factura del proveedor entra al inventario una sola vez; cancelarla regresa existencias y costo', async ({
  caja,
  browser,
}) => {
  await preparar(caja);
  const p = await pestana(browser, caja);
  await foto(p, 'proveedores-compras');

  await elegirXml(p, CFDI);
  const dialogo = p.getByRole('dialog', { name: '📄 Importar factura del proveedor' });
  await expect(dialogo).toContainText('total con impuestos $2,345.50');
  await dialogo.getByLabel('Insumo para Jitomate saladet').selectOption({ label: 'Jitomate' });
  await dialogo.getByLabel('Insumo para Refresco de cola 600 ml').selectOption({ label: 'Refresco' });
  await dialogo.getByLabel('Contenido por unidad').nth(1).fill('24');
  await foto(p, 'proveedores-importar');
  await dialogo.getByRole('button', { name: 'Registrar compra' }).click();
  await avisado(p, 'Compra importada del XML: ya está en el inventario');
  await enviado(p);

  // 10 kg at 22.50; 2 boxes of 24 at 1,200 (50 each).
  await expect
    .poll(async () =>
      [await insumo(caja, 'ins-jit'), await insumo(caja, 'ins-ref')].map((i) => [i?.existencia, i?.costo]),
    )
    .toEqual([
      [20, 22.5],
      [58, 50],
    ]);
  const proveedor = (await tabla(caja, 'proveedores')).find((x) => x.rfc === 'DNO010101AB1');
  expect(proveedor).toMatchObject({ nombre: 'Distribuidora del Norte', activo: true });
  const compra = (await tabla(caja, 'compras')).find((c) => c.origen === 'xml')!;
  expect(compra).toMatchObject({
    proveedorId: proveedor!.id,
    folio: 'F-1024',
    total: 2625,
    nota: '1 concepto(s) del XML no se ligaron a inventario',
    xml: { uuid: '5FB2822E-396D-4725-8521-CDC4BDD20CCF', total: 2345.5 },
  });
  expect((await tabla(caja, 'equivalencias')).map((e) => e.concepto).sort()).toEqual(['JITOMATE SALADET', 'RC-600']);

  // The same file again: remembered links, and the page will not record it twice.
  await elegirXml(p, CFDI);
  await expect(dialogo.getByText('Esta factura ya se registró antes (mismo folio fiscal).')).toBeVisible();
  await expect(dialogo.getByText('✓ Recordado de la vez pasada')).toHaveCount(2);
  await expect(dialogo.getByRole('button', { name: 'Registrar compra' })).toBeDisabled();
  await foto(p, 'proveedores-importar-repetida');
  await dialogo.getByRole('button', { name: 'Cerrar' }).click();

  // Another device that holds an older copy of the register sends the same invoice: the hub refuses it.
  const otra = await caja.entrar(caja.dueno, 'admin');
  const copia = {
    ...compra,
    id: 'comp-otro-aparato',
    xml: { ...(compra.xml as object), uuid: '5fb2822e-396d-4725-8521-cdc4bdd20ccf' },
  };
  const r = await caja.pedir(
    'POST',
    '/api/ops',
    { de: 'otro', ops: [{ tabla: 'compras', tipo: 'upsert', filas: [{ id: copia.id, datos: copia }] }] },
    otra.sesion,
  );
  expect(r.status).toBe(409);
  expect(r.json.error).toBe('Esa factura del proveedor ya se registró antes');

  // Cancelling it takes the stock back and the drink's cost returns to the earlier purchase.
  await p.getByRole('button', { name: /Distribuidora del Norte/ }).click();
  await p.getByRole('button', { name: 'Cancelar esta compra' }).click();
  const cancelar = p.getByRole('dialog', { name: 'Cancelar compra' });
  await cancelar.getByLabel('Motivo').fill('precio equivocado');
  await cancelar.getByRole('button', { name: 'Sí, cancelar' }).click();
  await avisado(p, 'Compra cancelada');
  await enviado(p);
  await expect
    .poll(async () =>
      [await insumo(caja, 'ins-jit'), await insumo(caja, 'ins-ref')].map((i) => [i?.existencia, i?.costo]),
    )
    .toEqual([
      [10, 22.5],
      [10, 8],
    ]);
});

test('Proveedores: un XML con una entidad no se lee y nada se guarda', async ({ caja, browser }) => {
  await preparar(caja);
  const p = await pestana(browser, caja);
  await elegirXml(p, CON_ENTIDAD);
  await avisado(p, '⚠ El archivo no es un XML válido');
  await expect(p.getByRole('dialog')).toHaveCount(0);
  // A second file, a second toast (each toast answers one wait).
  await elegirXml(p, CFDI.replace('</cfdi:Conceptos>', ''));
  await avisado(p, '⚠ El archivo no es un XML válido');
  expect((await tabla(caja, 'compras')).map((c) => c.id)).toEqual(['comp-antes']);
  expect(await tabla(caja, 'proveedores')).toHaveLength(1);
});

test('Proveedores: la orden de compra se manda por correo al proveedor y queda enviada', async ({ caja, browser }) => {
  await preparar(caja);
  const p = await pestana(browser, caja);
  await p.getByRole('button', { name: '＋ Registrar compra' }).click();
  const forma = p.getByRole('dialog', { name: '🧾 Registrar compra' });
  await forma.getByLabel('Cantidad comprada').fill('1,200');
  await expect(forma.getByText('= 1200')).toBeVisible();
  await foto(p, 'proveedores-registrar');
  await forma.getByRole('button', { name: 'Cerrar' }).click();
  await p.getByRole('tab', { name: '📝 Órdenes de compra' }).click();
  await p.getByRole('button', { name: '＋ Nueva orden' }).click();
  const editor = p.getByRole('dialog', { name: '📝 Orden #1' });
  await editor.getByLabel('Agregar insumo').selectOption({ label: 'Refresco' });
  await editor.getByLabel('Cantidad').fill('3');
  await editor.getByLabel('Nota para el proveedor').fill('Entregar antes de las 9');
  await foto(p, 'proveedores-orden');
  await editor.getByRole('button', { name: 'Guardar borrador' }).click();
  await p.getByRole('button', { name: '📨 Enviar' }).click();
  await avisado(p, '📨 Orden enviada por correo a ventas@sur.prueba');
  await expect(p.getByText('📨 Enviada')).toBeVisible();
  await foto(p, 'proveedores-ordenes');
  await enviado(p);
  const correos = (await caja.falsas('correo')).map(
    (c) => JSON.parse(c.cuerpo) as { to: string[]; subject: string; html: string },
  );
  expect(correos).toHaveLength(1);
  expect(correos[0]!.to).toEqual(['ventas@sur.prueba']);
  expect(correos[0]!.subject).toMatch(/^Orden de compra #1 · /);
  expect(correos[0]!.html).toContain('<li>3 pieza de Refresco</li>');
  await expect.poll(async () => (await tabla(caja, 'ordenesCompra')).map((o) => o.estado)).toEqual(['enviada']);
  for (const [vista, nombre] of [
    ['🚚 Proveedores', 'proveedores-lista'],
    ['📈 Historial de precios', 'proveedores-historial'],
  ]) {
    await p.getByRole('tab', { name: vista! }).click();
    await foto(p, nombre!);
  }
});

test('Tiempos: un platillo marcado listo en la cocina aparece en el turno en curso y sale en el Excel', async ({
  caja,
  browser,
}) => {
  await preparar(caja);
  await sembrarProductos(caja, [producto('p-tacos', 'Tacos', 95, 'est-cocina')]);
  await comoDueno(caja, [
    {
      tabla: 'empleados',
      tipo: 'upsert',
      filas: [{ id: COCINERO.id, datos: { ...COCINERO, esDueno: false, activo: true } }],
    },
  ]);
  const dueno = await pestana(browser, caja);
  const [cuenta] = (await accion(
    dueno,
    'abrirMesa',
    { nombre: '4', guardar: true },
    ['A'],
    'Dueño',
    null,
    null,
  )) as string[];
  expect(
    await accion(
      dueno,
      'enviarPedido',
      cuenta,
      [await pieza(dueno, 'p-tacos'), await pieza(dueno, 'p-tacos')],
      'Dueño',
      {},
    ),
  ).toBe(true);
  await enviado(dueno);

  const cocina = await pantallaDe(browser, caja, /^Cocina/, COCINERO);
  const tacos = cocina.getByRole('article', { name: '2× Tacos' });
  await tacos.getByRole('button', { name: '▶ Iniciar' }).click();
  await tacos.getByRole('button', { name: '🛎️ Listo' }).click();
  await enviado(cocina);

  await dueno.getByRole('button', { name: '⏱ Tiempos de producción' }).click();
  await expect(dueno.getByRole('tab', { name: 'Turno en curso' })).toHaveAttribute('aria-selected', 'true');
  await expect(dueno.getByRole('row', { name: /Tacos/ })).toBeVisible();
  await foto(dueno, 'tiempos');
  const descarga = dueno.waitForEvent('download');
  await dueno.getByRole('button', { name: '⬇ Excel' }).click();
  const archivo = await descarga;
  expect(archivo.suggestedFilename()).toBe(`tiempos-${new Date().toISOString().slice(0, 10)}.xlsx`);
  const libro = read(readFileSync(await archivo.path()));
  expect(libro.SheetNames).toEqual(['Tiempos']);
  expect(utils.sheet_to_json(libro.Sheets.Tiempos!)).toEqual([
    expect.objectContaining({ Estación: 'Cocina', Platillo: 'Tacos', Cantidad: 2, Recuperados: 0 }),
  ]);
});
