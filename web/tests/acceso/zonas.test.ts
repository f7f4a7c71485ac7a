// Who may enter and capture: stored sessions against the hub's expiry, the check-in lock, the device
// label, and a QR invitation redeemed at start.
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Documento } from '../../src/registro/tipos';
import { canjearInvitacion, nombreAparato } from '../../src/sincro/enlace';
import { cerrarPestana, iniciarCon } from '../../src/sincro/registro';
import { guardarSesion } from '../../src/sincro/sesiones';
import { entradaAbierta, faltaChecar, puedeEntrar, sesionVigente } from '../../src/sincro/zonas';
import { registroVacio } from '../soporte';
import { cajaFalsa } from './transportes';

const ana: Documento = { id: 'e-ana', nombre: 'Ana', zonas: ['comedor'], activo: true };
const dueno: Documento = { id: 'e-dueno', nombre: 'Dueño', zonas: [], esDueno: true, activo: true };
const baja: Documento = { id: 'e-baja', nombre: 'Baja', zonas: ['comedor'], activo: false };

afterEach(() => {
  cerrarPestana();
  localStorage.clear();
});

describe('puedeEntrar', () => {
  it.each([
    [ana, 'comedor', true],
    [ana, 'admin', false],
    [dueno, 'admin', true],
    [baja, 'comedor', false],
    [{ ...dueno, activo: false }, 'admin', false],
  ])('%o en %s', (e, zona, si) => expect(puedeEntrar(e, zona)).toBe(si));
});

describe('sesionVigente', () => {
  const r = registroVacio({ ajustes: { id: 'unico', pideCodigoSiempre: ['admin'] }, empleados: [ana, dueno, baja] });
  const minuto = 60_000;

  it.each([
    ['un minuto antes de vencer', 'comedor', 'e-ana', minuto, 'tok', 'e-ana'],
    ['un minuto después de vencer', 'comedor', 'e-ana', -minuto, 'tok', null],
    ['sin token, con caja', 'comedor', 'e-ana', minuto, undefined, null],
    ['una zona que pide código siempre', 'admin', 'e-dueno', minuto, 'tok', null],
    ['un empleado dado de baja', 'comedor', 'e-baja', minuto, 'tok', null],
    ['un empleado sin la zona', 'estacion-1', 'e-ana', minuto, 'tok', null],
  ])('con caja: %s', async (_caso, zona, id, desfase, token, esperado) => {
    await iniciarCon('lan', cajaFalsa(r).t);
    guardarSesion(zona, id, token, Date.now() + desfase);
    expect(sesionVigente(r, zona)?.id ?? null).toBe(esperado);
  });

  it.each([
    ['texto que no es JSON', '{comedor'],
    ['una lista', '[1,2]'],
    ['una sesión que no es objeto', '{"comedor": 5}'],
    ['sin vencimiento', '{"comedor": {"empleadoId": "e-ana", "token": "t"}}'],
  ])('sesiones guardadas ilegibles cuentan como ninguna: %s', (_caso, texto) => {
    localStorage.setItem('velantro-sesiones', texto);
    expect(sesionVigente(r, 'comedor')).toBeNull();
  });

  it('sin caja (sin transporte) basta la sesión que guardó este aparato', () => {
    guardarSesion('comedor', 'e-ana');
    expect(sesionVigente(r, 'comedor')?.id).toBe('e-ana');
    expect(sesionVigente(r, 'estacion-1')).toBeNull();
  });

  it('sin pideCodigoSiempre, "admin" lo pide igual', () => {
    guardarSesion('admin', 'e-dueno');
    expect(sesionVigente({ ...r, ajustes: { id: 'unico' } }, 'admin')).toBeNull();
    expect(sesionVigente({ ...r, ajustes: { id: 'unico', pideCodigoSiempre: [] } }, 'admin')?.id).toBe('e-dueno');
  });
});

