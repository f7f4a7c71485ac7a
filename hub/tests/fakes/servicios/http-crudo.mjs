// @ts-check
// HTTP/1.1 on a raw socket, so a fake sees the request exactly as it arrived (target, header
// lines in order) and can answer wrongly on purpose: late, a byte at a time, with a lying
// Content-Length, a reset, a close, an interim answer alone.

const LIMITE_CABEZA = 64 * 1024;
const LIMITE_CUERPO = 96 * 1024 * 1024; // six mail attachments of 12,000,000 bytes and their JSON
// Every accepted connection's number, so a test can tell a kept-alive connection from new ones.
let conexiones = 0;

/**
 * @typedef {{ metodo: string, destino: string, ruta: string, cabeceras: [string, string][], cuerpo: Buffer, conexion: number }} PeticionCruda
 * @typedef {{ estado?: number, cabeceras?: [string, string][], cuerpo?: string | Buffer, demora_ms?: number, goteo_ms?: number,
 *   goteo_cuerpo_ms?: number, sin_fin?: boolean, content_length?: number, rst?: boolean, cerrar?: boolean,
 *   informativa?: number, redirigir?: number, ubicacion?: string, callar?: boolean, sin_largo?: boolean, relleno?: number,
 *   luego_cerrar?: boolean, mejorar?: (socket: import('node:net').Socket, resto: Buffer) => void }} Respuesta
 */

/**
 * Reads requests off a socket one after another and hands each to `atender`.
 * @param {import('node:net').Socket} socket
 * @param {(p: PeticionCruda) => Promise<Respuesta | null>} atender
 */
export function servirSocket(socket, atender) {
  const conexion = ++conexiones;
  let bufer = Buffer.alloc(0);
  /** @type {Buffer[]} */
  let pendientes = [];
  let faltan = 0; // bytes still missing of the current request, once its head is known
  let ocupado = false;
  socket.on('error', () => {});
  const intentar = async () => {
    if (ocupado) return;
    if (pendientes.length) {
      bufer = Buffer.concat([bufer, ...pendientes]);
      pendientes = [];
    }
    const fin = bufer.indexOf('\r\n\r\n');
    if (fin < 0) {
      if (bufer.length > LIMITE_CABEZA) socket.destroy();
      return;
    }
    const cabeza = bufer.subarray(0, fin).toString('latin1').split('\r\n');
    const [metodo = '', destino = ''] = (cabeza.shift() ?? '').split(' ');
    /** @type {[string, string][]} */
    const cabeceras = cabeza.map((l) => {
      const d = l.indexOf(':');
      return /** @type {[string, string]} */ ([l.slice(0, d), l.slice(d + 1).trim()]);
    });
    const cl = cabeceras.find(([k]) => k.toLowerCase() === 'content-length');
    const largo = cl ? Number(cl[1]) : 0;
    if (!Number.isSafeInteger(largo) || largo < 0 || largo > LIMITE_CUERPO) return socket.destroy();
    if (bufer.length < fin + 4 + largo) {
      faltan = fin + 4 + largo - bufer.length;
      return;
    }
    faltan = 0;
    const cuerpo = bufer.subarray(fin + 4, fin + 4 + largo);
    bufer = bufer.subarray(fin + 4 + largo);
    ocupado = true;
    const ruta = destino.split('?')[0];
    const r = await atender({ metodo, destino, ruta, cabeceras, cuerpo, conexion });
    if (r === null) return; // the caller keeps the socket (it stays silent)
    if (r.mejorar) {
      // A WebSocket upgrade: the 101 head, then the socket and what followed the head are the caller's.
      socket.off('data', alDato);
      socket.write(`HTTP/1.1 101 Switching Protocols\r\n${(r.cabeceras ?? []).map(([k, v]) => `${k}: ${v}\r\n`).join('')}\r\n`);
      r.mejorar(socket, Buffer.concat([bufer, ...pendientes]));
      return;
    }
    const seguir = await responder(socket, r);
    ocupado = false;
    if (seguir) intentar();
  };
  const alDato = (/** @type {Buffer} */ d) => {
    pendientes.push(d);
    faltan -= d.length;
    // A large body is gathered once, when it is complete.
    if (faltan <= 0) intentar();
  };
  socket.on('data', alDato);
}

