// @ts-check
// The real behaviour of each outside service the hub calls, as far as the hub relies on it:
// which requests they take, and their answers and error shapes.
import { randomUUID } from 'node:crypto';
import { ErrorJson, Numero, leer } from './json-estricto.mjs';
import { rutaTimbrado, timbrado } from './timbrado.mjs';
import { atenderProveedor, esRutaProveedor } from './proveedor.mjs';

/** @typedef {import('./http-crudo.mjs').PeticionCruda} PeticionCruda */
/** @typedef {import('./http-crudo.mjs').Respuesta} Respuesta */

export const RUTA_SIE = '/SieAPIRest/service/v1/series/SF43718/datos/oportuno';

/**
 * The service a path (after the space's base) belongs to.
 * @param {string} ruta
 */
export function servicioDe(ruta) {
  if (ruta === '/emails') return 'correo';
  if (/^\/+[^/]*\/messages$/.test(ruta)) return 'whatsapp';
  if (ruta === RUTA_SIE) return 'banxico';
  if (ruta === '/actualizacion.json' || ruta.startsWith('/paquetes/')) return 'actualizacion';
  if (ruta.startsWith('/auth/v1/')) return 'nube_entrada';
  if (ruta.startsWith('/rest/v1/')) return 'nube';
  if (ruta.startsWith('/realtime/v1/')) return 'nube_tiempo_real';
  if (ruta.startsWith('/storage/v1/')) return 'nube_almacen';
  if (rutaTimbrado(ruta) !== null) return 'timbrado';
  if (esRutaProveedor(ruta)) return 'proveedor';
  return 'desconocido';
}

/** @param {PeticionCruda} p @param {string} nombre */
function cabecera(p, nombre) {
  const c = p.cabeceras.find(([k]) => k.toLowerCase() === nombre);
  return c ? c[1] : undefined;
}

/** @param {number} estado @param {unknown} cuerpo @returns {Respuesta} */
const json = (estado, cuerpo) => ({ estado, cuerpo: JSON.stringify(cuerpo) });

/** @param {PeticionCruda} p */
function cuerpoJson(p) {
  try {
    return { valor: leer(p.cuerpo.toString('utf8')) };
  } catch (e) {
    if (e instanceof ErrorJson) return { error: e.message };
    throw e;
  }
}

/** @param {unknown} v */
const esTexto = (v) => typeof v === 'string';

/**
 * Mail API: POST {base}/emails, Bearer key, exactly attachments, from, html, subject, to.
 * @param {PeticionCruda} p
 * @returns {Respuesta}
 */
function correo(p) {
  if (p.metodo !== 'POST') return json(405, { statusCode: 405, name: 'method_not_allowed', message: 'Method not allowed' });
  const auth = cabecera(p, 'authorization') ?? '';
  if (!/^Bearer \S+$/.test(auth))
    return json(401, { statusCode: 401, name: 'missing_api_key', message: 'Missing API key in the authorization header' });
  const invalido = (/** @type {string} */ message) => json(422, { statusCode: 422, name: 'validation_error', message });
  if (!(cabecera(p, 'content-type') ?? '').startsWith('application/json')) return invalido('Invalid content type');
  const c = cuerpoJson(p);
  if (c.error !== undefined) return invalido(`Invalid JSON: ${c.error}`);
  const v = c.valor;
  if (!(v instanceof Map)) return invalido('The body must be an object');
  const claves = [...v.keys()].join(',');
  if (claves !== 'attachments,from,html,subject,to') return invalido(`Unexpected members: ${claves}`);
  const to = v.get('to');
  if (!Array.isArray(to) || to.length === 0 || !to.every(esTexto)) return invalido('`to` must hold addresses');
  if (!esTexto(v.get('from')) || !esTexto(v.get('subject')) || !esTexto(v.get('html'))) return invalido('Invalid field');
  const adj = v.get('attachments');
  if (!Array.isArray(adj)) return invalido('`attachments` must be a list');
  for (const a of adj)
    if (!(a instanceof Map) || [...a.keys()].join(',') !== 'content,filename' || !esTexto(a.get('content')) || !esTexto(a.get('filename')))
      return invalido('Invalid attachment');
  return json(200, { id: randomUUID() });
}

