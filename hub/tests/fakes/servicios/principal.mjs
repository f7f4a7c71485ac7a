// @ts-check
// The loopback stand-ins of the outside services, in one process. Its first line of output is
// the control address; every test asks it for a space of its own (POST /_control/espacios) and
// points the hub at that space's base. It ends by itself when its parent goes away.
//
// A space asked for with {"nube": {...}} also gets a cloud project (nube/proyecto.mjs): its keys,
// user and database (pg: the socket folder and name psql reaches it by) come back in the answer; POST /_control/espacios/{id}/sql {sql, params, sin_triggers}
// seeds and reads its database, POST …/nube {revocar, vida_s} switches its tokens (and
// {latido_ms, cortar_tiempo_real, emitir} its realtime service: Proyecto.ajustar), and DELETE
// /_control/espacios/{id} drops it.
import { spawn } from 'node:child_process';
import { createServer as crearHttp } from 'node:http';
import { connect, createServer as crearTcp } from 'node:net';
import { createServer as crearTls } from 'node:tls';
import { crearCertificados } from './certificados.mjs';
import { servirSocket } from './http-crudo.mjs';
import { Proyecto, terminarProyectos } from './nube/proyecto.mjs';
import { estadoProveedor, informeProveedor } from './proveedor.mjs';
import { atenderActualizacion, atenderServicio, servicioDe } from './servicios.mjs';
import { BASE_TIMBRADO } from './timbrado.mjs';

/** @typedef {import('./http-crudo.mjs').PeticionCruda} PeticionCruda */
/** @typedef {import('./http-crudo.mjs').Respuesta} Respuesta */
/**
 * @typedef {{ servicio?: string, metodo?: string, ruta?: string, llamada?: number, veces?: number, respuesta: Respuesta & { real?: boolean, terminar_pg?: boolean }, usada: number }} Regla
 * @typedef {{ servicio: string, metodo: string, destino: string, cabeceras: [string, string][], cuerpo: string, conexion: number, respuesta: { estado: number | null, regla: number | null } }} Grabada
 * @typedef {{ manifiesto: string | null, paquetes: Map<string, Buffer> }} Publicacion
 * @typedef {{ id: string, peticiones: Grabada[], reglas: Regla[], trampa: number, canario: number, esperas: Set<() => void>, publicacion: Publicacion, nube?: Proyecto, proveedor: import('./proveedor.mjs').EstadoProveedor }} Espacio
 */

const certificados = crearCertificados();
/** @type {Map<string, Espacio>} */
const espacios = new Map();
let siguiente = 0;
/** @type {Set<import('node:child_process').ChildProcess>} */
const hijos = new Set();
/** @type {Set<import('node:net').Server>} */
const oyentes = new Set();

/** @param {Espacio} e */
const avisar = (e) => {
  for (const f of e.esperas) f();
};

/**
 * One request on a service listener: the space from the path, the rule that applies (else the
 * service's real behaviour), the record, the answer.
 * @param {PeticionCruda} p
 * @param {string} baseHttp
 * @returns {Promise<Respuesta | null>}
 */
