// The kitchen against the real hub: an order from a waiter's tablet on the network reaches the cook's
// station screen (and not the bar's), goes through its steps while the tablet's ready badge follows,
// and a delivery travels from the counter through the drivers' list. With VELANTRO_CAPTURAS set, each
// screen is photographed there.
import type { Page } from '@playwright/test';
import { COCINERO, MESERO, type Caja, type Persona } from './soporte/caja';
import { avisado, comoDueno, entrarPorTarjeta, enviado, expect, foto, pantallaDe, test } from './soporte/pruebas';
import { tabletaEnLaRed } from './soporte/tableta';

const BARTENDER: Persona = { id: 'emp-memo', nombre: 'Memo', codigo: '3579', zonas: ['est-barra'] };
const BETO: Persona = { id: 'emp-beto', nombre: 'Beto', codigo: '4826', zonas: ['repartidor'] };
const RITA: Persona = { id: 'emp-rita', nombre: 'Rita', codigo: '5937', zonas: ['repartidor'] };

async function preparar(caja: Caja, funciones: Record<string, boolean>): Promise<void> {
  const fila = (id: string, datos: Record<string, unknown>) => ({
    id,
    datos: {
      id,
      tipo: 'unico',
      activo: true,
      categoriaId: null,
      ingredientes: [],
      extras: [],
      opciones: [],
      componentes: [],
      grupos: [],
      ...datos,
    },
  });
  await comoDueno(caja, [
    {
      tabla: 'productos',
      tipo: 'upsert',
      filas: [
        fila('p-tacos', { nombre: 'Tacos', precio: 95, estacionId: 'est-cocina' }),
        fila('p-refresco', { nombre: 'Refresco', precio: 35, estacionId: 'est-barra' }),
      ],
    },
    {
      tabla: 'empleados',
      tipo: 'upsert',
      filas: [COCINERO, BARTENDER, BETO, RITA].map((p) => ({
        id: p.id,
        datos: { ...p, esDueno: false, activo: true },
      })),
    },
    {
      tabla: 'mesas',
      tipo: 'upsert',
      filas: [
        {
          id: 'mesa-5',
          datos: {
            id: 'mesa-5',
            nombre: '5',
            orden: 5,
            guardada: true,
            tarifaTiempo: { porHora: 100, redondeoMin: 15, minimoMin: 30 },
          },
        },
      ],
    },
  ]);
  const antes = (await caja.registro()).ajustes as { funciones?: Record<string, boolean> };
  await caja.ajustar({ funciones: { ...antes.funciones, ...funciones } });
}

/** In order capture: the products tapped, then the cart sent. */
async function capturar(pagina: Page, productos: string[], total: string): Promise<void> {
  for (const p of productos) await pagina.getByRole('button', { name: new RegExp(`^${p}`) }).click();
  await pagina.getByRole('button', { name: 'Carrito' }).click();
  await pagina.getByRole('button', { name: `📨 ENVIAR PEDIDO · ${total}` }).click();
}

test('el pedido de la tableta llega a Cocina y no a Barra; Iniciar, Listo (la insignia de la tableta) y Entregado; luego el historial', async ({
  caja,
  browser,
}) => {
  await preparar(caja, { mesasPorTiempo: true });
  const tableta = await tabletaEnLaRed(caja);
  try {
    const t = tableta.pagina;
    await entrarPorTarjeta(t, /^Comedor/, MESERO);
    await expect(t.getByRole('button', { name: '＋ Abrir mesa' })).toBeVisible();
    await t.evaluate(() =>
      (window.__velantroMandos.accion as unknown as (n: string, ...a: unknown[]) => Promise<unknown>)(
        'abrirMesa',
        { mesaId: 'mesa-5' },
        ['Luis'],
        'Luis',
        null,
        null,
      ),
    );
    await t.getByRole('button', { name: 'Mesa 5' }).click();
    await t.getByRole('button', { name: '▶ Iniciar tiempo' }).click();
    await expect(t.getByRole('region', { name: 'Tiempo de mesa' })).toContainText('0 min · corriendo');
    await foto(t, 'tiempo-mesa');
    await t.getByRole('button', { name: '＋ Capturar' }).click();
    await capturar(t, ['Tacos', 'Tacos', 'Refresco'], '$225.00');
    await expect(t.getByText(/cuenta abierta/)).toBeVisible();
    await enviado(t);

    const cocina = await pantallaDe(browser, caja, /^Cocina/, COCINERO);
    const barra = await pantallaDe(browser, caja, /^Barra/, BARTENDER);
    await expect(cocina.getByRole('heading', { name: '🍳 Cocina' })).toBeVisible();
    const tacos = cocina.getByRole('article', { name: '2× Tacos' });
    await expect(tacos).toContainText('Pendiente');
    await expect(cocina.getByText(/Refresco/)).toHaveCount(0);
    await expect(barra.getByRole('article', { name: '1× Refresco' })).toBeVisible();
    await expect(barra.getByText(/Tacos/)).toHaveCount(0);
    await foto(cocina, 'estacion-en-curso');

    // The bar's screen cannot move the kitchen's tickets: the hub refuses and the page says so.
    const deTacos = ((await caja.registro()).pedidos as { id: string; productoNombre: string }[])
      .filter((p) => p.productoNombre === 'Tacos')
      .map((p) => p.id);
    await barra.evaluate(
      (ids) =>
        (window.__velantroMandos.accion as unknown as (n: string, ...a: unknown[]) => Promise<unknown>)(
          'cambiarEstadoPedidos',
          ids,
          'listo',
        ),
      deTacos,
    );
    await avisado(barra, 'Esta pantalla no puede cambiar pedidos de otra estación');
    expect(
      ((await caja.registro()).pedidos as { id: string; estado: string }[])
        .filter((p) => deTacos.includes(p.id))
        .map((p) => p.estado),
    ).toEqual(['pendiente', 'pendiente']);

    await cocina.getByRole('button', { name: '☑ Seleccionar productos' }).click();
    await tacos.click();
    await expect(cocina.getByText('2 producto(s) seleccionados')).toBeVisible();
    await foto(cocina, 'estacion-seleccionando');
    await cocina.getByRole('button', { name: 'Salir' }).click();

    await tacos.getByRole('button', { name: '▶ Iniciar' }).click();
    await expect(tacos).toContainText('Preparando');
    await tacos.getByRole('button', { name: '🛎️ Listo' }).click();
    await expect(t.getByLabel('2 listos')).toHaveText('2');
    await t.getByRole('button', { name: /Panel de pendientes/ }).click();
    const panel = t.getByRole('dialog', { name: 'Panel de pendientes' });
    await expect(panel.getByRole('tab', { name: '🛎️ Listos' })).toHaveAttribute('aria-selected', 'true');
    await expect(panel.getByText('2× Tacos')).toBeVisible();
    await foto(t, 'panel-pendientes');
    await panel.getByRole('button', { name: 'Cerrar panel' }).click();

    await tacos.getByRole('button', { name: '✅ Entregado' }).click();
    await expect(cocina.getByText('Sin pedidos en curso — todo al día')).toBeVisible();
    await expect(t.getByLabel(/listos$/)).toHaveCount(0);
    await cocina.getByRole('button', { name: 'Historial · 1' }).click();
    await expect(cocina.getByRole('listitem', { name: '2× Tacos' })).toContainText('Mesa 5 (Luis) · Luis');
    await foto(cocina, 'estacion-historial');
    await expect
      .poll(async () =>
        ((await caja.registro()).pedidos as { productoNombre: string; estado: string }[])
          .filter((p) => p.productoNombre === 'Tacos')
          .map((p) => p.estado),
      )
      .toEqual(['entregado', 'entregado']);
  } finally {
    await tableta.cerrar();
  }
});

