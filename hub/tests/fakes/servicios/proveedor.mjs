// @ts-check
// The vendor's web service as the hub relies on it: the mailbox of reservation cancellations
// (POST /api/buzon, /api/buzon/ack), the owner's panel push (POST /api/push) and the customer's
// click on the cancel link (GET /r/{id}/{res}/{key}). Its build values come from
// config/proveedor.json, the file the hub's build reads too. Every signature is checked with
// node:crypto over the text this file rebuilds itself, and the panel body is re-read strictly
// and written again in the canonical form, so a framing or encoding slip on the hub's side
// cannot pass unseen.
import { createHash, createPublicKey, pbkdf2Sync, randomUUID, verify } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { ErrorJson, Numero, leer, simple } from './json-estricto.mjs';

/** @typedef {import('./http-crudo.mjs').PeticionCruda} PeticionCruda */
/** @typedef {import('./http-crudo.mjs').Respuesta} Respuesta */
/** @typedef {import('./json-estricto.mjs').Valor} Valor */
/**
 * @typedef {{ id: string, res: string, claveHash: string }} Entrada
 * @typedef {{ llave: string | null, clave: string | null, mirando: boolean, colas: Map<string, Entrada[]>,
 *   acks: { hora: number, id: string, ids: string[] }[], envios: { hora: number, generado: number, codigoHash: string, resumen: unknown }[],
 *   sondeos: { hora: number, id: string }[], rechazos: { ruta: string, motivo: string }[], firmas: Set<string> }} EstadoProveedor
 */

const valores = JSON.parse(readFileSync(new URL('../../../../config/proveedor.json', import.meta.url), 'utf8')).servicio;
export const PREFIJO_FIRMA_BUZON = /** @type {string} */ (valores.prefijoFirmaBuzon);
export const PREFIJO_SAL_PANEL = /** @type {string} */ (valores.prefijoSalPanel);
const VENTANA_MS = 300_000;

/** @returns {EstadoProveedor} */
export const estadoProveedor = () => ({
  llave: null, clave: null, mirando: false, colas: new Map(), acks: [], envios: [], sondeos: [], rechazos: [], firmas: new Set(),
});

/** @param {string} ruta */
export const esRutaProveedor = (ruta) => ruta === '/api/buzon' || ruta === '/api/buzon/ack' || ruta === '/api/push' || ruta.startsWith('/r/');

/** @param {number} estado @param {unknown} cuerpo @returns {Respuesta} */
const json = (estado, cuerpo) => ({ estado, cuerpo: JSON.stringify(cuerpo) });

/** @param {PeticionCruda} p @param {string} nombre */
const cabecera = (p, nombre) => p.cabeceras.find(([k]) => k.toLowerCase() === nombre)?.[1];

/** Byte order of the UTF-8 texts, as the hub sorts members. @param {string} a @param {string} b */
const porBytes = (a, b) => Buffer.compare(Buffer.from(a, 'utf8'), Buffer.from(b, 'utf8'));

/** The shortest round-trip text of a float, a whole one with ".0", exponent form outside [1e-5, 1e16). @param {number} x */
export function textoFloat(x) {
  if (!Number.isFinite(x)) return 'null';
  if (x === 0) return Object.is(x, -0) ? '-0.0' : '0.0';
  const a = Math.abs(x);
  if (a >= 1e-5 && a < 1e16) {
    const s = String(x);
    return /[.e]/.test(s) ? s : `${s}.0`;
  }
  return x.toExponential().replace('e+', 'e');
}

/** @param {string} s */
function textoCanonico(s) {
  let t = '"';
  for (const c of s) {
    const n = /** @type {number} */ (c.codePointAt(0));
    if (c === '"') t += '\\"';
    else if (c === '\\') t += '\\\\';
    else if (c === '\b') t += '\\b';
    else if (c === '\f') t += '\\f';
    else if (c === '\n') t += '\\n';
    else if (c === '\r') t += '\\r';
    else if (c === '\t') t += '\\t';
    else if (n < 0x20) t += `\\u${n.toString(16).padStart(4, '0')}`;
    else t += c;
  }
  return `${t}"`;
}

/**
 * The canonical compact text of a value read strictly: members in byte order, integers as
 * written, floats in their shortest form with ".0" when whole, non-ASCII raw.
 * @param {Valor} v
 * @returns {string}
 */
export function canonico(v) {
  if (v === null) return 'null';
  if (v === true) return 'true';
  if (v === false) return 'false';
  if (typeof v === 'string') return textoCanonico(v);
  if (v instanceof Numero) return /^-?[0-9]+$/.test(v.texto) ? v.texto : textoFloat(Number(v.texto));
  if (Array.isArray(v)) return `[${v.map(canonico).join(',')}]`;
  const claves = [...v.keys()].sort(porBytes);
  return `{${claves.map((k) => `${textoCanonico(k)}:${canonico(v.get(k))}`).join(',')}}`;
}

