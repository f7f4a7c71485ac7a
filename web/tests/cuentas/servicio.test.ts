import { describe, expect, it } from 'vitest';
import { TIPOS_SERVICIO, tipoServicio } from '../../src/cuentas/servicio';
import { cuenta } from '../soporte';

describe('tipoServicio', () => {
  it.each([
    [undefined, 'mesa'],
    ['rapido', 'rapido'],
    ['domicilio', 'domicilio'],
    ['kiosko', 'kiosko'],
    ['desconocido', 'mesa'],
    ['toString', 'mesa'],
  ])('%s → %s', (tipo, id) => {
    expect(tipoServicio(cuenta('c1', { tipo })).id).toBe(id);
  });

  it('lo que muestran las estaciones', () => {
    const c = cuenta('c1', { numeroOrden: 7 });
    expect(TIPOS_SERVICIO.mesa!.lugar(c, 'Terraza 1')).toBe('Terraza 1');
    expect(TIPOS_SERVICIO.mesa!.lugar(c, null)).toBe('—');
    expect(TIPOS_SERVICIO.rapido!.lugar(c, null)).toBe('Orden #7');
    expect(TIPOS_SERVICIO.domicilio!.lugar(c, null)).toBe('\u{1F6F5} Domicilio');
    expect(TIPOS_SERVICIO['en-linea']!.lugar(c, null)).toBe('\u{1F310} #7');
    expect(TIPOS_SERVICIO['en-linea']!.lugar(cuenta('c2'), null)).toBe('\u{1F310} En línea');
    expect(
      Object.values(TIPOS_SERVICIO)
        .filter((t) => t.disponible)
        .map((t) => t.id),
    ).toEqual(['mesa', 'rapido', 'domicilio']);
  });
});
