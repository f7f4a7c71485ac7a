// The cashier prints an account's ticket against a real hub: raw bytes relayed by the hub to a TCP
// printer on loopback, the browser's print dialog when that printer is off, and an ePOS printer the
// browser reaches itself (one that answers, one that never does).
import type { BrowserContext, Page } from '@playwright/test';
import type { Caja } from './soporte/caja';
import { contarImpresiones, impresiones, impresoraEpos, impresoraTcp } from './soporte/impresoras';
import { abrir, avisado, entrar, enviado, expect, foto, test } from './soporte/pruebas';
import { producto, sembrarProductos } from './soporte/servicio';
import { conCarga } from './soporte/carga';

const RUTA_EPOS = '/cgi-bin/epos/service.cgi?devid=local_printer&timeout=8000';
const SIN_IMPRESORA = 'No se alcanzó la impresora: se abre la impresión del navegador';

function impresora(nombre: string, datos: Record<string, unknown>) {
  return {
    id: `imp-${nombre}`,
    nombre,
    ancho: '80',
    puerto: 9100,
    estacionId: null,
    activa: true,
    respaldoKds: false,
    ...datos,
  };
}

/** The register's printers and one product, then the waiter's table with two of them sent to the kitchen,
 * shown on the account screen. */
async function cuentaConTacos(caja: Caja, contexto: BrowserContext, impresoras: unknown[]): Promise<Page> {
  await caja.ajustar({
    impresoras,
    negocio: { nombreComercial: 'La Cantina', domicilio: 'Av. Juárez 10', ciudad: 'Puebla', cp: '72000' },
  });
  await sembrarProductos(caja, [producto('p-tacos', 'Tacos', 95, 'est-cocina')]);

  const pagina = await abrir(contexto, caja.url);
  await entrar(caja, pagina);
  const cuentaId = (
    await pagina.evaluate(() =>
      (window.__velantroMandos.accion as unknown as (n: string, ...a: unknown[]) => Promise<string[]>)(
        'abrirMesa',
        { nombre: '1', guardar: true },
        ['Luis'],
        'Luis',
        null,
        null,
      ),
    )
  )[0]!;
  const enviadoOk = await pagina.evaluate(async (id) => {
    const producto = window.__velantro.registro()!.productos.find((p) => p.id === 'p-tacos')!;
    const articulo = {
      uid: 'a1',
      producto,
      nota: '',
      sinIngredientes: [],
      extrasElegidos: [],
      opcionesElegidas: [],
      eleccion: {},
      precioFinal: 95,
      extras: [],
    };
    return (window.__velantroMandos.accion as unknown as (n: string, ...a: unknown[]) => Promise<boolean>)(
      'enviarPedido',
      id,
      [articulo, { ...articulo, uid: 'a2' }],
      'Luis',
    );
  }, cuentaId);
  expect(enviadoOk).toBe(true);
  await enviado(pagina);
  await pagina.getByRole('button', { name: /^Comedor/ }).click();
  await pagina.getByRole('button', { name: 'Mesa 1' }).click();
  await pagina.getByRole('button', { name: 'Ver cuenta' }).click();
  return pagina;
}

async function abrirTicket(pagina: Page) {
  await pagina.getByRole('button', { name: 'Imprimir', exact: true }).click();
  const dialogo = pagina.getByRole('dialog', { name: 'Ticket de la cuenta' });
  await expect(dialogo.locator('#zona-impresion')).toContainText('TOTAL');
  return dialogo;
}

test.beforeEach(async ({ context }) => {
  await contarImpresiones(context);
});

test('la impresora genérica recibe el ticket por la caja; apagada, se abre la impresión del navegador', async ({
  caja,
  context,
}) => {
  const tcp = await impresoraTcp();
  try {
    const pagina = await cuentaConTacos(caja, context, [
      impresora('Caja', { ip: '127.0.0.1', marca: 'generica', puerto: tcp.puerto }),
    ]);
    const dialogo = await abrirTicket(pagina);
    await foto(pagina, 'ticket-vista');

    await dialogo.getByRole('button', { name: '🖨️ Imprimir' }).click();
    await avisado(pagina, '🖨️ Enviado a Caja');
    const bytes = [...(await tcp.esperar())];
    expect(bytes.slice(0, 5)).toEqual([0x1b, 0x40, 0x1b, 0x74, 0x13]);
    expect(bytes.slice(-4)).toEqual([0x1d, 0x56, 0x42, 0x00]);
    // TOTAL on a bold, double-height line.
    const texto = String.fromCharCode(...bytes);
    expect(texto).toContain('\x1b\x45\x01\x1d\x21\x01TOTAL');
    expect(texto).toMatch(/TOTAL +\$190\.00\n/);
    expect(texto).toContain('2\x9e Tacos');
    await expect(dialogo).toBeVisible();
    expect(await impresiones(pagina)).toBe(0);

    await tcp.cerrar();
    await dialogo.getByRole('button', { name: '🖨️ Imprimir' }).click();
    await avisado(pagina, SIN_IMPRESORA);
    await expect.poll(() => impresiones(pagina)).toBe(1);
    await pagina.waitForTimeout(500);
    expect(await impresiones(pagina)).toBe(1);
  } finally {
    await tcp.cerrar();
  }
});

test('una impresora ePOS recibe el sobre en su ruta; una que nunca contesta da la impresión del navegador a los 4 s', async ({
  caja,
  context,
}) => {
  const epos = await impresoraEpos();
  const muda = await impresoraEpos({ muda: true });
  try {
    const pagina = await cuentaConTacos(caja, context, [impresora('Epson', { ip: epos.direccion, marca: 'epson' })]);
    const dialogo = await abrirTicket(pagina);
    await dialogo.getByRole('button', { name: '🖨️ Imprimir' }).click();
    const p = await epos.esperar();
    expect(p.metodo).toBe('POST');
    expect(p.ruta).toBe(RUTA_EPOS);
    expect(p.cuerpo).toContain('<epos-print xmlns="http://www.epson-pos.com/schemas/2011/03/epos-print">');
    expect(p.cuerpo).toContain('<text>2× Tacos  $190.00&#10;</text>');
    expect(p.cuerpo).toContain('<text>TOTAL: $190.00&#10;</text>');
    expect(p.cuerpo).toMatch(/<cut type="feed"\/><\/epos-print><\/s:Body><\/s:Envelope>$/);
    await avisado(pagina, '🖨️ Enviado a Epson');
    expect(await impresiones(pagina)).toBe(0);

    await caja.ajustar({ impresoras: [impresora('Muda', { ip: muda.direccion, marca: 'epson' })] });
    await expect
      .poll(() => pagina.evaluate(() => JSON.stringify(window.__velantro.registro()!.ajustes.impresoras)))
      .toContain(muda.direccion);
    const antes = Date.now();
    await dialogo.getByRole('button', { name: '🖨️ Imprimir' }).click();
    await muda.esperar();
    await expect.poll(() => impresiones(pagina), { timeout: conCarga(10_000) }).toBe(1);
    expect(Date.now() - antes).toBeGreaterThanOrEqual(3_900);
    await avisado(pagina, SIN_IMPRESORA);
  } finally {
    await epos.cerrar();
    await muda.cerrar();
  }
});
