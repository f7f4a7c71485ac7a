// The account ticket from settings to bytes and ePOS lines, the cut's lines ticket and the printer test.
import { describe, expect, it } from 'vitest';
import { formatoFechaHora } from '../../src/comun/formatos';
import { textoACp858 } from '../../src/impresion/escpos';
import { bytesLineas, bytesPrueba, bytesTicketCuenta, lineasEpos } from '../../src/impresion/flujos';
import { encabezadoTicket, impresoraDeCaja, modeloPrueba, modeloTicket } from '../../src/impresion/modelo';
import { ticketDeFabrica } from '../../src/registro/ajustes';
import type { Registro } from '../../src/registro/tipos';
import { cuenta, linea, registroVacio } from '../soporte';

const NEGOCIO = {
  nombreComercial: 'La Cantina',
  razonSocial: 'Cantina SA de CV',
  rfc: 'CAN010101AB1',
  domicilio: 'Av. Juárez 10',
  ciudad: 'Puebla',
  cp: '72000',
  telefono: '222 555 0101',
  redes: '@lacantina',
};
const AHORA = new Date('2025-03-01T22:30:00Z');

function registro(ajustes: Record<string, unknown> = {}, cambios: Partial<Registro> = {}): Registro {
  return registroVacio({
    ajustes: { id: 'unico', negocio: NEGOCIO, logoUrl: null, ticket: ticketDeFabrica(), ...ajustes },
    mesas: [{ id: 'mesa-a', nombre: 'Mesa 4', orden: 1 }],
    lineas: [
      linea('c1', 'Tacos', 95, { extras: [{ nombre: 'Queso', monto: 15 }], precio: 110 }),
      linea('c1', 'Refresco', 35),
      linea('c1', 'Refresco', 35),
    ],
    ...cambios,
  });
}

/** The printable text of a byte stream, commands and all, read back through the same code page. */
const comoTexto = (b: Uint8Array) => String.fromCharCode(...b);
const cp = (s: string) => String.fromCharCode(...textoACp858(s));

describe('encabezadoTicket', () => {
  it('los ajustes de fábrica: logo solo con logoUrl, nombre, domicilio, ciudad con C.P., teléfono', () => {
    expect(encabezadoTicket(registro().ajustes)).toEqual([
      { tipo: 'titulo', texto: 'La Cantina' },
      { tipo: 'linea', texto: 'Av. Juárez 10' },
      { tipo: 'linea', texto: 'Puebla · C.P. 72000' },
      { tipo: 'linea', texto: 'Tel: 222 555 0101' },
    ]);
    expect(encabezadoTicket(registro({ logoUrl: 'data:image/png;base64,AA' }).ajustes)[0]).toEqual({ tipo: 'logo' });
  });

  it('en el orden guardado, con las entradas ocultas de fábrica visibles y los datos vacíos fuera', () => {
    const todo = ['redes', 'rfc', 'razon', 'ciudad', 'telefono', 'nombre'].map((campo) => ({ campo, visible: true }));
    const ajustes = {
      ticket: { ...ticketDeFabrica(), encabezado: todo },
      negocio: { ...NEGOCIO, ciudad: '', telefono: '' },
    };
    expect(encabezadoTicket(registro(ajustes).ajustes)).toEqual([
      { tipo: 'linea', texto: '@lacantina' },
      { tipo: 'linea', texto: 'RFC: CAN010101AB1' },
      { tipo: 'linea', texto: 'Cantina SA de CV' },
      { tipo: 'linea', texto: 'C.P. 72000' },
      { tipo: 'titulo', texto: 'La Cantina' },
    ]);
  });
});

