import { describe, expect, it } from 'vitest';
import { aplicarPromos, emparejarPromo, previsualizarPromos, TOPE_GRUPOS } from '../../src/cuentas/promos';
import { totalesCuenta } from '../../src/cuentas/totales';
import type { Promo } from '../../src/registro/tipos';
import { cuenta, linea, registroVacio } from '../soporte';

function promo(cambios: Partial<Promo> = {}): Promo {
  return {
    id: 'promo-caguamas',
    nombre: '2 caguamas por $150',
    precio: 150,
    activa: true,
    autopromo: true,
    dias: [],
    requisitos: [{ cantidad: 2, productoIds: ['p-Caguama'] }],
    ...cambios,
  };
}

describe('emparejarPromo', () => {
  it('toma los huecos más exigentes primero y contesta los índices en orden', () => {
    const requisitos = [
      { cantidad: 1, productoIds: ['A', 'B'] },
      { cantidad: 1, productoIds: ['A'] },
    ];
    // Slot "A only" goes first and takes line 1; then "A or B" takes line 0 (B).
    expect(emparejarPromo(requisitos, ['B', 'A', 'C'], [true, true, true])).toEqual([0, 1]);
    expect(emparejarPromo(requisitos, ['B', 'A', 'A'], [true, false, true])).toEqual([0, 2]);
    expect(emparejarPromo(requisitos, ['B', 'B'], [true, true])).toBeNull();
  });

  it('deshace una elección que no lleva a nada', () => {
    // Greedy: the two "A or C" slots take lines 0 (C) and 1; the "C, D or E" slot then has
    // nothing, and the search must leave line 0 for it.
    const requisitos = [
      { cantidad: 2, productoIds: ['A', 'C'] },
      { cantidad: 1, productoIds: ['C', 'D', 'E'] },
    ];
    expect(emparejarPromo(requisitos, ['C', 'A', 'A'], [true, true, true])).toEqual([0, 1, 2]);
  });

  it('pasado el tope de 20 000 pasos contesta que no hay', () => {
    // The same shape as above with 10 slots: a match exists (the ten A lines, C for the last
    // slot), but the search reaches it only after every order of the A lines behind C: millions of steps.
    const grande = [
      { cantidad: 10, productoIds: ['A', 'C'] },
      { cantidad: 1, productoIds: ['C', 'D', 'E'] },
    ];
    const productos = ['C', ...Array<string>(10).fill('A')];
    expect(
      emparejarPromo(
        grande,
        productos,
        productos.map(() => true),
      ),
    ).toBeNull();
    // With 3 slots the same search ends inside the limit and finds it.
    const chico = [
      { cantidad: 3, productoIds: ['A', 'C'] },
      { cantidad: 1, productoIds: ['C', 'D', 'E'] },
    ];
    expect(emparejarPromo(chico, ['C', 'A', 'A', 'A'], [true, true, true, true])).toEqual([0, 1, 2, 3]);
  });

  it('sin requisitos o con más huecos que líneas libres no hay', () => {
    expect(emparejarPromo([], ['A'], [true])).toBeNull();
    expect(emparejarPromo([{ cantidad: 1e9, productoIds: ['A'] }], ['A'], [true])).toBeNull();
    expect(emparejarPromo('basura', ['A'], [true])).toBeNull();
  });
});

