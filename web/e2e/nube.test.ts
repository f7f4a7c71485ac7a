// The page in cloud mode against a project of its own (the fakes' gateway on real PostgreSQL): sign-in,
// the register loaded by pages, two browsers seeing each other's changes live, a photo through storage,
// the realtime socket cut and the one reload after it, and a shift closed with cerrar_turno.
import type { Page } from '@playwright/test';
import { DUENO_FABRICA, TURNO } from './soporte/caja';
import { conCarga } from './soporte/carga';
import { abrirNube, entrarEnNube, ProyectoNube } from './soporte/nube';
import { abrir, entrar, enviado, expect, foto, guardarMesa, listo, test as base } from './soporte/pruebas';
import { aAdministracion, accion, pieza, producto } from './soporte/servicio';

const test = base.extend<{ nube: ProyectoNube }>({
  nube: async ({}, usar, info) => {
    const nube = await ProyectoNube.iniciar();
    try {
      await usar(nube);
    } finally {
      if (info.status !== info.expectedStatus)
        await info.attach('falsos.log', { body: nube.log(), contentType: 'text/plain' });
      await nube.cerrar();
    }
  },
});

/** Reads of one table the pages of that context made (GET /rest/v1/<tabla>). */
function lecturasDe(contexto: import('@playwright/test').BrowserContext, tabla: string): string[] {
  const lista: string[] = [];
  contexto.on('request', (r) => {
    if (r.method() === 'GET' && new URL(r.url()).pathname.endsWith(`/rest/v1/${tabla}`)) lista.push(r.url());
  });
  return lista;
}

const mesas = (p: Page) => p.evaluate(() => (window.__velantro.registro()?.mesas ?? []).map((m) => String(m.id)));

test('entrar con la clave del proyecto: una clave mala no entra; 2,500 productos llegan en tres páginas', async ({
  nube,
  context,
}) => {
  await nube.escribir(
    'productos',
    Array.from({ length: 2_500 }, (_, i) =>
      producto(`px-${String(i).padStart(4, '0')}`, `Producto ${i}`, 10 + i, null),
    ),
    true,
  );
  const lecturas = lecturasDe(context, 'productos');
  const pagina = await context.newPage();
  await pagina.goto(nube.url);
  await pagina.getByLabel('Clave del local').fill('otra');
  await foto(pagina, 'nube-entrada');
  await pagina.getByRole('button', { name: 'Conectar este aparato' }).click();
  await expect(pagina.getByRole('alert')).toHaveText('Clave del local incorrecta o sin conexión');
  await pagina.getByLabel('Clave del local').fill(nube.clave);
  await pagina.getByRole('button', { name: 'Conectar este aparato' }).click();
  await listo(pagina);
  const productos = await pagina.evaluate(() => window.__velantro.registro()!.productos.map((p) => String(p.id)));
  expect(productos.filter((id) => id.startsWith('px-'))).toHaveLength(2_500);
  expect(lecturas.map((u) => [new URL(u).searchParams.get('offset'), new URL(u).searchParams.get('limit')])).toEqual([
    ['0', '1000'],
    ['1000', '1000'],
    ['2000', '1000'],
  ]);
  await foto(pagina, 'nube-comedor');
  // The session lives in this browser: another tab enters without the key.
  const otra = await abrirNube(context, nube);
  expect(await otra.getByLabel('Clave del local').count()).toBe(0);
});