/** Verifies an Ed25519 signature of the bytes under a 64-hex public key. @param {string} llave @param {Buffer} texto @param {string} firma */
function firmaValida(llave, texto, firma) {
  if (!/^[0-9a-f]{64}$/.test(llave) || !/^[A-Za-z0-9+/]{86}==$/.test(firma)) return false;
  const x = Buffer.from(llave, 'hex').toString('base64url');
  const publica = createPublicKey({ key: { kty: 'OKP', crv: 'Ed25519', x }, format: 'jwk' });
  return verify(null, texto, publica, Buffer.from(firma, 'base64'));
}

// Members of the panel summary that hold amounts (written as floats, 120.0) and counts (integers).
const IMPORTES = new Set(['cobrado', 'porCobrar', 'total', 'monto', 'propinasTarjeta', 'ticketPromedio', 'gastos', 'efectivoEsperado',
  'importe', 'ventaTotal', 'cajaInicial', 'existencia', 'minimo', 'avance', 'meta', 'venta']);
const CUENTAS = new Set(['cuentasAbiertas', 'articulos', 'cantidad', 'pendientes', 'preparando', 'listos', 'masViejoMin']);

/**
 * The first member of the summary whose number has the wrong kind, or null. Copies of stored
 * members (ultimoCorte.cuentasPagadas, folio) may hold anything.
 * @param {Valor} v @param {string} camino
 * @returns {string | null}
 */
export function tipoEquivocado(v, camino = '') {
  if (Array.isArray(v)) {
    for (const x of v) {
      const f = tipoEquivocado(x, camino);
      if (f) return f;
    }
  } else if (v instanceof Map) {
    for (const [k, x] of v) {
      if (x instanceof Numero) {
        const entero = /^-?[0-9]+$/.test(x.texto);
        const cuenta = CUENTAS.has(k) || (k === 'cuentasPagadas' && camino.endsWith('ventas'));
        if ((IMPORTES.has(k) && entero) || (cuenta && !entero)) return `${camino}.${k}`;
      } else {
        const f = tipoEquivocado(x, `${camino}.${k}`);
        if (f) return f;
      }
    }
  }
  return null;
}

/** @type {Map<string, string>} */
const hashes = new Map();
/** hex PBKDF2-HMAC-SHA256(key, prefix + upper(trim(id)), 100000, 32), as the service derives it. @param {string} clave @param {string} id */
export function codigoHash(clave, id) {
  const k = `${clave}\u0000${id}`;
  let h = hashes.get(k);
  if (!h) {
    h = pbkdf2Sync(Buffer.from(clave.trim(), 'utf8'), Buffer.from(PREFIJO_SAL_PANEL + id.trim().toUpperCase(), 'utf8'), 100000, 32, 'sha256').toString('hex');
    hashes.set(k, h);
  }
  return h;
}

/**
 * The body as a Map with exactly those members in that order, or the reason it is not.
 * @param {PeticionCruda} p @param {string} claves
 * @returns {{ v: Map<string, any> } | { motivo: string }}
 */
function cuerpoExacto(p, claves) {
  if (!(cabecera(p, 'content-type') ?? '').startsWith('application/json')) return { motivo: 'content-type' };
  let v;
  try {
    v = leer(p.cuerpo.toString('utf8'));
  } catch (e) {
    if (e instanceof ErrorJson) return { motivo: `json: ${e.message}` };
    throw e;
  }
  if (!(v instanceof Map)) return { motivo: 'no es un objeto' };
  const hay = [...v.keys()].join(',');
  if (hay !== claves) return { motivo: `miembros ${hay}` };
  if (canonico(v) !== p.cuerpo.toString('utf8')) return { motivo: 'no es el texto canónico' };
  return { v };
}

/**
 * @param {EstadoProveedor} e @param {string} ruta @param {string} motivo @param {number} [estado]
 * @returns {Respuesta}
 */
function rechazar(e, ruta, motivo, estado = 401) {
  e.rechazos.push({ ruta, motivo });
  return json(estado, { error: motivo });
}

/**
 * A signed mailbox request: exactly firma, id, ids, llave, ts; no user agent; ts within 300 s;
 * the pinned key; the signature over prefix + id + ":" + ts + ":" + ids; no replay.
 * @param {PeticionCruda} p @param {EstadoProveedor} e
 */
