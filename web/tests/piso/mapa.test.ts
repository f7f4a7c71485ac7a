// The map's geometry: zoom about a point, the clamps, the wheel, the cell under a pointer, taps,
// occupied cells and the floor a table is listed under.
import { describe, expect, it } from 'vitest';
import {
  celdaEn,
  celdaOcupada,
  factorRueda,
  lugarDe,
  medidasMapa,
  pasoMueve,
  pisoDeLista,
  rotuloMesa,
  vistaInicial,
  zoomEnPunto,
} from '../../src/piso/mapa';
import type { Mesa } from '../../src/registro/tipos';

const mesa = (id: string, pos: unknown, extra: Partial<Mesa> = {}): Mesa => ({
  id,
  nombre: id,
  orden: 1,
  pos: pos as Mesa['pos'],
  ...extra,
});

describe('zoom', () => {
  it.each([
    ['acercar', 1.18, { x: 200, y: 90 }],
    ['alejar', 0.85, { x: 13, y: 400 }],
    ['rueda arriba', factorRueda(-120), { x: 320, y: 240 }],
  ])('%s deja fijo el punto bajo el puntero', (_n, factor, punto) => {
    const antes = { zoom: 1.4, x: -30, y: 55 };
    const despues = zoomEnPunto(antes, punto, factor);
    // The grid point under the pointer, before and after.
    const enCuadricula = (v: typeof antes) => ({ x: (punto.x - v.x) / v.zoom, y: (punto.y - v.y) / v.zoom });
    expect(enCuadricula(despues).x).toBeCloseTo(enCuadricula(antes).x, 9);
    expect(enCuadricula(despues).y).toBeCloseTo(enCuadricula(antes).y, 9);
  });

  it('se queda entre 0.3 y 3, y el punto sigue fijo en el tope', () => {
    const punto = { x: 100, y: 100 };
    const tope = zoomEnPunto({ zoom: 2.8, x: 0, y: 0 }, punto, 2);
    expect(tope.zoom).toBe(3);
    expect((punto.x - tope.x) / tope.zoom).toBeCloseTo(100 / 2.8, 9);
    expect(zoomEnPunto({ zoom: 0.4, x: 0, y: 0 }, punto, 0.1).zoom).toBe(0.3);
  });

  it.each([
    [-100, 1.2],
    [100, 0.8],
    [-2000, 1.25],
    [900, 0.75],
    [0, 1],
  ])('rueda deltaY %d → factor %d', (delta, factor) => {
    expect(factorRueda(delta)).toBeCloseTo(factor, 12);
  });
});

describe('casillas y toques', () => {
  it.each([
    // zoom 1.7 with the grid 12 px right and 40 px up: 46 px cells become 78.2 px.
    [
      { x: 12, y: -40 },
      { x: 0, y: 0 },
    ],
    [
      { x: 90.1, y: 38.1 },
      { x: 0, y: 0 },
    ],
    [
      { x: 90.3, y: 38.3 },
      { x: 1, y: 1 },
    ],
    [
      { x: 400, y: 300 },
      { x: 4, y: 4 },
    ],
    [
      { x: 11, y: 100 },
      { x: -1, y: 1 },
    ],
  ])('en %o la casilla es %o', (punto, celda) => {
    expect(celdaEn(punto, { zoom: 1.7, x: 12, y: -40 })).toEqual(celda);
  });

  it('la vista empieza en zoom 1 con la cuadrícula a 12 px de la esquina', () => {
    expect(vistaInicial()).toEqual({ zoom: 1, x: 12, y: 12 });
  });

  it.each([
    [3, 0, false],
    [2, -1, false],
    [2, 2, true],
    [0, -4, true],
  ])('un paso de (%d, %d) mueve: %s', (dx, dy, mueve) => {
    expect(pasoMueve(dx, dy)).toBe(mueve);
  });
});

