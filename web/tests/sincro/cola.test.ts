// The outgoing queue against one fake IndexedDB shared by several "tabs" (queue instances), and a fake hub.
import { IDBFactory, IDBKeyRange, IDBObjectStore } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  almacenIdb,
  CLAVE_COLA,
  CLAVE_COLA_V1,
  CLAVE_EN_CAMINO,
  ILEGIBLE,
  type Entrada,
} from '../../src/sincro/almacen';
import { coalescer, crearCola, type Autor, type Respuesta } from '../../src/sincro/cola';
import type { Operacion } from '../../src/sincro/ops';

const autor: Autor = { de: 'ap:t1', zona: 'comedor', sesion: 's-ana', permiso: '' };
let fabrica: IDBFactory;
let reloj = 1_000_000;
const ahora = () => reloj;

function ls(): Storage {
  const m = new Map<string, string>();
  return {
    getItem: (k) => m.get(k) ?? null,
    setItem: (k, v) => void m.set(k, v),
    removeItem: (k) => void m.delete(k),
    clear: () => m.clear(),
    key: (i) => [...m.keys()][i] ?? null,
    get length() {
      return m.size;
    },
  };
}
let local: Storage;

function pestana(id: string, extra: Partial<Parameters<typeof crearCola>[0]> = {}) {
  const empleadoDe = (s: string) => (s === 's-ana' ? 'emp-ana' : null);
  return crearCola({
    pestana: id,
    almacen: almacenIdb({ fabrica, rangos: IDBKeyRange }),
    ls: local,
    ahora,
    esperar: async () => {},
    empleadoDe,
    ...extra,
  });
}

const up = (tabla: string, id: string, datos: object, antes?: object): Operacion => ({
  tabla,
  tipo: 'upsert',
  filas: [antes ? { id, datos: { id, ...datos }, antes: { id, ...antes } } : { id, datos: { id, ...datos } }],
});
const del = (tabla: string, ...ids: string[]): Operacion => ({ tabla, tipo: 'delete', ids });

/** What is stored: the in-flight key and the entries under their own keys. */
async function crudo(): Promise<{ entradas: Entrada[]; camino: unknown }> {
  const db = await new Promise<IDBDatabase>((ok) => {
    const p = fabrica.open('velantro', 1);
    p.onsuccess = () => ok(p.result);
  });
  return new Promise((ok) => {
    const tx = db.transaction('kv');
    const a = tx.objectStore('kv').getAll(IDBKeyRange.bound([CLAVE_COLA, -Infinity], [CLAVE_COLA, Infinity]));
    const b = tx.objectStore('kv').get(CLAVE_EN_CAMINO);
    tx.oncomplete = () => ok({ entradas: a.result as Entrada[], camino: b.result });
  });
}

/** A hub that records each body and answers from a script (default 200). */
function hub(respuestas: ((e: Entrada) => Respuesta | undefined)[] = []) {
  const recibidas: Entrada[] = [];
  const post = async (e: Entrada): Promise<Respuesta> => {
    recibidas.push(e);
    return respuestas.shift()?.(e) ?? { estado: 'ok', corregidas: [] };
  };
  return { recibidas, post };
}

beforeEach(() => {
  fabrica = new IDBFactory();
  local = ls();
  reloj = 1_000_000;
});