function buzon(p, e) {
  if (p.metodo !== 'POST') return json(405, { error: 'método' });
  if (cabecera(p, 'user-agent') !== undefined) return rechazar(e, p.ruta, 'user-agent', 400);
  const c = cuerpoExacto(p, 'firma,id,ids,llave,ts');
  if ('motivo' in c) return rechazar(e, p.ruta, c.motivo, 400);
  const { v } = c;
  const [firma, id, ids, llave, ts] = ['firma', 'id', 'ids', 'llave', 'ts'].map((k) => v.get(k));
  if (typeof firma !== 'string' || typeof id !== 'string' || typeof llave !== 'string' || !Array.isArray(ids) ||
      !ids.every((x) => typeof x === 'string') || !(ts instanceof Numero) || !/^[0-9]+$/.test(ts.texto))
    return rechazar(e, p.ruta, 'tipos', 400);
  if (Math.abs(Date.now() - Number(ts.texto)) > VENTANA_MS) return rechazar(e, p.ruta, 'ts fuera de la ventana');
  if (e.llave !== null && llave !== e.llave) return rechazar(e, p.ruta, 'llave desconocida');
  const texto = `${PREFIJO_FIRMA_BUZON}${id}:${ts.texto}:${ids.join(',')}`;
  if (!firmaValida(llave, Buffer.from(texto, 'utf8'), firma)) return rechazar(e, p.ruta, 'firma');
  if (e.firmas.has(`${p.ruta} ${firma}`)) return rechazar(e, p.ruta, 'repetida');
  e.firmas.add(`${p.ruta} ${firma}`);
  const cola = e.colas.get(id) ?? [];
  if (p.ruta === '/api/buzon') {
    e.sondeos.push({ hora: Date.now(), id });
    return json(200, { pendientes: cola });
  }
  e.acks.push({ hora: Date.now(), id, ids });
  e.colas.set(id, cola.filter((x) => !ids.includes(x.id)));
  return json(200, { ok: true });
}

/**
 * The panel push: exactly cuerpo, firma, llave; User-Agent "velantro-caja"; the signature over
 * the bytes of `cuerpo`, itself canonical with codigoHash, generado, id, resumen.
 * @param {PeticionCruda} p @param {EstadoProveedor} e
 */
function push(p, e) {
  if (p.metodo !== 'POST') return json(405, { error: 'método' });
  if (cabecera(p, 'user-agent') !== 'velantro-caja') return rechazar(e, p.ruta, 'user-agent', 400);
  const c = cuerpoExacto(p, 'cuerpo,firma,llave');
  if ('motivo' in c) return rechazar(e, p.ruta, c.motivo, 400);
  const [cuerpo, firma, llave] = ['cuerpo', 'firma', 'llave'].map((k) => c.v.get(k));
  if (typeof cuerpo !== 'string' || typeof firma !== 'string' || typeof llave !== 'string') return rechazar(e, p.ruta, 'tipos', 400);
  if (e.llave !== null && llave !== e.llave) return rechazar(e, p.ruta, 'llave desconocida');
  if (!firmaValida(llave, Buffer.from(cuerpo, 'utf8'), firma)) return rechazar(e, p.ruta, 'firma');
  if (e.firmas.has(`${p.ruta} ${firma}`)) return rechazar(e, p.ruta, 'repetida');
  let interior;
  try {
    interior = leer(cuerpo);
  } catch (err) {
    if (err instanceof ErrorJson) return rechazar(e, p.ruta, `cuerpo: ${err.message}`, 400);
    throw err;
  }
  if (!(interior instanceof Map) || canonico(interior) !== cuerpo) return rechazar(e, p.ruta, 'cuerpo no canónico', 400);
  if ([...interior.keys()].join(',') !== 'codigoHash,generado,id,resumen') return rechazar(e, p.ruta, 'miembros del cuerpo', 400);
  const id = interior.get('id');
  const hash = interior.get('codigoHash');
  const generado = interior.get('generado');
  if (typeof id !== 'string' || typeof hash !== 'string' || !(generado instanceof Numero) || !(interior.get('resumen') instanceof Map))
    return rechazar(e, p.ruta, 'tipos del cuerpo', 400);
  const equivocado = tipoEquivocado(interior.get('resumen'));
  if (equivocado) return rechazar(e, p.ruta, `número de otro tipo en ${equivocado}`, 400);
  if (e.clave !== null && hash !== codigoHash(e.clave, id)) return rechazar(e, p.ruta, 'codigoHash', 403);
  e.firmas.add(`${p.ruta} ${firma}`);
  e.envios.push({ hora: Date.now(), generado: Number(generado.texto), codigoHash: hash, resumen: simple(interior.get('resumen')) });
  return json(200, { ok: true, mirando: e.mirando });
}

/** The customer's click: queues {id, res, claveHash: sha256 hex of the key}. @param {PeticionCruda} p @param {EstadoProveedor} e */
function clic(p, e) {
  const m = /^\/r\/([^/]+)\/([^/]+)\/([^/]+)$/.exec(p.ruta);
  if (p.metodo !== 'GET' || !m) return { estado: 404, cuerpo: 'no encontrado', cabeceras: [['Content-Type', 'text/plain']] };
  const [id, res, clave] = m.slice(1).map(decodeURIComponent);
  const entrada = { id: randomUUID(), res, claveHash: createHash('sha256').update(clave, 'utf8').digest('hex') };
  e.colas.set(id, [...(e.colas.get(id) ?? []), entrada]);
  return json(200, entrada);
}

/** @param {PeticionCruda} p @param {EstadoProveedor} e @returns {Respuesta} */
export function atenderProveedor(p, e) {
  if (p.ruta === '/api/push') return push(p, e);
  if (p.ruta.startsWith('/r/')) return clic(p, e);
  return buzon(p, e);
}

/** What a test reads back. @param {EstadoProveedor} e */
export const informeProveedor = (e) => ({
  colas: Object.fromEntries(e.colas), acks: e.acks, envios: e.envios, sondeos: e.sondeos, rechazos: e.rechazos,
});
