// The invoicing rules: amounts, validation, which tickets can be invoiced, the global periods (run with
// TZ=America/Mexico_City) and the exact requests.
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  buscarTicket,
  desglosarIva,
  facturacionDeFabrica,
  faltaParaFacturar,
  foliosFacturados,
  formaPagoSat,
  horasRestantes,
  nuevaFactura,
  periodoGlobal,
  periodosGlobalesPendientes,
  REGIMENES_FISCALES,
  redondear,
  rfcValido,
  solicitudFactura,
  solicitudFacturaGlobal,
  ticketsFacturables,
  totalesSolicitud,
  validarReceptor,
  type ConfigFacturacion,
  type Receptor,
} from '../../src/facturacion/modelo';
import type { Registro } from '../../src/registro/tipos';
import { cuenta, linea, registroVacio } from '../soporte';

afterEach(() => {
  vi.useRealTimers();
});

describe('redondeo y desglose del IVA', () => {
  it.each([
    [1.005, 1.01],
    [2.675, 2.68],
    [-1.005, -1.01],
    [0.125, 0.13],
    [86.2068, 86.21],
    [1e-7, 0],
  ])('redondear(%s) = %s', (x, r) => expect(redondear(x)).toBe(r));

  it.each([
    [116, 0.16, { subtotal: 100, iva: 16, total: 116 }],
    [0.01, 0.16, { subtotal: 0.01, iva: 0, total: 0.01 }],
    [100, 0.16, { subtotal: 86.21, iva: 13.79, total: 100 }],
    [2.675, 0.16, { subtotal: 2.31, iva: 0.37, total: 2.68 }],
    // a rate of 100 %: no base near 0.01 / 2 holds the VAT within tolerance, every offset is tried and
    // the plain split is the answer
    [0.01, 1, { subtotal: 0.01, iva: 0, total: 0.01 }],
    [0.03, 3, { subtotal: 0.01, iva: 0.02, total: 0.03 }],
  ])('desglosarIva(%s, %s)', (total, tasa, esperado) => {
    const d = desglosarIva(total, tasa);
    expect(d).toEqual(esperado);
    expect(redondear(d.subtotal + d.iva)).toBe(d.total);
  });

  it('cada total de 0.01 a 300.00 al 16 %: suma exacta y el IVA dentro de la tolerancia', () => {
    for (let c = 1; c <= 30_000; c++) {
      const { subtotal, iva, total } = desglosarIva(c / 100, 0.16);
      expect(Math.round(subtotal * 100) + Math.round(iva * 100)).toBe(c);
      expect(Math.abs(iva - subtotal * 0.16)).toBeLessThan(0.01 + 1e-9);
      expect(total).toBe(c / 100);
    }
  });
});

