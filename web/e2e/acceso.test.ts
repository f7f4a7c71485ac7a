// A tablet on the restaurant's network (a browser in a network namespace, a real LAN peer of the hub):
// no secure context and no service worker there; pairing by the QR invitation, also on an empty hub,
// whose register the tablet seeds with the hashing fallback; and by the local key, approved at the register.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Caja, DUENO, RAIZ } from './soporte/caja';
import { avisado, entrar, enviado, expect, guardarMesa, listo, mesasDe, test } from './soporte/pruebas';
import { invitacion, tabletaEnLaRed } from './soporte/tableta';
import { conCarga } from './soporte/carga';

const fabrica = JSON.parse(readFileSync(join(RAIZ, 'config/fabrica.json'), 'utf8')) as { codigoAutorizacion: string };

test('la tableta de la red: sin contexto seguro ni trabajador, en modo lan; el mismo QR otra vez da el texto de la caja', async ({
  caja,
}) => {
  const t = await tabletaEnLaRed(caja);
  try {
    expect(
      await t.pagina.evaluate(() => ({
        seguro: isSecureContext,
        trabajador: !!(navigator as Partial<Navigator>).serviceWorker,
        modo: window.__velantro.estado().modo,
        enlazada: !!localStorage.getItem('velantro-enlace'),
        direccion: location.search,
      })),
    ).toEqual({ seguro: false, trabajador: false, modo: 'lan', enlazada: true, direccion: '' });

    // A new invitation opened on a second tablet (a fresh profile) pairs it; opened again on a third, it is spent.
    const otra = await (await t.navegador.newContext()).newPage();
    const qr = await invitacion(caja);
    await otra.goto(`${t.base}/?invita=${qr}`);
    await listo(otra);
    const tercera = await (await t.navegador.newContext()).newPage();
    await tercera.goto(`${t.base}/?invita=${qr}`);
    await expect(tercera.getByRole('alert')).toHaveText('Ese código QR ya se usó o venció: pide uno nuevo en la caja');
    await expect(tercera.getByLabel('Clave del local')).toBeVisible();
  } finally {
    await t.cerrar();
  }
});

test('el QR en una caja vacía: la tableta siembra el registro sin crypto.subtle y el código del dueño abre en la caja', async () => {
  const caja = await Caja.iniciar({ vacia: true });
  try {
    expect((await caja.pedir('GET', '/api/registro')).json?.ajustes).toBeUndefined(); // the hub answers null
    const t = await tabletaEnLaRed(caja);
    try {
      await expect(t.pagina.getByRole('heading', { name: 'Mi Restaurante' })).toBeVisible();
      expect(await t.pagina.evaluate(() => !!crypto.subtle)).toBe(false);
      const r = await caja.registro();
      expect((r.ajustes as { negocio: { nombreComercial: string } }).negocio.nombreComercial).toBe('Mi Restaurante');
      // The owner's code and the settings codes were derived on the tablet; the hub checks them.
      expect((await caja.entrar(caja.dueno, 'admin')).sesion).toMatch(/^[0-9a-f]{48}$/);
      expect(
        (await caja.pedir('POST', '/api/verificar', { codigo: fabrica.codigoAutorizacion, para: 'autorizacion' }))
          .status,
      ).toBe(200);
    } finally {
      await t.cerrar();
    }
  } finally {
    await caja.cerrar();
  }
});

test('con la clave del local: una clave mala lo dice, la buena espera la aprobación y la tableta entra sola al aprobarla', async ({
  caja,
}) => {
  expect((await caja.pedir('POST', '/api/config', { claveLocal: 'clave-del-local-1' })).status).toBe(200);
  const t = await tabletaEnLaRed(caja, { qr: false });
  try {
    const p = t.pagina;
    const campo = p.getByLabel('Clave del local');
    await campo.fill('otra-clave-9');
    await campo.press('Enter');
    await expect(p.getByRole('alert')).toHaveText('Clave del local incorrecta');
    await campo.fill('clave-del-local-1');
    await p.getByRole('button', { name: 'Conectar este aparato' }).click();
    await expect(p.getByText('Falta aprobar este aparato')).toBeVisible();

    const aparatos = (await caja.pedir('GET', '/api/aparatos')).json.aparatos as { id: string; aprobado: boolean }[];
    const pendiente = aparatos.find((a) => !a.aprobado);
    expect(pendiente).toBeTruthy();
    expect((await caja.pedir('POST', '/api/aparatos', { accion: 'aprobar', id: pendiente!.id })).status).toBe(200);
    await listo(p);
    await expect(p.getByRole('heading', { name: 'Mi Restaurante' })).toBeVisible();
  } finally {
    await t.cerrar();
  }
});

test('con la red de la tableta caída y la caja reiniciada, la página deja el socket muerto, vuelve a conectarse y muestra la mesa nueva', async ({
  caja,
}) => {
  // The dead socket shows itself only when a beat (every 25 s) or a retransmission meets the restarted
  // hub, whose reset closes it; on a loaded machine the retransmission's back-off can pass a minute.
  test.setTimeout(conCarga(200_000));
  const t = await tabletaEnLaRed(caja);
  try {
    t.cortar();
    await caja.matar();
    await caja.levantar();
    // A table opened at the main register while the tablet is away.
    const dueno = await caja.entrar(DUENO, 'admin');
    const r = await caja.pedir(
      'POST',
      '/api/ops',
      {
        de: 'e2e',
        ops: [
          {
            tabla: 'mesas',
            tipo: 'upsert',
            filas: [{ id: 'm-lejos', datos: { id: 'm-lejos', nombre: 'Terraza', orden: 1, guardada: true } }],
          },
        ],
      },
      dueno.sesion,
    );
    expect(r.status, JSON.stringify(r.json)).toBe(200);
    t.reconectar();
    await expect
      .poll(() => t.pagina.evaluate(() => (window.__velantro.registro()?.mesas ?? []).map((m) => String(m.id))), {
        timeout: conCarga(170_000),
        intervals: [500],
      })
      .toContain('m-lejos');
    expect(await t.pagina.evaluate(() => window.__velantro.conexion().enLinea)).toBe(true);
  } finally {
    t.reconectar();
    await t.cerrar();
  }
});

test('un cambio hecho en la tableta antes de entrar a una zona: la caja lo rechaza a la vista y lo que el mesero hace después llega', async ({
  caja,
}) => {
  const t = await tabletaEnLaRed(caja);
  try {
    const p = t.pagina;
    await guardarMesa(p, 'm-nadie', 'Sin zona');
    await avisado(p, '⚠ Tu sesión terminó: vuelve a entrar con tu código');
    await enviado(p, 5_000);
    await expect.poll(() => mesasDe(p)).not.toContain('m-nadie');

    await entrar(caja, p);
    await guardarMesa(p, 'm-luis', 'Terraza');
    await enviado(p, 5_000);
    expect((await caja.registro()).mesas.map((m) => m.id)).toEqual(expect.arrayContaining(['m-luis']));
    expect((await caja.registro()).mesas.map((m) => m.id)).not.toContain('m-nadie');
    expect(await p.evaluate(() => window.__velantro.estado().conectado)).toBe(true);
  } finally {
    await t.cerrar();
  }
});
