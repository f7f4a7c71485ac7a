// Cuts read back: period keys by local date, the sums of a period, the extra rows, the cut as text
// lines, and the PDF pages of a long download. Run under TZ America/Mexico_City (npm run pruebas).
import { describe, expect, it } from 'vitest';
import { escalaDeZona, paginasPdf, pdfDeImagen } from '../../src/marco/zonas';
import { cambioEnPesos, conDeclaracion, type CorteGuardado } from '../../src/turno/cierre';
import {
  claveDePeriodo,
  corteALineas,
  marcaDeCorte,
  nombreDePeriodo,
  renglonesExtraCorte,
  sumarCortes,
  type Periodo,
} from '../../src/turno/cortes';
import { corteGuardado, registroVacio } from '../soporte';

const corte = (c: Record<string, unknown> = {}) => corteGuardado(c) as CorteGuardado;
const fonda = registroVacio({
  ajustes: {
    id: 'unico',
    negocio: { nombreComercial: 'La Fonda', domicilio: 'Juárez 10', ciudad: 'Puebla', cp: '72000', telefono: '' },
    logoUrl: null,
    ticket: {
      encabezado: [
        { campo: 'logo', visible: true },
        { campo: 'nombre', visible: true },
        { campo: 'domicilio', visible: true },
        { campo: 'ciudad', visible: true },
        { campo: 'telefono', visible: true },
      ],
    },
  },
});

describe('periodos', () => {
  it('la zona horaria de la prueba es la de la Ciudad de México', () => {
    expect(new Date('2025-03-02T05:30:00.000Z').getHours()).toBe(23);
  });

  it.each<[Periodo, string, string, string]>([
    // 23:30 local on Saturday 1 March is already 2 March in UTC: the cut stays on its local day.
    ['dia', '2025-03-02T05:30:00.000Z', '2025-03-01', 'Sábado, 1 de marzo de 2025'],
    ['semana', '2025-03-02T18:00:00.000Z', '2025-02-24', 'Semana del 24 feb al 2 mar 2025'],
    ['semana', '2025-03-03T18:00:00.000Z', '2025-03-03', 'Semana del 3 mar al 9 mar 2025'],
    ['semana', '2025-01-01T18:00:00.000Z', '2024-12-30', 'Semana del 30 dic al 5 ene 2025'],
    ['mes', '2025-04-01T05:30:00.000Z', '2025-03', 'Marzo 2025'],
    ['anio', '2025-01-01T05:30:00.000Z', '2024', 'Año 2024'],
  ])('%s de %s → %s "%s"', (periodo, fecha, clave, titulo) => {
    expect(claveDePeriodo(periodo, fecha)).toBe(clave);
    expect(nombreDePeriodo(periodo, clave)).toBe(titulo);
  });

  it('una fecha ilegible no cae en ningún periodo; la marca del archivo es la hora local', () => {
    expect(claveDePeriodo('dia', 'ayer')).toBe('');
    expect(claveDePeriodo('mes', undefined)).toBe('');
    expect(marcaDeCorte('2025-03-02T03:30:00.000Z')).toBe('2025-03-01-2130');
  });
});

describe('sumarCortes', () => {
  it('suma sin redondear, junta métodos y productos en su primer orden y fecha cada gasto con su corte', () => {
    const a = corte({ id: 'a', ventaTotal: 0.1, cuentasPagadas: 1, propinasTarjeta: 0.2 });
    const b = corte({
      id: 'b',
      fecha: '2025-03-03T03:30:00.000Z',
      ventaTotal: 0.2,
      cuentasPagadas: 2,
      cobradoPorMetodo: [
        { metodo: 'Tarjeta', monto: 1 },
        { metodo: 'Dólares', monto: 2 },
      ],
      productosVendidos: [{ nombre: 'Agua de horchata', cantidad: 3, importe: 200 }],
      gastos: [{ concepto: 'Gas', monto: 300, metodo: 'Transferencia', fotoUrl: null }],
      gastosOtros: 300,
    });
    const s = sumarCortes([a, b]);
    expect(s.venta).toBe(0.1 + 0.2);
    expect(s).toMatchObject({ propinas: 15.2, cuentas: 3, turnos: 2, gastosEfectivo: 40, gastosOtros: 300 });
    expect(s.ticketPromedio).toBeCloseTo(0.1, 10);
    expect(s.porMetodo).toEqual([
      { metodo: 'Efectivo', monto: 50 },
      { metodo: 'Tarjeta', monto: 71 },
      { metodo: 'Dólares', monto: 2 },
    ]);
    expect(s.vendidos).toEqual([
      { nombre: 'Agua de horchata', cantidad: 4, importe: 240 },
      { nombre: 'Tacos al pastor', cantidad: 2, importe: 80 },
    ]);
    expect(s.gastos.map((g) => [g.concepto, g.fecha])).toEqual([
      ['Hielo', a.fecha],
      ['Gas', b.fecha],
    ]);
  });

  it('sin cortes, o con cortes sin miembros, todo es 0 y no truena', () => {
    expect(sumarCortes([])).toMatchObject({
      venta: 0,
      cuentas: 0,
      ticketPromedio: 0,
      turnos: 0,
      porMetodo: [],
      vendidos: [],
    });
    expect(sumarCortes([{ id: 'viejo' }, null as never])).toMatchObject({ venta: 0, turnos: 1, ticketPromedio: 0 });
  });
});

