// The home tiles and their merge, the shift's sales by view and method, and the ranking.
import { describe, expect, it } from 'vitest';
import { accesosInicio, formaInicio } from '../../src/piso/inicio';
import { rankingTurno, ventasDelTurno, type VistaVentas } from '../../src/piso/ventas';
import type { Estacion, Registro } from '../../src/registro/tipos';
import { cuenta, linea, registroVacio, turno } from '../soporte';

const estacion = (id: string, nombre: string, cambios: Partial<Estacion> = {}): Estacion => ({
  id,
  nombre,
  icono: '🍳',
  color: '#fb923c',
  kdsActiva: true,
  impresoraActiva: false,
  activa: true,
  ...cambios,
});

function conAccesos(accesos: unknown, extra: Record<string, unknown> = {}): Registro {
  return registroVacio({
    ajustes: {
      id: 'unico',
      pantallaInicial: { forma: 'lista', accesos },
      checador: { activo: true },
      funciones: { domicilio: true },
      ...extra,
    },
    estaciones: [
      estacion('est-cocina', 'Cocina'),
      estacion('est-barra', 'Barra', { kdsActiva: false }),
      estacion('est-vieja', 'Vieja', { activa: false }),
    ],
  });
}

describe('accesosInicio', () => {
  it.each([
    [
      'sin accesos: el orden de fábrica',
      [],
      ['Comedor', 'Cocina', 'Barra', 'Administración', 'Entregas', 'Registra tu entrada / salida'],
    ],
    [
      'una estación con nombre propio va primero',
      [{ id: 'est-barra', visible: true, nombre: 'Bar de arriba' }],
      ['Bar de arriba', 'Comedor', 'Cocina', 'Administración', 'Entregas', 'Registra tu entrada / salida'],
    ],
    [
      'una oculta no sale',
      [
        { id: 'admin', visible: false },
        { id: 'checador', visible: true },
      ],
      ['Registra tu entrada / salida', 'Comedor', 'Cocina', 'Barra', 'Entregas'],
    ],
    [
      'un id desconocido y una entrada sin id se saltan',
      [
        { id: 'est-borrada', visible: true, nombre: 'X' },
        { visible: true, nombre: 'Sin id' },
        { id: 7 },
        'comedor',
        { id: 'repartidor' },
      ],
      ['Entregas', 'Comedor', 'Cocina', 'Barra', 'Administración', 'Registra tu entrada / salida'],
    ],
    [
      'accesos que no son lista',
      { comedor: true },
      ['Comedor', 'Cocina', 'Barra', 'Administración', 'Entregas', 'Registra tu entrada / salida'],
    ],
  ])('%s', (_n, accesos, nombres) => {
    expect(accesosInicio(conAccesos(accesos)).map((a) => a.nombre)).toEqual(nombres);
  });

  it('una estación sin pantalla dice "Solo impresora"; sin domicilio ni checador no hay esas tarjetas', () => {
    const r = conAccesos([], { checador: { activo: false }, funciones: {} });
    const a = accesosInicio(r);
    expect(a.find((x) => x.id === 'est-barra')?.sub).toBe('Solo impresora');
    expect(a.find((x) => x.id === 'est-cocina')?.sub).toBe('Pantalla de estación');
    expect(a.map((x) => x.id)).toEqual(['comedor', 'est-cocina', 'est-barra', 'admin']);
  });

  it.each([
    ['lista', 'lista'],
    ['circulares', 'circulares'],
    ['hexagonos', 'tarjetas'],
    [undefined, 'tarjetas'],
  ])('forma %s → %s', (forma, esperada) => {
    expect(formaInicio(registroVacio({ ajustes: { id: 'unico', pantallaInicial: { forma } } }))).toBe(esperada);
  });
});

