// Order capture, payment and the account dialogs against a real hub, driven through the screens: a
// composite product whose parts go to two stations, then a dollar payment with change; on a waiter's
// tablet of the LAN, a discount behind its code, a split carrying a discount, split and dollar payments
// with the hub's folios, and an account paid on the main register meanwhile. With VELANTRO_CAPTURAS set to a
// folder, each screen is also photographed there (kept out of the repository).
import type { Browser, Page } from '@playwright/test';
import { CLAVES, type Caja } from './soporte/caja';
import { abrir, avisado, avisosVistos, entrar, enviado, expect, foto, test } from './soporte/pruebas';
import { accion, entrarAlComedor, pieza, producto, sembrarProductos, teclear } from './soporte/servicio';
import { tabletaEnLaRed } from './soporte/tableta';

const registroDe = (pagina: Page) => pagina.evaluate(() => window.__velantro.registro()!);

/** Tacos with a required salsa (kitchen), a soda (bar), and a combo of tacos plus a drink of choice;
 * dollars at a manual 17.20, cash and card. */
async function catalogo(caja: Caja): Promise<void> {
  await sembrarProductos(caja, [
    producto('p-tacos', 'Tacos al pastor', 95, 'est-cocina', {
      clave: 'TP',
      ingredientes: ['cebolla', 'piña'],
      opciones: [
        {
          id: 'g-salsa',
          nombre: 'Salsa',
          opciones: [
            { nombre: 'Verde', precio: 0 },
            { nombre: 'Roja', precio: 0 },
          ],
          max: 1,
          obligatorio: true,
        },
      ],
    }),
    producto('p-refresco', 'Refresco', 35, 'est-barra', { clave: 'RF' }),
    producto('p-combo', 'Combo pastor', 140, null, {
      tipo: 'compuesto',
      componentes: [{ productoId: 'p-tacos', cantidad: 1 }],
      grupos: [{ id: 'g-bebida', nombre: 'Bebida', cantidad: 1, elegibles: [{ productoId: 'p-refresco', extra: 0 }] }],
    }),
  ]);
  await caja.ajustar({
    funciones: { tipoCambio: true },
    tipoCambio: { fuente: 'manual', manual: 17.2 },
    operacion: { cuentasPorMesaMax: 10, metodosPago: ['Efectivo', 'Tarjeta'] },
  });
}

test('un combo con partes en dos estaciones se captura, llega a la caja y se cobra en dólares', async ({
  caja,
  context,
}) => {
  await catalogo(caja);
  const pagina = await abrir(context, caja.url);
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
  await pagina.getByRole('button', { name: /^Comedor/ }).click();
  await pagina.getByRole('button', { name: 'Mesa 1' }).click();
  await pagina.getByRole('button', { name: '＋ Capturar' }).click();
  await expect(pagina.getByRole('heading', { name: '1 · Luis' })).toBeVisible();
  await foto(pagina, 'captura');

  await pagina.getByRole('button', { name: /^Tacos al pastor/ }).click();
  await expect(pagina.getByText('Falta elegir lo obligatorio (por ejemplo, la salsa)')).toBeVisible();
  await pagina.getByRole('button', { name: 'Verde' }).click();
  await pagina.getByRole('button', { name: 'piña' }).click();
  await foto(pagina, 'opciones');
  await pagina.getByRole('button', { name: 'Agregar al carrito · $95.00' }).click();

  await pagina.getByRole('button', { name: /^Combo pastor/ }).click();
  await pagina.getByRole('button', { name: 'Agregar Refresco' }).click();
  await pagina.getByRole('button', { name: 'Agregar al carrito · $140.00' }).click();
  await pagina.getByRole('searchbox', { name: 'Buscar' }).fill('rf');
  await foto(pagina, 'busqueda');
  await pagina.getByRole('button', { name: 'Carrito' }).click();
  await foto(pagina, 'carrito');
  await pagina.getByRole('button', { name: '📨 ENVIAR PEDIDO · $235.00' }).click();

  await expect(pagina.getByText('Orden #1 · cuenta abierta')).toBeVisible();
  await enviado(pagina);
  const hub = await caja.registro();
  const lineas = (hub.lineas as { id: string; cuentaId: string; nombreProducto: string }[]).filter(
    (l) => l.cuentaId === cuentaId,
  );
  expect(lineas.map((l) => l.nombreProducto).sort()).toEqual(['Combo pastor', 'Tacos al pastor']);
  const combo = lineas.find((l) => l.nombreProducto === 'Combo pastor')!;
  const comandas = (hub.pedidos as { lineaId: string; estacionId: string }[])
    .filter((p) => p.lineaId === combo.id)
    .map((p) => p.estacionId);
  expect(comandas.sort()).toEqual(['est-barra', 'est-cocina']);
  expect(await pagina.evaluate(() => window.__velantro.sesion())).toMatchObject({ pantalla: { n: 'cuenta' } });
  await foto(pagina, 'cuenta-movimientos');
  await pagina.getByRole('button', { name: 'Ticket' }).click();
  await foto(pagina, 'cuenta-ticket');

  await pagina.getByRole('button', { name: '💵 Pagar' }).click();
  await foto(pagina, 'cobro-uno');
  await pagina.getByRole('button', { name: 'Pago dividido' }).click();
  await pagina.getByLabel(/^💵 Efectivo/).fill('100');
  await pagina.getByLabel(/Tarjeta/).fill('100');
  await expect(pagina.getByText('Suman $200.00; deben sumar $235.00')).toBeVisible();
  await foto(pagina, 'cobro-dividido');
  await pagina.getByRole('button', { name: 'Un método' }).click();
  await pagina.getByRole('button', { name: /Dólares/ }).click();
  await expect(pagina.getByText('US$ 13.67')).toBeVisible();
  await pagina.getByLabel('¿Cuántos dólares entregan?').fill('20');
  await expect(pagina.getByText('Cambio en pesos: $109.00')).toBeVisible();
  await foto(pagina, 'cobro-dolares');
  await pagina.getByRole('button', { name: 'Confirmar pago · $235.00' }).click();
  await enviado(pagina);
  const pagada = (
    (await caja.registro()).cuentas as {
      id: string;
      estatus: string;
      folio: unknown;
      pagos: { metodo: string; cambio?: number }[];
    }[]
  ).find((c) => c.id === cuentaId)!;
  expect(pagada.estatus).toBe('pagada');
  expect(pagada.pagos).toEqual([expect.objectContaining({ metodo: 'Dólares', cambio: 109 })]);
});