test('dos navegadores: una mesa abierta y un pedido capturado en uno se ven en el otro en menos de 2 s', async ({
  nube,
  browser,
}) => {
  const a = await abrirNube(await browser.newContext(), nube);
  const b = await abrirNube(await browser.newContext(), nube);
  await entrarEnNube(a);
  await entrarEnNube(b);
  // Both subscribed before the change.
  await expect.poll(async () => (await nube.ajustar({})).canales).toBe(2);

  const [cuentaId] = (await accion(
    a,
    'abrirMesa',
    { nombre: '7', guardar: true },
    ['Luis'],
    'Luis',
    null,
    null,
  )) as string[];
  const piezaA = await pieza(a, 'p-tacos');
  expect(await accion(a, 'enviarPedido', cuentaId, [piezaA], 'Luis')).toBe(true);
  const t0 = Date.now();
  const enB = (id: string) => {
    const r = window.__velantro.registro()!;
    return [
      r.cuentas.some((c) => c.id === id),
      r.lineas.filter((l) => l.cuentaId === id).length,
      r.pedidos.filter((p) => p.cuentaId === id).length,
    ];
  };
  // Two seconds on a quiet machine; a loaded one stretches every wall-time limit alike.
  const limite = conCarga(2_000);
  await expect.poll(() => b.evaluate(enB, cuentaId!), { timeout: limite, intervals: [50] }).toEqual([true, 1, 1]);
  expect(Date.now() - t0).toBeLessThan(limite);

  // And back: a table saved in the second shows in the first; both hold what PostgreSQL holds.
  await b.evaluate(() =>
    window.__velantroMandos.aplicar((r) => {
      r.mesas.push({ id: 'm-b', nombre: 'Barra', orden: 99, guardada: true });
    }),
  );
  await expect.poll(() => mesas(a), { timeout: limite, intervals: [50] }).toContain('m-b');
  expect(await nube.documento('mesas', 'm-b')).toMatchObject({ nombre: 'Barra' });
  expect(await nube.documento('cuentas', cuentaId!)).toMatchObject({ id: cuentaId });
  // The dining room and the account as the waiter sees them in the first browser.
  await a.getByRole('button', { name: /^Comedor/ }).click();
  await a.getByRole('button', { name: 'Mesa 7' }).click();
  await foto(a, 'nube-comedor-mesa');
  await a.getByRole('button', { name: 'Ver cuenta' }).click();
  await expect(a.getByText('Tacos').first()).toBeVisible();
  await foto(a, 'nube-cuenta');

  // A message no page can read (no `datos`, a foreign table, broken JSON) is skipped; the next one lands.
  const avisos: string[] = [];
  b.on('console', (m) => avisos.push(m.text()));
  expect((await nube.ajustar({ emitir: { table: 'mesas', type: 'INSERT', record: { id: 'm-rara' } } })).emitidos).toBe(
    2,
  );
  await nube.ajustar({ emitir: { table: 'ajena', type: 'INSERT', record: { id: 'x', datos: { id: 'x' } } } });
  await nube.ajustar({ emitir: '[null, null, "realtime:velantro-cambios", "postgres_changes", {"ids": [' });
  await nube.sql(
    `insert into mesas (id, datos) values ('m-sql', '{"id": "m-sql", "nombre": "Psql", "orden": 100, "guardada": true}')`,
  );
  await expect.poll(() => mesas(b)).toContain('m-sql');
  expect(await mesas(b)).not.toContain('m-rara');
  expect(avisos.filter((t) => /cambio de la nube ilegible/.test(t))).toHaveLength(2);
  await a.context().close();
  await b.context().close();
});

test('una foto de producto subida en un navegador se ve en el otro desde la dirección pública', async ({
  nube,
  browser,
}) => {
  const a = await abrirNube(await browser.newContext(), nube);
  const b = await abrirNube(await browser.newContext(), nube);
  const url = await a.evaluate(async () => {
    const lienzo = document.createElement('canvas');
    lienzo.width = 1200;
    lienzo.height = 800;
    const ctx = lienzo.getContext('2d')!;
    ctx.fillStyle = '#c0392b';
    ctx.fillRect(0, 0, 1200, 800);
    const blob = await new Promise<Blob>((ok) => lienzo.toBlob((x) => ok(x!), 'image/png'));
    return window.__velantroMandos.prepararImagen(blob, 'productos');
  });
  expect(url).toMatch(
    /^http:\/\/127\.0\.0\.1:\d+\/e\/s\d+\/storage\/v1\/object\/public\/imagenes\/productos\/[^/]+\.jpg$/,
  );
  const [objeto] = await nube.sql<{ tipo: string; largo: string }>(
    `select tipo, length(datos)::text as largo from storage.objetos`,
  );
  expect(objeto!.tipo).toBe('image/jpeg');
  await a.evaluate(
    (u) => window.__velantroMandos.aplicar((r) => void (r.productos.find((p) => p.id === 'p-tacos')!.fotoUrl = u)),
    url,
  );
  await expect
    .poll(() =>
      b.evaluate(() => window.__velantro.registro()!.productos.find((p) => p.id === 'p-tacos')!.fotoUrl ?? null),
    )
    .toBe(url);
  // The other browser draws it from the storage address: 900 px on its longest side, as cloud pictures are.
  const medida = await b.evaluate(async (u) => {
    const img = new Image();
    img.src = u!;
    await img.decode();
    return [img.naturalWidth, img.naturalHeight];
  }, url);
  expect(medida).toEqual([900, 600]);
  await a.context().close();
  await b.context().close();
});

