// @ts-check
// The cloud project of one space: its own database (a copy of the template), its API keys and
// JWT secret, its one user, and the gateway in front of it: password sign-in under /auth/v1 and
// table reads, writes and deletes and function calls (rpc/) under /rest/v1, each request one
// transaction under the caller's role with its claims set, as a hosted project runs them. The
// hub's own requests (no X-Client-Info) must also keep its form: Bearer, the exact Prefer texts,
// no body on a DELETE, no Expect; a request that does not is answered 400 "petición impropia".
import { createHmac, randomBytes, randomUUID, timingSafeEqual } from 'node:crypto';
import { readFileSync } from 'node:fs';
import pg from 'pg';
import { iniciarCluster, USUARIO } from './cluster.mjs';
import { ErrorConsulta, armarFiltro, armarLectura, identificador, parametros } from './consulta.mjs';
import { TiempoReal } from './tiempo-real.mjs';
import { aceptacion } from './websocket.mjs';

/** @typedef {import('../http-crudo.mjs').PeticionCruda} PeticionCruda */
/** @typedef {import('../http-crudo.mjs').Respuesta} Respuesta */

const ESQUEMA = new URL('../../../../src/nube/proyecto/esquema.sql', import.meta.url);
const SHIM = new URL('./shim-supabase.sql', import.meta.url);
const AVISOS_Y_OBJETOS = new URL('./avisos-y-objetos.sql', import.meta.url);
// The tables an older project lacks.
export const TABLAS_NUEVAS = ['seccionesInventario', 'proveedores', 'compras', 'ordenesCompra', 'equivalencias',
  'clientes', 'reservaciones', 'declaraciones', 'bitacora'];

// Every value as PostgreSQL's own text: the tests compare exact times and numbers.
const comoTexto = { getTypeParser: () => (/** @type {string} */ v) => v };

/** @type {Promise<{ cluster: import('./cluster.mjs').Cluster, admin: pg.Pool }> | null} */
let arranque = null;
/** @type {import('./cluster.mjs').Cluster | null} */
let clusterActivo = null;
let siguienteBase = 0;

/** The cluster and its templates, made on first use (about 1.5 s). */
function servidor() {
  if (!arranque) {
    arranque = (async () => {
      const cluster = iniciarCluster();
      clusterActivo = cluster;
      const admin = new pg.Pool({ host: cluster.socket, user: USUARIO, database: 'postgres', max: 2 });
      admin.on('error', () => {});
      await admin.query('create database plantilla');
      const p = new pg.Client({ host: cluster.socket, user: USUARIO, database: 'plantilla' });
      await p.connect();
      await p.query(readFileSync(SHIM, 'utf8'));
      await p.query(readFileSync(ESQUEMA, 'utf8'));
      await p.query(readFileSync(AVISOS_Y_OBJETOS, 'utf8'));
      await p.end();
      await admin.query('create database plantilla_vieja template plantilla strategy file_copy');
      const v = new pg.Client({ host: cluster.socket, user: USUARIO, database: 'plantilla_vieja' });
      await v.connect();
      await v.query(TABLAS_NUEVAS.map((t) => `drop table public.${identificador(t)};`).join('\n'));
      await v.end();
      return { cluster, admin };
    })();
  }
  return arranque;
}

/** Stops the cluster, when one was started (synchronously: the process may be about to exit). */
export function terminarProyectos() {
  clusterActivo?.detener();
  clusterActivo = null;
}

const b64 = (/** @type {Buffer | string} */ b) => Buffer.from(b).toString('base64url');

/** @param {number} estado @param {unknown} cuerpo @param {[string, string][]} [cabeceras] @returns {Respuesta} */
const json = (estado, cuerpo, cabeceras = []) => ({ estado, cuerpo: JSON.stringify(cuerpo), cabeceras: [['Content-Type', 'application/json; charset=utf-8'], ...cabeceras] });

/** @param {PeticionCruda} p @param {string} nombre */
const cabecera = (p, nombre) => p.cabeceras.find(([k]) => k.toLowerCase() === nombre)?.[1];

