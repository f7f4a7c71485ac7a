// Typed numbers: thousands separators and a decimal comma, and what is not a number.
import { describe, expect, it } from 'vitest';
import { leerNumeroEscrito } from '../../src/comun/escrito';

describe('leerNumeroEscrito', () => {
  it.each([
    ['3,5', 3.5],
    ['1,200', 1200],
    ['1,200,000', 1200000],
    ['1,234.50', 1234.5],
    ['1.5', 1.5],
    ['12,5000', 12.5],
    ['  7 ', 7],
    ['-2,5', -2.5],
    ['1,2,3', null],
    ['12,34.5', null],
    ['1.2.3', null],
    ['abc', null],
    ['3,5kg', null],
    ['', null],
    ['   ', null],
  ])('«%s» → %s', (texto, esperado) => {
    expect(leerNumeroEscrito(texto)).toBe(esperado);
  });
});
