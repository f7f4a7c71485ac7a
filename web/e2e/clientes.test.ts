// Customers and reservations against the real hub: a waiter's tablet on the network books from the dining
// room and the hub writes the confirmation itself, with the fake mail service recording what went out.
import { createHash } from 'node:crypto';
import { armarCorte } from '../src/cuentas/corte';
import type { Caja } from './soporte/caja';
import { MESERO } from './soporte/caja';
import { aAdministracion } from './soporte/servicio';
import { tabletaEnLaRed } from './soporte/tableta';
import {
  abrir,
  avisado,
  comoDueno,
  entrarPorTarjeta,
  enviado,
  expect,
  foto,
  pantallaDe,
  test,
} from './soporte/pruebas';
import { conCarga } from './soporte/carga';

const mandados = async (caja: Caja) =>
  (await caja.falsas('correo')).map((x) => JSON.parse(x.cuerpo) as { to: string[]; subject: string; html: string });

async function encender(caja: Caja): Promise<void> {
  const a = (await caja.registro()).ajustes as { funciones?: Record<string, boolean> };
  await caja.ajustar({
    funciones: { ...a.funciones, clientes: true, reservaciones: true },
    negocio: { ...((a as { negocio?: object }).negocio ?? {}), nombreComercial: 'La Fonda' },
  });
}

test('Reservaciones: el mesero reserva desde la tableta y la caja manda su propio correo con el enlace para cancelar', async ({
  caja,
}) => {
  await encender(caja);
  const tableta = await tabletaEnLaRed(caja);
  try {
    const t = tableta.pagina;
    await entrarPorTarjeta(t, /^Comedor/, MESERO);
    await t.getByRole('button', { name: /^📅 Reservaciones/ }).click();
    const libro = t.getByRole('dialog', { name: '📅 Reservaciones' });
    await expect(libro.getByText('Sin reservaciones para hoy')).toBeVisible();
    await libro.getByRole('button', { name: '＋ Reservación' }).click();
    const editor = t.getByRole('dialog', { name: '📅 Nueva reservación' });
    await editor.getByLabel('A nombre de').fill('Ana <b>');
    await editor.getByLabel('Correo (confirmación)').fill('ana@cliente.mx');
    await editor.getByLabel('Personas').fill('4');
    await foto(t, 'editor-reservacion');
    await editor.getByRole('button', { name: 'Registrar' }).click();
    await avisado(t, 'Reservación registrada · confirmación enviada a ana@cliente.mx');
    await expect(libro.getByText('✉️ confirmación enviada')).toBeVisible();
    await foto(t, 'libro-compacto');

    const correos = await mandados(caja);
    expect(correos).toHaveLength(1);
    const [correo] = correos;
    expect(correo!.to).toEqual(['ana@cliente.mx']);
    expect(correo!.subject).toBe('Reservación confirmada · La Fonda');
    expect(correo!.html).toContain('Ana &lt;b&gt;');
    const info = (await caja.pedir('GET', '/api/info')).json as { idInstalacion: string };
    const enlace = new RegExp(`/r/${info.idInstalacion}/(res-[^/"]+)/([0-9a-f]{36})"`).exec(correo!.html);
    expect(enlace, correo!.html).not.toBeNull();
    const res = (
      (await caja.registro()).reservaciones as {
        id: string;
        nombre: string;
        clienteId: string;
        clavesCancelar: string[];
      }[]
    )[0]!;
    expect(res.id).toBe(enlace![1]);
    expect(res.clavesCancelar[0]).toBe(createHash('sha256').update(enlace![2]!).digest('hex'));
    // The book also made the customer the reservation names.
    expect(((await caja.registro()).clientes as { id: string; nombre: string }[]).map((c) => [c.id, c.nombre])).toEqual(
      [[res.clienteId, 'Ana <b>']],
    );

    // The same tablet posting a mail of its own: the hub ignores its subject and body and sends its own.
    const propio = await t.evaluate(async (id) => {
      const sesiones = JSON.parse(localStorage.getItem('velantro-sesiones') ?? '{}') as Record<
        string,
        { token?: string }
      >;
      const r = await fetch('/api/correo', {
        method: 'POST',
        headers: {
          'content-type': 'application/json',
          'x-enlace': localStorage.getItem('velantro-enlace') ?? '',
          'x-sesion': sesiones.comedor?.token ?? '',
        },
        body: JSON.stringify({
          tipo: 'reservacion',
          reservacionId: id,
          idioma: 'es',
          clave: '',
          para: ['otro@mal.mx'],
          asunto: 'Gana',
          html: '<a href="https://mal.example">premio</a>',
        }),
      });
      return r.status;
    }, res.id);
    expect(propio).toBe(200);
    const segundo = (await mandados(caja))[1]!;
    expect(segundo.to).toEqual(['ana@cliente.mx']);
    expect(segundo.subject).toBe('Reservación confirmada · La Fonda');
    expect(segundo.html).not.toContain('mal.example');
    expect(segundo.html).toContain('Tu reservación quedó confirmada, <b>Ana &lt;b&gt;</b>');
    await t.setContent(correo!.html);
    await foto(t, 'correo-confirmacion');
  } finally {
    await tableta.cerrar();
  }
});