describe('coalescer', () => {
  const nueva = (() => {
    let n = 0;
    return (ops: Operacion[]): Entrada => ({
      idLote: `l${++n}`,
      ops,
      ...autor,
      creada: 0,
      enviada: false,
      intentos: 0,
      error: null,
    });
  })();
  const filas = (c: Entrada[]) =>
    c.map((e) =>
      e.ops
        .map((o) =>
          o.tipo === 'upsert' ? `${o.tabla}:${o.filas.map((f) => f.id).join('+')}` : `-${o.tabla}:${o.ids.join('+')}`,
        )
        .join(' '),
    );

  it.each([
    {
      caso: 'tres ediciones de la misma cuenta → una entrada, antes de la primera y datos de la última',
      pasos: [
        [up('cuentas', 'A', { t: 2 }, { t: 1 })],
        [up('cuentas', 'A', { t: 3 }, { t: 2 })],
        [up('cuentas', 'A', { t: 4 }, { t: 3 })],
      ],
      espera: ['cuentas:A'],
      ultima: { datos: { id: 'A', t: 4 }, antes: { id: 'A', t: 1 } },
    },
    {
      caso: 'abrir A, agregar L1, pagar A → tres en orden',
      pasos: [
        [up('cuentas', 'A', { abierta: true })],
        [up('lineas', 'L1', { c: 'A' })],
        [up('cuentas', 'A', { pagada: true }, { abierta: true })],
      ],
      espera: ['cuentas:A', 'lineas:L1', 'cuentas:A'],
    },
    {
      caso: 'otro antes → nueva entrada',
      pasos: [[up('cuentas', 'A', { t: 2 }, { t: 1 })], [up('cuentas', 'A', { t: 3 }, { t: 9 })]],
      espera: ['cuentas:A', 'cuentas:A'],
    },
    {
      caso: 'el mismo antes con los miembros en otro orden se une',
      pasos: [
        [up('cuentas', 'A', { a: 1, b: 2 }, { a: 0 })],
        [
          {
            tabla: 'cuentas',
            tipo: 'upsert',
            filas: [{ id: 'A', datos: { id: 'A', b: 3 }, antes: { b: 2, a: 1, id: 'A' } }],
          },
        ],
      ],
      espera: ['cuentas:A'],
      ultima: { datos: { id: 'A', b: 3 }, antes: { id: 'A', a: 0 } },
    },
    {
      caso: 'un upsert de varias filas → una entrada por fila, en orden',
      pasos: [
        [
          {
            tabla: 'productos',
            tipo: 'upsert',
            filas: [
              { id: 'p1', datos: { id: 'p1' } },
              { id: 'p2', datos: { id: 'p2' } },
            ],
          },
        ],
      ],
      espera: ['productos:p1', 'productos:p2'],
    },
    {
      caso: 'borrar quita los upserts sin enviar de ese id y se agrega al final',
      pasos: [[up('productos', 'p1', { n: 1 })], [up('productos', 'p2', { n: 1 })], [del('productos', 'p1')]],
      espera: ['productos:p2', '-productos:p1'],
    },
  ])('$caso', ({ pasos, espera, ultima }) => {
    let c: Entrada[] = [];
    for (const ops of pasos) c = coalescer(c, ops as Operacion[], false, nueva);
    expect(filas(c)).toEqual(espera);
    if (ultima) expect((c.at(-1)!.ops[0] as { filas: unknown[] }).filas[0]).toEqual({ id: 'A', ...ultima });
  });

  it('la cola enviada y una entrada de varias operaciones no se tocan', () => {
    const enviada = { ...nueva([up('cuentas', 'A', { t: 2 }, { t: 1 })]), enviada: true };
    let c = coalescer([enviada], [up('cuentas', 'A', { t: 3 }, { t: 2 })], false, nueva);
    expect(c).toHaveLength(2);
    const junta = [up('cuentas', 'A', { t: 5 }, { t: 3 }), up('cuentas', 'B', { x: 1 }), del('lineas', 'L1')];
    c = coalescer(c, junta, true, nueva);
    expect(c.at(-1)!.ops).toEqual(junta);
    c = coalescer(c, [up('cuentas', 'A', { t: 6 }, { t: 5 }), del('cuentas', 'B')], false, nueva);
    expect(c.map((e) => e.ops.length)).toEqual([1, 1, 3, 1, 1]);
    expect(c[2]!.ops).toEqual(junta);
  });
});

