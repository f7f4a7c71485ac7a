// The calls to the stamping service, through the hub and straight from the page: routes, bodies, the
// answers read and the failure texts.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { facturacionDeFabrica, type ConfigFacturacion } from '../../src/facturacion/modelo';
import {
  cancelarFactura,
  cargarCsd,
  descargarDelPac,
  enviarFacturaPorCorreo,
  llamarTimbrado,
  probarTimbrado,
  SIN_NUBE,
  timbrar,
} from '../../src/facturacion/timbrado';
import { crearTransporteCaja } from '../../src/sincro/caja';

const entorno = vi.hoisted(() => ({ modo: 'demo' as string, transporte: null as unknown }));
vi.mock('../../src/sincro/registro', async (original) => ({
  ...(await original<typeof import('../../src/sincro/registro')>()),
  modoActual: () => entorno.modo,
  transporteActivo: () => entorno.transporte,
}));

interface Vista {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}
let vistas: Vista[] = [];
let respuestas: (() => Response | Promise<Response>)[] = [];

function falso(input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> {
  vistas.push({
    url: input instanceof Request ? input.url : String(input),
    method: init.method ?? 'GET',
    headers: (init.headers ?? {}) as Record<string, string>,
    body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
  });
  const r = respuestas.shift();
  return Promise.resolve(r ? r() : new Response('{}', { status: 200 }));
}
const json = (status: number, cuerpo: unknown) => () => new Response(JSON.stringify(cuerpo), { status });
const texto = (status: number, cuerpo: string) => () => new Response(cuerpo, { status });
const sinRed = () => () => Promise.reject(new TypeError('Failed to fetch'));

const cfg: ConfigFacturacion = {
  ...facturacionDeFabrica(),
  emisor: { rfc: 'abcd010203ab1', nombre: 'LA FONDA', regimen: '612', cp: '06000' },
  servicio: { url: 'https://pac.example/', token: 'tok-1' },
};

beforeEach(() => {
  vistas = [];
  respuestas = [];
  vi.stubGlobal('fetch', vi.fn(falso));
});
afterEach(() => {
  vi.unstubAllGlobals();
  entorno.modo = 'demo';
  entorno.transporte = null;
});

const MODOS = {
  // the page calls the service itself
  demo: { antes: () => void (entorno.modo = 'demo'), prefijo: 'https://pac.example' },
  // through the hub's relay, with the real transport
  caja: {
    antes: () => {
      entorno.modo = 'caja';
      entorno.transporte = crearTransporteCaja({
        base: 'http://127.0.0.1:8765',
        fetch: falso as typeof fetch,
        de: 'ap1',
      });
    },
    prefijo: 'http://127.0.0.1:8765/api/timbrado',
  },
} as const;

describe.each(Object.entries(MODOS))('llamarTimbrado en %s', (modo, { antes, prefijo }) => {
  beforeEach(antes);

  it('un idPac con "/" o "%" llega como un solo segmento, codificado una vez', async () => {
    respuestas = [json(200, { contenido: btoa('%PDF-1.4 x') })];
    const b = await descargarDelPac(cfg, 'a/b%c', 'pdf');
    expect(vistas[0]!.url).toBe(`${prefijo}/pdf/a%2Fb%25c`);
    expect(vistas[0]!.method).toBe('GET');
    expect(b?.type).toBe('application/pdf');
    expect(await b!.text()).toBe('%PDF-1.4 x');
  });

  it('timbrar: éxito, rechazo con error, con Message, solo el estado, y sin respuesta', async () => {
    respuestas = [
      json(200, { id: 'pac-1', uuid: 'U-1', folio: '7' }),
      json(422, { error: 'RFC del receptor no existe', Message: 'otro' }),
      json(400, { Message: 'Serie inválida' }),
      texto(500, '<html>'),
      sinRed(),
    ];
    const sol = { Folio: '7', Items: [] };
    expect(await timbrar(cfg, sol)).toEqual({ ok: true, id: 'pac-1', uuid: 'U-1', folio: '7' });
    expect(vistas[0]).toMatchObject({ url: `${prefijo}/timbrar`, method: 'POST', body: sol });
    expect(vistas[0]!.headers['Content-Type']).toBe('application/json');
    if (modo === 'demo') expect(vistas[0]!.headers['x-token']).toBe('tok-1');
    else expect(vistas[0]!.headers['x-token']).toBeUndefined();
    expect(await timbrar(cfg, sol)).toEqual({ ok: false, error: 'RFC del receptor no existe' });
    expect(await timbrar(cfg, sol)).toEqual({ ok: false, error: 'Serie inválida' });
    expect(await timbrar(cfg, sol)).toEqual({ ok: false, error: 'El PAC rechazó la factura (500)' });
    expect(await timbrar(cfg, sol)).toEqual({
      ok: false,
      error: 'No se alcanzó el servicio de timbrado (¿hay internet?)',
      perdida: true,
    });
  });

  it('estado: conectado, sin rfc, 401, otro estado, el error del cuerpo y sin respuesta', async () => {
    respuestas = [
      json(200, { rfc: 'ABCD010203AB1' }),
      json(200, {}),
      texto(401, 'no'),
      json(503, {}),
      json(409, { error: 'Falta el servicio de timbrado (lo configura el proveedor)' }),
      sinRed(),
    ];
    expect(await probarTimbrado(cfg)).toBeNull();
    expect(vistas[0]!.url).toBe(`${prefijo}/estado`);
    expect(await probarTimbrado(cfg)).toBe('El servicio respondió pero sin RFC asignado');
    expect(await probarTimbrado(cfg)).toBe('Token del servicio no válido');
    expect(await probarTimbrado(cfg)).toBe('El servicio respondió 503');
    expect(await probarTimbrado(cfg)).toBe('Falta el servicio de timbrado (lo configura el proveedor)');
    expect(await probarTimbrado(cfg)).toBe('No se alcanzó el servicio de timbrado');
  });

  it('correo, cancelar y csd: cuerpos y textos', async () => {
    respuestas = [
      json(200, {}),
      json(500, {}),
      json(200, {}),
      json(400, { error: 'UUID sustituto inválido' }),
      json(200, {}),
      json(400, {}),
      sinRed(),
    ];
    expect(await enviarFacturaPorCorreo(cfg, 'p1', 'a@b.mx')).toBeNull();
    expect(vistas[0]).toMatchObject({ url: `${prefijo}/correo/p1`, method: 'POST', body: { correo: 'a@b.mx' } });
    expect(await enviarFacturaPorCorreo(cfg, 'p1', 'a@b.mx')).toBe('No se pudo enviar el correo');
    expect(await cancelarFactura(cfg, 'p1', '02')).toBeNull();
    expect(vistas[2]!.body).toEqual({ motivo: '02', uuidSustituto: '' });
    expect(await cancelarFactura(cfg, 'p1', '01', 'U-2')).toBe('UUID sustituto inválido');
    expect(vistas[3]!.body).toEqual({ motivo: '01', uuidSustituto: 'U-2' });
    expect(await cargarCsd(cfg, 'Q0VS', 'S0VZ', 'clave')).toBeNull();
    expect(vistas[4]).toMatchObject({
      url: `${prefijo}/csd`,
      body: { rfc: 'ABCD010203AB1', certificado: 'Q0VS', llave: 'S0VZ', clave: 'clave' },
    });
    expect(await cargarCsd(cfg, 'Q0VS', 'S0VZ', 'clave')).toBe('El PAC no aceptó el certificado');
    expect(await cargarCsd(cfg, 'Q0VS', 'S0VZ', 'clave')).toBe('No se alcanzó el servicio de timbrado');
  });

  it('descargas: Content también vale; JSON ilegible, sin contenido o un fallo no dan archivo', async () => {
    respuestas = [
      json(200, { Content: btoa('<xml/>') }),
      texto(200, 'no es json'),
      json(200, {}),
      json(404, { contenido: btoa('x') }),
    ];
    const x = await descargarDelPac(cfg, 'p1', 'xml');
    expect(x?.type).toBe('application/xml');
    expect(await x!.text()).toBe('<xml/>');
    for (let i = 0; i < 3; i++) expect(await descargarDelPac(cfg, 'p1', 'pdf')).toBeNull();
  });
});

describe('negativas antes de salir', () => {
  it('en la nube: el texto de la caja principal y ninguna petición', async () => {
    entorno.modo = 'nube';
    expect(await llamarTimbrado(cfg, '/estado')).toEqual({ ok: false, status: 403, json: { error: SIN_NUBE } });
    expect(await probarTimbrado(cfg)).toBe(SIN_NUBE);
    expect(await timbrar(cfg, { Items: [] })).toEqual({ ok: false, error: SIN_NUBE });
    expect(vistas).toHaveLength(0);
  });

  it.each([
    ['http://pac.example', 'El servicio de timbrado debe ser https'],
    ['http://127.0.0.1:9000', 'El servicio de timbrado debe ser https'], // only the browser tests' build
    ['ftp://pac.example', 'El servicio de timbrado debe ser https'],
    ['no es url', 'El servicio de timbrado debe ser https'],
    ['', 'Falta el servicio de timbrado (lo configura el proveedor)'],
  ])('demo con %j', async (url, error) => {
    expect(await probarTimbrado({ ...cfg, servicio: { url, token: 't' } })).toBe(error);
    expect(vistas).toHaveLength(0);
  });
});
