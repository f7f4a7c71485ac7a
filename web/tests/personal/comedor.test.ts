// The dining-room rules: free cells, a table changing floor, bulk names and the map's size.
import { afterEach, describe, expect, it } from 'vitest';
import type { Mesa } from '../../src/registro/tipos';
import { cerrar, fixture, montar, type Pagina } from '../acciones/montaje';

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
});

const m = (id: string, nombre: string, pos: Mesa['pos'] = null): Mesa => ({
  id,
  nombre,
  orden: 1,
  seccionId: null,
  pos,
  abiertaPor: null,
  guardada: true,
});
const medidas = { ancho: 2, alto: 2, pisos: 2 as const };

describe('casillas', () => {
  const mesas = [
    m('a', 'A', { piso: 1, x: 1, y: 0 }),
    m('b', 'B', { piso: 2, x: 0, y: 0 }),
    m('c', 'C', { piso: 2, x: 1, y: 0 }),
  ];

  it('casillaLibre recorre fila por fila, ignora a la mesa exceptuada y da null con el piso lleno', async () => {
    const { casillaLibre } = await import('../../src/personal/comedor');
    expect(casillaLibre(mesas, 1, 2, 2)).toEqual({ piso: 1, x: 0, y: 0 });
    expect(casillaLibre(mesas, 2, 2, 2)).toEqual({ piso: 2, x: 0, y: 1 });
    expect(casillaLibre(mesas, 2, 2, 2, 'b')).toEqual({ piso: 2, x: 0, y: 0 });
    expect(
      casillaLibre([...mesas, m('d', 'D', { piso: 2, x: 0, y: 1 }), m('e', 'E', { piso: 2, x: 1, y: 1 })], 2, 2, 2),
    ).toBeNull();
  });

  it.each([
    ['misma casilla libre en el otro piso', { piso: 1, x: 1, y: 1 }, [], { piso: 2, x: 1, y: 1 }],
    ['ocupada: la primera libre', { piso: 1, x: 0, y: 0 }, [], { piso: 2, x: 0, y: 1 }],
    [
      'piso lleno: sin lugar',
      { piso: 1, x: 0, y: 0 },
      [m('d', 'D', { piso: 2, x: 0, y: 1 }), m('e', 'E', { piso: 2, x: 1, y: 1 })],
      null,
    ],
    ['sin lugar sigue sin lugar', null, [], null],
  ])('de piso 1 a 2: %s', async (_n, pos, extra, esperado) => {
    const { lugarEnPiso } = await import('../../src/personal/comedor');
    expect(lugarEnPiso([...mesas, ...extra], 'a', pos, 2, medidas)).toEqual(esperado);
  });
});

describe('varias mesas', () => {
  it.each([
    ['Mesa', 1, 10, 9, 1, 'Mesa 1'],
    ['Mesa', 5, 3, 0, 0, undefined],
    ['Mesa', 1, 500, 99, 1, 'Mesa 1'],
    ['Barra', 1, 500, 100, 0, 'Barra 1'],
    ['  ', 7, 8, 2, 0, '7'],
    ['Mesa', 2, 3, 1, 1, 'Mesa 3'],
  ])('"%s" de %s a %s: %s nuevas, %s saltadas', async (prefijo, de, a, nuevas, saltadas, primera) => {
    const { nombresVarias } = await import('../../src/personal/comedor');
    const r = fixture({ mesas: [m('x', 'mesa 2')] });
    const res = nombresVarias(r, prefijo, de, a);
    expect([res.nuevos.length, res.saltados, res.nuevos[0]]).toEqual([nuevas, saltadas, primera]);
  });
});

describe('tamaño del plano', () => {
  it.each([
    ['1', 3],
    ['45', 30],
    ['abc', 3],
    ['', 3],
    ['12.6', 13],
  ])('"%s" se guarda como %s', async (t, n) => {
    const { medidaValida } = await import('../../src/personal/comedor');
    expect(medidaValida(t)).toBe(n);
  });

  it('cada escritura cambia solo su miembro de operacion.mapa y deja lo demás de operacion', async () => {
    p = await montar(fixture());
    const c = await import('../../src/personal/comedor');
    c.ponerMapa({ ancho: 20, alto: 20 });
    c.ponerMapa({ pisos: 2 });
    await p.listo();
    expect(p.r.ajustes.operacion).toMatchObject({ cuentasPorMesaMax: 2, mapa: { ancho: 20, alto: 20, pisos: 2 } });
  });
});