export class Proyecto {
  /**
   * @param {string} base the database's name
   * @param {pg.Pool} pool
   * @param {{ correo: string, clave: string }} usuario
   */
  constructor(base, pool, usuario) {
    this.base = base;
    this.pool = pool;
    this.usuario = { ...usuario, id: randomUUID() };
    this.secreto = randomBytes(32);
    this.anon = this.firmar({ role: 'anon', iss: 'supabase', iat: 0, exp: 4102444800 });
    this.servicio = this.firmar({ role: 'service_role', iss: 'supabase', iat: 0, exp: 4102444800 });
    this.vida = 3600;
    /** Tokens of an older generation are refused. */
    this.generacion = 0;
    /** @type {TiempoReal | null} */
    this.tiempoReal = null;
    /** @type {{ socket: string, base: string, usuario: string } | null} */
    this.pg = null;
  }

  /**
   * A new project for a space: a copy of the template (`vieja`: without the newer tables).
   * @param {{ correo?: string, clave?: string, vieja?: boolean }} opciones
   */
  static async crear(opciones) {
    const { cluster, admin } = await servidor();
    const base = `espacio_${++siguienteBase}`;
    await admin.query(`create database ${base} template ${opciones.vieja ? 'plantilla_vieja' : 'plantilla'} strategy file_copy`);
    const pool = new pg.Pool({ host: cluster.socket, user: USUARIO, database: base, max: 4, idleTimeoutMillis: 2000 });
    // An idle connection the server ends (the database dropped with its space) is no fault here.
    pool.on('error', () => {});
    const proyecto = new Proyecto(base, pool, { correo: opciones.correo ?? 'caja@velantro.test', clave: opciones.clave ?? 'clave-del-local' });
    proyecto.tiempoReal = new TiempoReal(proyecto, cluster.socket, USUARIO);
    /** Where psql reaches this database directly. */
    proyecto.pg = { socket: cluster.socket, base, usuario: USUARIO };
    return proyecto;
  }

  async borrar() {
    await this.tiempoReal?.terminar();
    await this.pool.end();
    const { admin } = await servidor();
    await admin.query(`drop database if exists ${this.base} with (force)`);
  }