describe('RFC, receptor y lo que le falta al negocio', () => {
  it.each([
    ['ABC010203AB1', true], // empresa, 12
    ['ABCD010203AB1', true], // persona, 13
    ['ÑAB010203AB1', true],
    ['A&B010203XYA', true],
    ['  abcd010203ab1 ', true],
    ['ABCD011303AB1', false], // mes 13
    ['ABCD010232AB1', false], // día 32
    ['ABCD010203ABB', false], // último ni A ni dígito
    ['AB010203AB1', false],
    ['XAXX010101000', true],
    ['xexx010101000', true],
    ['', false],
  ])('rfcValido(%j) = %s', (rfc, ok) => expect(rfcValido(rfc)).toBe(ok));

  const bueno: Receptor = {
    rfc: 'ABCD010203AB1',
    nombre: 'Ana Pérez',
    regimen: '612',
    cp: '06000',
    usoCfdi: 'G03',
    correo: 'ana@correo.mx',
  };
  it.each<[string, Partial<Receptor>, string | null]>([
    ['completo', {}, null],
    [
      'RFC mal',
      { rfc: 'ABC', nombre: '' },
      'El RFC no tiene el formato correcto (12 letras/números para empresa, 13 para persona)',
    ],
    ['sin nombre', { nombre: '  ', cp: '1' }, 'Falta el nombre o razón social tal como aparece en la constancia'],
    ['CP de 4', { cp: '0600', regimen: 'x' }, 'El código postal debe tener 5 dígitos'],
    ['régimen fuera del catálogo', { regimen: '999', usoCfdi: 'x' }, 'Elige el régimen fiscal del receptor'],
    ['empresa con 612', { rfc: 'ABC010203AB1' }, 'Ese régimen no aplica a una empresa (RFC de 12 caracteres)'],
    ['persona con 601', { regimen: '601', usoCfdi: 'x' }, 'Ese régimen no aplica a una persona física'],
    ['uso fuera del catálogo', { usoCfdi: 'Z99' }, 'Elige el uso del CFDI'],
    [
      'público en general con G03',
      { rfc: 'XAXX010101000', regimen: '616' },
      'El uso «G03» no es compatible con el régimen 616',
    ],
    ['público en general con S01', { rfc: 'XAXX010101000', regimen: '616', usoCfdi: 'S01' }, null],
    [
      'D01 con 601',
      { rfc: 'ABC010203AB1', regimen: '601', usoCfdi: 'D01' },
      'El uso «D01» no es compatible con el régimen 601',
    ],
    ['correo sin punto', { correo: 'ana@correo' }, 'El correo no parece válido'],
    ['correo con blanco', { correo: 'a na@correo.mx' }, 'El correo no parece válido'],
    ['sin correo', { correo: '' }, null],
  ])('validarReceptor: %s', (_n, cambios, esperado) =>
    expect(validarReceptor({ ...bueno, ...cambios })).toBe(esperado),
  );

  it('faltaParaFacturar, en su orden', () => {
    const cfg = facturacionDeFabrica();
    const pasos: [Partial<ConfigFacturacion>, string | null][] = [
      [{}, 'El RFC del negocio no es válido'],
      [
        { emisor: { rfc: 'XAXX010101000', nombre: 'X', regimen: '612', cp: '06000' } },
        'El RFC del negocio no es válido',
      ],
      [
        { emisor: { rfc: 'ABCD010203AB1', nombre: '', regimen: '612', cp: '' } },
        'Falta el nombre o razón social del negocio (sin S.A. de C.V., tal como en la constancia)',
      ],
      [
        { emisor: { rfc: 'ABCD010203AB1', nombre: 'LA FONDA', regimen: '612', cp: '6000' } },
        'Falta el código postal fiscal del negocio (5 dígitos)',
      ],
      [
        { emisor: { rfc: 'ABCD010203AB1', nombre: 'LA FONDA', regimen: '000', cp: '06000' } },
        'Elige el régimen fiscal del negocio',
      ],
      [
        { emisor: { rfc: 'ABCD010203AB1', nombre: 'LA FONDA', regimen: '612', cp: '06000' } },
        'Falta cargar el CSD (certificado de sello) del negocio en el PAC',
      ],
      [
        { csdCargado: true, servicio: { url: 'https://pac.example', token: '' } },
        'Falta el servicio de timbrado (lo configura el proveedor)',
      ],
      [{ servicio: { url: '', token: 't' } }, 'Falta el servicio de timbrado (lo configura el proveedor)'],
      [{ servicio: { url: 'https://pac.example', token: '', tieneToken: true } }, null],
    ];
    let actual: ConfigFacturacion = cfg;
    for (const [cambio, esperado] of pasos) {
      actual = { ...actual, ...cambio };
      expect(faltaParaFacturar(actual)).toBe(esperado);
    }
  });

  it('cada régimen del catálogo se ofrece a persona, a empresa o a ambas', () => {
    expect(REGIMENES_FISCALES.filter((r) => r.fisica && r.moral).map((r) => r.clave)).toEqual(['610', '626']);
    expect(REGIMENES_FISCALES.every((r) => r.fisica || r.moral)).toBe(true);
  });
});