test('un domicilio pasa de "🍳 Preparando" a "✅ Entregado" por la lista del repartidor; el otro deja de verlo en camino', async ({
  caja,
  browser,
}) => {
  await preparar(caja, { domicilio: true });
  const mostrador = await pantallaDe(browser, caja, /^Comedor/, MESERO);
  await mostrador.getByRole('button', { name: '🛵 Domicilio' }).click();
  const d = mostrador.getByRole('dialog', { name: '🛵 Pedido a domicilio' });
  await d.getByRole('button', { name: 'Abrir pedido y capturar' }).click();
  await avisado(mostrador, '¿A nombre de quién?');
  await d.getByLabel('Nombre').fill('Marta');
  await d.getByLabel('Teléfono').fill('55 1234 5678');
  await d.getByLabel('Dirección').fill('Roble 12, Centro');
  await d.getByLabel('Referencias').fill('Casa azul');
  await d.getByLabel('Paga con (para el cambio)').fill('200');
  await foto(mostrador, 'domicilio-dialogo');
  await d.getByRole('button', { name: 'Abrir pedido y capturar' }).click();
  await capturar(mostrador, ['Tacos'], '$95.00');
  await enviado(mostrador);

  const beto = await pantallaDe(browser, caja, /^Entregas/, BETO);
  const rita = await pantallaDe(browser, caja, /^Entregas/, RITA);
  const suya = beto.getByRole('article', { name: 'Marta' });
  await expect(suya).toContainText('🍳 Preparando');
  await expect(suya).toContainText('📞 55 1234 5678 · cobrar $95.00 · paga con $200.00');
  await expect(suya.getByRole('link', { name: '📞 Llamar' })).toHaveAttribute('href', 'tel:5512345678');
  await expect(rita.getByRole('article', { name: 'Marta' })).toBeVisible();
  await foto(beto, 'entregas');

  await suya.getByRole('button', { name: '🛵 Me lo llevo' }).click();
  await expect(suya).toContainText('🛵 En camino');
  await expect(rita.getByText('No hay pedidos por entregar')).toBeVisible();
  // Another driver's delivery cannot be closed from her screen.
  const cuentaId = ((await caja.registro()).cuentas as { id: string; tipo?: string }[]).find(
    (c) => c.tipo === 'domicilio',
  )!.id;
  await rita.evaluate(
    (id) =>
      (window.__velantroMandos.accion as unknown as (n: string, ...a: unknown[]) => Promise<unknown>)(
        'estatusDomicilio',
        id,
        'entregado',
        'Rita',
      ),
    cuentaId,
  );
  await avisado(rita, 'Ese pedido lo lleva otro repartidor');

  await mostrador.getByRole('button', { name: 'Regresar' }).click();
  await expect(mostrador.getByRole('region', { name: 'Entrega a domicilio' })).toContainText(/Lo lleva Beto · salió/);
  await foto(mostrador, 'domicilio-panel');

  await suya.getByRole('button', { name: '✅ Entregado' }).click();
  await expect(beto.getByText('No hay pedidos por entregar')).toBeVisible();
  await expect(mostrador.getByRole('region', { name: 'Entrega a domicilio' })).toContainText(
    'por Beto. Cóbralo contra entrega con «Pagar».',
  );
  await expect
    .poll(
      async () =>
        (
          (await caja.registro()).cuentas as { tipo?: string; domicilio?: { estatus: string; repartidor: string } }[]
        ).find((c) => c.tipo === 'domicilio')?.domicilio,
    )
    .toMatchObject({ estatus: 'entregado', repartidor: 'Beto' });
});