const AUTORIZACION = CLAVES.codigoAutorizacion;

type CuentaHub = {
  id: string;
  estatus: string;
  folio: number | null;
  pagos: Record<string, unknown>[];
  propinaTarjeta: number;
  descuentos: { tipo: string; valor: number }[];
};
const cuentasDeLaCaja = async (caja: Caja) => (await caja.registro()).cuentas as CuentaHub[];

/** The waiter on a tablet of the LAN, table "1" opened there with these accounts, each with tacos and a
 * soda sent; the account view of the first one shown. Ids of the accounts. */
async function mesaEnTableta(t: Page, nombres: string[]): Promise<string[]> {
  await entrarAlComedor(t);
  const ids = (await accion(t, 'abrirMesa', { nombre: '1', guardar: true }, nombres, 'Luis', null, null)) as string[];
  for (const id of ids) {
    const piezas = [await pieza(t, 'p-tacos', {}), await pieza(t, 'p-refresco')];
    expect(await accion(t, 'enviarPedido', id, piezas, 'Luis', {})).toBe(true);
  }
  await enviado(t);
  await t.getByRole('button', { name: 'Mesa 1' }).click();
  await t.getByRole('article', { name: nombres[0] }).getByRole('button', { name: 'Ver cuenta' }).click();
  await expect(t.getByText(/cuenta abierta$/)).toBeVisible();
  return ids;
}

/** The main register signed in as the waiter, in a browser of its own. */
async function cajaPrincipal(caja: Caja, browser: Browser): Promise<{ pagina: Page; cerrar: () => Promise<void> }> {
  const contexto = await browser.newContext();
  const pagina = await abrir(contexto, caja.url);
  await entrar(caja, pagina);
  return { pagina, cerrar: () => contexto.close() };
}

