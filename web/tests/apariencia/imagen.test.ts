// Own templates from a picture: colour buckets on small drawn fixtures, and the template they give.
import { describe, expect, it } from 'vitest';
import { coloresDePixeles, temaDeImagen, type Pixeles } from '../../src/apariencia/imagen';
import { PLANTILLAS_APARIENCIA } from '../../src/marco/tema';

type Rgba = readonly [number, number, number, number?];

/** A canvas of `ancho` × rows, drawn row by row from the top, each pixel an [r, g, b, a?]. */
function lienzo(ancho: number, pixeles: readonly Rgba[]): Pixeles {
  const data = new Uint8ClampedArray(pixeles.length * 4);
  pixeles.forEach(([r, g, b, a = 255], i) => data.set([r, g, b, a], i * 4));
  return { data, width: ancho, height: pixeles.length / ancho };
}
const varios = (n: number, p: Rgba) => Array.from({ length: n }, () => p);
const bosque = PLANTILLAS_APARIENCIA[0]!;

describe('coloresDePixeles', () => {
  it('promedia cada cubeta y ordena por población; empates en el orden en que aparecen', () => {
    const p = lienzo(4, [
      [250, 0, 0],
      [10, 10, 200],
      [252, 2, 2],
      [12, 12, 202],
      [0, 255, 0],
      [0, 250, 0],
      [0, 253, 0],
      [255, 255, 255],
    ]);
    // reds (2) and blues (2) tie: red was met first.
    expect(coloresDePixeles(p)).toEqual(['#00fd00', '#fb0101', '#0b0bc9', '#ffffff']);
  });

  it('los píxeles con alfa menor de 128 no cuentan', () => {
    expect(
      coloresDePixeles(
        lienzo(3, [
          [255, 0, 0, 127],
          [255, 0, 0, 0],
          [0, 0, 255, 128],
        ]),
      ),
    ).toEqual(['#0000ff']);
  });

  it('da a lo más 12 colores', () => {
    const p = lienzo(
      16,
      Array.from({ length: 16 }, (_, i) => [i * 16, 0, 0] as const),
    );
    expect(coloresDePixeles(p)).toHaveLength(8);
    const q = lienzo(
      20,
      Array.from({ length: 20 }, (_, i) => [(i % 8) * 32, Math.floor(i / 8) * 40, 0] as const),
    );
    expect(coloresDePixeles(q)).toHaveLength(12);
  });
});

describe('temaDeImagen', () => {
  const leerDe = (p: Pixeles | null) => async () => p;

  it('un color plano oscuro: ese fondo, el panel aclarado 1.35 y los acentos de respaldo', async () => {
    const t = await temaDeImagen(
      'data:image/jpeg;base64,AAAA',
      'Mi plantilla 1',
      bosque,
      leerDe(lienzo(8, varios(32, [16, 22, 20]))),
      () => 1_700_000_000_000,
    );
    expect(t.colores).toEqual({ fondo: '#101614', panel: '#161e1b', p1: '#b7e0a5', p2: '#8fd3a4', p3: '#e5d9a8' });
    expect(t).toMatchObject({
      id: `propia-${(1_700_000_000_000).toString(36)}`,
      nombre: 'Mi plantilla 1',
      lema: 'Creada a partir de una imagen',
      propia: true,
      fondo: { tipo: 'foto', fotoUrl: 'data:image/jpeg;base64,AAAA', desenfoque: 6, oscurecer: 0.4 },
      radio: bosque.radio,
      acomodo: bosque.acomodo,
    });
  });

  it('oscuros para fondo y panel, claros y saturados para los acentos', async () => {
    const p = lienzo(10, [
      ...varios(4, [20, 20, 30]), // dark: fondo
      ...varios(3, [40, 10, 10]), // dark and saturated: panel (never an accent)
      ...varios(2, [240, 200, 40]), // light and saturated: p1
      [30, 140, 220], // dark but saturated: the first other candidate, p2
    ]);
    const t = await temaDeImagen('data:image/jpeg;base64,AAAA', 'X', bosque, leerDe(p));
    expect(t.colores).toEqual({ fondo: '#14141e', panel: '#280a0a', p1: '#f0c828', p2: '#1e8cdc', p3: '#e5d9a8' });
  });

  it('una imagen que no se lee da los colores de respaldo', async () => {
    const t = await temaDeImagen('data:image/jpeg;base64,', 'X', bosque, leerDe(null));
    expect(t.colores).toEqual({ fondo: '#101614', panel: '#161e1b', p1: '#b7e0a5', p2: '#8fd3a4', p3: '#e5d9a8' });
  });
});
