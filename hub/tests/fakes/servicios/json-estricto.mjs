// @ts-check
// A strict JSON reader for the fakes: objects become Maps (member order kept, a repeated member
// refused), numbers keep their text, and nothing may follow the value.

export class Numero {
  /** @param {string} texto */
  constructor(texto) {
    this.texto = texto;
  }
}

export class ErrorJson extends Error {}

/**
 * @typedef {null | boolean | string | Numero | Valor[] | Map<string, any>} Valor
 */

/**
 * @param {string} texto
 * @returns {Valor}
 */
export function leer(texto) {
  let i = 0;
  const error = (/** @type {string} */ que) => {
    throw new ErrorJson(`${que} en la posición ${i}`);
  };
  const blancos = () => {
    while (i < texto.length && ' \t\n\r'.includes(texto[i])) i++;
  };
  /** @returns {string} */
  const cadena = () => {
    if (texto[i] !== '"') error('se esperaba una cadena');
    i++;
    let s = '';
    const corrida = /[^"\\\u0000-\u001f]*/y;
    for (;;) {
      // Plain characters in one slice: a long text is not read one character at a time.
      corrida.lastIndex = i;
      const m = /** @type {RegExpExecArray} */ (corrida.exec(texto));
      s += m[0];
      i += m[0].length;
      if (i >= texto.length) error('cadena sin cerrar');
      const c = texto[i++];
      if (c === '"') return s;
      if (c < ' ') error('carácter de control en una cadena');
      if (c !== '\\') {
        s += c;
        continue;
      }
      const e = texto[i++];
      const simples = /** @type {Record<string, string>} */ ({ '"': '"', '\\': '\\', '/': '/', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t' });
      if (e in simples) s += simples[e];
      else if (e === 'u') {
        const h = texto.slice(i, i + 4);
        if (!/^[0-9a-fA-F]{4}$/.test(h)) error('escape \\u inválido');
        s += String.fromCharCode(parseInt(h, 16));
        i += 4;
      } else error('escape inválido');
    }
  };
  /** @returns {Valor} */
  const valor = () => {
    blancos();
    const c = texto[i];
    if (c === '{') {
      i++;
      /** @type {Map<string, any>} */
      const m = new Map();
      blancos();
      if (texto[i] === '}') {
        i++;
        return m;
      }
      for (;;) {
        blancos();
        const k = cadena();
        if (m.has(k)) error(`miembro repetido \`${k}\``);
        blancos();
        if (texto[i++] !== ':') error('se esperaba ":"');
        m.set(k, valor());
        blancos();
        const s = texto[i++];
        if (s === '}') return m;
        if (s !== ',') error('se esperaba "," o "}"');
      }
    }
    if (c === '[') {
      i++;
      /** @type {Valor[]} */
      const a = [];
      blancos();
      if (texto[i] === ']') {
        i++;
        return a;
      }
      for (;;) {
        a.push(valor());
        blancos();
        const s = texto[i++];
        if (s === ']') return a;
        if (s !== ',') error('se esperaba "," o "]"');
      }
    }
    if (c === '"') return cadena();
    for (const [palabra, v] of /** @type {[string, Valor][]} */ ([['true', true], ['false', false], ['null', null]])) {
      if (texto.startsWith(palabra, i)) {
        i += palabra.length;
        return v;
      }
    }
    const n = /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?/.exec(texto.slice(i));
    if (!n) error('valor inválido');
    i += /** @type {RegExpExecArray} */ (n)[0].length;
    return new Numero(/** @type {RegExpExecArray} */ (n)[0]);
  };
  const v = valor();
  blancos();
  if (i !== texto.length) error('texto después del valor');
  return v;
}

/**
 * A plain value for answers and logs (Maps as objects, numbers as JS numbers).
 * @param {Valor} v
 * @returns {any}
 */
export function simple(v) {
  if (v instanceof Map) return Object.fromEntries([...v].map(([k, x]) => [k, simple(x)]));
  if (Array.isArray(v)) return v.map(simple);
  if (v instanceof Numero) return Number(v.texto);
  return v;
}