describe('renglones extra y cambio en pesos', () => {
  it.each([
    ['sin dólares', {}, 0, []],
    [
      'con dólares y cambio, envíos, cargos y tipos',
      {
        cobradoPorMetodo: [
          { metodo: 'Efectivo', monto: 50 },
          { metodo: 'Dólares', monto: 170 },
        ],
        cobradoPorMoneda: [{ moneda: 'USD', montoMoneda: 10, enPesos: 200.004 }],
        cargosArea: 12,
        envios: 30,
        porTipo: [
          { tipo: 'mesa', cuentas: 2, venta: 150 },
          { tipo: 'rapido', cuentas: 1, venta: 70 },
          { tipo: 'raro', cuentas: 1, venta: 1 },
        ],
      },
      30,
      [
        ['Recibido en dólares', 'US$ 10.00 (= $200.00)'],
        ['Cargos por área (incluidos)', '$12.00'],
        ['Envíos a domicilio (incluidos)', '$30.00'],
        ['En mesa · 2 cuenta(s)', '$150.00'],
        ['Venta rápida · 1 cuenta(s)', '$70.00'],
        ['raro · 1 cuenta(s)', '$1.00'],
      ],
    ],
    [
      'dólares sin cambio (pagaron justo)',
      {
        cobradoPorMetodo: [{ metodo: 'Dólares', monto: 200 }],
        cobradoPorMoneda: [{ moneda: 'USD', montoMoneda: 10, enPesos: 200 }],
      },
      0,
      [['Recibido en dólares', 'US$ 10.00 (= $200.00)']],
    ],
  ])('%s', (_caso, cambios, cambio, filas) => {
    const c = corte(cambios);
    expect(cambioEnPesos(c)).toBe(cambio);
    expect(renglonesExtraCorte(c)).toEqual(filas);
  });
});

describe('conDeclaracion', () => {
  it('un corte automático declarado después toma lo declarado de la fila y su fecha', () => {
    const r = registroVacio({
      declaraciones: [
        {
          id: 'd1',
          corteId: 'k1',
          fecha: '2025-03-02T16:00:00.000Z',
          por: 'Ana',
          declarado: { total: 100, efectivoEnCaja: 500, porMetodo: [], nota: '' },
          diferencia: -20,
          diferenciaEfectivo: -30,
        },
      ],
    });
    const auto = corte({ automatico: true, declarado: null, diferencia: 0, diferenciaEfectivo: undefined });
    expect(conDeclaracion(r, auto)).toMatchObject({
      declarado: { total: 100 },
      diferencia: -20,
      diferenciaEfectivo: -30,
      declaradoTarde: '2025-03-02T16:00:00.000Z',
    });
    // A cut with its own count ignores a stray row.
    expect(conDeclaracion(r, corte())).toEqual(corte());
  });
});

