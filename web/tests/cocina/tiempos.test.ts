// The production-times tab's figures: periods over the cuts, tiles weighed by pieces, the colour bands
// and the banner of dishes still being prepared.
import { describe, expect, it } from 'vitest';
import { avisoEnPreparacion, DIA_MS, filasTiempos, nivel, tilesTiempos } from '../../src/cocina/tiempos';
import type { Registro } from '../../src/registro/tipos';
import { registroVacio } from '../soporte';

const AHORA = Date.parse('2026-03-10T20:00:00.000Z');
const entrada = (producto: string, n: unknown, promedioMin: number, extra: Record<string, unknown> = {}) => ({
  estacionId: 'est-cocina',
  estacion: 'Cocina',
  producto,
  n,
  promedioMin,
  maxMin: promedioMin + 2,
  recuperados: 0,
  ...extra,
});
const corte = (id: string, msAtras: number, tiempos: unknown[]) => ({
  id,
  fecha: new Date(AHORA - msAtras).toISOString(),
  tiempos,
});
const conCortes = (cortes: unknown[]): Registro => registroVacio({ cortes } as never);

describe('filas de un periodo', () => {
  it('suma el mismo platillo de una estación entre cortes, pesando cada promedio por sus piezas', () => {
    const r = conCortes([
      corte('k1', DIA_MS, [
        entrada('Tacos', 10, 9, { recuperados: 1 }),
        entrada('Pozole', 2, 21, { estacionId: 'est-barra', estacion: 'Barra' }),
      ]),
      corte('k2', 2 * DIA_MS, [entrada('Tacos', 5, 12, { maxMin: 30, recuperados: 2 })]),
    ]);
    expect(filasTiempos(r, 7, AHORA)).toEqual([
      {
        estacionId: 'est-barra',
        estacion: 'Barra',
        producto: 'Pozole',
        n: 2,
        promedioMin: 21,
        maxMin: 23,
        recuperados: 0,
      },
      {
        estacionId: 'est-cocina',
        estacion: 'Cocina',
        producto: 'Tacos',
        n: 15,
        promedioMin: 10,
        maxMin: 30,
        recuperados: 3,
      },
    ]);
  });

  it('un corte de exactamente 7 días entra; uno de un milisegundo más no', () => {
    const r = conCortes([
      corte('k1', 7 * DIA_MS, [entrada('Tacos', 1, 5)]),
      corte('k2', 7 * DIA_MS + 1, [entrada('Sopa', 1, 5)]),
    ]);
    expect(filasTiempos(r, 7, AHORA).map((f) => f.producto)).toEqual(['Tacos']);
    expect(
      filasTiempos(r, 30, AHORA)
        .map((f) => f.producto)
        .sort(),
    ).toEqual(['Sopa', 'Tacos']);
  });

  it('una entrada sin n cuenta cero piezas y no divide entre cero', () => {
    const r = conCortes([
      corte('k1', DIA_MS, [entrada('Tacos', undefined, 9), entrada('Tacos', 'tres', 30)]),
      { id: 'roto', fecha: 'ayer', tiempos: 'no' },
    ]);
    expect(filasTiempos(r, 7, AHORA)).toEqual([expect.objectContaining({ producto: 'Tacos', n: 0, promedioMin: 0 })]);
  });
});

describe('tarjetas y colores', () => {
  it('10 piezas a 9 min y 2 a 21 dan 11.0 en ámbar; 8 a 25 dan 25.0 en rojo', () => {
    const filas = filasTiempos(
      conCortes([
        corte('k1', DIA_MS, [
          entrada('Tacos', 10, 9),
          entrada('Pozole', 2, 21),
          entrada('Michelada', 8, 25, { estacionId: 'est-barra', estacion: 'Barra' }),
        ]),
      ]),
      7,
      AHORA,
    );
    const tiles = Object.fromEntries(
      tilesTiempos(filas).map((t) => [t.estacion, [t.promedio, t.n, nivel(t.promedio)]]),
    );
    expect(tiles).toEqual({ Cocina: [11, 12, 'ambar'], Barra: [25, 8, 'rojo'] });
  });

  it.each([
    [9.9, null],
    [10, 'ambar'],
    [19.9, 'ambar'],
    [20, 'rojo'],
  ])('%s min: %s', (min, color) => {
    expect(nivel(min)).toBe(color);
  });
});

describe('el aviso del turno en curso', () => {
  const pedido = (id: string, minutos: number, estado = 'pendiente', extra: Record<string, unknown> = {}) => ({
    id,
    estado,
    cancelado: false,
    horaCaptura: new Date(AHORA - minutos * 60_000).toISOString(),
    productoNombre: `Platillo ${id}`,
    mesaNombre: `Mesa ${id}`,
    cantidad: 3,
    ...extra,
  });

  it('cuenta platillos, no piezas, y nombra los que llevan 20 min o más', () => {
    const r = registroVacio({
      pedidos: [
        pedido('1', 25),
        pedido('2', 5, 'preparando'),
        pedido('3', 19),
        pedido('4', 40, 'listo'),
        pedido('5', 50, 'pendiente', { cancelado: true }),
      ],
    } as never);
    expect(avisoEnPreparacion(r, AHORA)).toEqual({
      texto: '3 platillo(s) en preparación ahora · 1 con más de 20 min: Platillo 1 (Mesa 1).',
      tarde: true,
    });
  });

  it('sin atrasos es azul; muestra solo los primeros cuatro atrasados; sin nada esperando no hay aviso', () => {
    expect(avisoEnPreparacion(registroVacio({ pedidos: [pedido('1', 3)] } as never), AHORA)).toEqual({
      texto: '1 platillo(s) en preparación ahora',
      tarde: false,
    });
    const seis = registroVacio({ pedidos: ['1', '2', '3', '4', '5', '6'].map((id) => pedido(id, 20)) } as never);
    expect(avisoEnPreparacion(seis, AHORA)!.texto).toBe(
      '6 platillo(s) en preparación ahora · 6 con más de 20 min: Platillo 1 (Mesa 1), Platillo 2 (Mesa 2), Platillo 3 (Mesa 3), Platillo 4 (Mesa 4).',
    );
    expect(avisoEnPreparacion(registroVacio({ pedidos: [pedido('1', 30, 'entregado')] } as never), AHORA)).toBeNull();
  });
});