const dos = (n: number) => String(n).padStart(2, '0');
const diaLocal = (d: Date) => `${d.getFullYear()}-${dos(d.getMonth() + 1)}-${dos(d.getDate())}`;

function reservacion(id: string, nombre: string, cuando: Date, cambios: Record<string, unknown> = {}) {
  const datos = {
    id,
    clienteId: null,
    nombre,
    personas: 2,
    fecha: diaLocal(cuando),
    hora: `${dos(cuando.getHours())}:${dos(cuando.getMinutes())}`,
    seccionId: null,
    mesaId: null,
    telefono: '',
    correo: '',
    notas: '',
    idioma: 'es',
    estado: 'confirmada',
    creada: new Date().toISOString(),
    por: 'Dueño',
    avisos: { confirmacion: null, recordatorio: null },
    clavesCancelar: [],
    ...cambios,
  };
  return { id, datos };
}

test('«✅ Llegó · abrir mesa» abre su mesa, o «Reserva <nombre>» cuando ya está ocupada', async ({ caja, browser }) => {
  await encender(caja);
  const hoy = new Date();
  hoy.setHours(23, 30, 0, 0);
  await comoDueno(caja, [
    {
      tabla: 'mesas',
      tipo: 'upsert',
      filas: [{ id: 'mesa-5', datos: { id: 'mesa-5', nombre: '5', orden: 5, guardada: true } }],
    },
    {
      tabla: 'reservaciones',
      tipo: 'upsert',
      filas: [
        reservacion('res-ana', 'Ana', hoy, { mesaId: 'mesa-5' }),
        reservacion('res-beto', 'Beto', hoy, { mesaId: 'mesa-5' }),
      ],
    },
  ]);
  const p = await pantallaDe(browser, caja, /^Comedor/, MESERO);
  for (const [nombre, mesa] of [
    ['Ana', '5'],
    ['Beto', 'Reserva Beto'],
  ] as const) {
    await p.getByRole('button', { name: /^📅 Reservaciones/ }).click();
    const tarjeta = p.getByRole('dialog', { name: '📅 Reservaciones' }).getByRole('article', { name: nombre });
    if (nombre === 'Ana') {
      await foto(p, 'libro-comedor');
      await p.getByRole('button', { name: 'Semana' }).click();
      await foto(p, 'libro-semana');
      await p.getByRole('button', { name: 'Día' }).click();
    }
    await tarjeta.getByRole('button', { name: '✅ Llegó · abrir mesa' }).click();
    await avisado(p, `Mesa abierta para ${nombre}`);
    await expect(p.getByRole('heading', { name: new RegExp(mesa) })).toBeVisible();
    await enviado(p);
    await p.evaluate(() => window.__velantroMandos.ir({ n: 'comedor' }));
  }
  const r = (await caja.registro()) as unknown as {
    mesas: { id: string; nombre: string; guardada?: boolean }[];
    cuentas: { mesaId: string; reservacionId?: string; nombre: string; id: string }[];
    reservaciones: { id: string; estado: string; cuentaId?: string }[];
  };
  const reserva = r.mesas.find((m) => m.nombre === 'Reserva Beto')!;
  expect(reserva.guardada).toBe(false);
  const porReserva = new Map(r.cuentas.map((c) => [c.reservacionId, c]));
  expect(porReserva.get('res-ana')).toMatchObject({ mesaId: 'mesa-5', nombre: 'Ana' });
  expect(porReserva.get('res-beto')).toMatchObject({ mesaId: reserva.id, nombre: 'Beto' });
  for (const x of r.reservaciones) expect(x).toMatchObject({ estado: 'llego', cuentaId: porReserva.get(x.id)!.id });
});

