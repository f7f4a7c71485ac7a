// The owner's ticket, printer and appearance settings against the real hub: a template chosen on the
// register reaches a tablet without a reload, an own template from a picture, a test print to a raw
// printer on loopback, and the ticket laid out from its tab. With VELANTRO_CAPTURAS set, the screens
// are photographed there.
import type { Page } from '@playwright/test';
import { impresoraTcp } from './soporte/impresoras';
import { abrir, avisado, entrar, enviado, expect, foto, test } from './soporte/pruebas';
import { aAdministracion, accion, producto, sembrarProductos } from './soporte/servicio';
import { conCarga } from './soporte/carga';

const SIN_RESPUESTA = 'No se alcanzó la impresora: revisa la IP y que esté en el mismo wifi';

const raiz = (p: Page, atributo: string) => p.evaluate((a) => document.documentElement.getAttribute(a), atributo);
const variable = (p: Page, v: string) => p.evaluate((x) => document.documentElement.style.getPropertyValue(x), v);

/** A picture drawn in the page: `ancho` × `alto`, two colour bands with soft noise, as PNG or JPEG bytes. */
async function dibujo(p: Page, ancho: number, alto: number, tipo: 'image/png' | 'image/jpeg'): Promise<Buffer> {
  const b64 = await p.evaluate(
    ([w, h, t]) => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const x = c.getContext('2d')!;
      const g = x.createLinearGradient(0, 0, w, h);
      g.addColorStop(0, '#1b1026');
      g.addColorStop(1, '#3a1430');
      x.fillStyle = g;
      x.fillRect(0, 0, w, h);
      x.fillStyle = '#f5b83d';
      x.fillRect(0, Math.round(h * 0.7), w, Math.round(h * 0.3));
      const d = x.getImageData(0, 0, w, h);
      let s = 7;
      for (let i = 0; i < d.data.length; i += 4) {
        s = (s * 1103515245 + 12345) & 0x7fffffff;
        const n = (s % 17) - 8;
        d.data[i] += n;
        d.data[i + 1] += n;
        d.data[i + 2] += n;
      }
      x.putImageData(d, 0, 0);
      return c.toDataURL(t, 0.95).split(',')[1]!;
    },
    [ancho, alto, tipo] as const,
  );
  return Buffer.from(b64, 'base64');
}

test('"Estadio" en la caja llega a una tableta sin recargar y Administración se abre en mosaico', async ({
  caja,
  browser,
}) => {
  const contexto = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const p = await abrir(contexto, caja.url);
  expect(await raiz(p, 'data-plantilla')).toBe('marfil');
  expect(await raiz(p, 'data-claro')).toBe('1');
  await foto(p, 'plantilla-marfil-inicio');

  const otra = await browser.newContext({ viewport: { width: 820, height: 1180 } });
  const tableta = await abrir(otra, caja.url);

  await aAdministracion(p, '🎨 Apariencia');
  await foto(p, 'pestana-apariencia');
  await p
    .getByRole('region', { name: 'Plantilla de la interfaz' })
    .getByRole('button', { name: /^Estadio/ })
    .click();
  await avisado(p, 'Plantilla «Estadio» aplicada');
  expect(await raiz(p, 'data-plantilla')).toBe('estadio');
  await enviado(p);

  await expect.poll(() => raiz(tableta, 'data-plantilla')).toBe('estadio');
  expect(await raiz(tableta, 'data-claro')).toBe('0');
  expect(await variable(tableta, '--fondo-foto')).toBe('url("/fondos/humo.svg")');
  await expect(tableta.locator('[data-forma="circulares"]')).toBeVisible();
  await foto(tableta, 'plantilla-estadio-inicio');

  // The register's Administración takes the tiles at once: the open tab's own header, back to the summary.
  await expect(p.getByRole('heading', { name: '🎨 Apariencia' })).toBeVisible();
  await p.getByRole('button', { name: 'Regresar' }).click();
  await expect(p.getByRole('heading', { name: '🔐 Administración' })).toBeVisible();
  const mosaico = p.getByRole('navigation', { name: 'Secciones' });
  await expect(mosaico.getByRole('button')).toHaveCount(17);
  await foto(p, 'admin-mosaico-estadio');
  await mosaico.getByRole('button', { name: 'Ticket' }).click();
  await expect(p.getByRole('heading', { name: '🎫 Ticket' })).toBeVisible();
  await p.getByRole('button', { name: 'Regresar' }).click();
  await expect(p.getByRole('heading', { name: '🔐 Administración' })).toBeVisible();
  await otra.close();
  await contexto.close();
});

