// A restaurant day on the real hub: the owner opens the shift with its float, a waiter's order captured
// on a tablet goes to its stations and through the cook's screen, the account's ticket is printed and the
// account paid, an expense comes out of the till, the shift closes with a count that squares into the
// hub's sealed cut, and the cut is found, checked and downloaded the next morning. With VELANTRO_CAPTURAS
// set, the station, the tablet's badge and the ticket dialog are photographed there.
import type { Browser, Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Caja, COCINERO, DUENO, MESERO, TURNO } from './soporte/caja';
import { abrir, avisado, avisosVistos, comoDueno, enviado, expect, foto, pantallaDe, test } from './soporte/pruebas';
import { impresoraTcp } from './soporte/impresoras';
import { aAdministracion, entrarAlComedor, producto } from './soporte/servicio';
import { tabletaEnLaRed } from './soporte/tableta';
import { conCarga } from './soporte/carga';

/** Tacos (kitchen), horchata (bar) and the $120 combo of two tacos and a drink of the customer's choice;
 * the kitchen's cook. */
async function catalogo(caja: Caja): Promise<void> {
  await comoDueno(caja, [
    {
      tabla: 'productos',
      tipo: 'upsert',
      filas: [
        producto('p-tacos', 'Tacos al pastor', 25, 'est-cocina'),
        producto('p-horchata', 'Agua de horchata', 35, 'est-barra'),
        producto('p-combo', 'Combo pastor', 120, null, {
          tipo: 'compuesto',
          componentes: [{ productoId: 'p-tacos', cantidad: 2 }],
          grupos: [
            { id: 'g-bebida', nombre: 'Bebida', cantidad: 1, elegibles: [{ productoId: 'p-horchata', extra: 0 }] },
          ],
        }),
      ],
    },
    {
      tabla: 'empleados',
      tipo: 'upsert',
      filas: [{ id: COCINERO.id, datos: { ...COCINERO, esDueno: false, activo: true } }],
    },
  ]);
}

/** The owner's tab inside Administración, on one of its tabs. */
async function administracion(caja: Caja, browser: Browser, pestana: string, adelantoMs = 0): Promise<Page> {
  const contexto = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
  if (adelantoMs) await contexto.clock.install({ time: Date.now() + adelantoMs });
  const pagina = await abrir(contexto, caja.url);
  await aAdministracion(pagina, pestana);
  return pagina;
}

async function conCaja(
  uso: (caja: Caja) => Promise<void>,
  opciones: Parameters<typeof Caja.iniciar>[0] = { sinTurno: true },
): Promise<void> {
  const caja = await Caja.iniciar(opciones);
  try {
    await uso(caja);
  } finally {
    await caja.cerrar();
  }
}