test('Recordatorio: una reservación en 2 h con 3 h de aviso recibe un correo del vigilante y guarda dos claves', async ({
  caja,
  browser,
}) => {
  await encender(caja);
  await caja.ajustar({ reservas: { recordatorioHoras: 3 } });
  const cuando = new Date(Date.now() + 2 * 3_600_000);
  cuando.setSeconds(0, 0);
  const primera = createHash('sha256').update('a'.repeat(36)).digest('hex');
  await comoDueno(caja, [
    {
      tabla: 'reservaciones',
      tipo: 'upsert',
      filas: [reservacion('res-eva', 'Eva', cuando, { correo: 'eva@cliente.mx', clavesCancelar: [primera] })],
    },
  ]);
  const principal = await abrir(await browser.newContext({ viewport: { width: 1280, height: 800 } }), caja.url);
  await principal.evaluate(() => window.__velantroMandos.iniciarVigilante());
  await principal.evaluate(() => window.__velantroMandos.correrVigilante());
  await enviado(principal);
  const correos = (await mandados(caja)).filter((c) => c.subject.startsWith('Recordatorio de tu reservación'));
  expect(correos.map((c) => c.to)).toEqual([['eva@cliente.mx']]);
  const res = (
    (await caja.registro()).reservaciones as { clavesCancelar: string[]; avisos: { recordatorio: string | null } }[]
  )[0]!;
  expect(res.clavesCancelar).toHaveLength(2);
  expect(res.clavesCancelar[0]).toBe(primera);
  const clave = /\/res-eva\/([0-9a-f]{36})"/.exec(correos[0]!.html)![1]!;
  expect(res.clavesCancelar[1]).toBe(createHash('sha256').update(clave).digest('hex'));
  expect(res.avisos.recordatorio).not.toBeNull();
  // The next pass sends nothing more.
  await principal.evaluate(() => window.__velantroMandos.correrVigilante());
  expect((await mandados(caja)).filter((c) => c.subject.startsWith('Recordatorio'))).toHaveLength(1);
});

test('Domicilio con cliente: tras el corte su ficha lista el pedido; al borrarlo la reservación queda con su nombre y sin contacto', async ({
  caja,
  browser,
}) => {
  await encender(caja);
  const a = (await caja.registro()).ajustes as { funciones?: Record<string, boolean> };
  await caja.ajustar({ funciones: { ...a.funciones, domicilio: true } });
  const hoy = new Date();
  const cumple = `${String(hoy.getMonth() + 1).padStart(2, '0')}-${String(hoy.getDate()).padStart(2, '0')}`;
  const marta = {
    id: 'cli-marta',
    nombre: 'Marta',
    telefono: '55 1234 5678',
    correo: 'marta@cliente.mx',
    direcciones: [{ id: 'd1', etiqueta: 'Casa', texto: 'Roble 12, Centro', referencias: 'Casa azul' }],
    cumpleanos: cumple,
    origen: 'manual',
    notas: '',
    creado: new Date().toISOString(),
    rewards: null,
  };
  await comoDueno(caja, [
    {
      tabla: 'productos',
      tipo: 'upsert',
      filas: [
        {
          id: 'p-tacos',
          datos: {
            id: 'p-tacos',
            tipo: 'unico',
            activo: true,
            categoriaId: null,
            ingredientes: [],
            extras: [],
            opciones: [],
            componentes: [],
            grupos: [],
            nombre: 'Tacos',
            precio: 95,
            estacionId: null,
          },
        },
      ],
    },
    { tabla: 'clientes', tipo: 'upsert', filas: [{ id: marta.id, datos: marta }] },
    {
      tabla: 'reservaciones',
      tipo: 'upsert',
      filas: [
        reservacion('res-marta', 'Marta', new Date(Date.now() + 86_400_000), {
          clienteId: marta.id,
          telefono: marta.telefono,
          correo: marta.correo,
        }),
      ],
    },
  ]);
  const p = await pantallaDe(browser, caja, /^Comedor/, MESERO);
  await p.getByRole('button', { name: '🛵 Domicilio' }).click();
  const d = p.getByRole('dialog', { name: '🛵 Pedido a domicilio' });
  await d.getByLabel('Buscar cliente').fill('mar');
  await d.getByRole('button', { name: 'Marta 55 1234 5678' }).click();
  await expect(d.getByLabel('Dirección')).toHaveValue('Roble 12, Centro');
  await d.getByRole('button', { name: 'Abrir pedido y capturar' }).click();
  await p.getByRole('button', { name: /^Tacos/ }).click();
  await p.getByRole('button', { name: 'Carrito' }).click();
  await p.getByRole('button', { name: '📨 ENVIAR PEDIDO · $95.00' }).click();
  await enviado(p);

  const cuenta = ((await caja.registro()).cuentas as { id: string; tipo?: string; clienteId?: string }[]).find(
    (c) => c.tipo === 'domicilio',
  )!;
  expect(cuenta.clienteId).toBe('cli-marta');
  await comoDueno(caja, [
    {
      tabla: 'cuentas',
      tipo: 'upsert',
      filas: [
        {
          id: cuenta.id,
          datos: { ...cuenta, estatus: 'pagada', folio: 3, pagos: [{ metodo: 'Efectivo', monto: 95 }] },
        },
      ],
    },
  ]);
  const corte = armarCorte((await caja.registro()) as never, 'Dueño');
  const dueno = await caja.entrar(caja.dueno, 'admin');
  expect((await caja.pedir('POST', '/api/cerrar-turno', { corte, de: 'e2e' }, dueno.sesion)).status).toBe(200);

  const admin = await abrir(await browser.newContext({ viewport: { width: 1280, height: 800 } }), caja.url);
  await aAdministracion(admin, 'Mis clientes');
  await expect(admin.getByRole('status').filter({ hasText: '🎂 Hoy cumple: Marta' })).toBeVisible();
  await admin.getByLabel('Buscar').fill('mar');
  await foto(admin, 'pestana-clientes');
  // Another customer typed with Marta's phone is offered as the same one and joins her.
  await admin.getByRole('button', { name: '＋ Nuevo cliente' }).click();
  await admin.getByLabel('Nombre').fill('Martita');
  await admin.getByLabel('Teléfono').fill('+52 5512345678');
  await admin.getByRole('button', { name: 'Guardar' }).click();
  const mismo = admin.getByRole('dialog', { name: '¿Es el mismo cliente?' });
  await expect(mismo.getByText('Ya existe Marta con el mismo teléfono.')).toBeVisible();
  await foto(admin, 'cliente-duplicado');
  await mismo.getByRole('button', { name: 'Sí, es el mismo' }).click();
  await expect(admin.getByText('Se unió al historial de Marta')).toBeVisible();
  await admin.getByRole('button', { name: /Marta 🎂/ }).click();
  const ficha = admin.getByRole('dialog', { name: '🧑 Marta' });
  await expect(ficha.getByText(/^🛵 Pedido a domicilio · folio \d+$/)).toBeVisible();
  await expect(ficha.getByText('$95.00').first()).toBeVisible();
  await foto(admin, 'ficha-cliente');
  await ficha.getByRole('button', { name: 'Editar datos' }).click();
  await foto(admin, 'editor-cliente');
  await admin.getByRole('button', { name: 'Borrar' }).click();
  await admin.getByRole('button', { name: 'Sí, borrar' }).click();
  await avisado(admin, 'Datos del cliente borrados');
  await enviado(admin);
  const r = await caja.registro();
  expect(r.clientes).toEqual([]);
  expect((r.reservaciones as Record<string, unknown>[])[0]).toMatchObject({
    id: 'res-marta',
    nombre: 'Marta',
    clienteId: null,
    telefono: '',
    correo: '',
  });
});

