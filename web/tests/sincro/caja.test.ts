// @vitest-environment node
// The hub transport against a node HTTP server on loopback.
import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Entrada } from '../../src/sincro/almacen';
import { CLAVE_ENLACE, crearTransporteCaja, SIN_CAMBIOS, SIN_RESPUESTA } from '../../src/sincro/caja';
import { guardarPermiso, guardarSesion } from '../../src/sincro/sesiones';

interface Vista {
  metodo: string;
  url: string;
  cabeceras: IncomingMessage['headers'];
  cuerpo: unknown;
}
let servidor: Server;
let base: string;
const vistas: Vista[] = [];
let guion: { status: number; cuerpo: string; cabeceras?: Record<string, string> }[] = [];

const memoria = new Map<string, string>();
beforeAll(async () => {
  (globalThis as { localStorage?: unknown }).localStorage = {
    getItem: (k: string) => memoria.get(k) ?? null,
    setItem: (k: string, v: string) => void memoria.set(k, v),
    removeItem: (k: string) => void memoria.delete(k),
  };
  servidor = createServer((req, res) => {
    let datos = '';
    req.on('data', (c) => (datos += c));
    req.on('end', () => {
      // A request the client gives up on may arrive during the next case: it touches nothing shared.
      if (req.url === '/api/lento') {
        setTimeout(() => res.writeHead(200).end('{}'), 400);
        return;
      }
      vistas.push({
        metodo: req.method!,
        url: req.url!,
        cabeceras: req.headers,
        cuerpo: datos ? JSON.parse(datos) : null,
      });
      const g = guion.shift() ?? { status: 200, cuerpo: '{}' };
      res.writeHead(g.status, { 'content-type': 'application/json', ...(g.cabeceras ?? {}) }).end(g.cuerpo);
    });
  });
  await new Promise<void>((ok) => servidor.listen(0, '127.0.0.1', ok));
  base = `http://127.0.0.1:${(servidor.address() as AddressInfo).port}`;
});
afterAll(() => {
  servidor.closeAllConnections();
  servidor.close();
  delete (globalThis as { localStorage?: unknown }).localStorage;
});
beforeEach(() => {
  vistas.length = 0;
  guion = [];
  memoria.clear();
});

const entrada = (cambios: Partial<Entrada> = {}): Entrada => ({
  idLote: 'ab'.repeat(16),
  ops: [{ tabla: 'cuentas', tipo: 'upsert', filas: [{ id: 'A', datos: { id: 'A' } }] }],
  de: 'ap1:t1',
  zona: 'comedor',
  sesion: 's-mesero',
  permiso: '',
  creada: 0,
  enviada: true,
  intentos: 1,
  error: null,
  ...cambios,
});

type Caso = [number, object, object];
describe('enviar: la tabla de respuestas', () => {
  it.each<Caso>([
    [
      200,
      { corregidas: [{ tabla: 'x', tipo: 'delete', ids: ['1'] }] },
      { estado: 'ok', corregidas: [{ tabla: 'x', tipo: 'delete', ids: ['1'] }], repetida: false },
    ],
    [200, { repetida: true }, { estado: 'ok', corregidas: [], repetida: true }],
    [
      409,
      { error: 'Tu sesión terminó: vuelve a entrar' },
      { estado: 'sesion', error: 'Tu sesión terminó: vuelve a entrar' },
    ],
    [409, { error: 'La sesion termino' }, { estado: 'sesion', error: 'La sesion termino' }],
    [409, { error: 'Cuenta ya cobrada' }, { estado: 'rechazo', error: 'Cuenta ya cobrada' }],
    ...[400, 402, 413, 415, 422].map(
      (s) => [s, {}, { estado: 'rechazo', error: 'La caja no aceptó el cambio' }] as Caso,
    ),
    [401, {}, { estado: 'sinEnlace' }],
    ...[403, 404, 405, 408, 429, 500, 503, 418].map((s) => [s, {}, { estado: 'red', status: s }] as Caso),
    [503, { error: 'Ocupada' }, { estado: 'red', status: 503, error: 'Ocupada' }],
  ])('%i %j', async (status, cuerpo, espera) => {
    guion = [{ status, cuerpo: JSON.stringify(cuerpo) }];
    expect(await crearTransporteCaja({ base }).enviar(entrada())).toEqual(espera);
    expect(vistas[0]!.cuerpo).toEqual({ ops: entrada().ops, de: 'ap1:t1', idLote: 'ab'.repeat(16) });
  });

  it('un cuerpo que no es JSON, una caja que no contesta a tiempo y una caída de red', async () => {
    guion = [{ status: 500, cuerpo: '<html>' }];
    const t = crearTransporteCaja({ base });
    expect(await t.enviar(entrada())).toEqual({ estado: 'red', status: 500 });
    expect(await t.pedirCaja('/api/lento', {}, 50)).toEqual({ ok: false, status: 0, json: {} });
    expect(await crearTransporteCaja({ base: 'http://127.0.0.1:1' }).enviar(entrada())).toEqual({ estado: 'red' });
  });
});

