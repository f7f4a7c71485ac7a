// @ts-check
// The REST interface's reading of a query string, as the service does it: split at "&" and at
// the first "=", each part decoded ("+" a blank, then %XX as UTF-8); filters `col=op.value`,
// nested or/and trees whose values may be quoted with backslash escapes, select lists, order,
// limit and offset. Turned into one SELECT with every value bound.

export class ErrorConsulta extends Error {
  /** @param {number} estado @param {string} codigo @param {string} mensaje @param {string | null} [detalle] */
  constructor(estado, codigo, mensaje, detalle = null) {
    super(mensaje);
    this.estado = estado;
    this.cuerpo = { code: codigo, details: detalle, hint: null, message: mensaje };
  }
}

const mal = (/** @type {string} */ mensaje, /** @type {string | null} */ detalle = null) =>
  new ErrorConsulta(400, 'PGRST100', mensaje, detalle);

/** @param {string} t */
export function decodificar(t) {
  const bytes = [];
  const s = t.replace(/\+/g, ' ');
  for (let i = 0; i < s.length; i++) {
    if (s[i] === '%' && /^[0-9a-fA-F]{2}$/.test(s.slice(i + 1, i + 3))) {
      bytes.push(parseInt(s.slice(i + 1, i + 3), 16));
      i += 2;
    } else {
      bytes.push(...Buffer.from(s[i], 'utf8'));
    }
  }
  return Buffer.from(bytes).toString('utf8');
}

/** @param {string} query @returns {[string, string][]} */
export function parametros(query) {
  if (!query) return [];
  return query.split('&').filter(Boolean).map((p) => {
    const i = p.indexOf('=');
    return i < 0 ? [decodificar(p), ''] : [decodificar(p.slice(0, i)), decodificar(p.slice(i + 1))];
  });
}

/** @param {string} nombre */
export const identificador = (nombre) => `"${nombre.replace(/"/g, '""')}"`;

/**
 * A column, or a path into a JSON column (`datos->>hora`, `datos->a->>b`): the last arrow says
 * whether the value is compared as JSON or as text, as the REST interface reads it.
 * @param {string} nombre
 */
export function columna(nombre) {
  const partes = nombre.split(/(->>?)/);
  let sql = identificador(partes[0]);
  for (let i = 1; i + 1 < partes.length; i += 2) {
    const clave = partes[i + 1];
    if (!clave) throw mal(`"failed to parse column (${nombre})"`);
    sql += `${partes[i]}${/^-?\d+$/.test(clave) ? clave : `'${clave.replace(/'/g, "''")}'`}`;
  }
  return sql;
}