describe('corteALineas', () => {
  it('la versión completa, renglón por renglón', () => {
    const raya = '-'.repeat(32);
    expect(corteALineas(fonda, corte(), 'completa')).toEqual([
      'La Fonda',
      'Juárez 10',
      'Puebla · C.P. 72000',
      '— CORTE DE CAJA —',
      'sáb, 1 de mar de 2025 · 09:30 p.m.',
      'Cerró el turno: Dueño',
      raya,
      'Venta total: $120.00',
      '· Efectivo: $50.00',
      '· Tarjeta: $70.00',
      'Propinas en tarjeta: $15.00',
      'Cuentas pagadas: 1',
      'Ticket promedio: $120.00',
      raya,
      'BALANCE DE CAJA (efectivo)',
      'Caja inicial: $500.00',
      '+ Efectivo cobrado: $50.00',
      '- Gastos en efectivo: $20.00',
      '= EFECTIVO ESPERADO: $530.00',
      raya,
      'CIERRE DECLARADO POR EL NEGOCIO',
      '· Efectivo: $46.60',
      '· Tarjeta: $70.00',
      'TOTAL DECLARADO: $116.60',
      'Efectivo contado: $526.60',
      'Efectivo FALTANTE: -$3.40',
      'Venta registrada: $120.00',
      'Diferencia: -$3.40',
      raya,
      'GASTOS DEL TURNO',
      'Hielo (Efectivo): -$20.00',
      raya,
      'PRODUCTOS VENDIDOS',
      '2x Tacos al pastor: $80.00',
      '1x Agua de horchata: $40.00',
      raya,
      'CUENTAS DEL TURNO',
      'F000012 · Mesa 5 · Cuenta única — $120.00',
    ]);
  });

  it('resumen sin productos ni cuentas; sin folio empieza en "Mesa"; dólares, descuentos, declaración tardía', () => {
    const c = corte({
      automatico: true,
      declarado: null,
      descuentosTotal: 5,
      cobradoPorMetodo: [
        { metodo: 'Efectivo', monto: 50 },
        { metodo: 'Dólares', monto: 170 },
      ],
      cobradoPorMoneda: [{ moneda: 'USD', montoMoneda: 10, enPesos: 200 }],
      tickets: [{ mesaNombre: '2', cuentaNombre: 'Ana', total: 50, renglones: [] }],
    });
    const r = {
      ...fonda,
      declaraciones: [
        {
          id: 'd',
          corteId: 'k1',
          fecha: '2025-03-02T16:00:00.000Z',
          declarado: { porMetodo: [], efectivoEnCaja: 500, dolaresEnCaja: 10, total: 220, nota: 'faltó cambio' },
          diferencia: 0,
          diferenciaEfectivo: 0,
        },
      ],
    };
    const resumen = corteALineas(r, c, 'resumen');
    expect(resumen).toEqual(
      expect.arrayContaining([
        'Descuentos: -$5.00',
        'Recibido en dólares: US$ 10.00 (= $200.00)',
        '- Cambio de dólares: $30.00',
        'DÓLARES ESPERADOS: US$ 10.00',
      ]),
    );
    expect(resumen).toEqual(
      expect.arrayContaining([
        '(declarado después del corte automático)',
        'Dólares contados: US$ 10.00',
        'Diferencia: $0.00',
        'Nota: faltó cambio',
      ]),
    );
    expect(resumen.some((l) => l.startsWith('Efectivo sobrante') || l.startsWith('Efectivo FALTANTE'))).toBe(false);
    expect(resumen).not.toContain('PRODUCTOS VENDIDOS');
    expect(corteALineas(r, c, 'completa').at(-1)).toBe('Mesa 2 · Ana — $50.00');
  });

  it('un corte guardado sin miembros sale con ceros y sin secciones opcionales', () => {
    const l = corteALineas(null, { id: 'x' }, 'completa');
    expect(l).toContain('Venta total: $0.00');
    expect(l).not.toContain('CIERRE DECLARADO POR EL NEGOCIO');
    expect(l).not.toContain('GASTOS DEL TURNO');
  });
});

describe('descargas largas', () => {
  it.each([
    [800, 2],
    [15_000, 2],
    [60_000, 0.5],
  ])('un área de %i px se dibuja a escala %d', (alto, escala) => {
    expect(escalaDeZona(alto)).toBe(escala);
  });

  it.each([
    ['corta: 60 mm de alto mínimo', 840, 200, [60]],
    ['proporcional', 650, 1000, [200]],
    ['más de 5,000 mm: sigue en hojas del mismo ancho', 840, 40_000, [5000, (40_000 / 840) * 130 - 5000]],
  ])('%s', (_caso, ancho, alto, paginas) => {
    const p = paginasPdf(ancho, alto);
    expect(p.length).toBe(paginas.length);
    p.forEach((x, i) => expect(x).toBeCloseTo(paginas[i]!, 6));
  });

  it('el PDF de un área muy larga tiene hojas de 130 mm y la imagen una sola vez', async () => {
    // A 1×1 white JPEG stands for the canvas: only its stated size matters to the layout.
    const jpeg =
      'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=';
    const blob = await pdfDeImagen(jpeg, 840, 40_000);
    const texto = new TextDecoder('latin1').decode(new Uint8Array(await blob.arrayBuffer()));
    expect(texto.startsWith('%PDF')).toBe(true);
    const cajas = [...texto.matchAll(/\/MediaBox \[0 0 ([\d.]+) ([\d.]+)\]/g)].map((m) => [Number(m[1]), Number(m[2])]);
    const mm = (pt: number) => (pt * 25.4) / 72;
    expect(cajas.map(([w]) => Math.round(mm(w!)))).toEqual([130, 130]);
    expect(cajas.map(([, h]) => Math.round(mm(h!)))).toEqual([5000, 1190]);
    expect(texto.match(/\/Subtype \/Image/g)?.length).toBe(1);
  });
});