describe('cola compartida', () => {
  it('dos pestañas × 200 intercaladas → 400, cada una una vez, en orden', async () => {
    const a = pestana('A');
    const b = pestana('B');
    const h = hub();
    const envios: Promise<unknown>[] = [];
    for (let i = 0; i < 200; i++) {
      await Promise.all([
        a.encolar([up('lineas', `a${i}`, { i })], { ...autor, de: 'ap:A' }),
        b.encolar([up('lineas', `b${i}`, { i })], { ...autor, de: 'ap:B' }),
      ]);
      if (i % 37 === 0) envios.push(a.enviar(h.post), b.enviar(h.post));
    }
    await Promise.all(envios);
    for (;;) {
      const [ra, rb] = await Promise.all([a.enviar(h.post), b.enviar(h.post)]);
      if (ra.r === 'vacia' && rb.r === 'vacia') break;
    }
    const ids = h.recibidas.map((e) => (e.ops[0] as { filas: { id: string }[] }).filas[0]!.id);
    expect(ids).toHaveLength(400);
    expect(new Set(h.recibidas.map((e) => e.idLote)).size).toBe(400);
    for (const p of ['a', 'b']) {
      const suyas = ids.filter((x) => x[0] === p).map((x) => Number(x.slice(1)));
      expect(suyas).toEqual([...Array(200).keys()]);
    }
    expect(await a.pendientes()).toBe(0);
  }, 120_000);

  it('una pestaña que muere a medio envío: otra lo reenvía pasados 20 s, mismo idLote', async () => {
    const a = pestana('A');
    await a.encolar([up('cuentas', 'A', { t: 1 })], autor);
    let suelta!: () => void;
    const colgado = new Promise<Respuesta>((r) => (suelta = () => r({ estado: 'red' })));
    const primera: Entrada[] = [];
    void a.enviar(async (e) => (primera.push(e), colgado));
    await new Promise((r) => setTimeout(r, 20));
    expect(primera).toHaveLength(1);
    const b = pestana('B');
    const h = hub();
    expect(await b.enviar(h.post)).toEqual({ r: 'ocupada', reintentarEn: 20_000 });
    expect(await b.enviando()).toBe(true);
    reloj += 20_001;
    expect(await b.enviar(h.post)).toEqual({ r: 'vacia' });
    expect(h.recibidas.map((e) => [e.idLote, e.intentos])).toEqual([[primera[0]!.idLote, 2]]);
    // The dead tab's late finish finds the record gone and changes nothing.
    suelta();
    await new Promise((r) => setTimeout(r, 20));
    expect(await b.colaActual()).toEqual([]);
  });

  it('un registro en camino con plazo de más de 20 s adelante vuelve a la cabeza', async () => {
    const a = pestana('A');
    await a.encolar([up('cuentas', 'A', { t: 1 })], autor);
    void a.enviar(() => new Promise(() => {}));
    await new Promise((r) => setTimeout(r, 20));
    reloj -= 60_000; // the clock went back a minute
    const h = hub();
    expect((await pestana('B').enviar(h.post)).r).toBe('vacia');
    expect(h.recibidas).toHaveLength(1);
  });

  it.each(['reclamo', 'cierre'])(
    'una falla al escribir el %s y luego una recarga: la entrada en exactamente una clave',
    async (paso) => {
      const a = pestana('A');
      await a.encolar([up('cuentas', 'A', { t: 1 })], autor);
      let escrituras = 0;
      const fallar = paso === 'reclamo' ? 1 : 2;
      const rota = pestana('A', {
        almacen: almacenIdb({
          fabrica,
          rangos: IDBKeyRange,
          antesDeEscribir: () => {
            if (++escrituras === fallar) throw new Error('disco lleno');
          },
        }),
      });
      const h = hub();
      const r = await rota.enviar(h.post);
      expect(r.r).toBe('almacen');
      expect(rota.almacenFallaCola).toBe(true);
      const { entradas, camino } = await crudo();
      expect(entradas.length + (camino ? 1 : 0)).toBe(1);
      // The reload: a fresh tab, after the deadline, sends it (again, when the hub had it: the same idLote).
      reloj += 20_001;
      const h2 = hub();
      expect((await pestana('C').enviar(h2.post)).r).toBe('vacia');
      expect(h2.recibidas).toHaveLength(1);
      expect(new Set([...h.recibidas, ...h2.recibidas].map((e) => e.idLote)).size).toBe(1);
    },
  );

  it('formas viejas: lista de operaciones, operación en camino (marcada enviada), cola-v1 y un elemento ilegible', async () => {
    const db = await new Promise<IDBDatabase>((ok) => {
      const p = fabrica.open('velantro', 1);
      p.onupgradeneeded = () => p.result.createObjectStore('kv');
      p.onsuccess = () => ok(p.result);
    });
    await new Promise<void>((ok) => {
      const tx = db.transaction('kv', 'readwrite');
      tx.objectStore('kv').put([up('lineas', 'L2', {}), 'basura'], CLAVE_COLA);
      tx.objectStore('kv').put(up('lineas', 'L1', {}), CLAVE_EN_CAMINO);
      tx.oncomplete = () => ok();
    });
    local.setItem(CLAVE_COLA_V1, JSON.stringify([up('lineas', 'L0', {})]));
    const a = pestana('A');
    void a.cargar(); // not awaited: the merge's transaction goes ahead of the read's
    const c = await a.colaActual();
    expect(
      c.map((e) => [(e.ops[0] as { filas: { id: string }[] } | undefined)?.filas[0]!.id ?? null, e.enviada, e.error]),
    ).toEqual([
      ['L0', false, null],
      ['L1', true, null],
      ['L2', false, null],
      [null, false, ILEGIBLE],
    ]);
    expect(local.getItem(CLAVE_COLA_V1)).toBeNull();
    const h = hub();
    expect(await a.enviar(h.post)).toEqual({ r: 'atascada', error: ILEGIBLE });
    expect(h.recibidas).toHaveLength(3);
  });
});