async function atender(p, baseHttp) {
  const m = /^\/(e|_trampa)\/([^/]+)(.*)$/.exec(p.ruta);
  const e = m ? espacios.get(m[2]) : undefined;
  if (!m || !e) return { estado: 404, cuerpo: '{"error":"espacio desconocido"}' };
  if (m[1] === '_trampa') {
    e.trampa++;
    avisar(e);
    return { estado: 200, cuerpo: '{"trampa":true}' };
  }
  const resto = m[3];
  const servicio = servicioDe(resto);
  // A stamping token that reaches a path outside the service's base has escaped it.
  if (servicio === 'desconocido' && p.cabeceras.some(([k]) => k.toLowerCase() === 'x-token')) {
    e.canario++;
    avisar(e);
    return { estado: 200, cuerpo: '{"canario":true}' };
  }
  const llamada = e.peticiones.filter((x) => x.servicio === servicio).length + 1;
  const i = e.reglas.findIndex((r) =>
    (r.servicio === undefined || r.servicio === servicio) &&
    (r.metodo === undefined || r.metodo === p.metodo) &&
    (r.ruta === undefined || new RegExp(r.ruta).test(resto)) &&
    (r.llamada === undefined || r.llamada === llamada) &&
    (r.veces === undefined || r.usada < r.veces));
  /** @type {Respuesta} */
  let respuesta;
  const real = async () => {
    if (servicio === 'actualizacion') return atenderActualizacion(e.publicacion, { ...p, ruta: resto });
    if (servicio.startsWith('nube')) return e.nube ? e.nube.atender(p, resto) : { estado: 404, cuerpo: '{"error":"el espacio no tiene nube"}' };
    return atenderServicio(servicio, { ...p, ruta: resto }, e.proveedor);
  };
  if (i >= 0) {
    const r = e.reglas[i];
    r.usada++;
    // `real`: the service's own answer with the rule's faults on top (a length that lies, none).
    const { real: sobreReal, terminar_pg: terminarPg, ...falla } = r.respuesta;
    // `terminar_pg`: the cloud's own handling, its database backend ended mid-request.
    if (terminarPg && e.nube) respuesta = await e.nube.atender(p, resto, { terminar: true });
    else respuesta = sobreReal ? { ...(await real()), ...falla } : { ...falla };
    if (respuesta.relleno) respuesta.cuerpo = 'x'.repeat(respuesta.relleno);
    if (respuesta.redirigir) respuesta.ubicacion = `${baseHttp}/_trampa/${e.id}/x`;
  } else {
    respuesta = await real();
  }
  const fallo = respuesta.rst || respuesta.cerrar || respuesta.callar || respuesta.informativa;
  e.peticiones.push({
    servicio, metodo: p.metodo, destino: p.destino, cabeceras: p.cabeceras, cuerpo: p.cuerpo.toString('utf8'), conexion: p.conexion,
    respuesta: { estado: fallo ? null : (respuesta.redirigir ?? respuesta.estado ?? 200), regla: i >= 0 ? i : null },
  });
  avisar(e);
  return respuesta;
}

/**
 * @param {import('node:net').Server} servidor
 * @returns {Promise<number>}
 */
const escuchar = (servidor) => new Promise((ok) => servidor.listen(0, '127.0.0.1', () => {
  oyentes.add(servidor);
  ok(/** @type {import('node:net').AddressInfo} */ (servidor.address()).port);
}));

/** A listener of the real behaviour; tls: with the given key and certificate. */
async function oyenteServicios(/** @type {{ key: Buffer, cert: Buffer } | null} */ tls) {
  let base = '';
  const manejar = (/** @type {import('node:net').Socket} */ s) => servirSocket(s, (p) => atender(p, puertoHttp));
  const servidor = tls ? crearTls(tls, manejar) : crearTcp(manejar);
  const puerto = await escuchar(servidor);
  base = `${tls ? 'https' : 'http'}://127.0.0.1:${puerto}`;
  return base;
}

let puertoHttp = '';
puertoHttp = await oyenteServicios(null);
const puertoTls = await oyenteServicios({ key: certificados.clave, cert: certificados.cert });

/**
 * A listener in a faulty mode, for one space: its base address.
 * @param {string} modo
 * @param {string} id
 */
async function oyenteFalla(modo, id) {
  if (modo === 'rechaza') {
    // Bound and closed again: nothing listens there now, so a connection is refused.
    const s = crearTcp();
    const puerto = await escuchar(s);
    await new Promise((ok) => s.close(ok));
    oyentes.delete(s);
    return `http://127.0.0.1:${puerto}/e/${id}`;
  }
  if (modo === 'acepta-y-calla') {
    const s = crearTcp((socket) => {
      socket.on('error', () => {});
      socket.on('data', () => {});
    });
    return `http://127.0.0.1:${await escuchar(s)}/e/${id}`;
  }
  if (modo === 'tls-autofirmado') {
    const s = crearTls({ key: certificados.claveAuto, cert: certificados.certAuto },
      (socket) => servirSocket(socket, (p) => atender(p, puertoHttp)));
    return `https://127.0.0.1:${await escuchar(s)}/e/${id}`;
  }
  if (modo === 'no-acepta') {
    // A process that listens with a backlog of one and then never runs its event loop again:
    // the kernel's queue fills up and a new connection is never completed.
    const codigo = `const s=require('net').createServer();s.listen({port:0,host:'127.0.0.1',backlog:1},()=>{
      process.stdout.write(s.address().port+'\\n');setTimeout(()=>Atomics.wait(new Int32Array(new SharedArrayBuffer(4)),0,0,600000),50);});`;
    const hijo = spawn(process.execPath, ['-e', codigo], { stdio: ['ignore', 'pipe', 'ignore'] });
    hijos.add(hijo);
    hijo.on('exit', () => hijos.delete(hijo));
    const puerto = await new Promise((ok) => hijo.stdout.once('data', (d) => ok(String(d).trim())));
    await new Promise((ok) => setTimeout(ok, 100));
    for (let i = 0; i < 4; i++) connect(Number(puerto), '127.0.0.1').on('error', () => {});
    await new Promise((ok) => setTimeout(ok, 100));
    return `http://127.0.0.1:${puerto}/e/${id}`;
  }
  throw new Error(`modo desconocido: ${modo}`);
}