test('una plantilla propia desde un PNG, y una foto de 1600 px de fondo, caben en los ajustes', async ({
  caja,
  browser,
}) => {
  const contexto = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const p = await abrir(contexto, caja.url);
  await aAdministracion(p, '🎨 Apariencia');
  const png = await dibujo(p, 600, 400, 'image/png');
  await p
    .getByLabel('Imagen para la plantilla')
    .setInputFiles({ name: 'idea.png', mimeType: 'image/png', buffer: png });
  await avisado(p, 'Plantilla «Mi plantilla 1» creada: ajusta sus colores a tu gusto');
  await enviado(p);
  const ajustes = async () =>
    (await caja.registro()).ajustes as Record<string, unknown> & {
      fondo?: { fotoUrl?: string | null } & Record<string, unknown>;
      plantillasPropias?: { id: string; colores: Record<string, string>; fondo: { fotoUrl: string } }[];
    };
  await expect.poll(async () => (await ajustes()).plantillasPropias?.length).toBe(1);
  const a = await ajustes();
  expect(a.plantillaId).toBe(a.plantillasPropias![0]!.id);
  expect(a.fondo).toEqual({ desenfoque: 6, oscurecer: 0.4 });
  expect(a.plantillasPropias![0]!.fondo.fotoUrl).toMatch(/^data:image\/jpeg;base64,/);
  // Sampled from the drawing: a dark background, the amber band as an accent.
  expect(a.colores).toMatchObject({ fondo: a.plantillasPropias![0]!.colores.fondo });
  expect(await raiz(p, 'data-foto')).toBe('1');
  expect(await variable(p, '--fondo-foto')).toMatch(/^url\("data:image\/jpeg;base64,/);
  await foto(p, 'plantilla-propia');

  const grande = await dibujo(p, 3000, 2000, 'image/jpeg');
  await p.getByLabel('Foto de fondo').setInputFiles({ name: 'terraza.jpg', mimeType: 'image/jpeg', buffer: grande });
  await avisado(p, 'Fondo actualizado');
  await enviado(p);
  await expect
    .poll(async () => String((await ajustes()).fondo?.fotoUrl ?? '').slice(0, 23))
    .toBe('data:image/jpeg;base64,');
  const tam = Buffer.byteLength(JSON.stringify(await ajustes()));
  expect(tam).toBeLessThan(1_500_000);
  const lado = await p.evaluate(async () => {
    const url = getComputedStyle(document.documentElement).getPropertyValue('--fondo-foto').trim().slice(5, -2);
    const img = new Image();
    img.src = url;
    await img.decode();
    return Math.max(img.naturalWidth, img.naturalHeight);
  });
  expect(lado).toBe(1600);
  await contexto.close();
});

test('impresión de prueba a la impresora de la lista; una dirección sin impresora no se alcanza', async ({
  caja,
  browser,
}) => {
  const tcp = await impresoraTcp();
  try {
    await caja.ajustar({
      impresoras: [
        {
          id: 'imp-caja',
          nombre: 'Caja',
          ip: '127.0.0.1',
          ancho: '80',
          marca: 'generica',
          puerto: tcp.puerto,
          estacionId: null,
          activa: true,
          respaldoKds: false,
        },
      ],
    });
    const contexto = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const p = await abrir(contexto, caja.url);
    await aAdministracion(p, '🖨️ Impresora');
    await expect(
      p.getByText('✓ Este aparato está conectado a la caja principal: la impresión genérica está disponible.'),
    ).toBeVisible();
    const tarjeta = p.getByRole('region', { name: 'Caja' });
    await expect(tarjeta.getByText(`Puerto ${tcp.puerto} · ESC/POS por la caja principal`)).toBeVisible();
    await foto(p, 'pestana-impresora');
    await tarjeta.getByRole('button', { name: '🖨 Impresión de prueba' }).click();
    await avisado(p, '🖨️ Prueba enviada a Caja');
    const bytes = await tcp.esperar();
    expect([...bytes.subarray(0, 2)]).toEqual([0x1b, 0x40]);

    await tarjeta.getByLabel('IP en la red local').fill('127.0.0.9');
    await tarjeta.getByLabel('IP en la red local').blur();
    await enviado(p);
    await expect
      .poll(
        async () => ((await caja.registro()).ajustes as { impresoras: { ip: string; puerto: number }[] }).impresoras[0],
      )
      .toEqual(expect.objectContaining({ ip: '127.0.0.9', puerto: tcp.puerto }));
    await tarjeta.getByRole('button', { name: '🖨 Impresión de prueba' }).click();
    await avisado(p, SIN_RESPUESTA, { timeout: conCarga(20_000) });
    expect(tcp.recibidos).toHaveLength(1);
    await contexto.close();
  } finally {
    await tcp.cerrar();
  }
});

test('el ticket sin RFC y con la leyenda "Gracias" sale así de una cuenta del comedor; la vista previa sigue el folio', async ({
  caja,
  browser,
}) => {
  await caja.ajustar({
    negocio: {
      nombreComercial: 'La Cantina',
      rfc: 'CAN010101AB1',
      domicilio: 'Av. Juárez 10',
      ciudad: 'Puebla',
      cp: '72000',
    },
  });
  await sembrarProductos(caja, [producto('p-tacos', 'Tacos', 95, null)]);
  const contexto = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const p = await abrir(contexto, caja.url);
  await aAdministracion(p, '🎫 Ticket');
  const vista = p.getByLabel('Vista previa del ticket');
  const rfc = p.getByRole('switch', { name: 'RFC' });
  await rfc.click();
  await expect(vista).toContainText('CAN010101AB1');
  await rfc.click();
  await expect(rfc).toHaveAttribute('aria-checked', 'false');
  await p.getByRole('button', { name: '＋ Leyenda' }).click();
  const leyenda = p.getByLabel('Texto de la leyenda').last();
  await leyenda.fill('Gracias');
  await leyenda.blur();
  await expect(vista).toContainText('Gracias');
  await expect(vista).not.toContainText('CAN010101AB1');
  await p.getByLabel('Siguiente folio consecutivo').fill('42');
  await expect(vista).toContainText('Folio: 000042');
  await foto(p, 'pestana-ticket');
  await enviado(p);
  await expect
    .poll(
      async () => ((await caja.registro()).ajustes as { ticket?: { folioSiguiente?: number } }).ticket?.folioSiguiente,
    )
    .toBe(42);

  // The waiter's table, its account ticket from the dining room.
  await p.getByRole('button', { name: 'Regresar' }).click();
  await entrar(caja, p);
  const cuentaId = (
    (await accion(p, 'abrirMesa', { nombre: '1', guardar: true }, ['Luis'], 'Luis', null, null)) as string[]
  )[0]!;
  const articulo = await p.evaluate(() => {
    const producto = window.__velantro.registro()!.productos.find((x) => x.id === 'p-tacos')!;
    return {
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
  });
  expect(await accion(p, 'enviarPedido', cuentaId, [articulo], 'Luis')).toBe(true);
  await enviado(p);
  await p.getByRole('button', { name: /^Comedor/ }).click();
  await p.getByRole('button', { name: 'Mesa 1' }).click();
  await p.getByRole('button', { name: 'Ver cuenta' }).click();
  await p.getByRole('button', { name: 'Imprimir', exact: true }).click();
  const papel = p.getByRole('dialog', { name: 'Ticket de la cuenta' }).locator('#zona-impresion');
  await expect(papel).toContainText('TOTAL');
  const texto = (await papel.textContent())!;
  expect(texto).not.toContain('CAN010101AB1');
  expect(texto).toContain('La Cantina');
  expect(texto.indexOf('Gracias')).toBeGreaterThan(texto.indexOf('TOTAL'));
  await contexto.close();
});