test('el día completo: abrir con fondo, vender, gastar, cerrar cuadrado, y el corte sellado se revisa y se baja en PDF', async ({
  browser,
}) => {
  test.setTimeout(conCarga(150_000));
  await conCaja(async (caja) => {
    await catalogo(caja);
    const impresora = await impresoraTcp();
    const cocina = await impresoraTcp();
    const registro = (nombre: string, puerto: number, estacionId: string | null) => ({
      id: `imp-${nombre}`,
      nombre,
      ip: '127.0.0.1',
      ancho: '80',
      marca: 'generica',
      puerto,
      estacionId,
      activa: true,
      respaldoKds: false,
    });
    await caja.ajustar({
      impresoras: [registro('Caja', impresora.puerto, null), registro('Cocina', cocina.puerto, 'est-cocina')],
    });
    const estacion = ((await caja.registro()).estaciones as { id: string }[]).find((e) => e.id === 'est-cocina')!;
    await comoDueno(caja, [
      {
        tabla: 'estaciones',
        tipo: 'upsert',
        filas: [{ id: estacion.id, datos: { ...estacion, impresoraActiva: true } }],
      },
    ]);
    try {
      const dueno = await administracion(caja, browser, '💵 Turno y Caja');

      // 1. The float.
      await dueno.getByLabel('Caja inicial').fill('500');
      await dueno.getByRole('button', { name: 'Abrir turno con $500.00' }).click();
      await avisado(dueno, 'Turno abierto');
      await enviado(dueno);
      expect((await caja.registro()).turno).toMatchObject({ cajaInicial: 500, abiertoPor: 'Dueño', abierto: true });

      // 2. The waiter's order from a tablet on the restaurant's network: one line, one kitchen ticket per station.
      const tableta = await tabletaEnLaRed(caja);
      try {
        const mesero = tableta.pagina;
        await entrarAlComedor(mesero);
        await mesero.getByRole('button', { name: '＋ Abrir mesa' }).click();
        const abrirMesa = mesero.getByRole('dialog', { name: 'Abrir mesa' });
        await abrirMesa.getByLabel('…o abre una mesa nueva').fill('5');
        await abrirMesa.getByRole('button', { name: 'Abrir 5' }).click();
        await mesero.getByRole('button', { name: '＋ Capturar' }).click();
        await mesero.getByRole('button', { name: /^Combo pastor/ }).click();
        await mesero.getByRole('button', { name: 'Agregar Agua de horchata' }).click();
        await mesero.getByRole('button', { name: 'Agregar al carrito · $120.00' }).click();
        await mesero.getByRole('button', { name: 'Carrito' }).click();
        await mesero.getByRole('button', { name: '📨 ENVIAR PEDIDO · $120.00' }).click();
        await avisado(mesero, '📨 Pedido enviado a sus estaciones');
        await enviado(mesero);
        const hub = await caja.registro();
        const [cuenta] = hub.cuentas as { id: string; nombre: string; estatus: string }[];
        expect(cuenta).toMatchObject({ nombre: 'Cuenta única', estatus: 'abierta' });
        const cuentaId = cuenta!.id;
        expect(
          (hub.mesas as { id: string; nombre: string; guardada?: boolean }[]).find((m) => m.nombre === '5'),
        ).toMatchObject({ guardada: true });
        expect((hub.lineas as unknown[]).length).toBe(1);
        expect(
          (hub.pedidos as { productoNombre: string; cantidad: number }[]).map((k) => [k.productoNombre, k.cantidad]),
        ).toEqual([
          ['Tacos al pastor', 2],
          ['Agua de horchata', 1],
        ]);

        // 3. The kitchen's printer got its ticket from the hub.
        const comanda = await cocina.esperar();
        expect([...comanda.subarray(0, 5)]).toEqual([0x1b, 0x40, 0x1b, 0x74, 0x13]);
        expect([...comanda.subarray(-4)]).toEqual([0x1d, 0x56, 0x42, 0x00]);
        expect(comanda.toString('latin1')).toContain('MESA 5');
        expect(comanda.toString('latin1')).toContain('2x Tacos al pastor');

        // 4. The cook's station screen: the combo's tacos only (the drink is the bar's), started, ready (the
        // tablet's badge counts both tacos), delivered (the badge goes).
        const cocinero = await pantallaDe(browser, caja, /^Cocina/, COCINERO);
        const tacos = cocinero.getByRole('article', { name: '2× Tacos al pastor' });
        await expect(tacos).toContainText('Pendiente');
        await expect(tacos).toContainText('🧩 incluye parte de: Combo pastor');
        await expect(tacos).toContainText('Cuenta única · Luis');
        await expect(cocinero.getByText(/Agua de horchata/)).toHaveCount(0);
        await foto(cocinero, 'dia-estacion');
        await tacos.getByRole('button', { name: '▶ Iniciar' }).click();
        await expect(tacos).toContainText('Preparando');
        await tacos.getByRole('button', { name: '🛎️ Listo' }).click();
        await expect(mesero.getByLabel('2 listos')).toHaveText('2');
        await foto(mesero, 'dia-insignia');
        await tacos.getByRole('button', { name: '✅ Entregado' }).click();
        await expect(cocinero.getByText('Sin pedidos en curso — todo al día')).toBeVisible();
        await expect(mesero.getByLabel(/listos$/)).toHaveCount(0);
        await expect
          .poll(async () =>
            ((await caja.registro()).pedidos as { productoNombre: string; estado: string }[]).map((k) => [
              k.productoNombre,
              k.estado,
            ]),
          )
          .toEqual([
            ['Tacos al pastor', 'entregado'],
            ['Agua de horchata', 'pendiente'],
          ]);
        await cocinero.context().close();

        // 5. At the main register the owner prints the account's ticket on the cashier printer, then charges
        // it: cash 50 + card 70, a 15 tip on the card.
        await dueno.getByRole('button', { name: 'Regresar' }).click();
        await entrarAlComedor(dueno, DUENO);
        await dueno.getByRole('button', { name: 'Mesa 5' }).click();
        await dueno.getByRole('article', { name: 'Cuenta única' }).getByRole('button', { name: 'Ver cuenta' }).click();
        await dueno.getByRole('button', { name: 'Imprimir', exact: true }).click();
        const ticket = dueno.getByRole('dialog', { name: 'Ticket de la cuenta' });
        await expect(ticket.getByText(/^TOTAL\s*\$120\.00$/)).toBeVisible();
        await foto(dueno, 'dia-ticket');
        await ticket.getByRole('button', { name: '🖨️ Imprimir' }).click();
        await avisado(dueno, '🖨️ Enviado a Caja');
        const deCuenta = await impresora.esperar(1);
        expect([...deCuenta.subarray(0, 5)]).toEqual([0x1b, 0x40, 0x1b, 0x74, 0x13]);
        expect([...deCuenta.subarray(-4)]).toEqual([0x1d, 0x56, 0x42, 0x00]);
        const enPapel = deCuenta.toString('latin1');
        // eslint-disable-next-line no-control-regex -- the printer's commands are control bytes
        expect(enPapel).toMatch(/\x1b\x45\x01\x1d\x21\x01TOTAL +\$120\.00\n/);
        expect(enPapel).toMatch(/1\x9e Combo pastor +\$120\.00\n/);
        expect(enPapel).toContain('Mesa: 5');
        await ticket.getByRole('button', { name: 'Cerrar' }).click();

        await dueno.getByRole('button', { name: '💵 Pagar' }).click();
        const cobro = dueno.getByRole('dialog', { name: 'Pagar $120.00 · Cuenta única' });
        await cobro.getByRole('button', { name: 'Pago dividido' }).click();
        await cobro.getByLabel(/^💵 Efectivo/).fill('50');
        await cobro.getByLabel(/Tarjeta/).fill('70');
        await cobro.getByLabel('Propina en tarjeta (opcional)').fill('15');
        await cobro.getByRole('button', { name: 'Confirmar pago · $120.00' }).click();
        await avisado(dueno, '✅ Cuenta pagada');
        await enviado(dueno);
        expect(((await caja.registro()).cuentas as { id: string }[]).find((c) => c.id === cuentaId)).toMatchObject({
          estatus: 'pagada',
          propinaTarjeta: 15,
          pagos: [
            { metodo: 'Efectivo', monto: 50 },
            { metodo: 'Tarjeta', monto: 70 },
          ],
        });
        // The tablet's dining room empties: no open account is left on it.
        await expect
          .poll(() =>
            mesero.evaluate(() => window.__velantro.registro()!.cuentas.filter((c) => c.estatus === 'abierta').length),
          )
          .toBe(0);
      } finally {
        await tableta.cerrar();
      }

      // Back to Administración from the dining room.
      await dueno.getByRole('button', { name: 'Regresar' }).click();
      await aAdministracion(dueno, '💵 Turno y Caja');

      // 6. Ice paid from the till.
      const cifras = dueno.getByLabel('Cifras del turno');
      await dueno.getByRole('button', { name: '＋ Registrar gasto' }).click();
      await dueno.getByLabel('Concepto').fill('Hielo');
      await dueno.getByLabel('Monto').fill('20');
      await dueno.getByRole('button', { name: 'Guardar gasto' }).click();
      await expect(cifras.getByText('Gastos (de caja)').locator('xpath=..')).toContainText('$20.00');
      await expect(cifras.getByText('Venta cobrada').locator('xpath=..')).toContainText('$120.00');
      await enviado(dueno);

      // 7. The count squares; the hub seals the cut and the viewer shows it.
      await dueno.getByRole('button', { name: '🌙 Revisar y cerrar turno' }).click();
      await dueno.getByLabel('💵 Efectivo', { exact: true }).fill('50');
      await dueno.getByLabel('💳 Tarjeta', { exact: true }).fill('70');
      await dueno.getByLabel('💰 Efectivo contado en el cajón').fill('530');
      await expect(dueno.getByText('✅ El cierre cuadra con lo registrado')).toBeVisible();
      await dueno.getByRole('button', { name: '🌙 Cerrar turno' }).click();
      await dueno.getByRole('button', { name: 'Sí, cerrar turno' }).click();
      const visor = dueno.getByRole('dialog', { name: /^Corte de caja · / });
      const zona = visor.locator('#zona-impresion');
      await expect(zona.getByText(/^= EFECTIVO ESPERADO EN CAJA\s*\$530\.00$/)).toBeVisible();
      await expect(zona.getByText('Diferencia (cuadra)')).toBeVisible();
      await expect(zona.getByText(/^F000001 · Mesa 5 · /)).toBeVisible();
      await avisado(dueno, 'Turno cerrado, corte generado');
      const cerrado = await caja.registro();
      const [corte] = cerrado.cortes as {
        hash: string;
        hashAnterior: string;
        declarado: { total: number };
        fecha: string;
      }[];
      expect(corte!.hash).toMatch(/^[0-9a-f]{64}$/);
      expect(corte!.hashAnterior).toBe('');
      expect(corte!.declarado.total).toBe(120);
      expect(cerrado.turno).toBeFalsy();
      await visor.getByRole('button', { name: 'Cerrar' }).click();
      await expect(dueno.getByRole('button', { name: /^Abrir turno con/ })).toBeVisible();

      // 8. The next morning's check: the day, its seal, and the cut as a PDF.
      await dueno.getByRole('button', { name: '🧾 Cortes y reportes' }).click();
      await dueno.getByRole('button', { name: 'Por día' }).click();
      await expect(dueno.getByText('🔒 1 corte(s) sellados por la caja, sin alteraciones')).toBeVisible();
      await dueno
        .getByLabel('Turnos incluidos')
        .getByRole('button', { name: /cerró Dueño/ })
        .click();
      const descarga = dueno.waitForEvent('download');
      await dueno
        .getByRole('dialog', { name: /^Corte de caja · / })
        .getByRole('button', { name: '📄 PDF' })
        .click();
      const archivo = await descarga;
      const marca = await dueno.evaluate((f) => {
        const x = new Date(f);
        const p = (n: number) => String(n).padStart(2, '0');
        return `${x.getFullYear()}-${p(x.getMonth() + 1)}-${p(x.getDate())}-${p(x.getHours())}${p(x.getMinutes())}`;
      }, corte!.fecha);
      expect(archivo.suggestedFilename()).toBe(`corte-${marca}.pdf`);
      expect(
        readFileSync(await archivo.path())
          .subarray(0, 4)
          .toString('latin1'),
      ).toBe('%PDF');
      await avisado(dueno, '📄 PDF del corte descargado');

      // And on paper, through the hub to the cashier printer.
      await dueno
        .getByRole('dialog', { name: /^Corte de caja · / })
        .getByRole('button', { name: '🖨️ Imprimir' })
        .click();
      await avisado(dueno, '🖨️ Corte enviado a la impresora');
      const bytes = await impresora.esperar(2);
      expect([...bytes.subarray(0, 5)]).toEqual([0x1b, 0x40, 0x1b, 0x74, 0x13]);
      expect([...bytes.subarray(-4)]).toEqual([0x1d, 0x56, 0x42, 0x00]);
      const texto = bytes.toString('latin1');
      expect(texto).toContain('= EFECTIVO ESPERADO: $530.00');
      expect(texto).toContain('1x Combo pastor: $120.00');
      expect(texto).toContain('F000001 \xfa Mesa 5 \xfa Cuenta \xa3nica - $120.00');
    } finally {
      await impresora.cerrar();
      await cocina.cerrar();
    }
  });
});

