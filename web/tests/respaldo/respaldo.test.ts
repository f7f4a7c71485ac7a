// The backup file: its cover, its name, its size text, the day count and what a download holds.
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Registro } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import {
  armarRespaldo,
  descargarRespaldo,
  diasDesde,
  LIBERAR_RESPALDO_MS,
  marcarRespaldo,
  nombreRespaldo,
  pesoRespaldo,
  registroParaRespaldo,
  resumenRegistro,
  largoRespaldo,
  textoDePeso,
  textoRespaldo,
} from '../../src/respaldo/respaldo';
import { cuenta, registroVacio } from '../soporte';

const hub = vi.hoisted(() => ({
  transporte: null as null | Record<string, unknown>,
}));
vi.mock('../../src/sincro/registro', async (original) => ({
  ...(await original<typeof import('../../src/sincro/registro')>()),
  transporteActivo: () => hub.transporte,
}));

function conNegocio(nombre: string, cambios: Partial<Registro> = {}): Registro {
  return registroVacio({ ajustes: { id: 'unico', negocio: { nombreComercial: nombre } }, ...cambios });
}

afterEach(() => {
  hub.transporte = null;
  useRegistro.setState({ r: null });
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('nombreRespaldo', () => {
  const a915 = new Date(2025, 2, 7, 9, 15);
  it.each([
    ['Café La Niña', 'respaldo-cafe-la-nina-2025-03-07-0915.json'],
    ['', 'respaldo-restaurante-2025-03-07-0915.json'],
    ['  ¡¡Ñandú & Güero!!  ', 'respaldo-nandu-guero-2025-03-07-0915.json'],
    ['—', 'respaldo-restaurante-2025-03-07-0915.json'],
  ])('"%s" → %s', (nombre, archivo) => expect(nombreRespaldo(conNegocio(nombre), a915)).toBe(archivo));

  it('sin datos del negocio también es restaurante, y la hora es la local con dos dígitos', () => {
    const r = registroVacio();
    expect(nombreRespaldo(r, new Date(2025, 0, 2, 3, 4))).toBe('respaldo-restaurante-2025-01-02-0304.json');
  });
});

describe('armarRespaldo', () => {
  it('portada, conteos y una copia del registro sin el token del timbrado', () => {
    const r = conNegocio('La Fonda', {
      productos: [{ id: 'p1' }, { id: 'p2' }],
      promos: [{ id: 'x', nombre: '2x1', precio: 1, activa: true, autopromo: false, dias: [], requisitos: [] }],
      cuentas: [cuenta('c1'), cuenta('c2', { estatus: 'pagada' }), cuenta('c3')],
      mesas: [{ id: 'm1', nombre: '1', orden: 1 }],
    });
    r.ajustes.facturacion = { servicio: { url: 'https://timbra.example', token: 'secreto' }, rfc: 'X' };
    const b = armarRespaldo(r, new Date('2025-03-07T15:15:00.000Z'));
    expect(b).toMatchObject({
      formato: 'velantro-respaldo',
      version: 1,
      negocio: 'La Fonda',
      fecha: '2025-03-07T15:15:00.000Z',
    });
    expect(b.resumen).toEqual({
      productos: 2,
      categorias: 0,
      insumos: 0,
      promociones: 1,
      empleados: 0,
      estaciones: 0,
      secciones: 0,
      mesas: 1,
      cortes: 0,
      jornadas: 0,
      cuentasAbiertas: 2,
    });
    const servicio = (b.registro.ajustes.facturacion as { servicio: Record<string, unknown> }).servicio;
    expect(servicio).toEqual({ url: 'https://timbra.example' });
    expect(JSON.stringify(b)).not.toContain('secreto');
    // The live register keeps its token: the copy is deep.
    expect((r.ajustes.facturacion as { servicio: Record<string, unknown> }).servicio.token).toBe('secreto');
  });

  it('listas que faltan o no son listas cuentan cero', () => {
    const r = { ...registroVacio(), productos: 'roto', cortes: undefined } as unknown as Registro;
    expect(resumenRegistro(r)).toMatchObject({ productos: 0, cortes: 0 });
  });
});

describe('textoRespaldo', () => {
  it('se lee igual que el JSON del respaldo, con un documento por renglón', () => {
    const r = conNegocio('Café "La Niña"', {
      productos: [{ id: 'p1', nombre: 'Té\n', extras: [{ n: 1 }], nada: undefined }, { id: 'p2' }],
      turno: null,
      clientes: undefined,
      mesas: [],
    }) as Registro & { bitacora?: unknown[] };
    r.bitacora = [{ id: 'b', texto: 'ok' }, undefined];
    const b = armarRespaldo(r, new Date('2025-03-07T15:15:00.000Z'));
    const texto = textoRespaldo(b);
    expect(JSON.parse(texto)).toEqual(JSON.parse(JSON.stringify(b)));
    expect(
      texto.startsWith('{\n "formato": "velantro-respaldo",\n "version": 1,\n "negocio": "Café \\"La Niña\\"",'),
    ).toBe(true);
    const lineas = texto.split('\n');
    expect(lineas).toContain('   {"id":"p1","nombre":"Té\\n","extras":[{"n":1}]},');
    expect(lineas).toContain('  "mesas": [],');
    expect(lineas).toContain('  "turno": null,');
    expect(lineas).toContain('   null');
    expect(lineas.at(-1)).toBe('}');
  });
});

describe('pesoRespaldo', () => {
  it.each([
    [0, '0 B'],
    [1_023, '1023 B'],
    [1_024, '1 KB'],
    [1_535, '1 KB'],
    [1_536, '2 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1.0 MB'],
    [5_400_000, '5.1 MB'],
  ])('%i bytes → %s', (n, texto) => expect(textoDePeso(n)).toBe(texto));

  /** A register whose backup JSON, without indentation, is exactly n characters long. */
  function deLargo(n: number): Registro {
    const r = conNegocio('X', { productos: [{ id: 'p', nombre: '' }] });
    const base = JSON.stringify(armarRespaldo(r)).length;
    r.productos[0]!.nombre = 'a'.repeat(n - base);
    return r;
  }

  it.each([
    [1_023, '1023 B'],
    [1_024, '1 KB'],
    [1_048_576, '1.0 MB'],
  ])('un respaldo de %i caracteres pesa %s (sin sangría)', (n, texto) => expect(pesoRespaldo(deLargo(n))).toBe(texto));

  it('el largo medido miembro a miembro es el del JSON escrito, y sigue a una lista reemplazada', () => {
    const r = conNegocio('Ñandú "y" \\ compañía', {
      productos: [{ id: 'p', nombre: 'Café\n', precio: 1.5, extra: undefined }],
      turno: null,
      clientes: undefined,
    }) as Registro & { bitacora?: unknown[] };
    r.bitacora = [{ id: 'b', texto: '✓' }];
    r.ajustes.facturacion = { servicio: { token: 'largo-largo-largo' } };
    const escrito = () => JSON.stringify(armarRespaldo(r)).length;
    expect(largoRespaldo(r)).toBe(escrito());
    const antes = largoRespaldo(r);
    r.productos = [...r.productos, { id: 'q', nombre: 'Té' }];
    expect(largoRespaldo(r)).toBe(escrito());
    expect(largoRespaldo(r)).toBeGreaterThan(antes);
    expect(largoRespaldo(registroVacio())).toBe(JSON.stringify(armarRespaldo(registroVacio())).length);
  });

  it('el registro del respaldo comparte las listas pero no los ajustes: quitar el token no toca los vivos', () => {
    const r = conNegocio('X', { productos: [{ id: 'p' }] });
    r.ajustes.facturacion = { servicio: { token: 't' } };
    const b = armarRespaldo(r);
    expect(b.registro.productos).toBe(r.productos);
    expect(b.registro.ajustes).not.toBe(r.ajustes);
    expect((r.ajustes.facturacion as { servicio: { token?: string } }).servicio.token).toBe('t');
  });
});

describe('diasDesde', () => {
  const ahora = Date.parse('2025-03-10T12:00:00.000Z');
  it.each([
    [null, null],
    ['', null],
    ['no es fecha', null],
    [42, null],
    ['2025-03-10T11:00:00.000Z', 0],
    ['2025-03-09T12:00:00.001Z', 0],
    ['2025-03-09T12:00:00.000Z', 1],
    ['2025-03-03T12:00:00.000Z', 7],
    ['2025-03-02T11:59:59.000Z', 8],
    ['2025-03-11T12:00:00.000Z', 0],
  ])('%s → %s', (hora, d) => expect(diasDesde(hora, ahora)).toBe(d));
});

describe('descargarRespaldo y marcarRespaldo', () => {
  it('entrega un JSON con sangría de un espacio bajo su nombre y libera la dirección después', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'Date'] });
    vi.setSystemTime(new Date(2025, 2, 7, 9, 15));
    let blob: Blob | null = null;
    vi.spyOn(URL, 'createObjectURL').mockImplementation((b) => ((blob = b as Blob), 'blob:r'));
    const liberar = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const nombres: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      nombres.push(this.download);
    });
    expect(descargarRespaldo(conNegocio('Café La Niña'))).toBe(true);
    expect(nombres).toEqual(['respaldo-cafe-la-nina-2025-03-07-0915.json']);
    const texto = await blob!.text();
    expect(texto.startsWith('{\n "formato": "velantro-respaldo",\n "version": 1,')).toBe(true);
    vi.advanceTimersByTime(LIBERAR_RESPALDO_MS - 1);
    expect(liberar).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(liberar).toHaveBeenCalledWith('blob:r');
  });

  it('un navegador que no puede crear el archivo responde false', () => {
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
      throw new Error('sin memoria');
    });
    expect(descargarRespaldo(conNegocio('X'))).toBe(false);
  });

  it('marcarRespaldo pone la hora actual en los ajustes', () => {
    useRegistro.setState({ r: conNegocio('X'), modo: 'demo' });
    const antes = Date.now();
    marcarRespaldo();
    const marca = Date.parse(String(useRegistro.getState().r!.ajustes.ultimoRespaldo));
    expect(marca).toBeGreaterThanOrEqual(antes);
    expect(marca).toBeLessThanOrEqual(Date.now());
  });
});

