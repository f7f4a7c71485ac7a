// @ts-check
// The project's realtime endpoint: Phoenix channels over a WebSocket, as the client library speaks
// them in its 2.0.0 form (each message [join_ref, ref, topic, event, payload]): heartbeat, join
// with `postgres_changes` bindings, access_token, leave. Changes come from PostgreSQL itself: a
// trigger on every public table sends with pg_notify only the table, the operation and the key,
// and the row for `record` is read here, in the subscriber's role, so whatever writes (the hub's
// push, a browser, psql) reaches every subscriber and row security still holds.
import { randomInt } from 'node:crypto';
import pg from 'pg';
import { identificador } from './consulta.mjs';
import { ConexionWs } from './websocket.mjs';

export const CANAL_AVISOS = 'velantro_cambios';

/**
 * @typedef {{ event: string, schema: string, table?: string, filter?: string, id: number }} Liga
 * @typedef {{ topic: string, joinRef: string | null, claims: Record<string, any>, ligas: Liga[] }} Canal
 * @typedef {{ ws: ConexionWs, canales: Map<string, Canal>, latido: NodeJS.Timeout | null, llave: string }} Conexion
 * @typedef {{ tabla: string, op: 'INSERT' | 'UPDATE' | 'DELETE', llave: Record<string, unknown> }} Aviso
 */

/** Whether a binding's `col=eq.value` filter holds for a row (other operators: not applied here). @param {string | undefined} filtro @param {Record<string, unknown>} fila */
function cumpleFiltro(filtro, fila) {
  if (!filtro) return true;
  const m = /^([^=]+)=eq\.(.*)$/.exec(filtro);
  return m ? String(fila[m[1]]) === m[2] : true;
}

export class TiempoReal {
  /**
   * @param {{ pool: pg.Pool, base: string, verificar: (t: string) => { claims?: any, error?: string } }} proyecto
   * @param {string} socketPg the cluster's socket folder
   * @param {string} usuario
   */
  constructor(proyecto, socketPg, usuario) {
    this.proyecto = proyecto;
    this.socketPg = socketPg;
    this.usuario = usuario;
    /** @type {Set<Conexion>} */
    this.conexiones = new Set();
    /** Silence after which the server ends a connection (a client sends a heartbeat every 25 s). */
    this.latidoMs = 60_000;
    /** @type {pg.Client | null} */
    this.oyente = null;
    /** @type {Promise<void> | null} */
    this.escuchando = null;
    /** Changes are handed out one after another, in commit order. */
    this.cola = Promise.resolve();
    /** @type {Map<string, { name: string, type: string }[]>} */
    this.columnas = new Map();
    this.cierresPorLatido = 0;
  }

  /** LISTEN on a connection of its own, started with the first subscriber. */
  escuchar() {
    this.escuchando ??= (async () => {
      const c = new pg.Client({ host: this.socketPg, user: this.usuario, database: this.proyecto.base });
      c.on('error', () => {});
      await c.connect();
      c.on('notification', (n) => {
        if (n.channel !== CANAL_AVISOS || !n.payload) return;
        /** @type {Aviso} */
        let aviso;
        try {
          aviso = JSON.parse(n.payload);
        } catch {
          return;
        }
        const hora = new Date().toISOString();
        this.cola = this.cola.then(() => this.repartir(aviso, hora)).catch(() => {});
      });
      await c.query(`listen ${CANAL_AVISOS}`);
      this.oyente = c;
    })();
    return this.escuchando;
  }

  /** @param {import('node:net').Socket} socket @param {Buffer} resto @param {string} llave the apikey of the address */
  conectar(socket, resto, llave) {
    const ws = new ConexionWs(socket, resto);
    /** @type {Conexion} */
    const con = { ws, canales: new Map(), latido: null, llave };
    const rearmar = () => {
      if (con.latido) clearTimeout(con.latido);
      con.latido = setTimeout(() => {
        this.cierresPorLatido++;
        ws.cerrar(1000);
      }, this.latidoMs);
    };
    rearmar();
    this.conexiones.add(con);
    ws.alCerrar = () => {
      if (con.latido) clearTimeout(con.latido);
      this.conexiones.delete(con);
    };
    ws.alMensaje = (texto) => {
      rearmar();
      let m;
      try {
        m = JSON.parse(texto);
      } catch {
        return;
      }
      if (!Array.isArray(m) || m.length !== 5) return;
      this.mensaje(con, m).catch(() => {});
    };
    void this.escuchar().catch(() => {});
  }

  /**
   * @param {Conexion} con @param {any[]} m
   */
  async mensaje(con, [joinRef, ref, topic, evento, carga]) {
    const responder = (/** @type {string} */ estado, /** @type {unknown} */ respuesta) =>
      con.ws.enviar(JSON.stringify([joinRef, ref, topic, 'phx_reply', { status: estado, response: respuesta }]));
    if (topic === 'phoenix' && evento === 'heartbeat') return responder('ok', {});
    if (evento === 'phx_join') {
      const token = typeof carga?.access_token === 'string' ? carga.access_token : con.llave;
      const v = this.proyecto.verificar(token);
      if (!v.claims) return responder('error', { reason: v.error ?? 'Invalid JWT' });
      const pedidas = Array.isArray(carga?.config?.postgres_changes) ? carga.config.postgres_changes : [];
      /** @type {Liga[]} */
      const ligas = pedidas.map((/** @type {any} */ l) => ({ ...l, id: randomInt(1, 2 ** 31) }));
      con.canales.set(topic, { topic, joinRef, claims: v.claims, ligas });
      await this.escuchar();
      return responder('ok', { postgres_changes: ligas });
    }
    const canal = con.canales.get(topic);
    if (evento === 'access_token') {
      const v = this.proyecto.verificar(String(carga?.access_token ?? ''));
      if (canal && v.claims) canal.claims = v.claims;
      return;
    }
    if (evento === 'phx_leave') {
      con.canales.delete(topic);
      responder('ok', {});
      return con.ws.enviar(JSON.stringify([joinRef, joinRef, topic, 'phx_close', {}]));
    }
    if (canal) responder('ok', {});
  }

