// The cloud transport: the register's tables in the cloud project, through an injected client (supabase-js
// in the page, a fake in the tests). Counters taken offline in cloud-only mode are last-writer-wins.
import { TABLAS_LISTA } from '../registro/tablas';
import type { Corte, Documento, Registro } from '../registro/tipos';
import type { Entrada } from './almacen';
import { opsSiembra } from './caja';
import type { Respuesta } from './cola';
import { armarRegistro, TABLAS_REGISTRO, type Operacion } from './ops';

export interface ErrorNube {
  message: string;
  status?: number;
  code?: string;
}
export interface Resultado<T = unknown> {
  data: T | null;
  error: ErrorNube | null;
  status?: number;
}

/** The query builder calls this transport makes (a thenable, as supabase-js's). */
export interface Consulta<T = unknown> extends PromiseLike<Resultado<T>> {
  select(columnas: string): Consulta<T>;
  order(columna: string, o?: { ascending?: boolean }): Consulta<T>;
  range(desde: number, hasta: number): Consulta<T>;
  limit(n: number): Consulta<T>;
  in(columna: string, valores: string[]): Consulta<T>;
  eq(columna: string, valor: unknown): Consulta<T>;
  gte(columna: string, valor: unknown): Consulta<T>;
  lte(columna: string, valor: unknown): Consulta<T>;
}
export interface Tabla {
  select(columnas: string): Consulta<{ id?: string; datos?: Documento }[]>;
  upsert(filas: { id: string; datos: unknown }[], o?: { ignoreDuplicates?: boolean; onConflict?: string }): Consulta;
  delete(): Consulta;
}
export interface CanalNube {
  on(
    tipo: 'postgres_changes',
    filtro: { event: '*'; schema: string },
    f: (c: { eventType: string; table: string; new?: Record<string, unknown>; old?: Record<string, unknown> }) => void,
  ): CanalNube;
  subscribe(f: (estado: string) => void): CanalNube;
}
export interface ClienteNube {
  auth: {
    getSession(): Promise<{ data: { session: unknown } }>;
    signInWithPassword(c: { email: string; password: string }): Promise<{ error: ErrorNube | null }>;
  };
  from(tabla: string): Tabla;
  channel(nombre: string): CanalNube;
  rpc(nombre: string, args: Record<string, unknown>): PromiseLike<Resultado>;
  storage: {
    from(cubeta: string): {
      upload(ruta: string, datos: Blob, o: { contentType: string }): Promise<{ error: ErrorNube | null }>;
      getPublicUrl(ruta: string): { data: { publicUrl: string } };
    };
  };
}

export const PAGINA = 1_000;
export const TROZO_RESTAURAR = 200;
const SIN_DUPLICADOS = new Set(['cortes', 'bitacora', 'declaraciones']);
const CAIDAS = new Set(['CLOSED', 'CHANNEL_ERROR', 'TIMED_OUT']);
/** Under a steady stream of changes a load still ends; what arrives after it is applied on top. */
const CARGAS_MAXIMAS = 3;

export interface OpcionesNube {
  cliente: ClienteNube;
  correo: string;
  /** "tabla:id" of every row this browser still has queued or in flight: their echoes are ignored. */
  enEspera?: () => Promise<Set<string>>;
}

/** A failed call: kept when there is no status, a server error, 401, 408 or 429; else refused. */
export function respuestaNube(error: ErrorNube | null, status?: number): Respuesta {
  if (!error) return { estado: 'ok', corregidas: [] };
  const s = error.status ?? status;
  if (s === undefined || s === 0 || s >= 500 || s === 408 || s === 429 || s === 401) {
    return { estado: 'red', ...(s ? { status: s, error: error.message } : {}) };
  }
  return { estado: 'rechazo', error: error.message };
}

export function filasEnEspera(entradas: Entrada[]): Set<string> {
  const s = new Set<string>();
  for (const e of entradas) {
    for (const o of e.ops) {
      if (o.tipo === 'upsert') for (const f of o.filas) s.add(`${o.tabla}:${f.id}`);
      else for (const id of o.ids) s.add(`${o.tabla}:${id}`);
    }
  }
  return s;
}

const DEL_REGISTRO: readonly string[] = TABLAS_REGISTRO;

