import { describe, expect, it } from 'vitest';
import { cantidadEnPalabras, importeEnLetra, pluralUnidad } from '../../src/comun/letras';

describe('importeEnLetra', () => {
  it.each([
    [0, 'CERO PESOS 00/100 M.N.'],
    [1, 'UN PESOS 00/100 M.N.'],
    [21, 'VEINTIUN PESOS 00/100 M.N.'],
    [100, 'CIEN PESOS 00/100 M.N.'],
    [101, 'CIENTO UN PESOS 00/100 M.N.'],
    [2345.5, 'DOS MIL TRESCIENTOS CUARENTA Y CINCO PESOS 50/100 M.N.'],
    [1_000_000, 'UN MILLÓN PESOS 00/100 M.N.'],
    [2_501_000, 'DOS MILLONES QUINIENTOS UN MIL PESOS 00/100 M.N.'],
    [0.999, 'UN PESOS 00/100 M.N.'],
    [99.999, 'CIEN PESOS 00/100 M.N.'],
    [1000, 'MIL PESOS 00/100 M.N.'],
    [21000, 'VEINTIUN MIL PESOS 00/100 M.N.'],
    [-5, 'MENOS CINCO PESOS 00/100 M.N.'],
    [226.07, 'DOSCIENTOS VEINTISEIS PESOS 07/100 M.N.'],
    [1_000_000_000, 'MIL MILLONES PESOS 00/100 M.N.'],
    [-0.001, 'CERO PESOS 00/100 M.N.'],
  ])('%s → %s', (monto, texto) => {
    expect(importeEnLetra(monto)).toBe(texto);
  });

  it.each([['10'], [null], [undefined], [NaN], [Infinity], [{}]])('%s no es un importe: cero', (v) => {
    expect(importeEnLetra(v)).toBe('CERO PESOS 00/100 M.N.');
  });
});

describe('cantidadEnPalabras', () => {
  it.each([
    [2, 'orden', '2 órdenes'],
    [1, 'orden', '1 orden'],
    [0.5, 'orden', 'media orden'],
    [0.25, 'orden', 'un cuarto de orden'],
    [0.33, 'porción', 'un tercio de porción'],
    [1.5, 'pieza', '1 piezas y media'],
    [2.5, 'kg', '2.5 kg'],
    [1, 'litro', '1 litro'],
    [2, 'litro', '2 litros'],
    [-1, 'pieza', '\u22121 pieza'],
    [-0.5, 'pieza', '\u2212media pieza'],
    [0.15, 'orden', '0.15 de orden'],
    [2.25, ' pieza ', '2 piezas y un cuarto'],
    [1234.56789, 'gramos', '1,234.568 gramos'],
    [1.0004, 'Kilo', '1 Kilo'],
    [0, 'pieza', '0 piezas'],
  ])('%s %j → %j', (cantidad, unidad, texto) => {
    expect(cantidadEnPalabras(cantidad, unidad)).toBe(texto);
  });
});

describe('pluralUnidad', () => {
  it.each([
    ['Orden', 'órdenes'],
    ['taza', 'tazas'],
    ['pan', 'panes'],
    ['kilos', 'kilos'],
    [' ración ', 'raciones'],
    ['café', 'cafés'],
    ['', ''],
  ])('%j → %j', (u, p) => {
    expect(pluralUnidad(u)).toBe(p);
  });
});
