// Reaching a printer: the ePOS envelope and the addresses it may go to, the hub's raw relay by run mode,
// and which way each print operation takes for the cashier's printer.
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cuerpoEpos, direccionEpos, imprimirEpos } from '../../src/impresion/epos';
import {
  hayImpresionCruda,
  imprimirCrudo,
  imprimirLineas,
  imprimirTicketCuenta,
  probarImpresora,
} from '../../src/impresion/imprimir';
import { modeloTicket, type Impresora } from '../../src/impresion/modelo';
import type { Registro } from '../../src/registro/tipos';
import { cerrarPestana, iniciarCon, type Transporte } from '../../src/sincro/registro';
import { cajaFalsa } from '../acceso/transportes';
import { cuenta, linea, registroVacio } from '../soporte';

describe('cuerpoEpos', () => {
  it('un sobre SOAP con un text por línea, escapado, con salto y el corte con avance', () => {
    const xml = cuerpoEpos(['Tacos & <salsa>', 'TOTAL: $95.00']);
    expect(xml).toBe(
      '<?xml version="1.0" encoding="utf-8"?>' +
        '<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>' +
        '<epos-print xmlns="http://www.epson-pos.com/schemas/2011/03/epos-print">' +
        '<text>Tacos &amp; &lt;salsa&gt;&#10;</text><text>TOTAL: $95.00&#10;</text>' +
        '<cut type="feed"/></epos-print></s:Body></s:Envelope>',
    );
  });

  it('quita los caracteres de control (menos el tabulador) y las mitades de par sueltas', () => {
    expect(cuerpoEpos(['a\u0000b\u001bc\td\ne\u007f\uD83Cf🍺'])).toContain('<text>abc\tdef🍺&#10;</text>');
  });
});

describe('direccionEpos', () => {
  it.each([
    ['192.168.1.50', '192.168.1.50'],
    [' 192.168.1.50 ', '192.168.1.50'],
    ['192.168.1.50:8008', '192.168.1.50:8008'],
    ['[fe80::1]', '[fe80::1]'],
    ['[::1]:8080', '[::1]:8080'],
    ['impresora-caja.local', 'impresora-caja.local'],
    ['TM-m30', 'TM-m30'],
    ['', null],
    ['192.168.1.50/otra', null],
    ['usuario@192.168.1.50', null],
    ['192.168.1.50?x=1', null],
    ['192.168.1.50#x', null],
    ['fe80::1', null],
    ['[fe80::1', null],
    ['host:99999', null],
    ['host:0', null],
    ['host:', null],
    ['ho st', null],
    ['-host', null],
    [42, null],
  ])('%j → %j', (ip, esperada) => {
    expect(direccionEpos(ip)).toBe(esperada);
  });
});

describe('imprimirEpos', () => {
  afterEach(() => vi.useRealTimers());

  it('POST sin CORS a la ruta del servicio, texto XML', async () => {
    const f = vi.fn(async () => new Response(null));
    expect(await imprimirEpos('10.0.0.7', ['Hola'], f as unknown as typeof fetch)).toBe(true);
    const [url, init] = f.mock.calls[0]! as unknown as [string, RequestInit];
    expect(url).toBe('http://10.0.0.7/cgi-bin/epos/service.cgi?devid=local_printer&timeout=8000');
    expect(init).toMatchObject({
      method: 'POST',
      mode: 'no-cors',
      headers: { 'Content-Type': 'text/xml; charset=utf-8' },
    });
    expect(init.body).toBe(cuerpoEpos(['Hola']));
  });

  it('una dirección que mandaría el ticket a otro lado no hace petición', async () => {
    const f = vi.fn(async () => new Response(null));
    expect(await imprimirEpos('evil.example/x?', ['Hola'], f as unknown as typeof fetch)).toBe(false);
    expect(f).not.toHaveBeenCalled();
  });

  it('un fallo de red es false; una impresora muda se aborta a los 4 s', async () => {
    expect(
      await imprimirEpos('10.0.0.7', ['x'], (async () => Promise.reject(new TypeError('red'))) as typeof fetch),
    ).toBe(false);
    vi.useFakeTimers();
    const muda = ((_u: string, init: RequestInit) =>
      new Promise((_ok, mal) =>
        init.signal!.addEventListener('abort', () => mal(new DOMException('abort', 'AbortError'))),
      )) as unknown as typeof fetch;
    let resultado: boolean | null = null;
    void imprimirEpos('10.0.0.7', ['x'], muda).then((v) => (resultado = v));
    await vi.advanceTimersByTimeAsync(3_900);
    expect(resultado).toBeNull();
    await vi.advanceTimersByTimeAsync(200);
    expect(resultado).toBe(false);
  });
});

const generica: Impresora = {
  id: 'i1',
  nombre: 'Caja',
  ip: '10.0.0.9',
  ancho: '58',
  marca: 'generica',
  puerto: 9101,
  estacionId: null,
  activa: true,
};
const epson: Impresora = { ...generica, id: 'i2', nombre: 'Epson', marca: 'epson', ip: '10.0.0.8' };