test('el socket de tiempo real cortado: la página se suscribe de nuevo y recarga el registro una vez', async ({
  nube,
  context,
}) => {
  const turnos = lecturasDe(context, 'turnos');
  const pagina = await abrirNube(context, nube);
  await expect.poll(async () => (await nube.ajustar({})).canales).toBe(1);
  expect(turnos).toHaveLength(1);
  // Written unannounced, before the cut: only the reload can bring it. Announced after the cut, its
  // change could reach the new subscription during the reload on a slow machine, and the load rightly
  // starts again (what arrives during a load is not lost under it): a second read, not a second reload.
  await nube.sql(
    `insert into mesas (id, datos) values ('m-hueco', '{"id": "m-hueco", "nombre": "Hueco", "orden": 50, "guardada": true}')`,
    [],
    true,
  );
  expect(await mesas(pagina)).not.toContain('m-hueco');
  expect((await nube.ajustar({ cortar_tiempo_real: true })).cortadas).toBe(1);
  await expect.poll(async () => (await nube.ajustar({})).canales, { timeout: conCarga(15_000) }).toBe(1);
  await expect.poll(() => mesas(pagina)).toContain('m-hueco');
  expect(await pagina.evaluate(() => window.__velantro.conexion().enLinea)).toBe(true);
  // Only once: a while later there is still one reload.
  await pagina.waitForTimeout(1_500);
  expect(turnos).toHaveLength(2);
});

test('un turno cerrado desde la página corre cerrar_turno: el corte queda en PostgreSQL y el turno se vacía', async ({
  nube,
  context,
}) => {
  const pagina = await abrirNube(context, nube);
  // The project is seeded with the factory codes: no hub chose its own keys.
  await aAdministracion(pagina, '💵 Turno y Caja', DUENO_FABRICA);
  await pagina.getByRole('button', { name: '🌙 Revisar y cerrar turno' }).click();
  await pagina.getByRole('button', { name: '🌙 Cerrar turno' }).click();
  await pagina.getByRole('button', { name: 'Sí, cerrar turno' }).click();
  await expect.poll(() => nube.sql(`select datos ->> 'turnoId' as turno from cortes`)).toEqual([{ turno: TURNO }]);
  expect(await nube.sql(`select count(*)::text as t from turnos`)).toEqual([{ t: '0' }]);
  await expect.poll(() => pagina.evaluate(() => window.__velantro.registro()!.turno ?? null)).toBeNull();
});

test('un config.json con una nube sin https fuera de esta computadora se rechaza sin llamarla, en español, inglés y francés', async ({
  nube,
  context,
}) => {
  const llamadas: string[] = [];
  // Nothing may leave for that address: every request to it is cut and counted.
  await context.route('http://nube.example/**', (r) => (llamadas.push(r.request().url()), r.abort()));
  await context.route('**/config.json', (r) =>
    r.fulfill({
      json: { url: 'http://nube.example', llave: nube.espacio.nube.llave, correo: nube.espacio.nube.correo },
    }),
  );
  const pagina = await context.newPage();
  await pagina.goto(nube.url);
  await expect(pagina.getByRole('alert')).toHaveText('La dirección de la nube debe ser https');
  // The probe is a module of its own: on a busy machine it can arrive after the screen.
  await expect
    .poll(() => pagina.evaluate(() => window.__velantro?.estado() ?? null))
    .toMatchObject({
      modo: 'nube',
      listo: true,
      conectado: false,
    });
  await foto(pagina, 'nube-sin-https');
  for (const [idioma, texto] of [
    ['EN', 'The cloud address must be https'],
    ['FR', "L'adresse du nuage doit être en https"],
  ] as const) {
    await pagina.evaluate((i) => localStorage.setItem('velantro-idioma', i.toLowerCase()), idioma);
    await pagina.reload();
    await expect(pagina.getByRole('alert')).toHaveText(texto);
  }
  expect(llamadas).toEqual([]);
});

