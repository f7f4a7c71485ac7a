// The customer file's pure rules over small registers: duplicates, merging, history, birthdays and the
// reservation editor's checks.
import { describe, expect, it } from 'vitest';
import type { Corte, Documento } from '../../src/registro/tipos';
import {
  buscarDuplicado,
  cumpleHoy,
  fechaHoraValidas,
  historialCliente,
  nuevoCliente,
  personasDe,
  totalGastado,
  unirClientes,
  type Cliente,
} from '../../src/turno/clientes/modelo';
import { corteGuardado, cuenta, registroVacio } from '../soporte';

const cli = (id: string, v: Partial<Cliente>) => nuevoCliente({ id, ...v });

describe('buscarDuplicado', () => {
  const r = registroVacio({
    clientes: [
      cli('c-ana', { nombre: 'Ana', telefono: '+52 55 1234 5678', correo: 'ana@x.mx' }),
      cli('c-jose', { nombre: 'José  Pérez', telefono: '555 1234', correo: '' }),
      cli('c-luz', { nombre: 'Luz', telefono: '', correo: 'LUZ@Correo.mx ' }),
    ],
  });
  it.each([
    ['los mismos 10 dígitos sin +52', { telefono: '5512345678' }, null, 'c-ana', 'teléfono'],
    ['7 dígitos no se comparan', { telefono: '5551234' }, null, null, null],
    ['nombre con acentos y espacios', { nombre: 'jose perez' }, null, 'c-jose', 'nombre'],
    ['correo en su forma normal', { correo: ' luz@correo.MX' }, null, 'c-luz', 'correo'],
    [
      'teléfono antes que correo y nombre',
      { telefono: '55-1234-5678', correo: 'luz@correo.mx', nombre: 'Luz' },
      null,
      'c-ana',
      'teléfono',
    ],
    ['correo antes que nombre', { correo: 'ana@x.mx', nombre: 'Luz' }, null, 'c-ana', 'correo'],
    ['el propio cliente no cuenta', { telefono: '5512345678', nombre: 'Ana' }, 'c-ana', null, null],
    ['nombre de menos de 3 letras', { nombre: 'Lu' }, null, null, null],
  ])('%s', (_n, datos, excepto, id, por) => {
    const d = buscarDuplicado(r, datos, excepto);
    expect(d ? [d.cliente.id, d.por] : [null, null]).toEqual([id, por]);
  });
});

describe('unirClientes', () => {
  it('conserva lo que tiene, completa lo vacío, suma direcciones por su forma normal y une notas sin repetir', () => {
    const existente = cli('c1', {
      nombre: 'Ana',
      telefono: '',
      correo: 'ana@x.mx',
      cumpleanos: null,
      notas: 'Sin gluten',
      direcciones: [{ id: 'd1', etiqueta: 'Casa', texto: 'Calle Luna 5', referencias: '' }],
    });
    const unido = unirClientes(existente, {
      nombre: 'Ana María',
      telefono: '5512345678',
      correo: 'otra@x.mx',
      cumpleanos: '04-10',
      notas: ' Sin gluten ',
      direcciones: [
        { id: 'd2', etiqueta: 'Casa', texto: 'calle  LUNA 5', referencias: '' },
        { id: 'd3', etiqueta: 'Oficina', texto: 'Av. Sol 9', referencias: 'Piso 2' },
      ],
    });
    expect(unido).toMatchObject({
      id: 'c1',
      nombre: 'Ana',
      telefono: '5512345678',
      correo: 'ana@x.mx',
      cumpleanos: '04-10',
      notas: 'Sin gluten',
    });
    expect(unido.direcciones.map((d) => d.id)).toEqual(['d1', 'd3']);
    expect(unirClientes(existente, { notas: 'Mesa 4' }).notas).toBe('Sin gluten · Mesa 4');
  });
});