describe('una clave por entrada', () => {
  afterEach(() => vi.restoreAllMocks());

  it('reclamar y cerrar escriben solo la entrada que mueven, con 50 en cola', async () => {
    const a = pestana('A');
    for (let i = 0; i < 50; i++) await a.encolar([up('lineas', `L${i}`, { i })], autor);
    const antes = await a.colaActual();
    const puestas: unknown[][] = [];
    // eslint-disable-next-line @typescript-eslint/unbound-method -- called below with the store as `this`
    const put = IDBObjectStore.prototype.put;
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (
      this: IDBObjectStore,
      ...args: Parameters<IDBObjectStore['put']>
    ) {
      puestas.push(args);
      return put.apply(this, args);
    });
    const h = hub([() => undefined, () => ({ estado: 'red' })]);
    expect(await a.enviar(h.post)).toEqual({ r: 'red', reintentarEn: 8000 });
    const entradas = puestas.filter(([, clave]) => Array.isArray(clave)).map(([v]) => (v as Entrada).idLote);
    // Three transactions (a claim, the first finish with the next claim, the second finish): the header and
    // the in-flight key each time, and the one entry put back.
    expect(entradas).toEqual([antes[1]!.idLote]);
    expect(puestas.length).toBe(7);
    expect(await a.pendientes()).toBe(49);
    expect((await a.colaActual()).map((e) => e.idLote)).toEqual(antes.slice(1).map((e) => e.idLote));
  });

  it('filas en espera del encabezado = las de las entradas, tras unir, borrar, reclamar y devolver', async () => {
    const a = pestana('A');
    const cuenta = async () =>
      (await a.colaActual()).reduce(
        (n, e) => n + e.ops.reduce((m, o) => m + (o.tipo === 'upsert' ? o.filas.length : o.ids.length), 0),
        0,
      );
    const pasos: (() => Promise<unknown>)[] = [
      () => a.encolar([up('cuentas', 'A', { t: 2 }, { t: 1 })], autor),
      () => a.encolar([up('cuentas', 'A', { t: 3 }, { t: 2 })], autor),
      () => a.encolar([up('productos', 'p1', {}), up('productos', 'p2', {})], autor),
      () => a.encolar([del('productos', 'p1', 'p9')], autor),
      () => a.encolar([up('cuentas', 'B', {}), del('lineas', 'L1')], autor, true),
      () => a.enviar(hub([() => undefined, () => ({ estado: 'red', status: 500 })]).post),
      () => a.descartar('no-existe'),
    ];
    for (const paso of pasos) {
      await paso();
      expect(await a.pendientes()).toBe(await cuenta());
    }
    expect(await a.pendientes()).toBe(5);
  });

  it('la cola que la versión anterior guardaba entera se parte en claves y conserva orden, fallas, pausa y el envío en camino', async () => {
    const db = await new Promise<IDBDatabase>((ok) => {
      const p = fabrica.open('velantro', 1);
      p.onupgradeneeded = () => p.result.createObjectStore('kv');
      p.onsuccess = () => ok(p.result);
    });
    const entrada = (id: string): Entrada => ({
      idLote: `lote-${id}`,
      ops: [up('lineas', id, {})],
      ...autor,
      creada: 1,
      enviada: false,
      intentos: 0,
      error: null,
    });
    await new Promise<void>((ok) => {
      const tx = db.transaction('kv', 'readwrite');
      tx.objectStore('kv').put({ entradas: [entrada('L2'), entrada('L3')], fallas: 4, pausa: null }, CLAVE_COLA);
      tx.objectStore('kv').put(
        { entrada: { ...entrada('L1'), enviada: true }, pestana: 'muerta', hasta: reloj - 1 },
        CLAVE_EN_CAMINO,
      );
      tx.oncomplete = () => ok();
    });
    const a = pestana('A');
    expect((await a.colaActual()).map((e) => e.idLote)).toEqual(['lote-L1', 'lote-L2', 'lote-L3']);
    expect(await a.pendientes()).toBe(3);
    expect((await crudo()).entradas.map((e) => e.idLote)).toEqual(['lote-L2', 'lote-L3']);
    // The stale record goes first; one more HTTP failure is the fifth of the stored four.
    const h = hub([() => ({ estado: 'red', status: 502 })]);
    expect(await a.enviar(h.post)).toEqual({ r: 'atascada', error: 'La caja respondió 502' });
    expect(h.recibidas.map((e) => e.idLote)).toEqual(['lote-L1']);
  });
});

