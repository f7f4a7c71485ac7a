// The dining room against the real hub: a waiter's tablet on the network opens a table that the main register sees
// at once, the map under a real wheel, fingers and mouse, who may move a table, and the time clock
// that lets a waiter capture once checked in.
import type { BrowserContext, Page } from '@playwright/test';
import { DUENO, MESERO, type Caja, type Persona } from './soporte/caja';
import { abrir, avisado, expect, test } from './soporte/pruebas';
import { comoDueno, entrarAlComedor, teclear } from './soporte/servicio';
import { tabletaEnLaRed } from './soporte/tableta';

const OTRO: Persona = { id: 'emp-rosa', nombre: 'Rosa', codigo: '8642', zonas: ['comedor'] };

async function abrirCinco(pagina: Page): Promise<void> {
  await pagina.getByRole('button', { name: '＋ Abrir mesa' }).click();
  const d = pagina.getByRole('dialog', { name: 'Abrir mesa' });
  await d.getByPlaceholder('Ej. 5, Terraza 2, Barra A…').fill('5');
  await d.getByRole('button', { name: /Cuentas separadas/ }).click();
  await d.getByLabel('Cuenta 1').fill('Ana');
  await d.getByLabel('Cuenta 2').fill('Luis');
  await d.getByRole('button', { name: 'Abrir 5' }).click();
}

async function tableta(contexto: BrowserContext, caja: Caja): Promise<Page> {
  return abrir(contexto, caja.url);
}

/** The map's view as the page wrote it: translate(x, y) scale(z). */
async function vista(pagina: Page): Promise<{ x: number; y: number; zoom: number }> {
  const t = await pagina
    .getByTestId('mapa-marco')
    .locator(':scope > div')
    .first()
    .evaluate((e) => (e as HTMLElement).style.transform);
  const m = /translate\(([-\d.]+)px, ([-\d.]+)px\) scale\(([-\d.]+)\)/.exec(t)!;
  return { x: Number(m[1]), y: Number(m[2]), zoom: Number(m[3]) };
}

async function esquinaMapa(pagina: Page): Promise<{ x: number; y: number }> {
  const caja = (await pagina.getByTestId('mapa-marco').boundingBox())!;
  return { x: caja.x, y: caja.y };
}

/** The page point at the centre of a cell, under the current view. */
async function centroDe(pagina: Page, celda: { x: number; y: number }) {
  const v = await vista(pagina);
  const e = await esquinaMapa(pagina);
  return { x: e.x + v.x + (celda.x * 46 + 23) * v.zoom, y: e.y + v.y + (celda.y * 46 + 23) * v.zoom };
}

async function posDeCinco(caja: Caja) {
  const r = await caja.registro();
  return (r.mesas as unknown as { nombre: string; pos?: unknown }[]).find((m) => m.nombre === '5')?.pos ?? null;
}

test('una tableta en la red abre "5" con dos cuentas y la caja la ve sin recargar', async ({ caja, context }) => {
  const principal = await abrir(context, caja.url);
  await entrarAlComedor(principal, DUENO);
  await expect(principal.getByText('El comedor está vacío. Abre la primera mesa con el botón de abajo.')).toBeVisible();

  const tableta = await tabletaEnLaRed(caja);
  try {
    const t = tableta.pagina;
    await entrarAlComedor(t);
    await abrirCinco(t);
    await expect(t.getByText('2 cuentas abiertas · abrió Luis')).toBeVisible();
    await expect(principal.getByRole('button', { name: 'Mesa 5' })).toContainText('2 cuentas · $0.00');
    await expect(principal.getByRole('button', { name: 'Mesa 5' })).toContainText('Ana · Luis');
  } finally {
    await tableta.cerrar();
  }
});

