// ESC/POS bytes for the cashier's printer: code page 858 text, wrapping to the paper's columns, and
// the few commands a customer ticket needs.

/** Code page 858 bytes of the characters a Mexican ticket uses; grave vowels print as their acute forms. */
const CP858: Record<string, number> = {
  á: 160,
  à: 160,
  é: 130,
  è: 130,
  í: 161,
  ì: 161,
  ó: 162,
  ò: 162,
  ú: 163,
  ù: 163,
  ñ: 164,
  Ñ: 165,
  ü: 129,
  Á: 181,
  É: 144,
  Í: 214,
  Ó: 224,
  Ú: 233,
  Ü: 154,
  '¿': 168,
  '¡': 173,
  '°': 248,
  '€': 213,
  ä: 132,
  ë: 137,
  ï: 139,
  ö: 148,
  '·': 250,
  '•': 42,
  '–': 45,
  '—': 45,
  '“': 34,
  '”': 34,
  '‘': 39,
  '’': 39,
  '…': 46,
  // Every ticket row reads "{quantity}× {product}": without its byte each would print "2? Tacos".
  '×': 158,
};

/** Emoji and pictographs: a thermal printer has no glyph for them, and a "?" per emoji reads as noise. */
function sinGlifo(cp: number): boolean {
  return cp >= 0x1f000 || (cp >= 0x2600 && cp <= 0x27bf) || (cp >= 0xfe00 && cp <= 0xfe0f) || cp === 0x200d;
}

const POR_PUNTO = new Map(Object.entries(CP858).map(([c, b]) => [c.codePointAt(0)!, b]));

interface Destino {
  push(b: number): unknown;
}

/** Appends the text's bytes to `destino`: one per character (whole code points, never UTF-16 halves). */
function convertirEn(destino: Destino, texto: string): void {
  for (let i = 0; i < texto.length; i++) {
    let cp = texto.charCodeAt(i);
    if (cp < 128) {
      destino.push(cp);
      continue;
    }
    if (cp >= 0xd800 && cp <= 0xdbff && i + 1 < texto.length) {
      const bajo = texto.charCodeAt(i + 1);
      if (bajo >= 0xdc00 && bajo <= 0xdfff) {
        cp = 0x10000 + ((cp - 0xd800) << 10) + (bajo - 0xdc00);
        i++;
      }
    }
    const b = POR_PUNTO.get(cp);
    if (b !== undefined) destino.push(b);
    else if (!sinGlifo(cp)) destino.push(63);
  }
}

/** One byte per character; unknown characters become "?", emoji nothing. */
export function textoACp858(texto: string): number[] {
  const salida: number[] = [];
  convertirEn(salida, texto);
  return salida;
}

/** 48 columns for 80 mm paper, 32 for 58 mm or an unknown width. */
export function columnasDe(ancho: unknown): number {
  const n = typeof ancho === 'number' ? ancho : typeof ancho === 'string' && ancho.trim() !== '' ? Number(ancho) : NaN;
  return n >= 80 ? 48 : 32;
}

/**
 * The longest head of the text that fits in `max` columns, counting UTF-16 units (a character outside
 * the basic plane counts two) but never splitting one: a character that would straddle stays out.
 */
export function cortarA(texto: string, max: number): string {
  if (texto.length <= max) return texto;
  let largo = 0;
  for (const c of texto) {
    if (largo + c.length > max) break;
    largo += c.length;
  }
  return texto.slice(0, largo);
}

/** Pieces of at most `ancho` columns; a lone character wider than that still makes a piece. */
function trozos(palabra: string, ancho: number): string[] {
  const salida: string[] = [];
  let resto = palabra;
  while (resto.length > ancho) {
    let pieza = cortarA(resto, ancho);
    if (!pieza) pieza = String.fromCodePoint(resto.codePointAt(0)!);
    salida.push(pieza);
    resto = resto.slice(pieza.length);
  }
  salida.push(resto);
  return salida;
}

/** The text as printed lines: paragraphs at line breaks, words at single blanks, long words cut. */
export function envolver(texto: string, ancho: number): string[] {
  const lineas: string[] = [];
  for (const parrafo of texto.split(/\r?\n/)) {
    let actual: string | null = null;
    for (const palabra of parrafo.split(' ')) {
      if (palabra.length > ancho) {
        if (actual !== null) lineas.push(actual);
        lineas.push(...trozos(palabra, ancho));
        actual = null;
      } else if (actual === null) {
        actual = palabra;
      } else if (actual.length + 1 + palabra.length > ancho) {
        lineas.push(actual);
        actual = palabra;
      } else {
        actual += ' ' + palabra;
      }
    }
    if (actual !== null) lineas.push(actual);
  }
  return lineas;
}

const ESC = 0x1b;
const GS = 0x1d;
const LF = 0x0a;

/** A growing byte buffer: under V8 a plain number[] grown past ~16k entries made a 200-row ticket ten times slower. */
class Bytes implements Destino {
  private buf = new Uint8Array(1024);
  largo = 0;

  push(b: number): void {
    if (this.largo === this.buf.length) {
      const mayor = new Uint8Array(this.buf.length * 2);
      mayor.set(this.buf);
      this.buf = mayor;
    }
    this.buf[this.largo++] = b;
  }

  copia(): Uint8Array {
    return this.buf.slice(0, this.largo);
  }
}

export class TicketEscPos {
  private readonly salida = new Bytes();
  readonly ancho: number;

  constructor(anchoPapel?: unknown) {
    this.ancho = columnasDe(anchoPapel);
    this.poner(ESC, 0x40, ESC, 0x74, 19);
  }

  /** The bytes so far. */
  get bytes(): number[] {
    return Array.from(this.salida.copia());
  }

  private poner(...b: number[]): this {
    for (const x of b) this.salida.push(x);
    return this;
  }

  alinear(n: 0 | 1): this {
    return this.poner(ESC, 0x61, n);
  }

  negritas(on: boolean): this {
    return this.poner(ESC, 0x45, on ? 1 : 0);
  }

  tamano(w: number, h: number): this {
    return this.poner(GS, 0x21, Math.min(w, 7) * 16 + Math.min(h, 7));
  }

  linea(texto: string): this {
    for (const pieza of envolver(texto, this.ancho)) {
      convertirEn(this.salida, pieza);
      this.salida.push(LF);
    }
    return this;
  }

  separador(c = '-'): this {
    return this.linea(c.repeat(this.ancho));
  }

  /** Text left, amount right, on one line: the text is cut, never wrapped. */
  dosColumnas(izquierda: string, derecha: string): this {
    const izq = cortarA(izquierda, Math.max(0, this.ancho - derecha.length - 1));
    const blancos = Math.max(1, this.ancho - izq.length - derecha.length);
    convertirEn(this.salida, izq + ' '.repeat(blancos) + derecha);
    this.salida.push(LF);
    return this;
  }

  saltos(n: number): this {
    for (let i = 0; i < n; i++) this.salida.push(LF);
    return this;
  }

  /** Feeds past the tear bar, then a partial cut. */
  cortar(): this {
    return this.saltos(4).poner(GS, 0x56, 0x42, 0);
  }

  abrirCajon(): this {
    return this.poner(ESC, 0x70, 0, 60, 120);
  }

  campana(): this {
    return this.poner(ESC, 0x42, 2, 2);
  }

  listo(): Uint8Array {
    return this.salida.copia();
  }
}