test('la caja y un navegador en la nube sobre un mismo proyecto: cada cambio llega al otro lado', async ({
  caja,
  browser,
}) => {
  // Both start from the same seed, as a register joined to its project after the first upload.
  const nube = await ProyectoNube.iniciar();
  try {
    const r = await caja.pedir('POST', '/api/config', {
      nube: {
        url: nube.espacio.urls.nube,
        llave: nube.espacio.nube.llave,
        correo: nube.espacio.nube.correo,
        clave: nube.clave,
      },
    });
    expect(r.status, JSON.stringify(r.json)).toBe(200);
    const enNube = await abrirNube(await browser.newContext(), nube);
    await expect.poll(async () => (await nube.ajustar({})).canales).toBe(1);

    // At the hub's page → the hub's push → PostgreSQL → realtime → the cloud-mode browser.
    const enCaja = await abrir(await browser.newContext(), caja.url);
    await entrar(caja, enCaja);
    await guardarMesa(enCaja, 'm-caja', 'Desde la caja');
    await enviado(enCaja);
    await expect.poll(() => mesas(enNube), { timeout: conCarga(20_000) }).toContain('m-caja');

    // In the cloud-mode browser → PostgreSQL → the hub's pull → GET /api/registro.
    await enNube.evaluate(() =>
      window.__velantroMandos.aplicar((x) => {
        x.mesas.push({ id: 'm-nube', nombre: 'Desde la nube', orden: 98, guardada: true });
      }),
    );
    await enviado(enNube);
    await expect
      .poll(async () => (await caja.registro()).mesas.map((m) => m.id), { timeout: conCarga(30_000) })
      .toContain('m-nube');
    await enNube.context().close();
    await enCaja.context().close();
  } finally {
    await nube.cerrar();
  }
});

test('un registro viejo en la nube con la paleta de fábrica anterior pasa a marfil una vez, guardado en PostgreSQL', async ({
  nube,
  context,
}) => {
  const viejos = { p1: '#B7E0A5', p2: '#8fd3a4', p3: '#e5d9a8', fondo: '#0e1a14', panel: '#17271f' };
  await nube.sql(
    `update ajustes set datos = (datos - 'versionApariencia' - 'fondo') || jsonb_build_object('plantillaId', 'bosque', 'colores', $1::jsonb) where id = 'unico'`,
    [JSON.stringify(viejos)],
  );
  const escrituras: string[] = [];
  context.on('request', (r) => {
    if (r.method() === 'POST' && new URL(r.url()).pathname.endsWith('/rest/v1/ajustes')) escrituras.push(r.url());
  });
  const pagina = await abrirNube(context, nube);
  await expect.poll(async () => (await nube.documento('ajustes', 'unico'))?.versionApariencia ?? null).toBe(2);
  const ajustes = (await nube.documento('ajustes', 'unico'))!;
  expect(ajustes.plantillaId).toBe('marfil');
  expect(ajustes.colores).not.toMatchObject({ p1: viejos.p1 });
  expect(await pagina.evaluate(() => window.__velantro.registro()!.ajustes.plantillaId)).toBe('marfil');
  // A second page of the same register finds it current: nothing more is written.
  await abrirNube(context, nube);
  await pagina.waitForTimeout(500);
  expect(escrituras).toHaveLength(1);
});

test('la bitácora se lee de la nube con su filtro aplicado allá', async ({ nube, context }) => {
  await nube.escribir(
    'bitacora',
    [
      {
        id: 'b1',
        datos: { id: 'b1', hora: '2024-05-06T10:00:00.000Z', tipo: 'turno', por: 'Dueño', texto: 'Abrió el turno' },
      },
      { id: 'b2', datos: { id: 'b2', hora: '2024-05-06T12:00:00.000Z', tipo: 'venta', por: 'Luis', texto: 'Cobró' } },
      {
        id: 'b3',
        datos: { id: 'b3', hora: '2024-05-07T09:00:00.000Z', tipo: 'turno', por: 'Dueño', texto: 'Cerró el turno' },
      },
    ],
    true,
  );
  const pagina = await abrirNube(context, nube);
  const respuesta = pagina.waitForResponse(
    (r) => new URL(r.url()).pathname.endsWith('/rest/v1/bitacora') && r.request().method() === 'GET',
  );
  const ids = await pagina.evaluate(async () =>
    (await window.__velantroMandos.bitacora({ tipo: 'turno', desde: '2024-05-06T11:00:00.000Z' })).map((e) =>
      String(e.id),
    ),
  );
  const r = await respuesta;
  expect(r.status()).toBe(200);
  const q = new URL(r.url()).searchParams;
  expect([q.get('datos->>tipo'), q.get('datos->>hora')]).toEqual(['eq.turno', 'gte.2024-05-06T11:00:00.000Z']);
  expect(((await r.json()) as { datos: { id: string } }[]).map((f) => f.datos.id)).toEqual(['b3']);
  expect(ids).toEqual(['b3']);
});
