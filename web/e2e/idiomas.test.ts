// The page in English and in French against a real hub, walked as a guest worker would: the floor, a table,
// capture with options, the account and its payment and discount dialogs (and the discount's code pad), a
// station's screen and the tabs of Administración. On every screen and dialog: no visible text left in
// Spanish (the case's own names excepted), every text at least 4.5:1 on its background, and every symbol
// drawn by the page's own fonts. With VELANTRO_CAPTURAS set to a folder, each screen is photographed there
// in both languages.
import type { CDPSession, Page } from '@playwright/test';
import { DUENO, MESERO, type Caja } from './soporte/caja';
import { abrir, enviado, entrar, expect, test } from './soporte/pruebas';
import { abrirCdp, hallazgosVacios, revisar, type Hallazgos } from './soporte/revision';
import { accion, producto, sembrarProductos } from './soporte/servicio';
import { join } from 'node:path';
import { conCarga } from './soporte/carga';

const TAMANOS = [
  [1366, 768],
  [800, 1280],
  [390, 844],
] as const;

const escapar = (t: string) => t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The Spanish text as that page's language shows it. */
async function tr(pagina: Page, es: string): Promise<string> {
  return (await pagina.evaluate((t) => window.__velantroMandos.traducir(t), es)) ?? es;
}

async function boton(pagina: Page, es: string, exacto = true) {
  const nombre = await tr(pagina, es);
  return pagina
    .getByRole('button', exacto ? { name: nombre, exact: true } : { name: new RegExp(`^${escapar(nombre)}`) })
    .first();
}

async function ir(pagina: Page, pantalla: Record<string, string>): Promise<void> {
  await pagina.evaluate((p) => window.__velantroMandos.ir(p as never), pantalla);
}

/** Names the case seeded: they stay as typed in every language. */
async function datosDe(pagina: Page): Promise<string[]> {
  const r = await pagina.evaluate(() => window.__velantro.registro()!);
  const nombres = ['productos', 'empleados', 'mesas', 'estaciones', 'categorias', 'secciones', 'cuentas'].flatMap((t) =>
    ((r as unknown as Record<string, { nombre?: string }[]>)[t] ?? []).map((d) => String(d.nombre ?? '')),
  );
  nombres.push(
    String((r.ajustes.negocio as { nombreComercial?: string } | undefined)?.nombreComercial ?? ''),
    'Salsa',
    'Verde',
    'Roja',
    'cebolla',
    'piña',
    'Velantro',
  );
  return [...new Set(nombres.filter((n) => n.length > 1))].sort((a, b) => b.length - a.length);
}

/** At a phone's size: the chips, small and round buttons and pad keys under a fingertip's 44 px. */
async function toquesChicos(pagina: Page, etapa: string): Promise<string[]> {
  await pagina.setViewportSize({ width: 390, height: 844 });
  const chicos = await pagina.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('.chip, .btn-chico, .boton-redondo, .tecla')]
      .filter((e) => e.checkVisibility() && e.getBoundingClientRect().height < 44)
      .map(
        (e) =>
          `${e.textContent?.trim() || e.getAttribute('aria-label')} · ${Math.round(e.getBoundingClientRect().height)} px`,
      ),
  );
  await pagina.setViewportSize({ width: TAMANOS[0][0], height: TAMANOS[0][1] });
  return chicos.map((c) => `${etapa}: ${c}`);
}

async function cerrarDialogo(pagina: Page): Promise<void> {
  await pagina.keyboard.press('Escape');
  await expect(pagina.getByRole('dialog')).toHaveCount(0);
}