describe('cabeceras', () => {
  it('junto a la sesión viva del dueño, la entrada de un mesero lleva solo su token y su permiso', async () => {
    memoria.set(CLAVE_ENLACE, 'enl-1');
    guardarSesion('admin', 'emp-dueno', 's-dueno');
    guardarSesion('comedor', 'emp-ana', 's-mesero');
    guardarPermiso('p-vivo');
    const t = crearTransporteCaja({ base });
    await t.enviar(entrada());
    await t.enviar(entrada({ permiso: 'p-de-entonces' }));
    await t.info();
    const [a, b, c] = vistas.map((v) => v.cabeceras);
    expect([a!['x-sesion'], a!['x-permiso'], a!['x-enlace']]).toEqual(['s-mesero', undefined, 'enl-1']);
    expect([b!['x-sesion'], b!['x-permiso']]).toEqual(['s-mesero', 'p-de-entonces']);
    expect([c!['x-sesion'], c!['x-permiso']]).toEqual(['s-dueno s-mesero', 'p-vivo']);
  });
});

describe('identidad del aparato', () => {
  it('guardada una vez; sin localStorage, una al azar en memoria (nunca una fija)', async () => {
    const { idAparato } = await import('../../src/sincro/caja');
    const id = idAparato();
    expect(id).toMatch(/^[0-9a-z]{8}$/);
    expect(idAparato()).toBe(id);
    const guardado = globalThis.localStorage;
    delete (globalThis as { localStorage?: unknown }).localStorage;
    try {
      const enMemoria = idAparato();
      expect(enMemoria).toMatch(/^[0-9a-z]{8}$/);
      expect(enMemoria).not.toBe('x');
      expect(idAparato()).toBe(enMemoria);
    } finally {
      (globalThis as { localStorage?: unknown }).localStorage = guardado;
    }
  });
});

describe('rutas', () => {
  it('bitácora con URLSearchParams; timbrado codificado y sin . ni ..', async () => {
    const t = crearTransporteCaja({ base });
    guion = [{ status: 200, cuerpo: '{"entradas":[1]}' }];
    expect(await t.bitacora({ tipo: 'a&b=c', desde: '', hasta: null, limite: 5 })).toEqual([1]);
    expect(vistas[0]!.url).toBe('/api/bitacora?tipo=a%26b%3Dc&limite=5');
    await t.timbrado('/facturas/F 1?x', {});
    expect(vistas[1]!.url).toBe('/api/timbrado/facturas/F%201%3Fx');
    // an id the caller already encoded passes once encoded, a bare "%" is escaped
    await t.timbrado('/pdf/a%2Fb%25c', {});
    expect(vistas[2]!.url).toBe('/api/timbrado/pdf/a%2Fb%25c');
    await t.timbrado('/pdf/100%', {});
    expect(vistas[3]!.url).toBe('/api/timbrado/pdf/100%25');
    for (const mala of ['../admin', 'a/./b', 'a/..']) expect((await t.timbrado(mala)).status).toBe(400);
    expect(vistas).toHaveLength(4);
  });

  it('conectar: 401, pendiente con token guardado, y la caja apagada', async () => {
    const t = crearTransporteCaja({ base });
    guion = [
      { status: 401, cuerpo: '{}' },
      { status: 200, cuerpo: '{"token":"tk","pendiente":true}' },
    ];
    expect(await t.conectar('mala', 'Mac')).toBe('Clave del local incorrecta');
    expect(await t.conectar('buena', 'Mac')).toBe('PENDIENTE');
    expect(memoria.get(CLAVE_ENLACE)).toBe('tk');
    expect(vistas[1]!.cuerpo).toMatchObject({ clave: 'buena', nombre: 'Mac' });
    expect(await crearTransporteCaja({ base: 'http://127.0.0.1:1' }).conectar('x', 'Mac')).toMatch(/^No se alcanza/);
  });

  it('un enlace de la dirección reemplaza al guardado solo si la caja lo acepta', async () => {
    memoria.set(CLAVE_ENLACE, 'viejo');
    const t = crearTransporteCaja({ base });
    guion = [
      { status: 401, cuerpo: '{}' },
      { status: 200, cuerpo: '{}' },
    ];
    expect(await t.adoptarEnlace('falso')).toBe(false);
    expect(memoria.get(CLAVE_ENLACE)).toBe('viejo');
    expect(await t.adoptarEnlace('nuevo')).toBe(true);
    expect(memoria.get(CLAVE_ENLACE)).toBe('nuevo');
    expect(vistas.map((v) => v.cabeceras['x-enlace'])).toEqual(['falso', 'nuevo']);
  });
});