  /** @param {Record<string, unknown>} claims */
  firmar(claims) {
    const cabeza = b64(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
    const cuerpo = b64(JSON.stringify(claims));
    const firma = createHmac('sha256', this.secreto).update(`${cabeza}.${cuerpo}`).digest();
    return `${cabeza}.${cuerpo}.${b64(firma)}`;
  }

  /** The claims of a token this project signed, or the reason it is refused. @param {string} token */
  verificar(token) {
    const partes = token.split('.');
    if (partes.length !== 3) return { error: 'JWSError (CompactDecodeError Invalid number of parts: Expected 3 parts; got 1)' };
    const esperada = createHmac('sha256', this.secreto).update(`${partes[0]}.${partes[1]}`).digest();
    const dada = Buffer.from(partes[2], 'base64url');
    if (dada.length !== esperada.length || !timingSafeEqual(dada, esperada)) return { error: 'JWSError JWSInvalidSignature' };
    const claims = JSON.parse(Buffer.from(partes[1], 'base64url').toString('utf8'));
    const ahora = Math.floor(Date.now() / 1000);
    if (typeof claims.exp === 'number' && claims.exp <= ahora) return { error: 'JWT expired', vencido: true };
    if (claims.role === 'authenticated' && claims.gen !== this.generacion) return { error: 'JWT expired', vencido: true };
    return { claims };
  }

  /**
   * Switches: {revocar: true} refuses every token issued so far; {vida_s} sets new tokens' life;
   * {latido_ms} the realtime silence that ends a connection; {cortar_tiempo_real: true} ends every
   * realtime connection now; {emitir} puts a message on every joined channel (TiempoReal.emitir).
   * @param {any} c
   */
  ajustar(c) {
    if (c.revocar) this.generacion++;
    if (typeof c.vida_s === 'number') this.vida = c.vida_s;
    const tr = /** @type {TiempoReal} */ (this.tiempoReal);
    if (typeof c.latido_ms === 'number') tr.latidoMs = c.latido_ms;
    /** @type {Record<string, number>} */
    const r = {};
    if (c.cortar_tiempo_real) r.cortadas = tr.cortar();
    if (c.emitir !== undefined) r.emitidos = tr.emitir(c.emitir);
    return { ...r, canales: tr.canales(), cierres_por_latido: tr.cierresPorLatido };
  }

  /**
   * Runs statements as the owner, for seeding and asserting. `sin_triggers`: in replica mode, so
   * a seeded `actualizado` stays as given and deletes leave no tombstone.
   * @param {{ sql: string, params?: unknown[], sin_triggers?: boolean }} c
   */
  async sql(c) {
    const cliente = await this.pool.connect();
    try {
      await cliente.query('begin');
      if (c.sin_triggers) await cliente.query('set local session_replication_role = replica');
      const r = await cliente.query({ text: c.sql, values: c.params ?? [], types: comoTexto });
      await cliente.query('commit');
      return { filas: r.rows, cuenta: r.rowCount };
    } catch (e) {
      await cliente.query('rollback').catch(() => {});
      throw e;
    } finally {
      cliente.release();
    }
  }

  /**
   * @param {PeticionCruda} p @param {string} ruta after the space's base
   * @param {{ terminar?: boolean }} [opciones] terminar: the request's backend is ended mid-way
   * @returns {Promise<Respuesta>}
   */
  async atender(p, ruta, opciones = {}) {
    // A browser's page is served from another origin: its preflights and the answers' CORS headers.
    const origen = cabecera(p, 'origin');
    if (origen !== undefined && p.metodo === 'OPTIONS') {
      return { estado: 200, cabeceras: [['Access-Control-Allow-Origin', '*'], ['Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE, OPTIONS'],
        ['Access-Control-Allow-Headers', cabecera(p, 'access-control-request-headers') ?? '*'], ['Access-Control-Max-Age', '600']] };
    }
    const r = await this.atenderSinCors(p, ruta, opciones);
    if (origen !== undefined && !r.mejorar) r.cabeceras = [...(r.cabeceras ?? []), ['Access-Control-Allow-Origin', '*'], ['Access-Control-Expose-Headers', '*']];
    return r;
  }

  /**
   * @param {PeticionCruda} p @param {string} ruta @param {{ terminar?: boolean }} opciones
   * @returns {Promise<Respuesta>}
   */
  async atenderSinCors(p, ruta, opciones) {
    if (ruta === '/realtime/v1/websocket') return this.websocket(p);
    if (ruta.startsWith('/storage/v1/object/public/')) return this.objetoPublico(p, ruta.slice('/storage/v1/object/public/'.length));
    const llave = cabecera(p, 'apikey');
    if (!llave) return json(401, { message: 'No API key found in request', hint: 'No `apikey` request header or url param was found.' });
    if (llave !== this.anon && llave !== this.servicio) return json(401, { message: 'Invalid API key', hint: 'Double check your Supabase `anon` or `service_role` API key.' });
    const q = p.destino.indexOf('?');
    const query = q < 0 ? '' : p.destino.slice(q + 1);
    if (ruta.startsWith('/auth/v1/')) return this.auth(p, ruta.slice('/auth/v1'.length), query);
    if (ruta.startsWith('/storage/v1/object/')) return this.objeto(p, ruta.slice('/storage/v1/object/'.length));
    if (ruta.startsWith('/rest/v1/')) {
      const tabla = decodeURIComponent(ruta.slice('/rest/v1/'.length));
      const impropia = peticionImpropia(p, tabla);
      if (impropia) return json(400, { code: 'FALSO', details: null, hint: null, message: `petición impropia: ${impropia}` });
      return this.rest(p, tabla, query, opciones);
    }
    return json(404, { message: 'no Route matched with those values' });
  }

  /**
   * The realtime endpoint's upgrade: the project's key in the address (as the client library puts
   * it), then the connection is the realtime service's.
   * @param {PeticionCruda} p @returns {Respuesta}
   */
  websocket(p) {
    const q = new URLSearchParams(p.destino.includes('?') ? p.destino.slice(p.destino.indexOf('?') + 1) : '');
    const llave = q.get('apikey') ?? cabecera(p, 'apikey') ?? '';
    if (llave !== this.anon && llave !== this.servicio) return json(401, { message: 'Invalid API key' });
    const clave = cabecera(p, 'sec-websocket-key');
    if (p.metodo !== 'GET' || (cabecera(p, 'upgrade') ?? '').toLowerCase() !== 'websocket' || !clave)
      return json(400, { message: 'expected a WebSocket upgrade' });
    const tr = /** @type {TiempoReal} */ (this.tiempoReal);
    return {
      estado: 101,
      cabeceras: [['Upgrade', 'websocket'], ['Connection', 'Upgrade'], ['Sec-WebSocket-Accept', aceptacion(clave)]],
      mejorar: (socket, resto) => tr.conectar(socket, resto, llave),
    };
  }

  /** `cubeta/ruta/del/objeto` of an object address. @param {string} resto */
  static objetoDe(resto) {
    const partes = resto.split('/');
    const cubeta = decodeURIComponent(partes.shift() ?? '');
    return { cubeta, nombre: partes.map((x) => decodeURIComponent(x)).join('/') };
  }

  /** @param {number} estado @param {string} error @param {string} mensaje */
  static errorObjeto(estado, error, mensaje) {
    return json(estado, { statusCode: String(estado), error, message: mensaje });
  }

  /** @param {string} cubeta @param {string} nombre @returns {Promise<Respuesta>} */
  async leerObjeto(cubeta, nombre) {
    const r = await this.pool.query('select tipo, datos from storage.objetos where cubeta = $1 and nombre = $2', [cubeta, nombre]);
    if (!r.rows.length) return Proyecto.errorObjeto(404, 'not_found', 'Object not found');
    return { estado: 200, cuerpo: r.rows[0].datos, cabeceras: [['Content-Type', r.rows[0].tipo], ['Cache-Control', 'max-age=3600']] };
  }

  /** GET of a public bucket's object: no key, no session. @param {PeticionCruda} p @param {string} resto */
  async objetoPublico(p, resto) {
    if (p.metodo !== 'GET' && p.metodo !== 'HEAD') return Proyecto.errorObjeto(405, 'method_not_allowed', 'Method not allowed');
    const { cubeta, nombre } = Proyecto.objetoDe(resto);
    const c = await this.pool.query('select publica from storage.cubetas where nombre = $1', [cubeta]);
    if (!c.rows[0]?.publica) return Proyecto.errorObjeto(400, 'not_found', 'Bucket not found');
    return this.leerObjeto(cubeta, nombre);
  }

  /**
   * Upload (POST; PUT replaces) and download of an object with a session: multipart as the client
   * library sends a Blob, or the bytes as the body with their Content-Type.
   * @param {PeticionCruda} p @param {string} resto
   */
  async objeto(p, resto) {
    const auth = /^Bearer (.*)$/i.exec(cabecera(p, 'authorization') ?? '')?.[1] ?? '';
    const v = this.verificar(auth);
    if (!v.claims) return Proyecto.errorObjeto(400, 'Unauthorized', v.error ?? 'invalid token');
    if (v.claims.role !== 'authenticated' && v.claims.role !== 'service_role')
      return Proyecto.errorObjeto(403, 'Unauthorized', 'new row violates row-level security policy');
    const { cubeta, nombre } = Proyecto.objetoDe(resto.replace(/^authenticated\//, ''));
    const hay = await this.pool.query('select 1 from storage.cubetas where nombre = $1', [cubeta]);
    if (!hay.rows.length) return Proyecto.errorObjeto(404, 'Bucket not found', 'Bucket not found');
    if (p.metodo === 'GET') return this.leerObjeto(cubeta, nombre);
    if (p.metodo !== 'POST' && p.metodo !== 'PUT') return Proyecto.errorObjeto(405, 'method_not_allowed', 'Method not allowed');
    if (!nombre) return Proyecto.errorObjeto(400, 'InvalidKey', 'Invalid key');
    const archivo = contenidoSubido(p);
    if (!archivo) return Proyecto.errorObjeto(400, 'InvalidRequest', 'No file in the request');
    const reemplazar = p.metodo === 'PUT' || cabecera(p, 'x-upsert') === 'true';
    const r = await this.pool.query(
      `insert into storage.objetos (cubeta, nombre, tipo, datos) values ($1, $2, $3, $4)
       on conflict (cubeta, nombre) do ${reemplazar ? 'update set tipo = excluded.tipo, datos = excluded.datos, creado = now()' : 'nothing'}`,
      [cubeta, nombre, archivo.tipo, archivo.datos]);
    if (!r.rowCount) return Proyecto.errorObjeto(400, 'Duplicate', 'The resource already exists');
    return json(200, { Key: `${cubeta}/${nombre}`, Id: randomUUID() });
  }

  /** @param {PeticionCruda} p @param {string} ruta @param {string} query */
  auth(p, ruta, query) {
    const version = cabecera(p, 'x-supabase-api-version');
    const error = (/** @type {number} */ estado, /** @type {string} */ codigo, /** @type {string} */ mensaje) =>
      version ? json(estado, { code: codigo, message: mensaje }, [['X-Supabase-Api-Version', '2024-01-01']])
        : json(estado, { code: estado, error_code: codigo, msg: mensaje });
    if (ruta !== '/token' || p.metodo !== 'POST') return error(404, 'not_found', 'Not found');
    if (new URLSearchParams(query).get('grant_type') !== 'password') return error(400, 'unsupported_grant_type', 'Unsupported grant type');
    let cuerpo;
    try {
      cuerpo = JSON.parse(p.cuerpo.toString('utf8'));
    } catch {
      return error(400, 'bad_json', 'Could not parse request body as JSON');
    }
    if (cuerpo?.email !== this.usuario.correo || cuerpo?.password !== this.usuario.clave)
      return error(400, 'invalid_credentials', 'Invalid login credentials');
    const ahora = Math.floor(Date.now() / 1000);
    const sesion = randomUUID();
    const u = this.usuario;
    const access = this.firmar({ aud: 'authenticated', exp: ahora + this.vida, iat: ahora, sub: u.id, email: u.correo, role: 'authenticated', session_id: sesion, aal: 'aal1', is_anonymous: false, gen: this.generacion });
    const fecha = new Date().toISOString();
    return json(200, {
      access_token: access, token_type: 'bearer', expires_in: this.vida, expires_at: ahora + this.vida, refresh_token: b64(randomBytes(12)),
      user: { id: u.id, aud: 'authenticated', role: 'authenticated', email: u.correo, email_confirmed_at: fecha, phone: '', last_sign_in_at: fecha,
        app_metadata: { provider: 'email', providers: ['email'] }, user_metadata: {}, identities: [], created_at: fecha, updated_at: fecha, is_anonymous: false },
    }, version ? [['X-Supabase-Api-Version', '2024-01-01']] : []);
  }

  /**
   * @param {PeticionCruda} p @param {string} tabla @param {string} query @param {{ terminar?: boolean }} opciones
   * @returns {Promise<Respuesta>}
   */
  async rest(p, tabla, query, opciones) {
    const auth = cabecera(p, 'authorization');
    const token = auth === undefined ? cabecera(p, 'apikey') ?? '' : /^Bearer (.*)$/i.exec(auth)?.[1] ?? '';
    const v = this.verificar(token);
    if (!v.claims) return json(401, { code: v.vencido ? 'PGRST303' : 'PGRST301', details: null, hint: null, message: v.error });
    const rol = v.claims.role;
    if (!['anon', 'authenticated', 'service_role'].includes(rol)) return json(401, { code: 'PGRST301', details: null, hint: null, message: 'JWT role not allowed' });
    const cliente = await this.pool.connect();
    /** @type {Error | undefined} */
    let roto;
    try {
      await cliente.query('begin');
      await cliente.query(`set local role ${rol}`);
      await cliente.query("select set_config('request.jwt.claims', $1, true)", [JSON.stringify(v.claims)]);
      if (opciones.terminar) {
        // The server ends this very backend: the request fails as a real outage does.
        roto = new Error('backend terminado');
        cliente.on('error', () => {});
        await this.pool.query('select pg_terminate_backend($1)', [/** @type {any} */ (cliente).processID]);
        await cliente.query('select 1');
      }
      if (tabla.startsWith('rpc/')) {
        const r = p.metodo === 'POST' ? await this.rpc(cliente, tabla.slice(4), p)
          : json(405, { code: 'PGRST101', details: null, hint: null, message: 'Only GET, HEAD or POST are allowed for functions' });
        await cliente.query(r.estado < 300 ? 'commit' : 'rollback');
        return r;
      }
      const existe = await cliente.query("select 1 from pg_class c join pg_namespace n on n.oid = c.relnamespace where n.nspname = 'public' and c.relname = $1 and c.relkind in ('r', 'v', 'm', 'p', 'f')", [tabla]);
      if (!existe.rowCount) {
        await cliente.query('rollback');
        return json(404, { code: 'PGRST205', details: null, hint: null, message: `Could not find the table 'public.${tabla}' in the schema cache` });
      }
      const params = parametros(query);
      /** @type {Respuesta} */
      let respuesta;
      if (p.metodo === 'GET') {
        const { sql, valores } = armarLectura(tabla, params);
        const r = await cliente.query({ text: sql, values: valores, types: comoTexto });
        respuesta = { estado: 200, cuerpo: r.rows[0].cuerpo, cabeceras: [['Content-Type', 'application/json; charset=utf-8']] };
      } else if (p.metodo === 'DELETE') {
        const { donde, valores } = armarFiltro(params);
        await cliente.query({ text: `delete from public.${identificador(tabla)}${donde}`, values: valores });
        respuesta = { estado: 204 };
      } else if (p.metodo === 'POST') {
        respuesta = await this.escribir(cliente, p, tabla, params);
      } else {
        respuesta = json(405, { code: 'PGRST117', details: null, hint: null, message: `Unsupported HTTP method: ${p.metodo}` });
      }
      await cliente.query('commit');
      return respuesta;
    } catch (e) {
      await cliente.query('rollback').catch(() => {});
      if (e instanceof ErrorConsulta) return json(e.estado, e.cuerpo);
      return errorPostgres(e, rol);
    } finally {
      cliente.release(roto);
    }
  }

  /**
   * POST /rest/v1/rpc/{name} with a JSON object of named arguments: the public function of that
   * name whose argument names are exactly the object's members (404 PGRST202 otherwise), called
   * with each value cast to its declared type; a void function answers 204.
   * @param {pg.PoolClient} cliente @param {string} nombre @param {PeticionCruda} p @returns {Promise<Respuesta>}
   */
  async rpc(cliente, nombre, p) {
    let args;
    try {
      args = p.cuerpo.length ? JSON.parse(p.cuerpo.toString('utf8')) : {};
    } catch {
      return json(400, { code: 'PGRST102', details: null, hint: null, message: 'Empty or invalid json' });
    }
    if (!args || typeof args !== 'object' || Array.isArray(args)) args = {};
    const dados = Object.keys(args).sort();
    const candidatas = await cliente.query({
      text: `select coalesce(p.proargnames, '{}') as nombres, array(select format_type(t, null) from unnest(p.proargtypes::oid[]) t) as tipos,
               p.prorettype = 'void'::regtype as vacia
             from pg_proc p join pg_namespace n on n.oid = p.pronamespace where n.nspname = 'public' and p.proname = $1`,
      values: [nombre],
    });
    const f = candidatas.rows.find((c) => [...c.nombres].sort().join(',') === dados.join(','));
    if (!f) {
      return json(404, {
        code: 'PGRST202', details: `Searched for the function public.${nombre} with parameter${dados.length === 1 ? '' : 's'} ${dados.join(', ')} or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.`,
        hint: null, message: `Could not find the function public.${nombre}(${dados.join(', ')}) in the schema cache`,
      });
    }
    /** @type {string[]} */
    const valores = [];
    const lista = f.nombres.map((/** @type {string} */ a, /** @type {number} */ i) => {
      const tipo = f.tipos[i];
      const v = args[a];
      valores.push(tipo === 'json' || tipo === 'jsonb' || typeof v !== 'string' ? JSON.stringify(v) : v);
      return `${identificador(a)} => $${i + 1}::${tipo}`;
    });
    const llamada = `public.${identificador(nombre)}(${lista.join(', ')})`;
    if (f.vacia) {
      await cliente.query({ text: `select ${llamada}`, values: valores });
      return { estado: 204 };
    }
    const r = await cliente.query({ text: `select to_json(${llamada})::text as cuerpo`, values: valores, types: comoTexto });
    return { estado: 200, cuerpo: r.rows[0].cuerpo ?? 'null', cabeceras: [['Content-Type', 'application/json; charset=utf-8']] };
  }

  /**
   * POST of an array (or one object) of rows: the columns its members name, from
   * json_populate_recordset; `Prefer: resolution=merge-duplicates` or `ignore-duplicates` makes it
   * an upsert on `on_conflict` (the primary key `id` by default).
   * @param {pg.PoolClient} cliente @param {PeticionCruda} p @param {string} tabla @param {[string, string][]} params
   * @returns {Promise<Respuesta>}
   */
  async escribir(cliente, p, tabla, params) {
    let filas;
    try {
      filas = JSON.parse(p.cuerpo.toString('utf8'));
    } catch {
      return json(400, { code: 'PGRST102', details: null, hint: null, message: 'Empty or invalid json' });
    }
    if (!Array.isArray(filas)) filas = [filas];
    if (!filas.length) return { estado: 201 };
    const dadas = new Map(params).get('columns');
    const columnas = (dadas !== undefined ? dadas.split(',').map((c) => c.trim().replace(/^"(.*)"$/, '$1'))
      : [...new Set(filas.flatMap((f) => (f && typeof f === 'object' ? Object.keys(f) : [])))]).map(identificador);
    const prefer = cabecera(p, 'prefer') ?? '';
    const llave = (new Map(params).get('on_conflict') ?? 'id').split(',').map(identificador).join(', ');
    const choque = prefer.includes('resolution=merge-duplicates')
      ? ` on conflict (${llave}) do update set ${columnas.map((c) => `${c} = excluded.${c}`).join(', ')}`
      : prefer.includes('resolution=ignore-duplicates') ? ` on conflict (${llave}) do nothing` : '';
    const t = `public.${identificador(tabla)}`;
    await cliente.query({
      text: `insert into ${t} (${columnas.join(', ')}) select ${columnas.join(', ')} from json_populate_recordset(null::${t}, $1::json)${choque}`,
      values: [JSON.stringify(filas)],
    });
    return { estado: 201 };
  }
}

/**
 * The file of an upload: the first part with a file name of a multipart body, else the body itself.
 * @param {PeticionCruda} p @returns {{ tipo: string, datos: Buffer } | null}
 */
function contenidoSubido(p) {
  const tipo = cabecera(p, 'content-type') ?? 'application/octet-stream';
  const limite = /^multipart\/form-data;.*boundary="?([^";]+)"?/i.exec(tipo)?.[1];
  if (!limite) return p.cuerpo.length ? { tipo, datos: p.cuerpo } : null;
  const separador = Buffer.from(`--${limite}`);
  let i = p.cuerpo.indexOf(separador);
  while (i >= 0) {
    const inicio = i + separador.length + 2;
    const finCabeza = p.cuerpo.indexOf('\r\n\r\n', inicio);
    const siguiente = p.cuerpo.indexOf(separador, inicio);
    if (finCabeza < 0 || siguiente < 0) return null;
    const cabeza = p.cuerpo.subarray(inicio, finCabeza).toString('utf8');
    if (/filename=/i.test(cabeza)) {
      const t = /^content-type:\s*(.+)$/im.exec(cabeza)?.[1]?.trim() ?? 'application/octet-stream';
      return { tipo: t, datos: Buffer.from(p.cuerpo.subarray(finCabeza + 4, siguiente - 2)) };
    }
    i = siguiente;
  }
  return null;
}

/**
 * What the register's hub must never send, as a text (null when the request is proper). Only the
 * hub's requests are held to it: supabase-js identifies itself with X-Client-Info.
 * @param {PeticionCruda} p @param {string} tabla
 */
function peticionImpropia(p, tabla) {
  if (cabecera(p, 'x-client-info') !== undefined) return null;
  if (!/^Bearer \S+$/.test(cabecera(p, 'authorization') ?? '')) return 'sin Bearer';
  if (cabecera(p, 'expect') !== undefined) return `Expect: ${cabecera(p, 'expect')}`;
  const prefer = cabecera(p, 'prefer');
  if (p.metodo === 'DELETE') {
    if (p.cuerpo.length) return 'DELETE con cuerpo';
    if (prefer !== 'return=minimal') return `Prefer de DELETE: ${prefer}`;
  } else if (p.metodo === 'POST' && !tabla.startsWith('rpc/')) {
    if (prefer !== 'resolution=merge-duplicates,return=minimal' && prefer !== 'resolution=ignore-duplicates,return=minimal')
      return `Prefer de POST: ${prefer}`;
  } else if (prefer !== undefined) {
    return `Prefer de más: ${prefer}`;
  }
  return null;
}

/** PostgreSQL's error as the REST interface answers it, by SQLSTATE. @param {any} e @param {string} rol @returns {Respuesta} */
function errorPostgres(e, rol) {
  const codigo = typeof e?.code === 'string' ? e.code : 'XX000';
  /** @type {Record<string, number>} */
  const estados = { '23505': 409, '23503': 409, 'P0001': 400, '40001': 503, '42P01': 404, '42883': 404, '42703': 400, '22P02': 400, '22007': 400, '22008': 400, '23502': 400, '42601': 400, '2201W': 400, '2201X': 400, '25006': 405 };
  let estado = estados[codigo] ?? (codigo.startsWith('08') || codigo.startsWith('53') ? 503 : codigo.startsWith('22') || codigo.startsWith('23') ? 400 : 500);
  if (codigo === '42501') estado = rol === 'anon' ? 401 : 403;
  return json(estado, { code: codigo, details: e?.detail ?? null, hint: e?.hint ?? null, message: String(e?.message ?? e) });
}