/** The close of an empty shift from the tab, counted at nothing: the stronger confirmation, then yes. */
async function cerrarSinVentas(pagina: Page): Promise<void> {
  await pagina.getByRole('button', { name: '🌙 Revisar y cerrar turno' }).click();
  await pagina.getByRole('button', { name: '🌙 Cerrar turno' }).click();
  await pagina.getByRole('button', { name: 'Sí, cerrar turno' }).click();
}

test('con el reloj de la página 10 minutos adelantado la caja rechaza el corte: el turno y la entrada del mesero siguen', async ({
  caja,
  browser,
}) => {
  const entrada = {
    id: 'ch-luis',
    empleadoId: MESERO.id,
    nombre: MESERO.nombre,
    tipo: 'entrada',
    hora: new Date(Date.now() - 3_600_000).toISOString(),
    verificadaPor: null,
  };
  await comoDueno(caja, [{ tabla: 'checadas', tipo: 'upsert', filas: [{ id: entrada.id, datos: entrada }] }]);
  const dueno = await administracion(caja, browser, '💵 Turno y Caja', 10 * 60_000);
  await cerrarSinVentas(dueno);
  await avisado(dueno, /^⚠ No se pudo cerrar el turno: La fecha del corte va adelantada: /);
  const hub = await caja.registro();
  expect(hub.turno).toMatchObject({ id: TURNO });
  expect(hub.cortes).toEqual([]);
  expect(hub.checadas).toEqual([expect.objectContaining({ id: 'ch-luis', tipo: 'entrada' })]);
  expect(hub.jornadas).toEqual([]);
  expect(await dueno.evaluate(() => window.__velantro.registro()!.turno?.id)).toBe(TURNO);
  await expect(dueno.getByRole('button', { name: '🌙 Revisar y cerrar turno' })).toBeVisible();
});