function registro(impresoras: Impresora[]): Registro {
  return registroVacio({
    ajustes: { id: 'unico', negocio: { nombreComercial: 'La Cantina' }, impresoras },
    cuentas: [cuenta('c1')],
    lineas: [linea('c1', 'Tacos', 95)],
  });
}

/** A hub transport whose printing relay records each call and answers as told. */
function conImpresion(r: Registro, answer: () => Promise<boolean>) {
  const envios: { ip: string; puerto: number; bytes: Uint8Array }[] = [];
  const t: Transporte = {
    ...cajaFalsa(r).t,
    imprimir: async (ip, puerto, bytes) => {
      envios.push({ ip, puerto, bytes });
      return answer();
    },
  };
  return { t, envios };
}

describe('impresión cruda y por marca', () => {
  afterEach(() => {
    cerrarPestana();
    vi.unstubAllGlobals();
  });

  it('en caja o lan va por la caja con el puerto de la impresora (9100 sin él)', async () => {
    const r = registro([generica]);
    const { t, envios } = conImpresion(r, async () => true);
    await iniciarCon('lan', t);
    expect(hayImpresionCruda()).toBe(true);
    const bytes = Uint8Array.of(1, 2, 3);
    expect(await imprimirCrudo(generica, bytes)).toBe(true);
    expect(await imprimirCrudo({ ...generica, puerto: undefined }, bytes)).toBe(true);
    expect(envios.map((e) => [e.ip, e.puerto, [...e.bytes]])).toEqual([
      ['10.0.0.9', 9101, [1, 2, 3]],
      ['10.0.0.9', 9100, [1, 2, 3]],
    ]);
    // Not a raw printer: never relayed.
    expect(await imprimirCrudo(epson, bytes)).toBe(false);
    expect(envios).toHaveLength(2);
  });

  it.each([
    ['la caja la rechaza', async () => false],
    ['el transporte lanza', async () => Promise.reject(new Error('x'))],
  ])('%s → false', async (_caso, answer) => {
    const r = registro([generica]);
    await iniciarCon('caja', conImpresion(r, answer).t);
    expect(await imprimirTicketCuenta(r, modeloTicket(r, r.cuentas[0]!))).toBe(false);
  });

  it('sin caja (demo) la genérica no se alcanza y no se intenta', async () => {
    await iniciarCon('demo', null);
    expect(hayImpresionCruda()).toBe(false);
    expect(await imprimirCrudo(generica, Uint8Array.of(1))).toBe(false);
  });

  it('la impresora de caja decide el camino: bytes del ticket, de líneas o de prueba; Epson por ePOS', async () => {
    const r = registro([generica]);
    const { t, envios } = conImpresion(r, async () => true);
    await iniciarCon('caja', t);
    const m = modeloTicket(r, r.cuentas[0]!);
    expect(await imprimirTicketCuenta(r, m)).toBe(true);
    expect(await imprimirLineas(r, ['**CORTE'])).toBe(true);
    expect(await probarImpresora(r, generica)).toBe(true);
    const textos = envios.map((e) => String.fromCharCode(...e.bytes));
    expect(textos[0]).toContain('TOTAL');
    expect(textos[1]).toContain('\x1b\x45\x01CORTE\n');
    expect(textos[2]).toContain('VELANTRO');

    const f = vi.fn(async () => new Response(null));
    vi.stubGlobal('fetch', f);
    const conEpson = registro([epson]);
    expect(await imprimirTicketCuenta(conEpson, m)).toBe(true);
    expect(await probarImpresora(conEpson, epson)).toBe(true);
    expect(await imprimirLineas(conEpson, ['**CORTE', '====='])).toBe(true);
    const url = 'http://10.0.0.8/cgi-bin/epos/service.cgi?devid=local_printer&timeout=8000';
    expect(f.mock.calls.map((c) => (c as unknown[])[0])).toEqual([url, url, url]);
    const cuerpo = (n: number) => ((f.mock.calls[n] as unknown[])[1] as RequestInit).body as string;
    expect(cuerpo(0)).toContain('<text>TOTAL: $95.00&#10;</text>');
    expect(cuerpo(1)).toContain('Si lees esto, la impresora quedó lista.');
    expect(cuerpo(2)).toContain('<text>CORTE&#10;</text><text>=====&#10;</text>');
    expect(envios).toHaveLength(3);
  });

  it('sin impresora de caja no hay a dónde mandar', async () => {
    const r = registro([{ ...generica, estacionId: 'est-cocina' }]);
    const { t, envios } = conImpresion(r, async () => true);
    await iniciarCon('caja', t);
    expect(await imprimirTicketCuenta(r, modeloTicket(r, r.cuentas[0]!))).toBe(false);
    expect(await imprimirLineas(r, ['x'])).toBe(false);
    expect(envios).toHaveLength(0);
  });
});