async function catalogo(caja: Caja): Promise<void> {
  await sembrarProductos(caja, [
    producto('p-tacos', 'Tacos al pastor', 95, 'est-cocina', {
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
    producto('p-refresco', 'Refresco', 35, 'est-barra'),
  ]);
  await caja.ajustar({ mapaActivo: true });
}

async function recorrer(
  pagina: Page,
  cdp: CDPSession,
  caja: Caja,
  idioma: 'en' | 'fr',
): Promise<Hallazgos & { toques: string[] }> {
  const h = { ...hallazgosVacios(), toques: [] as string[] };
  const datos = await datosDe(pagina);
  const mirar = async (etapa: string) => {
    await revisar(pagina, cdp, etapa, datos, h);
    const carpeta = process.env.VELANTRO_CAPTURAS;
    if (!carpeta) return;
    // The main register, a tablet and a phone.
    for (const [ancho, alto] of TAMANOS) {
      await pagina.setViewportSize({ width: ancho, height: alto });
      await pagina.screenshot({ path: join(carpeta, `${idioma}-${etapa.replace(/[^a-z0-9]+/gi, '-')}-${ancho}.png`) });
    }
    await pagina.setViewportSize({ width: TAMANOS[0][0], height: TAMANOS[0][1] });
  };
  await pagina.evaluate((i) => window.__velantroMandos.idioma(i), idioma);
  await ir(pagina, { n: 'inicio' });
  await mirar('inicio');
  await pagina
    .getByRole('button', { name: new RegExp(`^${escapar(await tr(pagina, 'Comedor'))}`) })
    .first()
    .click();
  await expect(pagina.getByRole('dialog')).toBeVisible();
  await mirar('teclado de codigo');
  await cerrarDialogo(pagina);

  await entrar(caja, pagina, MESERO, 'comedor');
  const [cuentaId] = (await accion(
    pagina,
    'abrirMesa',
    { nombre: '7', guardar: true },
    ['Luis'],
    'Luis',
    null,
    null,
  )) as string[];
  const mesaId = (await pagina.evaluate(() => window.__velantro.registro()!)).cuentas.find((c) => c.id === cuentaId)!
    .mesaId as string;
  await ir(pagina, { n: 'comedor' });
  await mirar('comedor lista');
  await (await boton(pagina, '🗺️ Mapa')).click();
  await mirar('comedor mapa');
  await (await boton(pagina, '＋ Abrir mesa')).click();
  await mirar('abrir mesa');
  await cerrarDialogo(pagina);
  await ir(pagina, { n: 'mesa', mesaId });
  await mirar('mesa');
  await pagina.getByRole('button', { name: await tr(pagina, 'Panel de pendientes') }).click();
  await mirar('pedidos listos');
  await pagina.getByRole('button', { name: await tr(pagina, 'Cerrar panel') }).click();
  await expect(pagina.getByRole('dialog')).toHaveCount(0);

  await ir(pagina, { n: 'selector', mesaId, cuentaId: cuentaId! });
  await mirar('captura');
  h.toques.push(...(await toquesChicos(pagina, 'captura')));
  await pagina.setViewportSize({ width: 390, height: 844 });
  const tarjetas = await pagina
    .getByRole('main')
    .getByRole('button', { name: /\$\d/ })
    .evaluateAll((ts) => ts.slice(0, 2).map((t) => Math.round(t.getBoundingClientRect().top)));
  expect(tarjetas[0], 'dos productos por renglón en un teléfono').toBe(tarjetas[1]);
  await pagina.setViewportSize({ width: TAMANOS[0][0], height: TAMANOS[0][1] });
  await pagina.getByRole('button', { name: /^Tacos al pastor/ }).click();
  await mirar('opciones');
  await pagina.getByRole('button', { name: 'Verde', exact: true }).click();
  await pagina.locator('.modal-pie .btn-p').click();
  await (await boton(pagina, 'Carrito', false)).click();
  await mirar('carrito');
  await cerrarDialogo(pagina);
  await (await boton(pagina, '📨 ENVIAR PEDIDO', false)).click();
  await expect.poll(() => pagina.evaluate(() => window.__velantro.sesion().pantalla.n)).toBe('cuenta');
  await enviado(pagina);
  await mirar('cuenta');
  h.toques.push(...(await toquesChicos(pagina, 'cuenta')));
  await (await boton(pagina, 'Ticket')).click();
  await mirar('cuenta ticket');
  await (await boton(pagina, '💵 Pagar')).click();
  await mirar('cobro un metodo');
  await (await boton(pagina, 'Pago dividido')).click();
  await mirar('cobro dividido');
  await cerrarDialogo(pagina);
  await (await boton(pagina, '🏷 Descuento')).click();
  await mirar('descuento');
  h.toques.push(...(await toquesChicos(pagina, 'descuento')));
  // A discount is an authorised step by default: its code pad, over the discount dialog.
  await pagina.getByRole('textbox', { name: await tr(pagina, 'Valor del descuento') }).fill('10');
  await (await boton(pagina, 'Aplicar descuento')).click();
  await expect(pagina.getByText(await tr(pagina, 'Autoriza el movimiento de Luis'))).toBeVisible();
  await mirar('autorizacion del descuento');
  h.toques.push(...(await toquesChicos(pagina, 'autorizacion del descuento')));
  await pagina.keyboard.press('Escape');
  await expect(pagina.getByText(await tr(pagina, 'Autoriza el movimiento de Luis'))).toHaveCount(0);
  await cerrarDialogo(pagina);

  await entrar(caja, pagina, DUENO, 'est-cocina');
  await ir(pagina, { n: 'estacion', estacionId: 'est-cocina' });
  await mirar('estacion');

  await entrar(caja, pagina, DUENO, 'admin');
  await ir(pagina, { n: 'admin' });
  for (const [pestana, dialogo] of [
    ['Turno y Caja', '＋ Registrar gasto'],
    ['Cortes y reportes', null],
    ['Catálogo', '＋ Producto'],
    ['Personal', '＋ Empleado'],
    ['Comedor', null],
    ['Negocio y seguridad', null],
    ['Funciones', null],
  ] as const) {
    await pagina
      .getByRole('navigation')
      .getByRole('button', { name: new RegExp(escapar(await tr(pagina, pestana))) })
      .click();
    await mirar(pestana);
    if (pestana === 'Funciones') {
      // One feature on beside the others off: the switched-on card and its switch are read too.
      await pagina.getByRole('switch', { name: new RegExp(escapar(await tr(pagina, 'Corte automático'))) }).click();
      await expect(pagina.getByRole('switch', { checked: true }).first()).toBeVisible();
      await mirar('Funciones encendida');
    }
    if (dialogo) {
      await (await boton(pagina, dialogo)).click();
      await mirar(`${pestana} ${dialogo}`);
      await cerrarDialogo(pagina);
    }
  }
  return h;
}

/** An empty shift closed from Turno y Caja, the opening form it leaves, and the cut in its viewer. */
async function recorrerCierre(pagina: Page, cdp: CDPSession, caja: Caja, idioma: 'en' | 'fr'): Promise<Hallazgos> {
  const h = hallazgosVacios();
  const datos = await datosDe(pagina);
  const mirar = (etapa: string) => revisar(pagina, cdp, etapa, datos, h);
  await pagina.evaluate((i) => window.__velantroMandos.idioma(i), idioma);
  await entrar(caja, pagina, DUENO, 'admin');
  await ir(pagina, { n: 'admin' });
  await pagina
    .getByRole('navigation')
    .getByRole('button', { name: new RegExp(escapar(await tr(pagina, 'Turno y Caja'))) })
    .click();
  await (await boton(pagina, '🌙 Revisar y cerrar turno')).click();
  await mirar('cierre');
  await (await boton(pagina, '🌙 Cerrar turno')).click();
  await mirar('confirmar cierre');
  await (await boton(pagina, 'Sí, cerrar turno')).click();
  await expect(
    pagina.getByText(await tr(pagina, 'Indica la caja inicial: el fondo con el que arranca el cajón.')),
  ).toBeVisible();
  // The close opens the new cut in its viewer.
  await expect(pagina.locator('#zona-impresion')).toBeVisible();
  await mirar('visor del corte');
  await cerrarDialogo(pagina);
  await mirar('apertura');
  await pagina
    .getByRole('navigation')
    .getByRole('button', { name: new RegExp(escapar(await tr(pagina, 'Cortes y reportes'))) })
    .click();
  await mirar('cortes con un turno');
  return h;
}

for (const idioma of ['en', 'fr'] as const) {
  test(`en ${idioma} el cierre del turno, la apertura y el corte quedan traducidos y legibles`, async ({
    caja,
    context,
  }) => {
    const pagina = await abrir(context, caja.url);
    const cdp = await abrirCdp(pagina);
    const h = await recorrerCierre(pagina, cdp, caja, idioma);
    expect.soft(h.espanol, 'textos en español').toEqual([]);
    expect.soft(h.contraste, 'contraste bajo').toEqual([]);
    expect(h.fuentes, 'símbolos con una fuente del sistema').toEqual([]);
  });

  test(`en ${idioma} cada pantalla del camino principal queda traducida, legible y con sus símbolos`, async ({
    caja,
    context,
  }) => {
    test.setTimeout(conCarga(180_000));
    await catalogo(caja);
    const pagina = await abrir(context, caja.url);
    const cdp = await abrirCdp(pagina);
    const negadas: string[] = [];
    pagina.on('response', (r) => {
      if (r.status() === 401 || r.status() === 403)
        void r
          .text()
          .then((t) => negadas.push(`${r.status()} ${r.request().method()} ${new URL(r.url()).pathname} ${t}`));
    });
    const h = await recorrer(pagina, cdp, caja, idioma);
    expect.soft(h.espanol, 'textos en español').toEqual([]);
    expect.soft(h.contraste, 'contraste bajo').toEqual([]);
    expect.soft(h.fuentes, 'símbolos con una fuente del sistema').toEqual([]);
    // Normal use with the right sessions: the hub refuses nothing along the way.
    expect.soft(negadas, 'respuestas 401 o 403').toEqual([]);
    expect(h.toques, 'controles de menos de 44 px en un teléfono').toEqual([]);
  });
}