describe('401 y 403 de la caja', () => {
  it('los previstos quedan callados; cualquier otro se muestra con el texto de la caja, sin repetirse a cada reintento', async () => {
    const avisos: string[] = [];
    const g = globalThis as { dispatchEvent?: (e: Event) => boolean };
    const antes = g.dispatchEvent;
    g.dispatchEvent = (e: Event) => {
      if (e.type === 'velantro-aviso') avisos.push(String((e as CustomEvent).detail));
      return true;
    };
    try {
      const t = crearTransporteCaja({ base });
      guion = [
        { status: 401, cuerpo: '{"error":"Aparato sin enlace"}' }, // /api/sesion: the link screen takes over
        { status: 401, cuerpo: '{"error":"Aparato sin enlace"}' }, // /api/ops 401: the same
        { status: 403, cuerpo: '{"error":"Solo la administración ve la bitácora"}' },
        { status: 403, cuerpo: '{"error":"Esa zona no puede cambiar las mesas"}' }, // /api/ops 403
        { status: 403, cuerpo: '{"error":"Esa zona no puede cambiar las mesas"}' }, // the queue's retry
        { status: 401, cuerpo: '{"error":"Los cortes piden la sesión de administración"}' },
      ];
      expect(await t.haySesion()).toBe(false);
      expect(await t.enviar(entrada())).toEqual({ estado: 'sinEnlace' });
      expect(await t.bitacora({})).toBeNull();
      await t.enviar(entrada());
      await t.enviar(entrada());
      expect(await t.cortesVerificar()).toBeNull();
      expect(avisos).toEqual([
        '⛔ Solo la administración ve la bitácora',
        '⛔ Esa zona no puede cambiar las mesas',
        '⛔ Los cortes piden la sesión de administración',
      ]);
    } finally {
      g.dispatchEvent = antes;
    }
  });
});

describe('¿hay sesión?', () => {
  it('solo la negativa de la caja es un «no»; sin respuesta es un error, nunca la pantalla de enlace', async () => {
    const t = crearTransporteCaja({ base });
    guion = [
      { status: 200, cuerpo: '{}' },
      { status: 401, cuerpo: '{"error":"sin enlace"}' },
      { status: 403, cuerpo: '{"error":"Falta que alguien apruebe este aparato","pendiente":true}' },
      { status: 500, cuerpo: '{}' },
    ];
    expect(await t.haySesion()).toBe(true);
    expect(await t.haySesion()).toBe(false);
    expect(await t.haySesion()).toBe(false);
    await expect(t.haySesion()).rejects.toThrow(SIN_RESPUESTA);
    const apagada = crearTransporteCaja({ base: 'http://127.0.0.1:1' });
    await expect(apagada.haySesion()).rejects.toThrow(SIN_RESPUESTA);
    await expect(apagada.cargar()).rejects.toThrow(SIN_RESPUESTA);
  });
});

describe('la carga del registro con su etiqueta', () => {
  it('solo pregunta si cambió cuando se le da la etiqueta, y un 304 es «sin cambios», nunca «sin registro»', async () => {
    const t = crearTransporteCaja({ base });
    guion = [
      { status: 200, cuerpo: '{"ajustes":{"negocio":{}},"rev":1}', cabeceras: { etag: '"e-1"' } },
      { status: 304, cuerpo: '', cabeceras: { etag: '"e-1"' } },
      { status: 200, cuerpo: 'null', cabeceras: { etag: '"e-2"' } },
    ];
    expect(await t.cargar()).toEqual({ ajustes: { negocio: {} }, rev: 1 });
    expect(t.etiqueta()).toBe('"e-1"');
    expect(await t.cargar('"e-1"')).toBe(SIN_CAMBIOS);
    expect(t.etiqueta()).toBe('"e-1"');
    expect(await t.cargar('"e-1"')).toBeNull();
    expect(vistas.map((v) => v.cabeceras['if-none-match'])).toEqual([undefined, '"e-1"', '"e-1"']);
  });
});