const dormir = (/** @type {number} */ ms) => new Promise((r) => setTimeout(r, ms));

/** @param {number} estado */
export function frase(estado) {
  /** @type {Record<number, string>} */
  const f = { 103: 'Early Hints', 200: 'OK', 307: 'Temporary Redirect', 308: 'Permanent Redirect', 400: 'Bad Request',
    302: 'Found', 401: 'Unauthorized', 404: 'Not Found', 415: 'Unsupported Media Type', 405: 'Method Not Allowed', 406: 'Not Acceptable', 422: 'Unprocessable Entity',
    500: 'Internal Server Error' };
  return f[estado] ?? 'Status';
}

/**
 * Writes one answer with its faults; true when the connection may serve another request.
 * @param {import('node:net').Socket} socket
 * @param {Respuesta} r
 */
async function responder(socket, r) {
  if (r.demora_ms) await dormir(r.demora_ms);
  if (socket.destroyed) return false;
  if (r.rst) {
    if (typeof socket.resetAndDestroy === 'function') socket.resetAndDestroy();
    else socket.destroy();
    return false;
  }
  if (r.cerrar) {
    socket.end();
    return false;
  }
  if (r.callar) return false;
  if (r.informativa) {
    socket.end(`HTTP/1.1 ${r.informativa} ${frase(r.informativa)}\r\n\r\n`);
    return false;
  }
  const estado = r.redirigir ?? r.estado ?? 200;
  const cuerpo = Buffer.isBuffer(r.cuerpo) ? r.cuerpo : Buffer.from(r.cuerpo ?? '', 'utf8');
  /** @type {[string, string][]} */
  const cabeceras = [...(r.cabeceras ?? [])];
  if (r.redirigir && r.ubicacion) cabeceras.push(['Location', r.ubicacion]);
  const tiene = (/** @type {string} */ n) => cabeceras.some(([k]) => k.toLowerCase() === n);
  if (r.sin_fin) {
    cabeceras.push(['Content-Type', 'application/octet-stream']);
    const cabeza = `HTTP/1.1 ${estado} ${frase(estado)}\r\n${cabeceras.map(([k, v]) => `${k}: ${v}\r\n`).join('')}\r\n`;
    socket.write(cabeza);
    // Until the client gives up: the head said nothing of a length.
    while (!socket.destroyed && socket.writable) {
      socket.write('x'.repeat(1024));
      await dormir(20);
    }
    return false;
  }
  if (r.sin_largo) {
    // No Content-Length: the body ends where the connection does.
    socket.end(Buffer.concat([Buffer.from(`HTTP/1.1 ${estado} ${frase(estado)}\r\n${cabeceras.map(([k, v]) => `${k}: ${v}\r\n`).join('')}Connection: close\r\n\r\n`, 'latin1'), cuerpo]));
    return false;
  }
  if (!tiene('content-length')) cabeceras.push(['Content-Length', String(r.content_length ?? cuerpo.length)]);
  if (cuerpo.length && !tiene('content-type')) cabeceras.push(['Content-Type', 'application/json']);
  const cabeza = Buffer.from(`HTTP/1.1 ${estado} ${frase(estado)}\r\n${cabeceras.map(([k, v]) => `${k}: ${v}\r\n`).join('')}\r\n`, 'latin1');
  if (r.goteo_ms || r.goteo_cuerpo_ms) {
    const todo = r.goteo_ms ? Buffer.concat([cabeza, cuerpo]) : cuerpo;
    if (!r.goteo_ms) socket.write(cabeza);
    const paso = r.goteo_ms ?? r.goteo_cuerpo_ms ?? 1000;
    for (let i = 0; i < todo.length && !socket.destroyed; i++) {
      socket.write(todo.subarray(i, i + 1));
      await dormir(paso);
    }
  } else {
    socket.write(Buffer.concat([cabeza, cuerpo]));
  }
  // A lying length, or `luego_cerrar`: a whole answer and then the connection ends, unannounced.
  if ((r.content_length !== undefined && r.content_length !== cuerpo.length) || r.luego_cerrar) {
    socket.end();
    return false;
  }
  return !socket.destroyed;
}