describe('ventasDelTurno', () => {
  // a1: open, 100 + 50 of lines; p1: paid 200 cash + 80 card with a 20 card tip; p2: paid 90 by
  // transfer with a 10 tip; f1: merged; v1: an older shift's.
  const r = registroVacio({
    turno: turno(),
    cuentas: [
      cuenta('a1'),
      cuenta('p1', {
        estatus: 'pagada',
        pagos: [
          { metodo: 'Efectivo', monto: 200 },
          { metodo: 'Tarjeta', monto: 80 },
        ],
        propinaTarjeta: 20,
      }),
      cuenta('p2', { estatus: 'pagada', pagos: [{ metodo: 'Transferencia', monto: 90 }], propinaTarjeta: 10 }),
      cuenta('f1', { estatus: 'fusionada' }),
      cuenta('v1', {
        turnoId: 't0',
        estatus: 'pagada',
        pagos: [{ metodo: 'Efectivo', monto: 999 }],
        propinaTarjeta: 5,
      }),
    ],
    lineas: [
      linea('a1', 'Tacos', 100),
      linea('a1', 'Agua', 50),
      linea('f1', 'Flan', 30),
      linea('a1', 'Sopa', 40, { cancelada: { por: 'Ana', hora: '', alInventario: true } }),
    ],
  });

  it.each<[VistaVentas, string | null, number, string[], boolean]>([
    ['total', null, 520, ['a1', 'p1', 'p2'], false],
    ['total', 'Efectivo', 200, ['p1'], true],
    ['total', 'Tarjeta', 80, ['p1'], true],
    ['abiertas', null, 150, ['a1'], false],
    ['abiertas', 'Efectivo', 0, [], true],
    ['pagadas', null, 370, ['p1', 'p2'], false],
    ['pagadas', 'Transferencia', 90, ['p2'], false],
    ['pagadas', 'Dólares', 0, [], false],
  ])('%s · %s', (vista, metodo, monto, ids, nota) => {
    const v = ventasDelTurno(r, vista, metodo)!;
    expect(v.monto).toBe(monto);
    expect(v.cuentas.map((c) => c.cuenta.id)).toEqual(ids);
    expect(v.nota).toBe(nota);
    // Tips of this shift's paid accounts, whatever the filters.
    expect(v.propinas).toBe(30);
  });

  it('"Todo" lista también una cuenta abierta en cero; sin turno no hay panel', () => {
    const vacia = registroVacio({ turno: turno(), cuentas: [cuenta('a0')] });
    expect(ventasDelTurno(vacia, 'abiertas', null)!.cuentas.map((c) => c.monto)).toEqual([0]);
    expect(ventasDelTurno(registroVacio({ cuentas: [cuenta('a0')] }), 'total', null)).toBeNull();
  });
});

describe('rankingTurno', () => {
  const base = {
    turno: turno(),
    cuentas: [
      cuenta('c1'),
      cuenta('c2', { estatus: 'pagada' as const }),
      cuenta('f', { estatus: 'fusionada' as const }),
      cuenta('v', { turnoId: 'viejo' }),
    ],
    lineas: [
      linea('c1', 'A', 100, { capturadoPor: 'Ana' }),
      linea('c2', 'B', 150, { capturadoPor: 'Beto' }),
      linea('c2', 'C', 30, { capturadoPor: 'Ana' }),
      linea('c1', 'X', 500, { capturadoPor: 'Caro', cancelada: { por: 'Caro', hora: '', alInventario: false } }),
      linea('f', 'Y', 900, { capturadoPor: 'Dani' }),
      linea('v', 'Z', 900, { capturadoPor: 'Eli' }),
      ...['F', 'G', 'H', 'I'].map((n, i) => linea('c1', n, 10 - i, { capturadoPor: n })),
    ],
  };

  it('suma lo vivo del turno por quien capturó, de mayor a menor, cinco a lo más', () => {
    const r = registroVacio({ ...base, ajustes: { id: 'unico', rankingActivo: true } });
    expect(rankingTurno(r)).toEqual([
      { nombre: 'Beto', monto: 150 },
      { nombre: 'Ana', monto: 130 },
      { nombre: 'F', monto: 10 },
      { nombre: 'G', monto: 9 },
      { nombre: 'H', monto: 8 },
    ]);
  });

  it('apagado o sin turno no hay ranking', () => {
    expect(rankingTurno(registroVacio(base))).toEqual([]);
    expect(
      rankingTurno(registroVacio({ ...base, turno: null, ajustes: { id: 'unico', rankingActivo: true } })),
    ).toEqual([]);
  });
});
