import { describe, expect, it } from 'vitest';
import { formatoDinero, formatoFechaHora, formatoHora } from '../../src/comun/formatos';

describe('formatoDinero', () => {
  it.each([
    [2345.5, '$2,345.50'],
    [0, '$0.00'],
    [-5, '$-5.00'],
    [1234567.891, '$1,234,567.89'],
    [0.005, '$0.01'],
    ['10', '$0.00'],
    [NaN, '$0.00'],
    [null, '$0.00'],
  ])('%j → %s', (monto, texto) => {
    expect(formatoDinero(monto)).toBe(texto);
  });
});

describe('fechas y horas (TZ America/Mexico_City)', () => {
  it('muestra la hora local con dos dígitos', () => {
    // 21:07 UTC is 15:07 in Mexico City (UTC−6, no daylight saving); es-MX writes a 12-hour clock.
    expect(formatoHora('2025-03-01T21:07:45.120Z')).toMatch(/^03:07\sp\.\s?m\.$/);
    expect(formatoHora('2025-03-01T14:05:00.000Z')).toMatch(/^08:05\sa\.\s?m\.$/);
  });

  it('muestra día de la semana, día, mes, año y hora', () => {
    const t = formatoFechaHora('2025-03-01T21:07:45.120Z');
    expect(t).toMatch(/^sáb, 1 de mar de 2025 · 03:07\sp\.\s?m\.$/);
  });

  it('algo que no es un instante no rompe la pantalla', () => {
    expect(formatoHora('ayer')).toBe('');
    expect(formatoFechaHora({} as never)).toBe('');
  });
});