test('el dueño sale de Administración mientras la caja cierra: la bitácora y la jornada del cierre llegan con su sesión, que se revoca después', async ({
  caja,
  browser,
}) => {
  const entrada = {
    id: 'ch-luis',
    empleadoId: MESERO.id,
    nombre: MESERO.nombre,
    tipo: 'entrada',
    hora: new Date(Date.now() - 3_600_000).toISOString(),
    verificadaPor: null,
  };
  await comoDueno(caja, [{ tabla: 'checadas', tipo: 'upsert', filas: [{ id: entrada.id, datos: entrada }] }]);
  const dueno = await administracion(caja, browser, '💵 Turno y Caja');
  const sesion = await dueno.evaluate(() => window.__velantro.sesiones().admin?.token ?? '');
  expect(sesion).not.toBe('');
  await enviado(dueno);
  await dueno.getByRole('button', { name: '🌙 Revisar y cerrar turno' }).click();
  await dueno.getByRole('button', { name: '🌙 Cerrar turno' }).click();
  // The close waits in the stopped hub's socket while the owner leaves (Administración forgets the session).
  caja.detener();
  await dueno.getByRole('button', { name: 'Sí, cerrar turno' }).click();
  await dueno.evaluate(() => window.__velantroMandos.salir());
  expect(await dueno.evaluate(() => window.__velantro.sesiones().admin)).toBeUndefined();
  caja.reanudar();
  await expect
    .poll(() => caja.contar("select count(*) from jornadas where id = 'jor-ch-luis'"), { timeout: conCarga(20_000) })
    .toBe(1);
  await expect
    .poll(() =>
      caja.contar(
        "select count(*) from bitacora where json_extract(datos, '$.tipo') = 'turno' and json_extract(datos, '$.texto') like 'Cerró el turno%'",
      ),
    )
    .toBe(1);
  const mesa = {
    tabla: 'mesas',
    tipo: 'upsert',
    filas: [{ id: 'm-tarde', datos: { id: 'm-tarde', nombre: 'Tarde', orden: 9, guardada: true } }],
  };
  await expect
    .poll(async () => (await caja.pedir('POST', '/api/ops', { de: 'e2e', ops: [mesa] }, sesion)).status, {
      timeout: conCarga(20_000),
    })
    .not.toBe(200);
  expect((await avisosVistos(dueno)).join(' | ')).not.toMatch(/sesión terminó/);
});

