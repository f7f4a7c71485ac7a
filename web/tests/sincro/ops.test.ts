import { describe, expect, it } from 'vitest';
import { aplicarOps, armarRegistro, calcularOps, type Operacion } from '../../src/sincro/ops';
import { registroVacio, turno } from '../soporte';

describe('calcularOps', () => {
  it('filas nuevas sin antes, cambiadas con antes, borradas solo en tablas borrables, listas iguales saltadas', () => {
    const antes = registroVacio({
      productos: [
        { id: 'p1', n: 1 },
        { id: 'p2', n: 2 },
      ],
      cuentas: [{ id: 'c1', total: 0 } as never],
      mesas: [{ id: 'm1' } as never],
    });
    const despues = {
      ...antes,
      productos: [
        { id: 'p2', n: 3 },
        { id: 'p3', n: 1 },
      ],
      cuentas: [],
      ajustes: { id: 'unico', negocio: 'X' },
      turno: turno(),
    };
    expect(calcularOps(antes, despues)).toEqual([
      {
        tabla: 'productos',
        tipo: 'upsert',
        filas: [
          { id: 'p2', datos: { id: 'p2', n: 3 }, antes: { id: 'p2', n: 2 } },
          { id: 'p3', datos: { id: 'p3', n: 1 } },
        ],
      },
      { tabla: 'productos', tipo: 'delete', ids: ['p1'] },
      {
        tabla: 'ajustes',
        tipo: 'upsert',
        filas: [{ id: 'unico', datos: { id: 'unico', negocio: 'X' }, antes: { id: 'unico' } }],
      },
      { tabla: 'turnos', tipo: 'upsert', filas: [{ id: 't1', datos: turno() }] },
    ]);
    expect(calcularOps(despues, { ...despues, turno: null })).toEqual([]);
  });
});

describe('armarRegistro', () => {
  it('sin ajustes null; mesas por orden, cortes por fecha descendente, listas faltantes vacías', () => {
    expect(armarRegistro({ mesas: [] })).toBeNull();
    const r = armarRegistro({
      ajustes: [{ id: 'unico' }],
      mesas: [
        { id: 'b', orden: 2 },
        { id: 'a', orden: 1 },
      ],
      cortes: [{ id: 'k1', fecha: '2025-01-01' }, { id: 'k0' }, { id: 'k2', fecha: '2025-02-01' }],
    })!;
    expect(r.mesas.map((m) => m.id)).toEqual(['a', 'b']);
    expect(r.cortes.map((c) => c.id)).toEqual(['k2', 'k1', 'k0']);
    expect(r.turno).toBeNull();
    expect(r.clientes).toEqual([]);
    expect(Object.keys(r).slice(0, 12)).toEqual([
      'rev',
      'ajustes',
      'empleados',
      'estaciones',
      'categorias',
      'productos',
      'insumos',
      'promos',
      'secciones',
      'mesas',
      'turno',
      'cuentas',
    ]);
  });
});

describe('aplicarOps', () => {
  it('copia al escribir: el registro de entrada no cambia y las listas no tocadas son las mismas', () => {
    const r = registroVacio({
      mesas: [{ id: 'm2', orden: 2 } as never],
      productos: [{ id: 'p1' }],
      cortes: [{ id: 'k1', n: 1 } as never],
    });
    const congelado = JSON.stringify(r);
    const ops: Operacion[] = [
      { tabla: 'mesas', tipo: 'upsert', filas: [{ id: 'm1', datos: { id: 'm1', orden: 1 } }] },
      { tabla: 'productos', tipo: 'delete', ids: ['p1'] },
      {
        tabla: 'cortes',
        tipo: 'upsert',
        filas: [
          { id: 'k1', datos: { id: 'k1', n: 2 } },
          { id: 'k2', datos: { id: 'k2' } },
        ],
      },
      { tabla: 'turnos', tipo: 'upsert', filas: [{ id: 't1', datos: turno() }] },
      { tabla: 'bitacora', tipo: 'upsert', filas: [{ id: 'b1', datos: { id: 'b1' } }] },
    ];
    const n = aplicarOps(r, ops);
    expect(JSON.stringify(r)).toBe(congelado);
    expect(n.mesas.map((m) => m.id)).toEqual(['m1', 'm2']);
    expect(n.productos).toEqual([]);
    expect(n.cortes).toEqual([{ id: 'k2' }, { id: 'k1', n: 1 }]);
    expect(n.turno!.id).toBe('t1');
    expect(n.lineas).toBe(r.lineas);
    expect(aplicarOps(n, [{ tabla: 'turnos', tipo: 'delete', ids: ['t1'] }]).turno).toBeNull();
  });
});