test.describe('en la tableta del mesero', () => {
  test('el descuento con código: uno mal dice "Código incorrecto", el bueno lo aplica y la caja lo guarda con su bitácora', async ({
    caja,
  }) => {
    await catalogo(caja);
    const tableta = await tabletaEnLaRed(caja);
    try {
      const t = tableta.pagina;
      const [luis] = await mesaEnTableta(t, ['Luis']);
      await t.getByRole('button', { name: '🚫 Cancelar' }).click();
      await foto(t, 'dialogo-cancelar');
      await t.keyboard.press('Escape');
      await t.getByRole('button', { name: '🏷 Descuento' }).click();
      const d = t.getByRole('dialog', { name: 'Descuento · «Luis»' });
      await d.getByLabel('Valor del descuento').fill('10');
      await foto(t, 'dialogo-descuento');
      await d.getByRole('button', { name: 'Aplicar descuento' }).click();
      await teclear(t, '9999');
      await expect(t.getByRole('alert')).toHaveText('Código incorrecto');
      await teclear(t, AUTORIZACION);
      await avisado(t, 'Descuento aplicado');
      await enviado(t);
      const c = (await cuentasDeLaCaja(caja)).find((x) => x.id === luis)!;
      expect(c.descuentos).toEqual([expect.objectContaining({ tipo: 'porcentaje', valor: 10 })]);
      expect(
        await caja.contar(
          "select count(*) from bitacora where id like 'b-caja-%' and json_extract(datos, '$.tipo') = 'descuento'",
        ),
      ).toBe(1);
      expect((await avisosVistos(t)).join(' ')).not.toContain('⚠');
    } finally {
      await tableta.cerrar();
    }
  });

  test('dividir una cuenta con 10 % y "dividir" libre pide el código del descuento y llega entera', async ({
    caja,
    browser,
  }) => {
    await catalogo(caja);
    const tableta = await tabletaEnLaRed(caja);
    const principal = await cajaPrincipal(caja, browser);
    try {
      const t = tableta.pagina;
      const [luis] = await mesaEnTableta(t, ['Luis', 'Ana']);
      // The 10 % is put from the main register: the tablet holds no permit of its own.
      expect(await principal.pagina.evaluate((codigo) => window.__velantroMandos.autorizar(codigo), AUTORIZACION)).toBe(
        true,
      );
      await accion(principal.pagina, 'descuentoCuenta', luis, 'porcentaje', 10, 'Luis');
      await enviado(principal.pagina);
      await expect
        .poll(async () => (await registroDe(t)).cuentas.find((c) => c.id === luis)!.descuentos.length)
        .toBe(1);

      await t.getByRole('button', { name: '🔗 Juntar/Mover' }).click();
      await foto(t, 'dialogo-juntar');
      await t.getByRole('button', { name: '➡ Mover a otra mesa' }).click();
      await t.getByPlaceholder('Ej. Terraza 3').fill('Terraza 3');
      await foto(t, 'dialogo-mover');
      await t.keyboard.press('Escape');

      await t.getByRole('button', { name: '➗ Dividir' }).click();
      const d = t.getByRole('dialog', { name: 'Dividir «Luis»' });
      await d.getByRole('checkbox', { name: /Refresco/ }).click();
      await d.getByLabel('Nombre de la cuenta nueva').fill('Niños');
      await foto(t, 'dialogo-dividir');
      await d.getByRole('button', { name: 'Dividir 1 producto(s)' }).click();
      await expect(t.getByRole('dialog', { name: 'Dividir cuenta' })).toBeVisible();
      await teclear(t, AUTORIZACION);
      await avisado(t, 'Cuenta dividida · si algo era promo, volvió a precio normal');
      await enviado(t);
      const hub = await caja.registro();
      const ninos = (hub.cuentas as { id: string; nombre: string }[]).find((c) => c.nombre === 'Niños');
      expect(ninos).toBeTruthy();
      const movida = (hub.lineas as { cuentaId: string; nombreProducto: string; descuento: unknown }[]).filter(
        (l) => l.cuentaId === ninos!.id,
      );
      expect(movida).toEqual([
        expect.objectContaining({
          nombreProducto: 'Refresco',
          descuento: { tipo: 'porcentaje', valor: 10, por: 'Luis' },
        }),
      ]);
      expect((await avisosVistos(t)).join(' ')).not.toContain('⚠');
    } finally {
      await principal.cerrar();
      await tableta.cerrar();
    }
  });

  test('pago dividido con propina en tarjeta y otro en dólares con cambio: cada cuenta con su folio de la caja', async ({
    caja,
  }) => {
    await catalogo(caja);
    const tableta = await tabletaEnLaRed(caja);
    try {
      const t = tableta.pagina;
      const [luis, ana] = await mesaEnTableta(t, ['Luis', 'Ana']);
      await t.getByRole('button', { name: '💵 Pagar' }).click();
      const d = t.getByRole('dialog', { name: 'Pagar $130.00 · Luis' });
      await d.getByRole('button', { name: 'Pago dividido' }).click();
      await d.getByLabel(/^💵 Efectivo/).fill('30');
      await d.getByLabel(/Tarjeta/).fill('100');
      await d.getByLabel('Propina en tarjeta (opcional)').fill('15');
      await expect(d.getByText('✓ Las partes suman el total')).toBeVisible();
      await d.getByRole('button', { name: 'Confirmar pago · $130.00' }).click();
      await expect(t.getByRole('heading', { name: 'Comedor' })).toBeVisible();

      await t.getByRole('button', { name: 'Mesa 1' }).click();
      await t.getByRole('article', { name: 'Ana' }).getByRole('button', { name: '💵 Pagar' }).click();
      const e = t.getByRole('dialog', { name: 'Pagar $130.00 · Ana' });
      await e.getByRole('button', { name: /Dólares/ }).click();
      await expect(e.getByText('US$ 7.56')).toBeVisible();
      await e.getByLabel('¿Cuántos dólares entregan?').fill('10');
      await expect(e.getByText('Cambio en pesos: $42.00')).toBeVisible();
      await e.getByRole('button', { name: 'Confirmar pago · $130.00' }).click();
      await avisado(t, '✅ Cuenta pagada');
      await enviado(t);

      const cuentas = await cuentasDeLaCaja(caja);
      const de = (id: string) => cuentas.find((c) => c.id === id)!;
      expect(de(luis!)).toMatchObject({
        estatus: 'pagada',
        folio: 1,
        propinaTarjeta: 15,
        pagos: [
          { metodo: 'Efectivo', monto: 30 },
          { metodo: 'Tarjeta', monto: 100 },
        ],
      });
      expect(de(ana!)).toMatchObject({ estatus: 'pagada', folio: 2, propinaTarjeta: 0 });
      expect(de(ana!).pagos).toEqual([
        { metodo: 'Dólares', monto: 130, moneda: 'USD', montoMoneda: 10, tipoCambio: 17.2, cambio: 42 },
      ]);
      await expect.poll(async () => (await registroDe(t)).cuentas.map((c) => c.folio)).toEqual([1, 2]);
    } finally {
      await tableta.cerrar();
    }
  });

  test('cobrada en la caja principal mientras la tableta la muestra: la tableta vuelve al comedor', async ({
    caja,
    browser,
  }) => {
    await catalogo(caja);
    const tableta = await tabletaEnLaRed(caja);
    const principal = await cajaPrincipal(caja, browser);
    try {
      const t = tableta.pagina;
      const [luis] = await mesaEnTableta(t, ['Luis']);
      await expect.poll(async () => (await registroDe(principal.pagina)).cuentas.length).toBe(1);
      expect(await accion(principal.pagina, 'pagarCuenta', luis, [{ metodo: 'Efectivo', monto: 130 }], 0, 'Luis')).toBe(
        true,
      );
      await enviado(principal.pagina);
      await expect(t.getByRole('heading', { name: 'Comedor' })).toBeVisible();
      expect(await t.evaluate(() => window.__velantro.sesion())).toMatchObject({ pantalla: { n: 'comedor' } });
    } finally {
      await principal.cerrar();
      await tableta.cerrar();
    }
  });

  test('enviar a una cuenta que se cobró mientras tanto: el aviso y el carrito se queda', async ({ caja, browser }) => {
    await catalogo(caja);
    const tableta = await tabletaEnLaRed(caja);
    const principal = await cajaPrincipal(caja, browser);
    try {
      const t = tableta.pagina;
      const [luis] = await mesaEnTableta(t, ['Luis']);
      await t.getByRole('button', { name: '＋ Capturar' }).click();
      await t.getByRole('button', { name: /^Refresco/ }).click();
      const carrito = t.getByRole('button', { name: 'Carrito' });
      await expect(carrito).toHaveText('🛒1');

      await expect.poll(async () => (await registroDe(principal.pagina)).cuentas.length).toBe(1);
      expect(await accion(principal.pagina, 'pagarCuenta', luis, [{ metodo: 'Efectivo', monto: 130 }], 0, 'Luis')).toBe(
        true,
      );
      await enviado(principal.pagina);
      await expect.poll(async () => (await registroDe(t)).cuentas[0]!.estatus).toBe('pagada');

      await carrito.click();
      await t.getByRole('button', { name: '📨 ENVIAR PEDIDO · $35.00' }).click();
      await avisado(t, 'Esa cuenta ya no está abierta: el producto no se agregó.');
      await expect(carrito).toHaveText('🛒1');
      const lineas = (await caja.registro()).lineas as { cuentaId: string }[];
      expect(lineas.filter((l) => l.cuentaId === luis)).toHaveLength(2);
    } finally {
      await principal.cerrar();
      await tableta.cerrar();
    }
  });
});