describe('modeloTicket', () => {
  it('una cuenta abierta con los ajustes de fábrica: sin folio ni pagos, con las leyendas', () => {
    const r = registro();
    const c = cuenta('c1', {
      nombre: 'Luis',
      orden: 12,
      creadaPor: 'Ana',
      descuentos: [{ id: 'd', tipo: 'monto', valor: 10, por: 'Ana', hora: '' }],
    });
    expect(modeloTicket(r, c, AHORA)).toEqual({
      encabezado: encabezadoTicket(r.ajustes),
      cuerpo: [formatoFechaHora(AHORA), 'Orden: 12', 'Mesa: Mesa 4 — Luis', 'Atendió: Ana'],
      renglones: [
        { texto: '1× Tacos', detalle: 'extra: Queso (+$15.00)', monto: 110 },
        { texto: '2× Refresco', detalle: '', monto: 70 },
      ],
      descuentos: 10,
      cargos: [],
      total: 170,
      totalEnLetra: null,
      pagos: [],
      leyendas: ['La propina no está incluida', 'Este ticket no es comprobante fiscal', '¡Gracias por su visita!'],
    });
  });

  it('pagada: folio con seis cifras, los pagos y la propina en tarjeta; importe en letra y leyenda de factura', () => {
    const ticket = { ...ticketDeFabrica(), cuerpo: { ...ticketDeFabrica().cuerpo, totalEnLetra: true } };
    const r = registro({ ticket, facturacion: { activa: true, leyendaTicket: 'Pide tu factura este mes' } });
    const c = cuenta('c1', {
      folio: 123,
      estatus: 'pagada',
      pagos: [
        { metodo: 'Efectivo', monto: 100 },
        { metodo: 'Tarjeta', monto: 80 },
      ] as never,
      propinaTarjeta: 20,
      cargos: [{ nombre: 'Servicio', tipo: 'porcentaje', valor: 10 }],
    });
    const m = modeloTicket(r, c, AHORA);
    expect(m.cuerpo).toContain('Folio: 000123');
    expect(m.pagos).toEqual(['Efectivo: $100.00', 'Tarjeta: $80.00', 'Propina en tarjeta: $20.00']);
    expect(m.cargos).toEqual([{ texto: 'Servicio (10%)', monto: 18 }]);
    expect(m.totalEnLetra).toBe('CIENTO NOVENTA Y OCHO PESOS 00/100 M.N.');
    expect(m.leyendas.at(-1)).toBe('Pide tu factura este mes');
  });

  it('con los interruptores del cuerpo apagados no hay líneas de cuerpo, aunque la cuenta tenga folio', () => {
    const apagados = {
      fechaHora: false,
      folio: false,
      orden: false,
      mesaCuenta: false,
      responsable: false,
      totalEnLetra: false,
    };
    const r = registro({ ticket: { ...ticketDeFabrica(), cuerpo: apagados } });
    expect(modeloTicket(r, cuenta('c1', { folio: 9, estatus: 'pagada' }), AHORA).cuerpo).toEqual([]);
  });

  it('sin ajustes de ticket lee los de fábrica; una mesa que ya no está sale como —', () => {
    const r = registro({ ticket: undefined }, { mesas: [] });
    const m = modeloTicket(r, cuenta('c1', { nombre: 'Ana' }), AHORA);
    expect(m.cuerpo).toContain('Mesa: — — Ana');
    expect(m.leyendas).toHaveLength(3);
  });
});

describe('impresoraDeCaja', () => {
  const imp = (id: string, x: Record<string, unknown>) => ({
    id,
    nombre: id,
    ip: '10.0.0.9',
    marca: 'generica',
    estacionId: null,
    activa: true,
    ...x,
  });
  it.each([
    ['ninguna', [], null],
    [
      'la primera activa sin estación con ip',
      [
        imp('cocina', { estacionId: 'est-cocina' }),
        imp('apagada', { activa: false }),
        imp('sin-ip', { ip: '  ' }),
        imp('caja', {}),
        imp('otra', {}),
      ],
      'caja',
    ],
    ['solo de estaciones', [imp('barra', { estacionId: 'est-barra' })], null],
  ])('%s', (_caso, impresoras, id) => {
    expect(impresoraDeCaja({ id: 'unico', impresoras })?.id ?? null).toBe(id);
  });
});

describe('bytes del ticket de cuenta', () => {
  const c = cuenta('c1', { nombre: 'Luis', orden: 12 });

  it('abre con la página 858, el TOTAL en doble altura y negritas, y cierra con el corte', () => {
    const b = bytesTicketCuenta(modeloTicket(registro(), c, AHORA), '80');
    const t = comoTexto(b);
    expect([...b.slice(0, 5)]).toEqual([0x1b, 0x40, 0x1b, 0x74, 0x13]);
    expect([...b.slice(-8)]).toEqual([0x0a, 0x0a, 0x0a, 0x0a, 0x1d, 0x56, 0x42, 0x00]);
    expect(t).toContain('\x1b\x45\x01\x1d\x21\x01TOTAL' + ' '.repeat(48 - 5 - 7) + '$180.00\n\x1d\x21\x00\x1b\x45\x00');
    // The business name in double width and height, the detail indented under its row.
    expect(t).toContain('\x1b\x45\x01\x1d\x21\x11La Cantina\n\x1d\x21\x00');
    expect(t).toContain('\n   extra: Queso (+$15.00)\n');
    expect(t).not.toContain('\x1b\x70');
    expect(t).not.toContain('Folio');
    expect(t).not.toContain('Efectivo');
    expect(t).toContain('\n\x1b\x61\x01' + cp('La propina no está incluida\n'));
  });

  it('pagada en 58 mm: folio 000123 y los pagos; el cajón solo cuando se pide', () => {
    const pagada = cuenta('c1', {
      folio: 123,
      estatus: 'pagada',
      pagos: [{ metodo: 'Efectivo', monto: 180 }] as never,
    });
    const t = comoTexto(bytesTicketCuenta(modeloTicket(registro(), pagada, AHORA), '58', { abrirCajon: true }));
    expect(t).toContain('Folio: 000123\n');
    expect(t).toContain('Efectivo: $180.00\n');
    expect(t).toContain('-'.repeat(32) + '\n');
    expect(t).not.toContain('-'.repeat(33));
    expect(t).toContain('\x1b\x70\x00\x3c\x78\n\n\n\n\x1d\x56\x42\x00');
  });

  it('los descuentos restan con signo', () => {
    const con = cuenta('c1', { descuentos: [{ id: 'd', tipo: 'monto', valor: 10, por: 'Ana', hora: '' }] });
    expect(comoTexto(bytesTicketCuenta(modeloTicket(registro(), con, AHORA), '58'))).toContain(
      'Descuentos' + ' '.repeat(32 - 10 - 7) + '-$10.00\n',
    );
  });
});