/**
 * Graph API: POST {base}/{id}/messages, Bearer token, a template message.
 * @param {PeticionCruda} p
 * @returns {Respuesta}
 */
function whatsapp(p) {
  const oauth = (/** @type {number} */ estado, /** @type {string} */ message, /** @type {number} */ code) =>
    json(estado, { error: { message, type: 'OAuthException', code, fbtrace_id: 'falso' } });
  if (p.metodo !== 'POST') return oauth(400, 'Unsupported get request.', 100);
  if (!/^Bearer \S+$/.test(cabecera(p, 'authorization') ?? '')) return oauth(401, 'Invalid OAuth access token.', 190);
  const id = /^\/+([^/]*)\/messages$/.exec(p.ruta)?.[1] ?? '';
  if (!/^[0-9]+$/.test(id)) return oauth(400, 'Unsupported post request.', 100);
  const c = cuerpoJson(p);
  const v = c.valor;
  if (!(v instanceof Map)) return oauth(400, '(#100) The parameter messaging_product is required.', 100);
  const t = v.get('template');
  const to = v.get('to');
  if (v.get('messaging_product') !== 'whatsapp' || v.get('type') !== 'template' || !esTexto(to) || !/^[0-9]{10,15}$/.test(String(to)) ||
      !(t instanceof Map) || !esTexto(t.get('name')) || !(t.get('language') instanceof Map) || !Array.isArray(t.get('components')))
    return oauth(400, '(#100) Invalid parameter', 100);
  return json(200, { messaging_product: 'whatsapp', contacts: [{ input: to, wa_id: to }], messages: [{ id: `wamid.${randomUUID()}` }] });
}

/**
 * SIE API: GET the latest value of SF43718 with Bmx-Token and Accept: application/json.
 * @param {PeticionCruda} p
 * @returns {Respuesta}
 */
function banxico(p) {
  if (p.metodo !== 'GET') return json(405, { error: { mensaje: 'Método no permitido' } });
  if (!cabecera(p, 'bmx-token')) return json(401, { error: { mensaje: 'Token no válido', detalle: 'Falta el token' } });
  if (cabecera(p, 'accept') !== 'application/json') return { estado: 406, cuerpo: '<error>Formato no aceptado</error>', cabeceras: [['Content-Type', 'application/xml']] };
  return json(200, { bmx: { series: [{ idSerie: 'SF43718', titulo: 'Tipo de cambio pesos por dólar E.U.A. (FIX)', datos: [{ fecha: '15/12/2026', dato: '17.2345' }] }] } });
}

/**
 * The desktop program's download service: GET {base}/actualizacion.json (the manifest the space
 * published, 404 before one is) and GET {base}/paquetes/{name} (the package's bytes).
 * @param {{ manifiesto: string | null, paquetes: Map<string, Buffer> }} publicacion
 * @param {PeticionCruda} p
 * @returns {Respuesta}
 */
export function atenderActualizacion(publicacion, p) {
  if (p.metodo !== 'GET') return json(405, { error: 'método no permitido' });
  if (p.ruta === '/actualizacion.json') {
    if (publicacion.manifiesto === null) return json(404, { error: 'sin manifiesto' });
    return { estado: 200, cuerpo: publicacion.manifiesto };
  }
  const paquete = publicacion.paquetes.get(decodeURIComponent(p.ruta.slice('/paquetes/'.length)));
  if (!paquete) return json(404, { error: 'sin paquete' });
  return { estado: 200, cuerpo: paquete, cabeceras: [['Content-Type', 'application/octet-stream']] };
}

/**
 * @param {string} servicio
 * @param {PeticionCruda} p
 * @param {import('./proveedor.mjs').EstadoProveedor} proveedor the space's vendor-service state
 * @returns {Respuesta}
 */
export function atenderServicio(servicio, p, proveedor) {
  if (servicio === 'proveedor') return atenderProveedor(p, proveedor);
  if (servicio === 'correo') return correo(p);
  if (servicio === 'whatsapp') return whatsapp(p);
  if (servicio === 'banxico') return banxico(p);
  if (servicio === 'timbrado') return timbrado(p);
  return json(404, { error: 'ruta desconocida' });
}

export { Numero };