export function crearTransporteNube(o: OpcionesNube) {
  const c = o.cliente;
  let ilegibles = 0;
  let llegadas = 0;

  async function leerTabla(tabla: string): Promise<Documento[]> {
    const docs: Documento[] = [];
    for (let desde = 0; ; desde += PAGINA) {
      const r = await c
        .from(tabla)
        .select('id,datos')
        .order('id')
        .range(desde, desde + PAGINA - 1);
      if (r.error) {
        if (/does not exist|relation/i.test(r.error.message)) return [];
        throw new Error(r.error.message);
      }
      const filas = r.data ?? [];
      for (const f of filas) if (f.datos) docs.push(f.datos);
      if (filas.length < PAGINA) return docs;
    }
  }

  async function enviarOp(op: Operacion): Promise<Respuesta> {
    try {
      const r =
        op.tipo === 'upsert'
          ? await c.from(op.tabla).upsert(
              op.filas.map((f) => ({ id: f.id, datos: f.datos })),
              SIN_DUPLICADOS.has(op.tabla) ? { ignoreDuplicates: true } : undefined,
            )
          : await c.from(op.tabla).delete().in('id', op.ids);
      return respuestaNube(r.error, r.status);
    } catch {
      return { estado: 'red' };
    }
  }

  return {
    modo: 'nube' as const,
    /** For pictures stored in the project's bucket. */
    cliente: c,
    async haySesion(): Promise<boolean> {
      try {
        return !!(await c.auth.getSession()).data.session;
      } catch {
        return false;
      }
    },
    async conectar(clave: string): Promise<string | null> {
      try {
        const { error } = await c.auth.signInWithPassword({ email: o.correo, password: clave });
        return error ? 'Clave del local incorrecta o sin conexión' : null;
      } catch {
        return 'Clave del local incorrecta o sin conexión';
      }
    },
    /** The register read again when a live change arrived during the read: the store replaces its register
     * with what this returns, and a table read before that change committed would undo it. */
    async cargar(): Promise<Registro | null> {
      for (let intento = 1; ; intento++) {
        const antes = llegadas;
        const tablas = await Promise.all(TABLAS_REGISTRO.map(async (t) => [t, await leerTabla(t)] as const));
        if (llegadas === antes || intento === CARGAS_MAXIMAS) return armarRegistro(Object.fromEntries(tablas));
      }
    },
    async sembrar(): Promise<void> {
      const ops = await opsSiembra();
      const rs = await Promise.all(
        ops.flatMap((op) =>
          op.tipo === 'upsert' ? [c.from(op.tabla).upsert(op.filas.map((f) => ({ id: f.id, datos: f.datos })))] : [],
        ),
      );
      const error = rs.find((r) => r.error)?.error;
      if (error) throw new Error(error.message);
    },
    /** A merge's operations go in order; the first failure answers for the entry. */
    async enviar(e: Entrada): Promise<Respuesta> {
      for (const op of e.ops) {
        const r = await enviarOp(op);
        if (r.estado !== 'ok') return r;
      }
      return { estado: 'ok', corregidas: [] };
    },
    /** Realtime messages skipped because they could not be read (no row, a table not of the register, a bad shape). */
    ilegibles: (): number => ilegibles,
    suscribir(
      alOps: (ops: Operacion[]) => void,
      alEstado: (e: Record<string, unknown>) => void,
      alRecargar: () => void,
    ): void {
      let cayo = false;
      const saltar = (motivo: string) => {
        ilegibles++;
        console.warn(`velantro: cambio de la nube ilegible (${motivo}); ${ilegibles} hasta ahora`);
      };
      c.channel('velantro-cambios')
        .on('postgres_changes', { event: '*', schema: 'public' }, (cambio) => {
          // Whatever arrives is read defensively: one bad message never reaches the store.
          let op: Operacion | null = null;
          try {
            const tabla = cambio?.table;
            if (typeof tabla !== 'string' || !DEL_REGISTRO.includes(tabla)) return saltar(`tabla ${String(tabla)}`);
            if (cambio.eventType === 'DELETE') {
              const id = cambio.old?.id;
              if (typeof id === 'string') op = { tabla, tipo: 'delete', ids: [id] };
            } else {
              const datos = cambio.new?.datos as Documento | undefined;
              if (datos && typeof datos === 'object' && !Array.isArray(datos)) {
                const id = typeof datos.id === 'string' ? datos.id : String(cambio.new?.id);
                op = { tabla, tipo: 'upsert', filas: [{ id, datos }] };
              }
            }
            if (!op) return saltar(`${cambio.eventType} sin fila en ${tabla}`);
          } catch {
            return saltar('forma');
          }
          llegadas++;
          const listo = op;
          const clave = `${listo.tabla}:${listo.tipo === 'delete' ? listo.ids[0] : listo.filas[0]!.id}`;
          void (o.enEspera?.() ?? Promise.resolve(new Set<string>())).then((mias) => {
            if (!mias.has(clave)) alOps([listo]);
          });
        })
        .subscribe((estado) => {
          if (estado === 'SUBSCRIBED') {
            alEstado({ enLinea: true });
            if (cayo) {
              cayo = false;
              alRecargar();
            }
          } else if (CAIDAS.has(estado)) {
            if (!cayo) alEstado({ enLinea: false });
            cayo = true;
          }
        });
    },
    async cerrarTurno(corte: Corte): Promise<{ corte?: Corte; error?: string }> {
      const r = await c.rpc('cerrar_turno', { corte });
      return r.error ? { error: r.error.message } : { corte };
    },
    async restaurar(registro: Registro, alProgreso: (t: string) => void): Promise<string | null> {
      const subir = async (tabla: string, docs: Documento[], ignorar: boolean): Promise<string | null> => {
        for (let i = 0; i < docs.length; i += TROZO_RESTAURAR) {
          const trozo = docs.slice(i, i + TROZO_RESTAURAR).map((d) => ({ id: d.id, datos: d }));
          const r = await c.from(tabla).upsert(trozo, ignorar ? { ignoreDuplicates: true } : undefined);
          if (r.error) return `${tabla}: ${r.error.message}`;
        }
        return null;
      };
      alProgreso('Restaurando la configuración…');
      let fallo = await subir('ajustes', [{ ...registro.ajustes, id: 'unico' }], false);
      if (fallo) return fallo;
      for (const t of TABLAS_LISTA) {
        const docs = ((registro as unknown as Record<string, unknown>)[t] ?? []) as Documento[];
        if (!Array.isArray(docs) || !docs.length) continue;
        alProgreso(`Restaurando ${t}… (${docs.length})`);
        fallo = await subir(t, docs, t === 'declaraciones');
        if (fallo) return fallo;
      }
      if (registro.turno) {
        fallo = await subir('turnos', [registro.turno], false);
        if (fallo) return fallo;
      }
      const bitacora = (registro as unknown as { bitacora?: Documento[] }).bitacora;
      fallo =
        (await subir('bitacora', Array.isArray(bitacora) ? bitacora : [], true)) ??
        (await subir('cortes', registro.cortes ?? [], true));
      if (fallo) return fallo;
      alProgreso('Listo');
      return null;
    },
    async bitacora(filtro: {
      limite?: number;
      desde?: string;
      hasta?: string;
      tipo?: string;
    }): Promise<Documento[] | null> {
      let q = c
        .from('bitacora')
        .select('datos')
        .order('actualizado', { ascending: false })
        .limit(Math.min(filtro.limite || 2_000, 5_000));
      if (filtro.desde) q = q.gte('datos->>hora', filtro.desde);
      if (filtro.hasta) q = q.lte('datos->>hora', filtro.hasta);
      if (filtro.tipo) q = q.eq('datos->>tipo', filtro.tipo);
      const r = await q;
      return r.error ? null : (r.data ?? []).flatMap((f) => (f.datos ? [f.datos] : []));
    },
    async ping(): Promise<boolean> {
      const r = await Promise.race([
        c
          .from('ajustes')
          .select('id')
          .limit(1)
          .then(
            (x) => !x.error,
            () => false,
          ),
        new Promise<boolean>((ok) => setTimeout(() => ok(false), 5_000)),
      ]);
      return r;
    },
  };
}

export type TransporteNube = ReturnType<typeof crearTransporteNube>;

/** The page's client of the cloud project, loaded only in cloud mode. */
export async function clienteSupabase(url: string, llave: string): Promise<ClienteNube> {
  const { createClient } = await import('@supabase/supabase-js');
  return createClient(url, llave) as unknown as ClienteNube;
}