describe('ticket de líneas', () => {
  it.each([
    ['nueve "=" en 58 mm', '=========', '58', '='.repeat(32) + '\n'],
    ['cinco "-" en 80 mm', '-----', '80', '-'.repeat(48) + '\n'],
    ['cuatro "-" se imprimen tal cual', '----', '58', '----\n'],
    ['"**" es negritas sin la marca', '**TOTAL VENTAS', '58', '\x1b\x45\x01TOTAL VENTAS\n\x1b\x45\x00'],
    ['una línea normal', 'Efectivo  $100.00', '58', 'Efectivo  $100.00\n'],
  ])('%s', (_caso, linea, ancho, esperado) => {
    const b = bytesLineas([linea], ancho);
    expect(comoTexto(b.slice(5, -8))).toBe('\x1b\x61\x00' + esperado);
  });
});

describe('prueba de impresora', () => {
  it('genérica: acentos, papel y columnas, la campana antes del corte', () => {
    const t = comoTexto(bytesPrueba({ ancho: '58' }, 'La Cantina', AHORA));
    expect(t).toContain('\x1d\x21\x11VELANTRO\n');
    expect(t).toContain(cp('Acentos: á é í ó ú ñ Ñ ¿? ¡!\n'));
    expect(t).toContain('Papel' + ' '.repeat(32 - 5 - 5) + '58 mm\n');
    expect(t).toContain('Columnas' + ' '.repeat(32 - 8 - 2) + '32\n');
    expect(t.endsWith('\x1b\x42\x02\x02\n\n\n\n\x1d\x56\x42\x00')).toBe(true);
  });

  it('ePOS: el encabezado, la prueba y la fecha, TOTAL en cero y la leyenda', () => {
    const l = lineasEpos(modeloPrueba(registro().ajustes, AHORA));
    expect(l.slice(0, 6)).toEqual([
      'La Cantina',
      'Av. Juárez 10',
      'Puebla · C.P. 72000',
      'Tel: 222 555 0101',
      '-'.repeat(32),
      'Prueba de impresión',
    ]);
    expect(l.slice(-3)).toEqual(['TOTAL: $0.00', '', 'Si lees esto, la impresora quedó lista.']);
  });
});

describe('líneas ePOS del ticket', () => {
  it('encabezado, cuerpo, renglones con dos blancos, descuentos, cargos, total, pagos y leyendas', () => {
    const r = registro({
      ticket: {
        ...ticketDeFabrica(),
        leyendas: [
          { texto: 'Gracias', visible: true },
          { texto: 'Oculta', visible: false },
        ],
      },
    });
    const c = cuenta('c1', {
      nombre: 'Luis',
      orden: 3,
      estatus: 'pagada',
      folio: 7,
      pagos: [{ metodo: 'Efectivo', monto: 188 }] as never,
      descuentos: [{ id: 'd', tipo: 'monto', valor: 10, por: 'Ana', hora: '' }],
      cargos: [{ nombre: 'Servicio', tipo: 'monto', valor: 18 }],
    });
    const raya = '-'.repeat(32);
    expect(lineasEpos(modeloTicket(r, c, AHORA))).toEqual([
      'La Cantina',
      'Av. Juárez 10',
      'Puebla · C.P. 72000',
      'Tel: 222 555 0101',
      raya,
      formatoFechaHora(AHORA),
      'Folio: 000007',
      'Orden: 3',
      'Mesa: Mesa 4 — Luis',
      'Atendió: Ana',
      raya,
      '1× Tacos  $110.00',
      '  extra: Queso (+$15.00)',
      '2× Refresco  $70.00',
      raya,
      'Descuentos: -$10.00',
      'Servicio: $18.00',
      'TOTAL: $188.00',
      'Efectivo: $188.00',
      '',
      'Gracias',
    ]);
  });
});