describe('faltaChecar y entradaAbierta', () => {
  const marca = (id: string, tipo: string, hora: string) => ({
    id,
    empleadoId: 'e-ana',
    nombre: 'Ana',
    tipo,
    hora,
    verificadaPor: null,
  });
  const conChecador = (
    checadas: Documento[],
    checador: Record<string, unknown> = { activo: true, exigeParaCapturar: true },
  ) => registroVacio({ ajustes: { id: 'unico', checador }, empleados: [ana, dueno], checadas });
  const FALTA = 'Ana no ha registrado su entrada. Ve a «Registra tu entrada / salida» y márcala para poder capturar.';

  it.each([
    ['sin marcas', [], FALTA],
    ['con su entrada', [marca('c1', 'entrada', '2025-03-01T15:00:00.000Z')], null],
    [
      'entró y salió',
      [marca('c1', 'entrada', '2025-03-01T15:00:00.000Z'), marca('c2', 'salida', '2025-03-01T19:00:00.000Z')],
      FALTA,
    ],
    // Marks arrive from other devices in any order: the latest by hora decides.
    [
      'salió y volvió, guardadas al revés',
      [marca('c3', 'entrada', '2025-03-01T20:00:00.000Z'), marca('c2', 'salida', '2025-03-01T19:00:00.000Z')],
      null,
    ],
  ])('%s', (_caso, checadas, esperado) => {
    expect(faltaChecar(conChecador(checadas), ana)).toBe(esperado);
  });

  it('no frena al dueño, ni con el checador apagado o sin exigir, ni sin empleado', () => {
    expect(faltaChecar(conChecador([]), dueno)).toBeNull();
    expect(faltaChecar(conChecador([], { activo: false, exigeParaCapturar: true }), ana)).toBeNull();
    expect(faltaChecar(conChecador([], { activo: true, exigeParaCapturar: false }), ana)).toBeNull();
    expect(faltaChecar(conChecador([]), null)).toBeNull();
    expect(faltaChecar(conChecador([], { activo: true }), ana)).toBe(FALTA); // exigeParaCapturar defaults to true
  });

  it('entradaAbierta da la última marca cuando es una entrada', () => {
    const r = conChecador([
      marca('c1', 'entrada', '2025-03-01T15:00:00.000Z'),
      { ...marca('x', 'entrada', '2025-03-01T21:00:00.000Z'), empleadoId: 'otro' },
    ]);
    expect(entradaAbierta(r, 'e-ana')?.id).toBe('c1');
    expect(entradaAbierta(r, 'e-dueno')).toBeNull();
  });
});

describe('nombreAparato', () => {
  const hoy = new Date(2026, 11, 16, 12);
  it.each([
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148', 'iPhone'],
    ['Mozilla/5.0 (iPad; CPU OS 16_6 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148', 'iPad'],
    [
      'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36',
      'Teléfono Android',
    ],
    ['Mozilla/5.0 (Linux; Android 13; SM-X200) AppleWebKit/537.36 Chrome/120.0 Safari/537.36', 'Tableta Android'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36', 'Computadora Windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_1) AppleWebKit/605.1.15 Version/17.1 Safari/605.1.15', 'Mac'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36', 'Aparato'],
    ['', 'Aparato'],
  ])('%s', (agente, tipo) => {
    expect(nombreAparato(agente, hoy)).toBe(
      `${tipo} · ${hoy.toLocaleDateString('es-MX', { day: 'numeric', month: 'short' })}`,
    );
    expect(nombreAparato(agente, hoy)).toMatch(/ · 16 dic\.?$/);
  });
});

describe('canjearInvitacion', () => {
  const USADO = 'Ese código QR ya se usó o venció: pide uno nuevo en la caja';
  afterEach(() => history.replaceState(null, '', '/'));

  /** The hub's single-use invitations. */
  function hubConInvitacion(codigo: string) {
    let usada = false;
    const cuerpos: unknown[] = [];
    const fetch = vi.fn(async (_url: string | URL | Request, init?: RequestInit) => {
      cuerpos.push(JSON.parse(init?.body as string));
      expect(init?.headers).toEqual({ 'Content-Type': 'application/json' });
      const body = cuerpos[cuerpos.length - 1] as { invitacion: string };
      if (body.invitacion === codigo && !usada) {
        usada = true;
        return new Response(JSON.stringify({ ok: true, token: 'enlace-1' }));
      }
      return new Response(JSON.stringify({ error: USADO }), { status: 410 });
    });
    return { fetch, cuerpos };
  }

  it('la primera vez enlaza y limpia la dirección; la segunda da el texto de la caja', async () => {
    const hub = hubConInvitacion('qr-1');
    history.replaceState(null, '', '/?invita=qr-1&x=1#puerta');
    expect(await canjearInvitacion(hub.fetch)).toBeNull();
    expect(localStorage.getItem('velantro-enlace')).toBe('enlace-1');
    expect(location.search).toBe('?x=1');
    expect(location.hash).toBe('#puerta');
    expect(hub.cuerpos[0]).toEqual({ invitacion: 'qr-1', nombre: nombreAparato() });

    localStorage.clear();
    history.replaceState(null, '', '/?invita=qr-1');
    expect(await canjearInvitacion(hub.fetch)).toBe(USADO);
    expect(localStorage.getItem('velantro-enlace')).toBeNull();
    expect(location.search).toBe('');
  });

  it.each([
    ['sin invitación en la dirección', '/', async () => new Response('{}'), null],
    [
      'la caja no responde',
      '/?invita=q',
      async () => Promise.reject(new TypeError('red')),
      'No se alcanza la caja principal',
    ],
    [
      'una respuesta sin token ni error',
      '/?invita=q',
      async () => new Response('{"ok":true}'),
      'No se pudo enlazar con el QR',
    ],
    [
      'una respuesta que no es JSON',
      '/?invita=q',
      async () => new Response('<html>', { status: 502 }),
      'No se pudo enlazar con el QR',
    ],
  ])('%s', async (_caso, direccion, respuesta, esperado) => {
    history.replaceState(null, '', direccion);
    const f = vi.fn(respuesta);
    expect(await canjearInvitacion(f as unknown as typeof fetch)).toBe(esperado);
    expect(f).toHaveBeenCalledTimes(direccion === '/' ? 0 : 1);
  });
});