test('el mapa: rueda, dos dedos y ratón acercan sobre el puntero; "5" se mueve a una casilla libre y no a la de una mesa cerrada', async ({
  caja,
  browser,
}) => {
  await caja.ajustar({ mapaActivo: true });
  await comoDueno(caja, [
    {
      tabla: 'mesas',
      tipo: 'upsert',
      filas: [
        { id: 'mesa-9', datos: { id: 'mesa-9', nombre: '9', orden: 9, guardada: true, pos: { piso: 1, x: 6, y: 2 } } },
      ],
    },
    { tabla: 'empleados', tipo: 'upsert', filas: [{ id: OTRO.id, datos: { ...OTRO, esDueno: false, activo: true } }] },
  ]);
  const contexto = await browser.newContext({ hasTouch: true, viewport: { width: 1024, height: 768 } });
  try {
    const t = await tableta(contexto, caja);
    await entrarAlComedor(t);
    await abrirCinco(t);
    // Opened with the map in use: the dining room places it at once.
    await expect(t.getByText('📍 Toca una casilla libre para colocar «5»')).toBeVisible();
    const libre = await centroDe(t, { x: 2, y: 1 });
    await t.mouse.click(libre.x, libre.y);
    await avisado(t, 'Mesa 5 colocada');
    await expect.poll(() => posDeCinco(caja)).toEqual({ piso: 1, x: 2, y: 1 });

    // The wheel zooms about the pointer: the grid point under it stays put.
    const e = await esquinaMapa(t);
    const punto = { x: e.x + 300, y: e.y + 200 };
    const bajo = (v: { x: number; y: number; zoom: number }) => ({ x: (300 - v.x) / v.zoom, y: (200 - v.y) / v.zoom });
    const v0 = await vista(t);
    await t.mouse.move(punto.x, punto.y);
    await t.mouse.wheel(0, -120);
    await expect.poll(async () => (await vista(t)).zoom).toBeCloseTo(v0.zoom * 1.24, 5);
    const v1 = await vista(t);
    expect(bajo(v1).x).toBeCloseTo(bajo(v0).x, 1);
    expect(bajo(v1).y).toBeCloseTo(bajo(v0).y, 1);

    // Two fingers (real touch events): spreading them zooms in about their midpoint.
    const cdp = await contexto.newCDPSession(t);
    const dedos = (d: number) => [
      { x: punto.x - d, y: punto.y, id: 1 },
      { x: punto.x + d, y: punto.y, id: 2 },
    ];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: dedos(40) });
    for (const d of [50, 60, 70, 80])
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: dedos(d) });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await expect.poll(async () => (await vista(t)).zoom).toBeCloseTo(Math.min(3, v1.zoom * 2), 3);
    const v2 = await vista(t);
    expect(bajo(v2).x).toBeCloseTo(bajo(v1).x, 1);

    // A mouse drag on empty floor pans.
    await t.getByRole('button', { name: 'Centrar' }).click();
    await expect.poll(async () => (await vista(t)).zoom).toBe(1);
    const vacio = await centroDe(t, { x: 9, y: 6 });
    await t.mouse.move(vacio.x, vacio.y);
    await t.mouse.down();
    await t.mouse.move(vacio.x - 60, vacio.y - 30, { steps: 6 });
    await t.mouse.up();
    await expect.poll(async () => (await vista(t)).x).toBe(12 - 60);

    // Drag "5" onto the closed table "9": refused; onto a free cell: moved.
    const arrastrar = async (de: { x: number; y: number }, a: { x: number; y: number }) => {
      await t.mouse.move(de.x, de.y);
      await t.mouse.down();
      await t.mouse.move(a.x, a.y, { steps: 8 });
      await t.mouse.up();
    };
    await arrastrar(await centroDe(t, { x: 2, y: 1 }), await centroDe(t, { x: 6, y: 2 }));
    await t.waitForTimeout(1_500);
    expect(await posDeCinco(caja)).toEqual({ piso: 1, x: 2, y: 1 });
    await arrastrar(await centroDe(t, { x: 2, y: 1 }), await centroDe(t, { x: 4, y: 4 }));
    await expect.poll(() => posDeCinco(caja)).toEqual({ piso: 1, x: 4, y: 4 });

    // The same move from another waiter's session: the hub refuses it.
    const cinco = ((await caja.registro()).mesas as unknown as { id: string; nombre: string }[]).find(
      (m) => m.nombre === '5',
    )!;
    const rosa = await caja.entrar(OTRO, 'comedor');
    const r = await caja.pedir(
      'POST',
      '/api/ops',
      {
        de: 'e2e',
        ops: [
          {
            tabla: 'mesas',
            tipo: 'upsert',
            filas: [{ id: cinco.id, datos: { ...cinco, pos: { piso: 1, x: 0, y: 0 } } }],
          },
        ],
      },
      rosa.sesion,
    );
    expect(r.status).toBe(409);
    expect(r.json.error).toBe('Solo quien abrió la mesa puede moverla');
    expect(await posDeCinco(caja)).toEqual({ piso: 1, x: 4, y: 4 });
  } finally {
    await contexto.close();
  }
});

test('con el checador exigido, "Comedor" rechaza al mesero hasta que marca su entrada; su salida deja una jornada', async ({
  caja,
  context,
}) => {
  await caja.ajustar({ checador: { activo: true, verificacion: 'ninguna', codigo: '', exigeParaCapturar: true } });
  const t = await abrir(context, caja.url);
  await t.getByRole('button', { name: /^Comedor/ }).click();
  await teclear(t, MESERO.codigo);
  await expect(t.getByRole('alert')).toHaveText(
    'Luis no ha registrado su entrada. Ve a «Registra tu entrada / salida» y márcala para poder capturar.',
  );
  await t.getByRole('button', { name: 'Cerrar' }).click();

  await t.getByRole('button', { name: /^Registra tu entrada/ }).click();
  await t.getByRole('button', { name: 'Marcar entrada con mi código' }).click();
  await teclear(t, MESERO.codigo);
  await avisado(t, '🌅 Entrada registrada: Luis');
  await expect(t.getByText(/^Luis · desde/)).toBeVisible();
  await expect.poll(() => caja.contar('select count(*) from checadas')).toBe(1);

  await t.getByRole('button', { name: 'Regresar' }).click();
  await entrarAlComedor(t);
  await t.getByRole('button', { name: 'Regresar' }).click();

  await t.getByRole('button', { name: /^Registra tu entrada/ }).click();
  await t.getByRole('button', { name: '🌙 Salida' }).click();
  await t.getByRole('button', { name: 'Marcar salida con mi código' }).click();
  await teclear(t, MESERO.codigo);
  await avisado(t, '🌙 Salida registrada: Luis');
  await expect.poll(() => caja.contar('select count(*) from jornadas')).toBe(1);
  expect(
    await caja.contar(
      "select count(*) from jornadas where json_extract(datos, '$.cerradaAuto') = 0 and id like 'jor-%'",
    ),
  ).toBe(1);
});