describe('aplicarPromos', () => {
  it('forma grupos, escribe sus miembros y dice cuántos se ganaron', () => {
    const r = registroVacio({
      cuentas: [cuenta('c1')],
      promos: [promo()],
      lineas: [
        linea('c1', 'Caguama', 85),
        linea('c1', 'Caguama', 85),
        linea('c1', 'Caguama', 85),
        linea('c1', 'Caguama', 85),
        linea('c1', 'Caguama', 85),
      ],
    });
    expect(aplicarPromos(r, 'c1')).toEqual(['Se aplicó sola la promo «2 caguamas por $150» (×2)']);
    const grupos = new Set(r.lineas.map((l) => l.promoGrupo).filter(Boolean));
    expect(grupos.size).toBe(2);
    for (const g of grupos) expect(g).toMatch(/^pg-/);
    expect(r.lineas[0]).toMatchObject({
      promoNombre: '2 caguamas por $150',
      promoId: 'promo-caguamas',
      promoPrecio: 150,
    });
    expect(r.lineas[4]!.promoGrupo).toBeNull();
    expect(totalesCuenta(r, r.cuentas[0]!).total).toBe(385);
    // Run again: the same groups, nothing gained or lost.
    expect(aplicarPromos(r, 'c1')).toEqual([]);
  });

  it('una línea con descuento nunca entra a un grupo; perder el grupo se avisa', () => {
    const r = registroVacio({
      cuentas: [cuenta('c1')],
      promos: [promo()],
      lineas: [linea('c1', 'Caguama', 85), linea('c1', 'Caguama', 85)],
    });
    expect(aplicarPromos(r, 'c1')).toHaveLength(1);
    r.lineas[1]!.descuento = { tipo: 'monto', valor: 10, por: 'Ana' };
    expect(aplicarPromos(r, 'c1')).toEqual([
      'Se deshizo la promo «2 caguamas por $150»: sus productos vuelven a precio normal',
    ]);
    expect(r.lineas.every((l) => l.promoGrupo === null && l.promoPrecio === null)).toBe(true);
  });

  it('solo promociones activas, automáticas y del día de la cuenta', () => {
    const lineas = () => [linea('c1', 'Caguama', 85), linea('c1', 'Caguama', 85)];
    const casos: [Partial<Promo>, number][] = [
      [{ activa: false }, 0],
      [{ autopromo: false }, 0],
      [{ dias: [1, 2] }, 0], // the account opened on a Saturday (6)
      [{ dias: [6] }, 1],
      [{ requisitos: [] }, 0],
    ];
    for (const [cambios, n] of casos) {
      const r = registroVacio({ cuentas: [cuenta('c1', { diaPromo: 6 })], promos: [promo(cambios)], lineas: lineas() });
      expect(aplicarPromos(r, 'c1'), JSON.stringify(cambios)).toHaveLength(n);
    }
  });

  it('a lo más 50 grupos por promoción', () => {
    const r = registroVacio({
      cuentas: [cuenta('c1')],
      promos: [promo({ requisitos: [{ cantidad: 1, productoIds: ['p-Caguama'] }] })],
      lineas: Array.from({ length: 60 }, () => linea('c1', 'Caguama', 85)),
    });
    expect(aplicarPromos(r, 'c1')).toEqual([`Se aplicó sola la promo «2 caguamas por $150» (×${TOPE_GRUPOS})`]);
    expect(r.lineas.filter((l) => l.promoGrupo === null)).toHaveLength(10);
  });

  it('las canceladas no se agrupan ni se tocan', () => {
    const cancelada = linea('c1', 'Caguama', 85, {
      cancelada: { por: 'Ana', hora: '', alInventario: false },
      promoGrupo: 'pg-viejo',
      promoNombre: 'vieja',
    });
    const r = registroVacio({
      cuentas: [cuenta('c1')],
      promos: [promo()],
      lineas: [cancelada, linea('c1', 'Caguama', 85)],
    });
    expect(aplicarPromos(r, 'c1')).toEqual([]);
    expect(r.lineas[0]!.promoGrupo).toBe('pg-viejo');
  });
});

describe('previsualizarPromos', () => {
  it('las líneas sin descuento y el carrito juntos; solo las piezas del carrito se nombran', () => {
    const r = registroVacio({
      cuentas: [cuenta('c1')],
      promos: [promo()],
      lineas: [
        linea('c1', 'Caguama', 85, { promoGrupo: 'pg-x' }),
        linea('c1', 'Caguama', 85, { descuento: { tipo: 'monto', valor: 5, por: 'Ana' } }),
      ],
    });
    const carrito = [
      { uid: 'u1', producto: { id: 'p-Caguama' } },
      { uid: 'u2', producto: { id: 'p-Caguama' } },
      { uid: 'u3', producto: { id: 'p-Caguama' } },
    ];
    // The grouped line counts as free again, the discounted one never: groups (line, u1) and (u2, u3).
    expect(previsualizarPromos(r, 'c1', carrito)).toEqual({
      u1: '2 caguamas por $150',
      u2: '2 caguamas por $150',
      u3: '2 caguamas por $150',
    });
    expect(previsualizarPromos(r, 'c1', carrito.slice(0, 0))).toEqual({});
  });
});