/** A cut kept on `fecha` with tickets {folio, total, pagos}. */
function corte(id: string, fecha: string, tickets: { folio: number | null; total: number; pagos?: unknown[] }[]) {
  return {
    id,
    turnoId: `t-${id}`,
    fecha,
    ventaTotal: 0,
    tickets: tickets.map((t) => ({
      cuentaNombre: 'Cuenta',
      mesaNombre: 'Mesa 1',
      renglones: [{ texto: '1× Taco', monto: t.total }],
      ...t,
    })),
  };
}

function factura(folios: number[], estatus: 'vigente' | 'cancelada' = 'vigente') {
  return {
    id: `f${folios.join('-')}${estatus}`,
    estatus,
    tickets: folios.map((folioTicket) => ({ folioTicket, corteId: 'k', total: 1 })),
  };
}

describe('tickets facturables', () => {
  const base = (): Registro =>
    registroVacio({
      rev: 3,
      cortes: [
        corte('k1', '2025-03-02T03:30:00.000Z', [
          { folio: 1, total: 50 },
          { folio: 2, total: 0 },
          { folio: null, total: 30 },
          { folio: 3, total: 10.005 },
        ]) as never,
      ],
      mesas: [{ id: 'mesa-a', nombre: 'Terraza', orden: 1 }],
      cuentas: [
        cuenta('c1', { folio: 7, estatus: 'pagada', pagos: [{ metodo: 'Efectivo', monto: 40 }] }),
        cuenta('c2', { folio: 8, estatus: 'abierta' }),
      ],
      lineas: [linea('c1', 'Taco', 40), linea('c2', 'Taco', 10)],
      facturas: [factura([1], 'cancelada')],
    });

  it('de los cortes y de las cuentas pagadas del turno, el folio más alto primero', () => {
    const t = ticketsFacturables(base());
    expect(t.map((x) => [x.folio, x.corteId, x.total])).toEqual([
      [7, null, 40],
      [3, 'k1', 10.01],
      [1, 'k1', 50],
    ]);
    expect(t[0]).toMatchObject({
      mesa: 'Terraza',
      cuenta: 'Cuenta única',
      renglones: [],
      pagos: [{ metodo: 'Efectivo', monto: 40 }],
    });
    expect(t[2]).toMatchObject({ mesa: 'Mesa 1', renglones: ['1× Taco'], fecha: '2025-03-02T03:30:00.000Z' });
  });

  it('una factura vigente saca su ticket; la cancelada lo deja', () => {
    const r = base();
    r.facturas = [factura([1], 'cancelada'), factura([3, 7])];
    expect([...foliosFacturados(r)].sort()).toEqual([3, 7]);
    expect(ticketsFacturables(r).map((x) => x.folio)).toEqual([1]);
    expect(buscarTicket(r, ' 1 ')?.folio).toBe(1);
    expect(buscarTicket(r, '3')).toBeUndefined();
    expect(buscarTicket(r, 'uno')).toBeUndefined();
  });

  it('una vez por revisión del registro', () => {
    const r = base();
    const a = ticketsFacturables(r);
    expect(ticketsFacturables(r)).toBe(a);
    r.rev += 1;
    expect(ticketsFacturables(r)).not.toBe(a);
  });

  it('un corte se lee una vez, y otra vez si el mismo id trae otros tickets (un respaldo restaurado)', () => {
    const a = ticketsFacturables(base());
    const b = ticketsFacturables(base());
    expect(b.find((t) => t.folio === 1)).toBe(a.find((t) => t.folio === 1));
    const otro = base();
    otro.cortes = [
      corte('k1', '2025-03-02T03:30:00.000Z', [
        { folio: 1, total: 50 },
        { folio: 2, total: 0 },
        { folio: null, total: 30 },
        { folio: 3, total: 99 },
      ]) as never,
    ];
    expect(ticketsFacturables(otro).find((t) => t.folio === 3)?.total).toBe(99);
  });

  it('facturas sin tickets ni estatus no rompen nada', () => {
    const r = base();
    r.facturas = [{ id: 'x' }, { id: 'y', estatus: 'vigente', tickets: 'mal' }, null as never];
    expect(ticketsFacturables(r).map((x) => x.folio)).toEqual([7, 3, 1]);
  });
});

