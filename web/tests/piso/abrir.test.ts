// The open-table dialog's rules: account names, the table a typed name lands on, the button's text.
import { describe, expect, it } from 'vitest';
import {
  filtrarMesas,
  mesaDelNombre,
  mesasGuardadas,
  nombresDeCuentas,
  SIN_NOMBRES,
  textoBotonAbrir,
} from '../../src/piso/abrir';
import type { Mesa } from '../../src/registro/tipos';

const mesa = (id: string, nombre: string, extra: Partial<Mesa> = {}): Mesa => ({ id, nombre, orden: 1, ...extra });
const MESAS = [
  mesa('a', 'Terraza 1'),
  mesa('b', 'Barra A', { guardada: false }),
  mesa('mesa-mostrador', 'Mostrador', { especial: 'mostrador', guardada: false }),
  mesa('c', '5', { guardada: true }),
];

describe('nombres de las cuentas', () => {
  it.each<[string, boolean, string, string[], string[] | null]>([
    ['única sin nombre', false, '   ', [], ['Cuenta única']],
    ['única con apellido', false, '  Familia Pérez ', ['ignorado'], ['Familia Pérez']],
    ['separadas', true, 'x', [' Ana ', '', 'Luis', '  '], ['Ana', 'Luis']],
    ['separadas en blanco', true, 'Pérez', ['  ', ''], null],
  ])('%s', (_n, separadas, unica, campos, esperado) => {
    expect(nombresDeCuentas(separadas, unica, campos)).toEqual(esperado);
  });

  it('el aviso de cuentas sin nombre', () => {
    expect(SIN_NOMBRES).toBe('Ponle nombre al menos a una cuenta');
  });
});

describe('mesas', () => {
  it('las guardadas no incluyen las temporales ni las especiales', () => {
    expect(mesasGuardadas(MESAS).map((m) => m.id)).toEqual(['a', 'c']);
  });

  it.each([
    ['terraza', ['a']],
    ['  RA ', ['a', 'b', 'mesa-mostrador']],
    ['5', ['c']],
    ['', ['a', 'b', 'mesa-mostrador', 'c']],
  ])('buscar "%s"', (b, ids) => {
    expect(filtrarMesas(MESAS, b).map((m) => m.id)).toEqual(ids);
  });

  it.each([
    ['  terraza 1 ', 'a'],
    ['BARRA a', 'b'],
    ['mostrador', null],
    ['  ', null],
    ['Terraza', null],
  ])('el nombre "%s" es la mesa %s', (nombre, id) => {
    expect(mesaDelNombre(MESAS, nombre)?.id ?? null).toBe(id);
  });

  it.each([
    [MESAS[0], 'ignorado', 'Abrir Terraza 1'],
    [null, '  Patio ', 'Abrir Patio'],
    [null, '  ', 'Abrir mesa'],
  ])('botón %#', (elegida, tecleado, texto) => {
    expect(textoBotonAbrir(elegida, tecleado)).toBe(texto);
  });
});