const OPERADORES = /** @type {Record<string, string>} */ ({ eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=', like: 'like', ilike: 'ilike' });
const RESERVADOS = new Set(['select', 'order', 'limit', 'offset', 'or', 'and', 'not.or', 'not.and', 'columns', 'on_conflict']);

/** Bound values of one statement. */
class Valores {
  constructor() {
    /** @type {string[]} */
    this.lista = [];
  }
  /** @param {string} v */
  poner(v) {
    this.lista.push(v);
    return `$${this.lista.length}`;
  }
}

/**
 * One condition `op.value` (with an optional `not.`) on a column.
 * @param {string} nombreColumna @param {string} resto @param {Valores} valores @param {boolean} enArbol
 */
function condicion(nombreColumna, resto, valores, enArbol) {
  let negar = false;
  if (resto.startsWith('not.')) {
    negar = true;
    resto = resto.slice(4);
  }
  const punto = resto.indexOf('.');
  if (punto < 0) throw mal('"failed to parse filter (' + resto + ')" (line 1, column 1)');
  const op = resto.slice(0, punto);
  let valor = resto.slice(punto + 1);
  const col = columna(nombreColumna);
  let sql;
  if (op === 'is') {
    const v = valor.toLowerCase();
    if (!['null', 'true', 'false', 'unknown'].includes(v)) throw mal(`"failed to parse filter (is.${valor})"`);
    sql = `${col} is ${v}`;
  } else if (op === 'in') {
    const lista = listaIn(valor);
    sql = lista.length ? `${col} in (${lista.map((v) => valores.poner(v)).join(', ')})` : 'false';
  } else if (OPERADORES[op]) {
    if (enArbol && valor.startsWith('"')) valor = entreComillas(valor, 0).valor;
    sql = `${col} ${OPERADORES[op]} ${valores.poner(valor)}`;
  } else {
    throw mal(`"failed to parse filter (${resto})" (line 1, column 1)`);
  }
  return negar ? `not (${sql})` : sql;
}

/**
 * A quoted value starting at i: its text and the index after the closing quote.
 * @param {string} s @param {number} i
 */
function entreComillas(s, i) {
  let v = '';
  for (let k = i + 1; k < s.length; k++) {
    if (s[k] === '\\' && k + 1 < s.length) {
      v += s[++k];
    } else if (s[k] === '"') {
      return { valor: v, fin: k + 1 };
    } else {
      v += s[k];
    }
  }
  throw mal('"failed to parse logic tree" (unterminated quote)');
}

/** `(a,"b,c",d)` as its values. @param {string} t */
function listaIn(t) {
  if (!t.startsWith('(') || !t.endsWith(')')) throw mal(`"failed to parse filter (in.${t})"`);
  const s = t.slice(1, -1);
  /** @type {string[]} */
  const valores = [];
  let i = 0;
  if (s === '') return valores;
  for (;;) {
    if (s[i] === '"') {
      const q = entreComillas(s, i);
      valores.push(q.valor);
      i = q.fin;
    } else {
      let k = i;
      while (k < s.length && s[k] !== ',') k++;
      valores.push(s.slice(i, k));
      i = k;
    }
    if (i >= s.length) return valores;
    if (s[i] !== ',') throw mal(`"failed to parse filter (in.${t})"`);
    i++;
  }
}

/**
 * A logic tree `(elem,elem,...)` starting at i, joined with `junta`.
 * @param {string} s @param {number} i @param {string} junta @param {Valores} valores
 * @returns {{ sql: string, fin: number }}
 */
function arbol(s, i, junta, valores) {
  if (s[i] !== '(') throw mal('"failed to parse logic tree (' + s + ')" (line 1, column 1)');
  i++;
  /** @type {string[]} */
  const partes = [];
  for (;;) {
    const m = /^(not\.)?(and|or)\(/.exec(s.slice(i));
    if (m) {
      const sub = arbol(s, i + m[0].length - 1, m[2], valores);
      partes.push(m[1] ? `not (${sub.sql})` : `(${sub.sql})`);
      i = sub.fin;
    } else {
      // col.[not.]op.value, the value quoted or running to the next "," or ")".
      const punto = s.indexOf('.', i);
      if (punto < 0) throw mal('"failed to parse logic tree (' + s + ')"');
      const columna = s.slice(i, punto);
      let k = punto + 1;
      if (s.startsWith('not.', k)) k += 4;
      const opFin = s.indexOf('.', k);
      if (opFin < 0) throw mal('"failed to parse logic tree (' + s + ')"');
      const op = s.slice(k, opFin);
      let fin;
      if (op === 'in') {
        const cierre = finDeLista(s, opFin + 1);
        fin = cierre;
      } else if (s[opFin + 1] === '"') {
        fin = entreComillas(s, opFin + 1).fin;
      } else {
        fin = opFin + 1;
        while (fin < s.length && s[fin] !== ',' && s[fin] !== ')') fin++;
      }
      partes.push(condicion(columna, s.slice(punto + 1, fin), valores, true));
      i = fin;
    }
    if (s[i] === ',') {
      i++;
      continue;
    }
    if (s[i] === ')') return { sql: partes.join(` ${junta} `), fin: i + 1 };
    throw mal('"failed to parse logic tree (' + s + ')"');
  }
}

/** The index after the ")" closing the list that opens at i (quotes respected). @param {string} s @param {number} i */
function finDeLista(s, i) {
  if (s[i] !== '(') throw mal('"failed to parse logic tree (' + s + ')"');
  for (let k = i + 1; k < s.length; k++) {
    if (s[k] === '"') k = entreComillas(s, k).fin - 1;
    else if (s[k] === ')') return k + 1;
  }
  throw mal('"failed to parse logic tree (' + s + ')"');
}

/** @param {string} t */
function seleccion(t) {
  if (t === '' || t === '*') return '*';
  return t.split(',').map((c) => {
    const [alias, col] = c.includes(':') ? c.split(':') : [null, c];
    if (col === '*') return '*';
    return alias ? `${identificador(col)} as ${identificador(alias)}` : identificador(col);
  }).join(', ');
}

/** @param {string} t */
function orden(t) {
  return t.split(',').map((parte) => {
    const [col, ...mods] = parte.split('.');
    const sql = [columna(col)];
    for (const m of mods) {
      if (m === 'asc' || m === 'desc') sql.push(m);
      else if (m === 'nullsfirst') sql.push('nulls first');
      else if (m === 'nullslast') sql.push('nulls last');
      else throw mal(`"failed to parse order (${t})" (line 1, column 1)`);
    }
    return sql.join(' ');
  }).join(', ');
}

/** @param {string} nombre @param {string} v */
function entero(nombre, v) {
  if (!/^[0-9]+$/.test(v)) throw mal(`"failed to parse ${nombre} (${v})"`);
  return Number(v);
}

/**
 * The conditions of every filter parameter (what a read, an update and a delete share).
 * @param {[string, string][]} params @param {Valores} valores
 */
function condiciones(params, valores) {
  /** @type {string[]} */
  const donde = [];
  for (const [k, v] of params) {
    if (k === 'or' || k === 'and' || k === 'not.or' || k === 'not.and') {
      const junta = k.endsWith('or') ? 'or' : 'and';
      const t = arbol(v, 0, junta, valores);
      if (t.fin !== v.length) throw mal('"failed to parse logic tree (' + v + ')"');
      donde.push(k.startsWith('not.') ? `not (${t.sql})` : `(${t.sql})`);
    } else if (!RESERVADOS.has(k)) {
      donde.push(condicion(k, v, valores, false));
    }
  }
  return donde;
}

/**
 * The SELECT of a read: its text (one row, one column: the JSON array of the rows) and values.
 * @param {string} tabla @param {[string, string][]} params
 */
export function armarLectura(tabla, params) {
  const valores = new Valores();
  const donde = condiciones(params, valores);
  const p = new Map(params);
  let sql = `select ${seleccion(p.get('select') ?? '*')} from public.${identificador(tabla)}`;
  if (donde.length) sql += ` where ${donde.join(' and ')}`;
  if (p.has('order')) sql += ` order by ${orden(p.get('order') ?? '')}`;
  if (p.has('limit')) sql += ` limit ${entero('limit', p.get('limit') ?? '')}`;
  if (p.has('offset')) sql += ` offset ${entero('offset', p.get('offset') ?? '')}`;
  return { sql: `select coalesce(json_agg(t), '[]'::json)::text as cuerpo from (${sql}) t`, valores: valores.lista };
}

/**
 * The WHERE of a delete or an update ("" when there is no filter).
 * @param {[string, string][]} params
 */
export function armarFiltro(params) {
  const valores = new Valores();
  const donde = condiciones(params, valores);
  return { donde: donde.length ? ` where ${donde.join(' and ')}` : '', valores: valores.lista };
}