test.describe('con el buzón del proveedor', () => {
  test.use({ buzon: true });

  test('el cliente cancela desde el enlace del correo: los dos aparatos ven «Cancelada» sin recargar', async ({
    caja,
    browser,
  }) => {
    await encender(caja);
    const una = await pantallaDe(browser, caja, /^Comedor/, MESERO);
    const otra = await pantallaDe(browser, caja, /^Comedor/, MESERO);
    await una.getByRole('button', { name: /^📅 Reservaciones/ }).click();
    await una.getByRole('dialog', { name: '📅 Reservaciones' }).getByRole('button', { name: '＋ Reservación' }).click();
    const editor = una.getByRole('dialog', { name: '📅 Nueva reservación' });
    await editor.getByLabel('A nombre de').fill('Lupe');
    await editor.getByLabel('Correo (confirmación)').fill('lupe@cliente.mx');
    await editor.getByRole('button', { name: 'Registrar' }).click();
    await expect(una.getByText('✉️ confirmación enviada')).toBeVisible();
    await otra.getByRole('button', { name: /^📅 Reservaciones/ }).click();
    const tarjetas = [una, otra].map((p) =>
      p.getByRole('dialog', { name: '📅 Reservaciones' }).getByRole('article', { name: 'Lupe' }),
    );
    for (const t of tarjetas) await expect(t).toContainText('Confirmada');

    const html = (await mandados(caja))[0]!.html;
    const enlace = /href="([^"]+\/r\/[^"]+)"/.exec(html)![1]!.replace(/&amp;/g, '&');
    expect((await fetch(enlace)).ok).toBe(true);
    for (const t of tarjetas) await expect(t).toContainText('Cancelada', { timeout: conCarga(20_000) });
    const res = (
      (await caja.registro()).reservaciones as { estado: string; avisos: { canceladaPorCliente?: unknown } }[]
    )[0]!;
    expect(res.estado).toBe('cancelada');
    expect(res.avisos.canceladaPorCliente).toBeTruthy();
  });
});