describe('periodos globales (hora de la Ciudad de México)', () => {
  it('la zona horaria de la prueba', () => {
    expect(new Date('2025-03-02T03:30:00.000Z').getHours()).toBe(21); // 1 de marzo, 21:30
  });

  it.each([
    ['2025-03-09', '01', '2025-03-09', '2025-03-09'],
    ['2025-03-09', '02', '2025-03-03', '2025-03-09'], // domingo: su semana empezó el lunes 3
    ['2025-03-10', '02', '2025-03-10', '2025-03-16'], // lunes
    ['2024-02-10', '04', '2024-02-01', '2024-02-29'], // febrero bisiesto
    ['2025-02-10', '04', '2025-02-01', '2025-02-28'],
    ['2024-12-31', '02', '2024-12-30', '2025-01-05'],
  ])('periodoGlobal(%s, %s)', (dia, p, inicio, fin) => expect(periodoGlobal(dia, p)).toEqual({ inicio, fin }));

  function conCortes(): Registro {
    return registroVacio({
      rev: 1,
      cortes: [
        // 1 de marzo a las 21:30 locales (ya 2 de marzo en UTC)
        corte('k1', '2025-03-02T03:30:00.000Z', [{ folio: 1, total: 116 }]),
        corte('k2', '2025-03-03T05:00:00.000Z', [
          { folio: 2, total: 58 },
          { folio: 3, total: 58 },
        ]),
        corte('k0', '2025-02-20T20:00:00.000Z', [{ folio: 9, total: 10 }]),
      ] as never,
    });
  }
  const cfg = (cambios: Partial<ConfigFacturacion> = {}): ConfigFacturacion => ({
    ...facturacionDeFabrica(),
    activa: true,
    activaDesde: '2025-02-25',
    ...cambios,
  });

  it('diaria: el día de hoy no está pendiente hasta mañana; vence al cierre del día + 72 h', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-03-02T18:00:00.000Z')); // 2 de marzo, mediodía
    const r = conCortes();
    const p = periodosGlobalesPendientes(r, cfg({ periodicidadGlobal: '01' }));
    expect(p.map((x) => [x.clave, x.tickets.map((t) => t.folio)])).toEqual([['2025-03-01_2025-03-01', [1]]]);
    expect(p[0]).toMatchObject({ inicio: '2025-03-01', fin: '2025-03-01', mes: '03', anio: 2025 });
    expect(p[0]!.vence).toBe(new Date('2025-03-05T05:59:59.000Z').toISOString()); // 4 de marzo 23:59:59 locales
    expect(horasRestantes(p[0]!.vence)).toBe(60);
    vi.setSystemTime(new Date('2025-03-04T07:00:00.000Z')); // 4 de marzo, 01:00
    const despues = periodosGlobalesPendientes(r, cfg({ periodicidadGlobal: '01' }));
    expect(despues.map((x) => x.clave)).toEqual(['2025-03-01_2025-03-01', '2025-03-02_2025-03-02']);
    expect(despues[1]!.tickets.map((t) => t.folio)).toEqual([3, 2]);
  });

  it('nada antes de activaDesde, ni sin ella; una factura cancelada devuelve su ticket al periodo', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-04-10T18:00:00.000Z'));
    const r = conCortes();
    expect(periodosGlobalesPendientes(r, cfg({ activaDesde: undefined }))).toEqual([]);
    const todo = periodosGlobalesPendientes(r, cfg({ activaDesde: '2025-02-01' }));
    expect(todo.map((x) => x.clave)).toEqual(['2025-02-01_2025-02-28', '2025-03-01_2025-03-31']);
    const mensual = periodosGlobalesPendientes(r, cfg());
    expect(mensual.map((x) => [x.clave, x.tickets.map((t) => t.folio)])).toEqual([
      ['2025-03-01_2025-03-31', [3, 2, 1]],
    ]);
    r.facturas = [factura([1, 2, 3])];
    r.rev += 1;
    expect(periodosGlobalesPendientes(r, cfg())).toEqual([]);
    r.facturas = [factura([1, 2, 3], 'cancelada')];
    r.rev += 1;
    expect(periodosGlobalesPendientes(r, cfg())[0]!.tickets).toHaveLength(3);
  });

  it('semanal: de lunes a domingo, pendiente desde el lunes siguiente', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-03-09T18:00:00.000Z')); // domingo 9
    const r = conCortes();
    r.cortes.push(corte('k3', '2025-03-06T02:00:00.000Z', [{ folio: 4, total: 20 }]) as never); // miércoles 5, 20:00
    const semana = periodosGlobalesPendientes(r, cfg({ periodicidadGlobal: '02' }));
    // el corte del domingo 2 a las 23:00 (ya lunes en UTC) es de la semana que terminó ese domingo
    expect(semana.map((x) => [x.clave, x.tickets.map((t) => t.folio)])).toEqual([['2025-02-24_2025-03-02', [3, 2, 1]]]);
    vi.setSystemTime(new Date('2025-03-10T18:00:00.000Z')); // lunes 10
    expect(periodosGlobalesPendientes(r, cfg({ periodicidadGlobal: '02' })).map((x) => x.clave)).toEqual([
      '2025-02-24_2025-03-02',
      '2025-03-03_2025-03-09',
    ]);
  });

  it('los tickets del turno abierto no entran a un periodo', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-06-10T18:00:00.000Z'));
    const r = registroVacio({
      cuentas: [cuenta('c1', { folio: 5, estatus: 'pagada' })],
      lineas: [linea('c1', 'Taco', 20)],
    });
    expect(ticketsFacturables(r)).toHaveLength(1);
    expect(periodosGlobalesPendientes(r, cfg())).toEqual([]);
  });
});