describe('registroParaRespaldo', () => {
  const local = () => conNegocio('Local', { rev: 41, productos: [{ id: 'p-local' }] });
  const entradaLocal = {
    id: 'b-local',
    hora: '2025-03-01T10:00:00.000Z',
    por: 'Ana',
    tipo: 'x',
    texto: 'de la página',
  };

  it('la copia de la caja con el rev de la página y su propia bitácora, sin leer otra', async () => {
    const bitacora = vi.fn(async () => [entradaLocal]);
    hub.transporte = {
      respaldoCompleto: async () => ({
        ...conNegocio('Caja'),
        rev: 900,
        productos: [{ id: 'p-caja' }],
        bitacora: [{ id: 'b-caja' }],
      }),
      bitacora,
    };
    useRegistro.setState({ r: local() });
    const r = (await registroParaRespaldo()) as Registro & { bitacora: unknown[] };
    expect(r.rev).toBe(41);
    expect(r.productos).toEqual([{ id: 'p-caja' }]);
    expect(r.bitacora).toEqual([{ id: 'b-caja' }]);
    expect(bitacora).not.toHaveBeenCalled();
  });

  it.each([
    ['la caja niega la copia (403)', async () => null],
    ['la caja no responde', async () => Promise.reject(new Error('red'))],
    ['la caja responde algo que no es un registro', async () => ({ error: 'x' })],
  ])('%s: el registro de la página con la bitácora leída', async (_n, respaldoCompleto) => {
    const bitacora = vi.fn(async (_f: Record<string, unknown>) => [entradaLocal]);
    hub.transporte = { respaldoCompleto, bitacora };
    useRegistro.setState({ r: local() });
    const r = (await registroParaRespaldo()) as Registro & { bitacora: unknown[] };
    expect(r.productos).toEqual([{ id: 'p-local' }]);
    expect(r.bitacora).toEqual([entradaLocal]);
    expect(bitacora.mock.calls[0]![0]).toMatchObject({ limite: 20_000 });
    // The page's register itself is untouched.
    expect('bitacora' in useRegistro.getState().r!).toBe(false);
  });

  it('una copia de la caja sin bitácora la toma de la lectura; una lectura que falla deja la lista vacía', async () => {
    hub.transporte = {
      respaldoCompleto: async () => conNegocio('Caja'),
      bitacora: async () => Promise.reject(new Error('red')),
    };
    useRegistro.setState({ r: local() });
    const r = (await registroParaRespaldo()) as Registro & { bitacora: unknown[] };
    expect(r.ajustes.negocio).toEqual({ nombreComercial: 'Caja' });
    expect(Array.isArray(r.bitacora)).toBe(true);
  });
});