describe('historialCliente y totalGastado', () => {
  const ticket = (clienteId: string | undefined, folio: number | null, total: number, tipo?: string) => ({
    ...(clienteId ? { clienteId } : {}),
    ...(tipo ? { tipo } : {}),
    cuentaNombre: 'x',
    mesaNombre: '1',
    folio,
    renglones: [],
    descuentos: 0,
    total,
    pagos: [],
    propinaTarjeta: 0,
  });
  const r = registroVacio({
    rev: 7,
    cortes: [
      corteGuardado({
        id: 'k1',
        fecha: '2025-03-01T04:00:00.000Z',
        tickets: [ticket('c1', 12, 150.5, 'domicilio'), ticket('c2', 13, 90)],
      }) as Corte,
      corteGuardado({
        id: 'k2',
        fecha: '2025-03-02T04:00:00.000Z',
        tickets: [ticket('c1', null, 80), ticket(undefined, 14, 500)],
      }) as Corte,
    ],
    cuentas: [
      cuenta('a1', { clienteId: 'c1', tipo: 'domicilio', hora: '2025-03-03T18:00:00.000Z' }),
      cuenta('a2', { clienteId: 'c1', estatus: 'pagada', hora: '2025-03-03T19:00:00.000Z' }),
      cuenta('a3', { clienteId: 'c1', estatus: 'fusionada', hora: '2025-03-03T20:00:00.000Z' }),
    ],
    reservaciones: [
      { id: 'res-1', clienteId: 'c1', personas: 4, fecha: '2025-03-02', hora: '21:00', estado: 'llego' } as Documento,
      { id: 'res-2', clienteId: 'c1', personas: 2, fecha: '2025-02-20', hora: '14:00', estado: 'rara' } as Documento,
    ],
  });

  it('reúne cortes, turno en curso y reservaciones, de la más nueva a la más vieja', () => {
    expect(historialCliente(r, 'c1').map((e) => [e.tipo, e.texto, e.monto])).toEqual([
      ['cuenta', 'Cuenta del turno en curso (cobrada)', undefined],
      ['cuenta', 'Pedido a domicilio del turno en curso', undefined],
      ['reservacion', 'Reservación para 4 · llegó', undefined],
      ['ticket', 'Consumo · folio —', 80],
      ['domicilio', 'Pedido a domicilio · folio 12', 150.5],
      ['reservacion', 'Reservación para 2 · rara', undefined],
    ]);
    expect(totalGastado(r, 'c1')).toBe(230.5);
    expect(totalGastado(r, 'c2')).toBe(90);
    expect(historialCliente(r, 'nadie')).toEqual([]);
  });

  it('el índice se rehace con otra revisión del registro', () => {
    expect(totalGastado(r, 'c2')).toBe(90);
    const otro = { ...r, rev: 8, cortes: [corteGuardado({ tickets: [ticket('c2', 1, 10)] }) as Corte] };
    expect(totalGastado(otro, 'c2')).toBe(10);
  });
});

describe('cumpleHoy de un 29 de febrero', () => {
  it.each([
    [2024, 2, 28, false],
    [2024, 2, 29, true],
    [2024, 3, 1, false],
    [2025, 2, 28, false],
    [2025, 3, 1, false],
  ])('%i-%i-%i → %s', (a, m, d, sale) => {
    expect(cumpleHoy({ cumpleanos: '02-29' }, new Date(a, m - 1, d, 12))).toBe(sale);
  });
});

describe('revisiones del editor de reservaciones', () => {
  it.each([
    ['2025-03-01', '20:00', true],
    ['2024-02-29', '00:00', true],
    ['2025-02-31', '20:00', false],
    ['2025-13-01', '20:00', false],
    ['2025-03-01', '24:00', false],
    ['2025-03-01', '12:60', false],
    ['2025-3-1', '20:00', false],
    ['2025-03-01', '8:00', false],
  ])('%s %s → %s', (f, h, ok) => expect(fechaHoraValidas(f, h)).toBe(ok));

  it.each([
    ['4.7', 4],
    ['0', 1],
    ['-3', 1],
    ['', 1],
    ['abc', 1],
    ['999', 200],
    [12, 12],
  ])('personas %s → %i', (v, n) => expect(personasDe(v)).toBe(n));
});

describe('la hoja «Clientes»', () => {
  it('cada celda es texto o número, nunca fórmula; visitas y total del historial', async () => {
    const { libroClientes } = await import('../../src/turno/clientes/PestanaClientes');
    const XLSX = await import('xlsx');
    const r = registroVacio({
      clientes: [
        cli('c1', {
          nombre: '=HYPERLINK("http://x","clic")',
          telefono: '+52 55',
          direcciones: [
            { id: 'd', etiqueta: 'Casa', texto: 'Luna 5', referencias: 'azul' },
            { id: 'e', etiqueta: '', texto: 'Sol 2', referencias: '' },
          ],
          origen: 'reservacion',
          cumpleanos: '04-10',
        }),
      ],
      cortes: [
        corteGuardado({ tickets: [{ clienteId: 'c1', folio: 1, total: 80, renglones: [], pagos: [] }] }) as Corte,
      ],
    });
    const hoja = XLSX.read(await libroClientes(r), { type: 'array' }).Sheets['Clientes']!;
    const celdas = Object.entries(hoja)
      .filter(([k]) => !k.startsWith('!'))
      .map(([, v]) => v as { t: string; v: unknown; f?: string });
    expect(celdas.every((c) => (c.t === 's' || c.t === 'n') && c.f === undefined)).toBe(true);
    expect(XLSX.utils.sheet_to_json(hoja)).toEqual([
      expect.objectContaining({
        Nombre: '=HYPERLINK("http://x","clic")',
        Teléfono: '+52 55',
        Direcciones: 'Casa: Luna 5 (azul) | Sol 2',
        Cumpleaños: '04-10',
        Origen: 'Reservación',
        Visitas: 1,
        'Total gastado': 80,
      }),
    ]);
  });
});