describe('forma de pago y solicitudes', () => {
  const cfg: ConfigFacturacion = {
    ...facturacionDeFabrica(),
    emisor: { rfc: 'abcd010203ab1', nombre: 'la fonda', regimen: '612', cp: '06000' },
    formasPago: { Efectivo: '01', Tarjeta: '04', Vales: '08' },
  };
  it.each<[string, unknown[], string]>([
    ['sin pagos', [], '01'],
    [
      'el mayor',
      [
        { metodo: 'Efectivo', monto: 80 },
        { metodo: 'Vales', monto: 120 },
      ],
      '08',
    ],
    [
      'iguales: el primero',
      [
        { metodo: 'Tarjeta', monto: 50 },
        { metodo: 'Efectivo', monto: 50 },
      ],
      '04',
    ],
    ['por nombre: tarjeta', [{ metodo: 'Tarjeta de débito BBVA', monto: 1 }], '04'],
    ['por nombre: transferencia', [{ metodo: 'TRANSFERENCIA SPEI', monto: 1 }], '03'],
    ['por nombre: efectivo', [{ metodo: 'Efectivo USD', monto: 1 }], '01'],
    ['desconocido', [{ metodo: 'Cupón', monto: 1 }], '99'],
  ])('formaPagoSat: %s', (_n, pagos, clave) => expect(formaPagoSat(cfg, pagos)).toBe(clave));
  it('sin la clave de Vales en la tabla: 99', () => {
    expect(
      formaPagoSat({ ...cfg, formasPago: { Efectivo: '01' } }, [
        { metodo: 'Efectivo', monto: 80 },
        { metodo: 'Vales', monto: 120 },
      ]),
    ).toBe('99');
  });

  const ticket = {
    folio: 42,
    corteId: 'k1',
    fecha: '',
    mesa: '',
    cuenta: '',
    total: 116,
    pagos: [{ metodo: 'Tarjeta', monto: 116 }],
    renglones: [],
  };

  it('la solicitud de un ticket, miembros en orden', () => {
    const s = solicitudFactura(
      cfg,
      { rfc: 'abc010203ab1', nombre: 'Tacos sa', regimen: '601', cp: '01000', usoCfdi: 'G03' },
      ticket,
      7,
    );
    expect(JSON.stringify(s)).toBe(
      JSON.stringify({
        NameId: '1',
        CfdiType: 'I',
        Serie: 'A',
        Folio: '7',
        Currency: 'MXN',
        ExpeditionPlace: '06000',
        PaymentForm: '04',
        PaymentMethod: 'PUE',
        Issuer: { Rfc: 'ABCD010203AB1', Name: 'LA FONDA', FiscalRegime: '612' },
        Receiver: { Rfc: 'ABC010203AB1', Name: 'TACOS SA', CfdiUse: 'G03', FiscalRegime: '601', TaxZipCode: '01000' },
        Items: [
          {
            ProductCode: '90101500',
            IdentificationNumber: '000042',
            Description: 'Consumo de alimentos y bebidas · ticket 000042',
            Unit: 'Unidad de servicio',
            UnitCode: 'E48',
            UnitPrice: 100,
            Quantity: 1,
            Subtotal: 100,
            TaxObject: '02',
            Taxes: [{ Name: 'IVA', Base: 100, Rate: 0.16, Total: 16, IsRetention: false }],
            Total: 116,
          },
        ],
      }),
    );
    expect(totalesSolicitud(s)).toEqual({ subtotal: 100, iva: 16, total: 116 });
  });

  it('la global de un periodo: un renglón por ticket, su desglose propio y la suma en centavos', () => {
    const periodo = {
      clave: '2025-03-01_2025-03-31',
      inicio: '2025-03-01',
      fin: '2025-03-31',
      mes: '03',
      anio: 2025,
      vence: '',
      tickets: [
        ticket,
        { ...ticket, folio: 43, total: 100, pagos: [{ metodo: 'Efectivo', monto: 100 }] },
        { ...ticket, folio: 44, total: 0.1, pagos: [] },
      ],
    };
    const s = solicitudFacturaGlobal({ ...cfg, periodicidadGlobal: '04' }, periodo, 3);
    expect(Object.keys(s)).toEqual([
      'NameId',
      'CfdiType',
      'Serie',
      'Folio',
      'Currency',
      'ExpeditionPlace',
      'PaymentForm',
      'PaymentMethod',
      'Issuer',
      'Receiver',
      'GlobalInformation',
      'Items',
    ]);
    expect(s).toMatchObject({
      Serie: 'G',
      Folio: '3',
      PaymentForm: '04',
      Receiver: {
        Rfc: 'XAXX010101000',
        Name: 'PUBLICO EN GENERAL',
        CfdiUse: 'S01',
        FiscalRegime: '616',
        TaxZipCode: '06000',
      },
      GlobalInformation: { Periodicity: '04', Months: '03', Year: 2025 },
    });
    expect(Object.keys(s.Items[0]!)).toEqual([
      'ProductCode',
      'IdentificationNumber',
      'Description',
      'Unit',
      'UnitCode',
      'UnitPrice',
      'Quantity',
      'Subtotal',
      'TaxObject',
      'Taxes',
      'Total',
    ]);
    expect(
      s.Items.map((i) => [
        i.ProductCode,
        i.IdentificationNumber,
        i.Description,
        i.Unit,
        i.UnitCode,
        i.Subtotal,
        i.Total,
      ]),
    ).toEqual([
      ['01010101', '000042', 'Venta', 'Actividad', 'ACT', 100, 116],
      ['01010101', '000043', 'Venta', 'Actividad', 'ACT', 86.21, 100],
      ['01010101', '000044', 'Venta', 'Actividad', 'ACT', 0.09, 0.1],
    ]);
    expect(totalesSolicitud(s)).toEqual({ subtotal: 186.3, iva: 29.8, total: 216.1 });
  });

  it('nuevaFactura: id nuevo y la hora, con los datos encima', () => {
    const f = nuevaFactura({ tipo: 'individual', folio: '7', estatus: 'vigente' });
    const g = nuevaFactura({ tipo: 'individual', folio: '8', estatus: 'vigente' });
    expect(f.id).not.toBe(g.id);
    expect(Number.isNaN(Date.parse(f.hora!))).toBe(false);
    expect(f).toMatchObject({ tipo: 'individual', folio: '7', estatus: 'vigente' });
  });
});