  /** The columns of a table as the change messages name them. @param {string} tabla */
  async columnasDe(tabla) {
    const hay = this.columnas.get(tabla);
    if (hay) return hay;
    const r = await this.proyecto.pool.query(
      `select a.attname as name, t.typname as type from pg_attribute a join pg_type t on t.oid = a.atttypid
       where a.attrelid = ('public.' || quote_ident($1))::regclass and a.attnum > 0 and not a.attisdropped order by a.attnum`, [tabla]);
    this.columnas.set(tabla, r.rows);
    return r.rows;
  }

  /**
   * The row as the subscriber may see it (null: gone, or not theirs to read).
   * @param {Aviso} aviso @param {Record<string, any>} claims
   */
  async leerFila(aviso, claims) {
    const cliente = await this.proyecto.pool.connect();
    try {
      await cliente.query('begin');
      const rol = ['anon', 'authenticated', 'service_role'].includes(claims.role) ? claims.role : 'anon';
      await cliente.query(`set local role ${rol}`);
      await cliente.query("select set_config('request.jwt.claims', $1, true)", [JSON.stringify(claims)]);
      const ks = Object.keys(aviso.llave);
      if (aviso.op === 'DELETE') {
        const r = await cliente.query('select has_table_privilege($1, $2, \'select\') as puede', [rol, `public.${identificador(aviso.tabla)}`]);
        return r.rows[0].puede ? {} : null;
      }
      // Compared as JSON: the key's values came out of to_jsonb too (a time keeps its exact text).
      const donde = ks.map((_, i) => `to_jsonb(t) -> $${2 * i + 1}::text = $${2 * i + 2}::jsonb`).join(' and ');
      const r = await cliente.query(`select to_jsonb(t) as fila from public.${identificador(aviso.tabla)} t where ${donde}`,
        ks.flatMap((k) => [k, JSON.stringify(aviso.llave[k])]));
      return r.rows[0]?.fila ?? null;
    } catch {
      return null;
    } finally {
      await cliente.query('rollback').catch(() => {});
      cliente.release();
    }
  }

  /** @param {Aviso} aviso @param {string} hora */
  async repartir(aviso, hora) {
    if (!this.conexiones.size) return;
    const columnas = await this.columnasDe(aviso.tabla);
    /** @type {Map<string, Record<string, unknown> | null>} */
    const porRol = new Map();
    for (const con of this.conexiones) {
      for (const canal of con.canales.values()) {
        const candidatas = canal.ligas.filter((l) =>
          (l.schema === 'public' || l.schema === '*') && (!l.table || l.table === '*' || l.table === aviso.tabla) &&
          (l.event === '*' || l.event === aviso.op));
        if (!candidatas.length) continue;
        const clave = JSON.stringify([canal.claims.role, canal.claims.sub]);
        if (!porRol.has(clave)) porRol.set(clave, await this.leerFila(aviso, canal.claims));
        const fila = porRol.get(clave);
        if (!fila) continue;
        const ids = candidatas.filter((l) => cumpleFiltro(l.filter, aviso.op === 'DELETE' ? aviso.llave : fila)).map((l) => l.id);
        if (!ids.length) continue;
        this.enviarCambio(con, canal, ids, {
          schema: 'public', table: aviso.tabla, commit_timestamp: hora, type: aviso.op, columns: columnas,
          ...(aviso.op === 'DELETE' ? {} : { record: fila }),
          ...(aviso.op === 'INSERT' ? {} : { old_record: aviso.llave }),
          errors: null,
        });
      }
    }
  }

  /** @param {Conexion} con @param {Canal} canal @param {number[]} ids @param {Record<string, unknown>} datos */
  enviarCambio(con, canal, ids, datos) {
    con.ws.enviar(JSON.stringify([canal.joinRef, null, canal.topic, 'postgres_changes', { ids, data: datos }]));
  }

  /**
   * A message put on every subscribed channel as it stands: a text is sent as the frame itself (to
   * send what no client could read), an object is the `data` of a change for all its bindings.
   * @param {string | Record<string, unknown>} m
   */
  emitir(m) {
    let cuenta = 0;
    for (const con of this.conexiones) {
      for (const canal of con.canales.values()) {
        if (typeof m === 'string') con.ws.enviar(m);
        else this.enviarCambio(con, canal, canal.ligas.map((l) => l.id), { schema: 'public', commit_timestamp: new Date().toISOString(), columns: [], errors: null, ...m });
        cuenta++;
      }
    }
    return cuenta;
  }

  /** Ends every realtime connection, as a restart of the service would; how many there were. */
  cortar() {
    const n = this.conexiones.size;
    for (const con of [...this.conexiones]) con.ws.cerrar(1001);
    return n;
  }

  /** How many channels are joined now. */
  canales() {
    let n = 0;
    for (const con of this.conexiones) n += con.canales.size;
    return n;
  }

  async terminar() {
    this.cortar();
    await this.oyente?.end().catch(() => {});
  }
}
