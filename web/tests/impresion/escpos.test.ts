// ESC/POS bytes: the code page, the columns, the cut left column, wrapping and the fixed frames.
import { describe, expect, it } from 'vitest';
import { columnasDe, envolver, textoACp858, TicketEscPos } from '../../src/impresion/escpos';

/** The bytes a builder appended after its start (ESC @, ESC t 19). */
const tras = (t: TicketEscPos) => t.bytes.slice(5);
const texto = (bytes: number[]) => String.fromCharCode(...bytes);

describe('textoACp858', () => {
  it.each([
    ['é', [130]],
    ['à', [160]],
    ['á', [160]],
    ['Ñ', [165]],
    ['¿¡', [168, 173]],
    ['«»', [63, 63]],
    ['☕', []],
    ['👍', []],
    ['👍🏽', []],
    ['👨\u200D🍳', []],
    ['❤\uFE0F', []],
    ['•', [42]],
    ['€', [213]],
    ['—', [45]],
    ['ü', [129]],
    ['2× Tacos', [50, 158, 32, 84, 97, 99, 111, 115]],
    ['Año 2°', [65, 164, 111, 32, 50, 248]],
    ['漢', [63]],
  ])('%s → %j', (entrada, bytes) => {
    expect(textoACp858(entrada)).toEqual(bytes);
  });
});

describe('columnas', () => {
  it.each([
    ['58', 32],
    [undefined, 32],
    ['', 32],
    ['abc', 32],
    ['80', 48],
    [80, 48],
  ])('ancho %j → %i', (ancho, columnas) => {
    expect(columnasDe(ancho)).toBe(columnas);
    expect(new TicketEscPos(ancho).ancho).toBe(columnas);
  });
});

describe('dosColumnas', () => {
  const linea = (ancho: string, izq: string, der: string) => {
    const b = tras(new TicketEscPos(ancho).dosColumnas(izq, der));
    expect(b.at(-1)).toBe(0x0a);
    return texto(b.slice(0, -1));
  };

  it('un producto de 40 caracteres con un importe de 9 en 32 columnas: 22, un blanco y el importe', () => {
    const izq = 'Hamburguesa al carbón con doble queso XL';
    expect(izq).toHaveLength(40);
    const l = linea('58', izq, '$1,234.50');
    expect(l).toHaveLength(32);
    expect(l).toBe('Hamburguesa al carb\xa2n ' + ' ' + '$1,234.50');
  });

  it('un texto corto se separa del importe con los blancos que falten', () => {
    expect(linea('80', 'TOTAL', '$95.00')).toBe('TOTAL' + ' '.repeat(48 - 5 - 6) + '$95.00');
  });

  it('un emoji que cruzaría el corte se queda fuera entero, sin medio par suelto', () => {
    // 21 letters, then an emoji (two units) where the 22-unit cut falls between its halves.
    const l = linea('58', 'a'.repeat(21) + '🍺 fría', '$1,234.50');
    expect(l).toBe('a'.repeat(21) + '  $1,234.50');
  });

  it('un importe más ancho que el papel deja la columna izquierda vacía y un blanco', () => {
    expect(linea('58', 'Algo', 'x'.repeat(40))).toBe(' ' + 'x'.repeat(40));
  });
});

describe('envolver', () => {
  it.each([
    ['una palabra de 50 en 32 columnas: 32 y 18', 'x'.repeat(50), 32, ['x'.repeat(32), 'x'.repeat(18)]],
    [
      'la palabra larga termina la línea en curso',
      'hola ' + 'x'.repeat(40),
      32,
      ['hola', 'x'.repeat(32), 'x'.repeat(8)],
    ],
    ['palabras que no caben empiezan otra línea', 'uno dos tres cuatro', 8, ['uno dos', 'tres', 'cuatro']],
    ['cabe justo con el blanco', 'abc def', 7, ['abc def']],
    ['los saltos de línea son párrafos, un párrafo vacío también sale', 'a\n\nb', 32, ['a', '', 'b']],
    ['texto vacío es una línea vacía', '', 32, ['']],
    ['un emoji no se parte al cortar una palabra', 'x'.repeat(31) + '🍺yy', 32, ['x'.repeat(31), '🍺yy']],
  ])('%s', (_caso, entrada, ancho, lineas) => {
    expect(envolver(entrada, ancho)).toEqual(lineas);
  });

  it('cada pieza de linea() termina en LF, también un párrafo vacío', () => {
    expect(tras(new TicketEscPos('58').linea(''))).toEqual([0x0a]);
    expect(tras(new TicketEscPos('58').linea('a\nb'))).toEqual([97, 0x0a, 98, 0x0a]);
  });
});

describe('marcos', () => {
  it('el inicio es ESC @ y la página de códigos 858', () => {
    expect([...new TicketEscPos('80').listo()]).toEqual([0x1b, 0x40, 0x1b, 0x74, 0x13]);
  });

  it.each([
    ['tamano(1,1)', (t: TicketEscPos) => t.tamano(1, 1), [0x1d, 0x21, 0x11]],
    ['tamano(0,1)', (t: TicketEscPos) => t.tamano(0, 1), [0x1d, 0x21, 0x01]],
    ['tamano(9,9) se limita a 7', (t: TicketEscPos) => t.tamano(9, 9), [0x1d, 0x21, 0x77]],
    ['alinear(1)', (t: TicketEscPos) => t.alinear(1), [0x1b, 0x61, 0x01]],
    ['negritas', (t: TicketEscPos) => t.negritas(true).negritas(false), [0x1b, 0x45, 1, 0x1b, 0x45, 0]],
    ['cortar', (t: TicketEscPos) => t.cortar(), [0x0a, 0x0a, 0x0a, 0x0a, 0x1d, 0x56, 0x42, 0x00]],
    ['cajón', (t: TicketEscPos) => t.abrirCajon(), [0x1b, 0x70, 0x00, 0x3c, 0x78]],
    ['campana', (t: TicketEscPos) => t.campana(), [0x1b, 0x42, 0x02, 0x02]],
    ['saltos(2)', (t: TicketEscPos) => t.saltos(2), [0x0a, 0x0a]],
    ['separador("=") en 58 mm', (t: TicketEscPos) => t.separador('='), [...Array<number>(32).fill(61), 0x0a]],
  ])('%s', (_caso, operar, bytes) => {
    expect(tras(operar(new TicketEscPos('58')))).toEqual(bytes);
  });
});
