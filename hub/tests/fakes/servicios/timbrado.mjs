// @ts-check
// The invoice-stamping service as far as the hub's relay relies on it: every call carries the
// account's `x-token` and `content-type: application/json` (a GET too); the answers are JSON.
// It serves {base}/{path} and also the older {base}/api/v3/{path}, recording which one was hit.

/** @typedef {import('./http-crudo.mjs').PeticionCruda} PeticionCruda */
/** @typedef {import('./http-crudo.mjs').Respuesta} Respuesta */

// The account's token: the tests store it in the settings and look for it in every text.
export const TOKEN_TIMBRADO = 'timbrado-token-secreto-3b7e';
// The service's base below a space: "/timbrado" (so "{base}/../x" lands outside it).
export const BASE_TIMBRADO = '/timbrado';

/** @param {PeticionCruda} p @param {string} nombre */
function cabecera(p, nombre) {
  const c = p.cabeceras.find(([k]) => k.toLowerCase() === nombre);
  return c ? c[1] : undefined;
}

/** @param {number} estado @param {unknown} cuerpo @returns {Respuesta} */
const json = (estado, cuerpo) => ({ estado, cuerpo: JSON.stringify(cuerpo) });

/**
 * The service's path of a request below the space ("/timbrado/pdf/F1" → "pdf/F1"), or null
 * when the request is outside the base.
 * @param {string} ruta
 */
export function rutaTimbrado(ruta) {
  if (!ruta.startsWith(`${BASE_TIMBRADO}/`)) return null;
  const resto = ruta.slice(BASE_TIMBRADO.length + 1);
  return resto.startsWith('api/v3/') ? resto.slice('api/v3/'.length) : resto;
}

/**
 * @param {PeticionCruda} p
 * @returns {Respuesta}
 */
export function timbrado(p) {
  if (cabecera(p, 'x-token') !== TOKEN_TIMBRADO) return json(401, { error: 'Token no válido' });
  if (cabecera(p, 'content-type') !== 'application/json') return json(415, { error: 'Se espera JSON' });
  const ruta = rutaTimbrado(p.ruta) ?? '';
  const get = p.metodo === 'GET';
  let m;
  if (!get && ruta === 'timbrar') return json(200, { id: 'F12', uuid: '6f1c2a9e-0b7d-4c55-9a7e-3d2f1b0c4e8a', folio: 12 });
  if (get && (m = /^(pdf|xml)\/([A-Za-z0-9_-]+)$/.exec(ruta))) return json(200, { contenido: `${m[1]}-de-${m[2]}` });
  if (!get && (m = /^correo\/([A-Za-z0-9_-]+)$/.exec(ruta))) return json(200, { ok: true, enviado: m[1] });
  if (!get && (m = /^cancelar\/([A-Za-z0-9_-]+)$/.exec(ruta))) return json(200, { ok: true, cancelada: m[1] });
  if (!get && ruta === 'csd') return json(200, { ok: true });
  if (get && ruta === 'estado') return json(200, { rfc: 'EKU9003173C9', timbresDisponibles: 100 });
  return json(404, { error: 'ruta desconocida' });
}