describe('respuestas', () => {
  const ops = [up('cuentas', 'A', { t: 1 }), up('lineas', 'L1', {}), up('cuentas', 'B', { t: 1 })];
  async function conCola() {
    const a = pestana('A');
    for (const op of ops) await a.encolar([op], autor);
    return a;
  }

  it('200: enviada y sus corregidas; repetida cuenta como enviada; vacía la cola → una recarga', async () => {
    const a = await conCola();
    const corr = [up('cuentas', 'A', { t: 1, folio: 7 })];
    const h = hub([
      () => ({ estado: 'ok', corregidas: corr }),
      () => ({ estado: 'ok', corregidas: [], repetida: true }),
    ]);
    const vistas: Operacion[][] = [];
    let recargas = 0;
    expect(await a.enviar(h.post, { corregidas: (c) => vistas.push(c), vacia: () => recargas++ })).toEqual({
      r: 'vacia',
    });
    expect(h.recibidas).toHaveLength(3);
    expect(vistas).toEqual([corr]);
    expect(recargas).toBe(1);
  });

  it('sesión terminada: vuelve a la cabeza, pausa, y sigue con el token nuevo', async () => {
    const a = await conCola();
    const h = hub([() => ({ estado: 'sesion', error: 'Tu sesión terminó: vuelve a entrar con tu código' })]);
    const avisos: string[] = [];
    expect(await a.enviar(h.post, { sesionTerminada: (e) => avisos.push(e) })).toEqual({ r: 'pausada' });
    expect(avisos).toHaveLength(1);
    expect(a.pausada).toBe('s-ana');
    expect(await a.enviar(h.post)).toEqual({ r: 'pausada' });
    // The pause is stored: another tab waits too, and another employee's login does not resume it.
    const b = pestana('B');
    expect(await b.enviar(h.post)).toEqual({ r: 'pausada' });
    expect(await b.reanudar('emp-luis', 's-luis')).toBe(false);
    expect(h.recibidas).toHaveLength(1);
    expect(await b.reanudar('emp-ana', 's-ana-2')).toBe(true);
    expect(await a.enviar(h.post)).toEqual({ r: 'vacia' });
    expect(h.recibidas.map((e) => e.sesion)).toEqual(['s-ana', 's-ana-2', 's-ana-2', 's-ana-2']);
    expect(new Set(h.recibidas.map((e) => e.idLote)).size).toBe(3);
  });

  it('sin sesión (antes de entrar a una zona): "sesión terminó" es su rechazo, no una pausa; lo del mesero sale detrás', async () => {
    const SESION = 'Tu sesión terminó: vuelve a entrar con tu código';
    const a = pestana('A');
    await a.encolar([up('mesas', 'm-nadie', {})], { ...autor, zona: '', sesion: '' });
    await a.encolar([up('mesas', 'm-ana', {})], autor);
    const h = hub([(e) => (e.sesion ? undefined : { estado: 'sesion', error: SESION })]);
    const rech: string[] = [];
    const fin: string[] = [];
    expect(await a.enviar(h.post, { rechazo: (e) => rech.push(e), sesionTerminada: (e) => fin.push(e) })).toEqual({
      r: 'vacia',
    });
    expect(rech).toEqual([SESION]);
    expect(fin).toEqual([]);
    expect(a.pausada).toBeNull();
    expect(h.recibidas.map((e) => e.sesion)).toEqual(['', 's-ana']);
    expect(await a.pendientes()).toBe(0);
  });

  it('una pausa guardada sin sesión (de una versión anterior) no detiene la cola', async () => {
    const db = await new Promise<IDBDatabase>((ok) => {
      const p = fabrica.open('velantro', 1);
      p.onupgradeneeded = () => p.result.createObjectStore('kv');
      p.onsuccess = () => ok(p.result);
    });
    const entrada = (id: string, sesion: string): Entrada => ({
      idLote: `lote-${id}`,
      ops: [up('mesas', id, {})],
      ...autor,
      sesion,
      creada: 1,
      enviada: true,
      intentos: 1,
      error: null,
    });
    await new Promise<void>((ok) => {
      const tx = db.transaction('kv', 'readwrite');
      tx.objectStore('kv').put(
        {
          entradas: [entrada('m-nadie', ''), entrada('m-ana', 's-ana')],
          fallas: 0,
          pausa: { sesion: '', empleadoId: null },
        },
        CLAVE_COLA,
      );
      tx.oncomplete = () => ok();
    });
    const a = pestana('A');
    const h = hub([
      (e) => (e.sesion ? undefined : { estado: 'sesion', error: 'Tu sesión terminó: vuelve a entrar con tu código' }),
    ]);
    expect(await a.enviar(h.post)).toEqual({ r: 'vacia' });
    expect(h.recibidas.map((e) => e.idLote)).toEqual(['lote-m-nadie', 'lote-m-ana']);
  });

  it('rechazo: se tira entera y sigue; 401: se queda', async () => {
    const a = await conCola();
    const h = hub([() => ({ estado: 'rechazo', error: 'no' }), () => ({ estado: 'sinEnlace' })]);
    const rech: string[] = [];
    expect(await a.enviar(h.post, { rechazo: (e) => rech.push(e) })).toEqual({ r: 'sinEnlace' });
    expect(rech).toEqual(['no']);
    expect((await a.colaActual()).map((e) => e.ops[0]!.tabla)).toEqual(['lineas', 'cuentas']);
  });

  it('red y 5xx: se queda; 5 respuestas HTTP seguidas → atascada con su error; nunca se tira sola', async () => {
    const a = await conCola();
    const h = hub([
      () => ({ estado: 'red' }),
      () => ({ estado: 'red', status: 500 }),
      () => ({ estado: 'red', status: 503 }),
      () => ({ estado: 'red' }),
      () => ({ estado: 'red', status: 429 }),
      () => ({ estado: 'red', status: 502 }),
      () => ({ estado: 'red', status: 504 }),
    ]);
    for (let i = 0; i < 6; i++) expect(await a.enviar(h.post)).toEqual({ r: 'red', reintentarEn: 8000 });
    expect(await a.enviar(h.post)).toEqual({ r: 'atascada', error: 'La caja respondió 504' });
    expect(await a.enviar(h.post)).toEqual({ r: 'atascada', error: 'La caja respondió 504' });
    expect(h.recibidas).toHaveLength(7);
    expect(new Set(h.recibidas.map((e) => e.idLote)).size).toBe(1);
    expect(await a.pendientes()).toBe(3);
    await a.reintentarAtascada();
    expect(await a.enviar(h.post)).toEqual({ r: 'vacia' });
  });

  it('sin IndexedDB la cola vive en localStorage; sin nada, en memoria y se envía después', async () => {
    const sinIdb = crearCola({
      pestana: 'A',
      almacen: almacenIdb({ fabrica: undefined as never }),
      ls: local,
      ahora,
      esperar: async () => {},
    });
    await sinIdb.encolar([up('cuentas', 'A', {})], autor);
    expect(sinIdb.tipoAlmacen).toBe('local');
    expect((JSON.parse(local.getItem(CLAVE_COLA)!) as { entradas: unknown[] }).entradas).toHaveLength(1);
    const roto = ls();
    roto.setItem = () => {
      throw new Error('cuota');
    };
    const nada = crearCola({
      pestana: 'B',
      almacen: almacenIdb({ fabrica: undefined as never }),
      ls: roto,
      ahora,
      esperar: async () => {},
    });
    await nada.encolar([up('cuentas', 'A', {})], autor);
    expect(nada.enMemoria).toBe(1);
    expect(nada.almacenFallaCola).toBe(true);
    expect(await nada.pendientes()).toBe(1);
    const h = hub();
    expect(await nada.enviar(h.post)).toEqual({ r: 'vacia' });
    expect(h.recibidas).toHaveLength(1);
    expect(nada.enMemoria).toBe(0);
  });

  it('en memoria, sesión terminada: espera a su mesero (no reintenta como caída de red) y sale con su token nuevo', async () => {
    const roto = ls();
    roto.setItem = () => {
      throw new Error('cuota');
    };
    const nada = pestana('B', { almacen: almacenIdb({ fabrica: undefined as never }), ls: roto });
    await nada.encolar([up('cuentas', 'A', {})], autor);
    await nada.encolar([up('cuentas', 'B', {})], { ...autor, sesion: 's-luis' });
    const h = hub([
      (e) =>
        e.sesion === 's-ana'
          ? { estado: 'sesion', error: 'Tu sesión terminó: vuelve a entrar con tu código' }
          : undefined,
    ]);
    const fin: string[] = [];
    expect(await nada.enviar(h.post, { sesionTerminada: (e) => fin.push(e) })).toEqual({ r: 'pausada' });
    expect(await nada.enviar(h.post, { sesionTerminada: (e) => fin.push(e) })).toEqual({ r: 'pausada' });
    expect(fin).toHaveLength(1);
    expect(nada.pausada).toBe('s-ana');
    expect(await nada.reanudar('emp-luis', 's-luis-2')).toBe(false);
    expect(await nada.reanudar('emp-ana', 's-ana-2')).toBe(true);
    expect(await nada.enviar(h.post)).toEqual({ r: 'vacia' });
    expect(h.recibidas.map((e) => e.sesion)).toEqual(['s-ana', 's-ana-2', 's-luis']);
    expect(nada.enMemoria).toBe(0);
  });
});