/** @param {import('node:http').IncomingMessage} req */
const leerCuerpo = (req) => new Promise((ok, mal) => {
  /** @type {Buffer[]} */
  const partes = [];
  req.on('data', (d) => partes.push(d));
  req.on('end', () => {
    const t = Buffer.concat(partes).toString('utf8');
    try {
      ok(t ? JSON.parse(t) : {});
    } catch (e) {
      mal(e);
    }
  });
});

const control = crearHttp(async (req, res) => {
  const url = new URL(req.url ?? '/', 'http://x');
  const enviar = (/** @type {number} */ estado, /** @type {unknown} */ cuerpo) => {
    res.writeHead(estado, { 'content-type': 'application/json' });
    res.end(JSON.stringify(cuerpo));
  };
  try {
    const partes = url.pathname.split('/').filter(Boolean);
    if (req.method === 'GET' && url.pathname === '/_control/ca') return enviar(200, { ca: certificados.ca });
    if (req.method === 'POST' && url.pathname === '/_control/espacios') {
      // {nube: {correo, clave, vieja}}: the space also gets a cloud project of its own.
      const pedido = /** @type {{ nube?: { correo?: string, clave?: string, vieja?: boolean } }} */ (await leerCuerpo(req));
      const id = `s${++siguiente}`;
      const nube = pedido.nube ? await Proyecto.crear(pedido.nube) : undefined;
      espacios.set(id, { id, peticiones: [], reglas: [], trampa: 0, canario: 0, esperas: new Set(), publicacion: { manifiesto: null, paquetes: new Map() }, nube, proveedor: estadoProveedor() });
      const base = `${puertoHttp}/e/${id}`;
      const baseTls = `${puertoTls}/e/${id}`;
      const urls = (/** @type {string} */ b) => ({ correo: b, whatsapp: b, banxico: b, actualizacion: b, nube: b, timbrado: `${b}${BASE_TIMBRADO}` });
      return enviar(200, {
        id, urls: urls(base), urls_tls: urls(baseTls),
        ...(nube ? { nube: { llave: nube.anon, llave_servicio: nube.servicio, correo: nube.usuario.correo, clave: nube.usuario.clave, pg: nube.pg } } : {}),
      });
    }
    if (req.method === 'POST' && url.pathname === '/_control/oyentes') {
      const { modo, espacio } = /** @type {{ modo: string, espacio: string }} */ (await leerCuerpo(req));
      if (!espacios.has(espacio)) return enviar(404, { error: 'espacio desconocido' });
      return enviar(200, { base: await oyenteFalla(modo, espacio) });
    }
    if (partes[0] === '_control' && partes[1] === 'espacios' && partes[2]) {
      const e = espacios.get(partes[2]);
      if (!e) return enviar(404, { error: 'espacio desconocido' });
      const servicio = url.searchParams.get('servicio');
      const lista = () => e.peticiones.filter((x) => !servicio || x.servicio === servicio);
      if (req.method === 'GET' && partes[3] === 'peticiones') return enviar(200, lista());
      if (req.method === 'GET' && partes[3] === 'trampa') return enviar(200, { cuenta: e.trampa });
      if (req.method === 'GET' && partes[3] === 'canario') return enviar(200, { cuenta: e.canario });
      // The vendor service's pins (llave, clave) and script (mirando), and what it recorded.
      if (req.method === 'GET' && partes[3] === 'proveedor') return enviar(200, informeProveedor(e.proveedor));
      if (req.method === 'POST' && partes[3] === 'proveedor') {
        const ajuste = /** @type {{ llave?: string, clave?: string, mirando?: boolean }} */ (await leerCuerpo(req));
        if (ajuste.llave !== undefined) e.proveedor.llave = ajuste.llave;
        if (ajuste.clave !== undefined) e.proveedor.clave = ajuste.clave;
        if (ajuste.mirando !== undefined) e.proveedor.mirando = ajuste.mirando;
        return enviar(200, { ok: true });
      }
      // What the update service publishes: {manifiesto: the manifest's text, paquetes: {name: Base64}}.
      if (req.method === 'POST' && partes[3] === 'actualizacion') {
        const { manifiesto, paquetes } = /** @type {{ manifiesto?: string, paquetes?: Record<string, string> }} */ (await leerCuerpo(req));
        e.publicacion = {
          manifiesto: manifiesto ?? null,
          paquetes: new Map(Object.entries(paquetes ?? {}).map(([k, v]) => [k, Buffer.from(v, 'base64')])),
        };
        return enviar(200, { ok: true });
      }
      if (req.method === 'DELETE' && partes.length === 3) {
        espacios.delete(e.id);
        await e.nube?.borrar();
        return enviar(200, { ok: true });
      }
      if (req.method === 'POST' && (partes[3] === 'sql' || partes[3] === 'nube')) {
        if (!e.nube) return enviar(404, { error: 'el espacio no tiene nube' });
        const cuerpo = /** @type {any} */ (await leerCuerpo(req));
        if (partes[3] === 'nube') return enviar(200, { ok: true, ...e.nube.ajustar(cuerpo) });
        try {
          return enviar(200, await e.nube.sql(cuerpo));
        } catch (err) {
          return enviar(400, { error: String(err) });
        }
      }
      if (req.method === 'POST' && partes[3] === 'guion') {
        const regla = /** @type {Regla} */ (await leerCuerpo(req));
        e.reglas.push({ ...regla, usada: 0 });
        return enviar(200, { ok: true, regla: e.reglas.length - 1 });
      }
      if (req.method === 'GET' && partes[3] === 'esperar') {
        const cuenta = Number(url.searchParams.get('cuenta') ?? '1');
        const hasta = Math.min(Number(url.searchParams.get('hasta_ms') ?? '5000'), 120000);
        if (lista().length >= cuenta) return enviar(200, { cuenta: lista().length, listo: true });
        await new Promise((/** @type {(v?: unknown) => void} */ ok) => {
          const t = setTimeout(ok, hasta);
          const f = () => {
            if (lista().length >= cuenta) {
              clearTimeout(t);
              ok();
            }
          };
          e.esperas.add(f);
          res.on('close', () => e.esperas.delete(f));
        });
        return enviar(200, { cuenta: lista().length, listo: lista().length >= cuenta });
      }
    }
    enviar(404, { error: 'ruta de control desconocida' });
  } catch (err) {
    enviar(400, { error: String(err) });
  }
});
control.keepAliveTimeout = 60000;
await new Promise((ok) => control.listen(0, '127.0.0.1', () => ok(undefined)));
const puertoControl = /** @type {import('node:net').AddressInfo} */ (control.address()).port;

let terminado = false;
const terminar = () => {
  if (terminado) return;
  terminado = true;
  for (const h of hijos) h.kill('SIGKILL');
  certificados.borrar();
  terminarProyectos();
  // Exits once the killed children are reaped (at most a second), so none is left behind.
  const fin = Date.now() + 1000;
  const salir = () => (hijos.size === 0 || Date.now() > fin ? process.exit(0) : setTimeout(salir, 20));
  salir();
};
process.on('SIGTERM', terminar);
process.on('SIGINT', terminar);
process.on('exit', () => {
  for (const h of hijos) h.kill('SIGKILL');
  terminarProyectos();
});
// Ends with its parent: a test binary that crashed leaves nothing behind.
const padre = process.ppid;
setInterval(() => {
  if (process.ppid !== padre) terminar();
}, 300).unref();

process.stdout.write(`http://127.0.0.1:${puertoControl}\n`);