describe('medidas del mapa', () => {
  it.each([
    ['sin operacion.mapa', {}, { ancho: 10, alto: 8, pisos: 1 }],
    [
      'textos y nulos',
      { operacion: { mapa: { ancho: '12', alto: null, pisos: 'dos' } } },
      { ancho: 10, alto: 8, pisos: 1 },
    ],
    ['fuera de rango', { operacion: { mapa: { ancho: 500, alto: 1, pisos: 7 } } }, { ancho: 30, alto: 3, pisos: 2 }],
    ['negativos', { operacion: { mapa: { ancho: -4, alto: 12, pisos: 0 } } }, { ancho: 3, alto: 12, pisos: 1 }],
    ['NaN', { operacion: { mapa: { ancho: Number.NaN, alto: 9, pisos: 2 } } }, { ancho: 10, alto: 9, pisos: 2 }],
  ])('%s', (_n, ajustes, medidas) => {
    expect(medidasMapa({ id: 'unico', ...ajustes })).toEqual(medidas);
  });

  it('un lugar fuera de la cuadrícula o en un piso que no existe no es lugar', () => {
    const m = { ancho: 10, alto: 8, pisos: 1 as const };
    expect(lugarDe(mesa('a', { piso: 1, x: 9, y: 7 }), m)).toEqual({ piso: 1, x: 9, y: 7 });
    for (const pos of [
      { piso: 1, x: 10, y: 0 },
      { piso: 2, x: 1, y: 1 },
      { piso: 1, x: -1, y: 0 },
      { piso: 1, x: 1.5, y: 0 },
      { x: 1, y: 1 },
      'x',
      null,
    ]) {
      expect(lugarDe(mesa('a', pos), m)).toBeNull();
    }
  });
});

describe('ocupación y pisos', () => {
  const m = { ancho: 10, alto: 8, pisos: 2 as const };
  const mesas = [
    mesa('abierta', { piso: 1, x: 2, y: 2 }),
    mesa('cerrada', { piso: 1, x: 4, y: 4 }),
    mesa('arriba', { piso: 2, x: 4, y: 4 }),
  ];

  it('una casilla con una mesa cerrada (no dibujada) está ocupada; la misma casilla de otro piso no', () => {
    expect(celdaOcupada(mesas, m, { piso: 1, x: 4, y: 4 }, 'abierta')?.id).toBe('cerrada');
    expect(celdaOcupada(mesas.slice(0, 2), m, { piso: 2, x: 4, y: 4 }, 'abierta')).toBeNull();
    // Its own cell does not count against the table being moved.
    expect(celdaOcupada(mesas, m, { piso: 1, x: 2, y: 2 }, 'abierta')).toBeNull();
  });

  it('en la lista manda el piso de la sección; en el mapa, el del lugar', () => {
    const secciones = [
      { id: 'sec-t', nombre: 'Terraza', piso: 2 },
      { id: 'sec-s', nombre: 'Salón' },
    ];
    const t = mesa('t', { piso: 1, x: 0, y: 0 }, { seccionId: 'sec-t' });
    expect(pisoDeLista(t, secciones)).toBe(2);
    expect(lugarDe(t, m)?.piso).toBe(1);
    expect(pisoDeLista(mesa('s', { piso: 2, x: 0, y: 0 }, { seccionId: 'sec-s' }), secciones)).toBe(1);
    expect(pisoDeLista(mesa('sin', { piso: 2, x: 0, y: 0 }, { seccionId: 'sec-borrada' }), secciones)).toBe(2);
    expect(pisoDeLista(mesa('nada', null), secciones)).toBe(1);
  });

  it.each([
    ['Terraza 10', 'Terra', true],
    ['VIP', 'VIP', false],
    ['Barra', 'Barra', true],
    ['5', '5', false],
  ])('%s se rotula %s (chica: %s)', (nombre, texto, chico) => {
    expect(rotuloMesa(nombre)).toEqual({ texto, chico });
  });
});