test('un corte alterado en la base con la caja apagada sale en rojo en los turnos incluidos', async ({
  caja,
  browser,
}) => {
  const dueno = await administracion(caja, browser, '💵 Turno y Caja');
  await cerrarSinVentas(dueno);
  await avisado(dueno, 'Turno cerrado, corte generado');
  const [corte] = (await caja.registro()).cortes as { fecha: string }[];
  await caja.matar();
  execFileSync('sqlite3', [
    join(caja.datos, 'registro.db'),
    "update cortes set datos = json_set(datos, '$.ventaTotal', 999)",
  ]);
  await caja.levantar();
  const otra = await administracion(caja, browser, '🧾 Cortes y reportes');
  await otra.getByRole('button', { name: 'Por día' }).click();
  const fecha = await otra.evaluate((f) => {
    const d = new Date(f);
    const fe = d.toLocaleDateString('es-MX', { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric' });
    return `${fe} · ${d.toLocaleTimeString('es-MX', { hour: '2-digit', minute: '2-digit' })}`;
  }, corte!.fecha);
  await expect(otra.getByRole('alert')).toHaveText(
    `⚠ 1 corte(s) no coinciden con su sello (se alteraron después de cerrarse): ${fecha}`,
  );
  await expect(otra.getByText(/corte\(s\) sellados por la caja/)).toHaveCount(0);
});

test('un corte automático enviado desde la caja se declara una vez; la segunda pestaña ya no puede', async ({
  caja,
  browser,
}) => {
  const antes = await caja.registro();
  const ajustes = {
    ...(antes.ajustes as Record<string, unknown>),
    funciones: { ...((antes.ajustes as { funciones?: object }).funciones ?? {}), corteAutomatico: true },
  };
  const turno = { ...antes.turno, horaApertura: new Date(Date.now() - 25 * 3_600_000).toISOString() };
  await comoDueno(caja, [
    { tabla: 'ajustes', tipo: 'upsert', filas: [{ id: 'unico', datos: ajustes }] },
    { tabla: 'turnos', tipo: 'upsert', filas: [{ id: TURNO, datos: turno }] },
  ]);
  const { armarCorte } = await import('../src/cuentas/corte');
  const corte = { ...armarCorte((await caja.registro()) as never, 'Corte automático'), automatico: true };
  const r = await caja.pedir('POST', '/api/corte-automatico', { corte, de: 'e2e' });
  expect(r.status).toBe(200);

  const [a, b] = [
    await administracion(caja, browser, '💵 Turno y Caja'),
    await administracion(caja, browser, '💵 Turno y Caja'),
  ];
  for (const p of [a, b]) await p.getByRole('button', { name: 'Declarar lo contado' }).click();
  const contar = (p: Page) => p.getByLabel('💰 Efectivo contado en el cajón').fill('500');
  const guardar = async (p: Page) => {
    await p.getByRole('button', { name: '💾 Guardar lo contado' }).click();
    await p.getByRole('button', { name: 'Sí, guardar' }).click();
  };
  // The second tab is mid-count when the first one saves: its typing survives, its save is refused.
  await contar(b);
  await contar(a);
  await guardar(a);
  await avisado(a, '✅ Dinero contado guardado');
  await enviado(a);
  await expect.poll(() => b.evaluate(() => (window.__velantro.registro()!.declaraciones ?? []).length)).toBe(1);
  await expect(b.getByLabel('💰 Efectivo contado en el cajón')).toHaveValue('500');
  await guardar(b);
  await avisado(b, 'Ese corte ya tiene su dinero declarado');
  const hub = await caja.registro();
  expect(hub.declaraciones).toEqual([
    expect.objectContaining({ corteId: corte.id, declarado: expect.objectContaining({ efectivoEnCaja: 500 }) }),
  ]);
});
