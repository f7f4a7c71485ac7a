// The cloud transport against an in-memory client shaped like supabase-js's.
import { describe, expect, it } from 'vitest';
import {
  crearTransporteNube,
  type ClienteNube,
  type Consulta,
  type ErrorNube,
  type Resultado,
} from '../../src/sincro/nube';
import type { Entrada } from '../../src/sincro/almacen';
import { registroVacio } from '../soporte';

type Fila = { id: string; datos: Record<string, unknown> };
function clienteFalso(inicial: Record<string, Fila[]> = {}) {
  const tablas = new Map(Object.entries(inicial).map(([k, v]) => [k, [...v]]));
  const lecturas: string[] = [];
  const escrituras: { tabla: string; n: number; ignorar: boolean }[] = [];
  let fallarEn: { tabla: string; error: ErrorNube } | null = null;
  const canal: { alCambio?: (c: never) => void; alEstado?: (e: string) => void } = {};
  const consulta = (ejecutar: (q: { rango?: [number, number]; ids?: string[] }) => Resultado): Consulta => {
    const q: { rango?: [number, number]; ids?: string[] } = {};
    const c: Consulta = {
      select: () => c,
      order: () => c,
      limit: () => c,
      eq: () => c,
      gte: () => c,
      lte: () => c,
      range: (a, b) => ((q.rango = [a, b]), c),
      in: (_col, ids) => ((q.ids = ids), c),
      then: (ok, mal) =>
        Promise.resolve()
          .then(() => ejecutar(q))
          .then(ok, mal),
    };
    return c;
  };
  const cliente: ClienteNube = {
    auth: { getSession: async () => ({ data: { session: {} } }), signInWithPassword: async () => ({ error: null }) },
    from: (tabla) => ({
      select: () =>
        consulta((q) => {
          lecturas.push(`${tabla}:${q.rango?.join('-')}`);
          if (!tablas.has(tabla))
            return { data: null, error: { message: `relation "public.${tabla}" does not exist` } };
          return { data: tablas.get(tabla)!.slice(q.rango![0], q.rango![1] + 1), error: null };
        }) as never,
      upsert: (filas, o) =>
        consulta(() => {
          if (fallarEn?.tabla === tabla) return { data: null, error: fallarEn.error };
          escrituras.push({ tabla, n: filas.length, ignorar: !!o?.ignoreDuplicates });
          const l = tablas.get(tabla) ?? [];
          for (const f of filas as Fila[]) {
            const i = l.findIndex((x) => x.id === f.id);
            if (i >= 0) l[i] = f;
            else l.push(f);
          }
          tablas.set(tabla, l);
          return { data: null, error: null };
        }),
      delete: () =>
        consulta(
          (q) => (
            tablas.set(
              tabla,
              (tablas.get(tabla) ?? []).filter((f) => !q.ids!.includes(f.id)),
            ),
            { data: null, error: null }
          ),
        ),
    }),
    channel: () => {
      const ch = {
        on: (_t: unknown, _f: unknown, f: (c: never) => void) => ((canal.alCambio = f), ch),
        subscribe: (f: (e: string) => void) => ((canal.alEstado = f), ch),
      };
      return ch as never;
    },
    rpc: async () => ({ data: null, error: null }),
    storage: {
      from: () => ({ upload: async () => ({ error: null }), getPublicUrl: () => ({ data: { publicUrl: '' } }) }),
    },
  };
  return {
    cliente,
    tablas,
    lecturas,
    escrituras,
    canal,
    fallar: (tabla: string, error: ErrorNube) => void (fallarEn = { tabla, error }),
  };
}

const filas = (n: number, pre = 'c'): Fila[] =>
  Array.from({ length: n }, (_, i) => ({ id: `${pre}${String(i).padStart(5, '0')}`, datos: { id: `${pre}${i}` } }));

describe('transporte de la nube', () => {
  it('lee de a 1,000 filas hasta una página corta: 2,500 cuentas en tres lecturas; una tabla que no existe está vacía', async () => {
    const f = clienteFalso({ ajustes: [{ id: 'unico', datos: { id: 'unico', negocio: 'N' } }], cuentas: filas(2_500) });
    const r = await crearTransporteNube({ cliente: f.cliente, correo: 'a@b' }).cargar();
    expect(r!.cuentas).toHaveLength(2_500);
    expect(f.lecturas.filter((l) => l.startsWith('cuentas:'))).toEqual([
      'cuentas:0-999',
      'cuentas:1000-1999',
      'cuentas:2000-2999',
    ]);
    expect(r!.clientes).toEqual([]);
  });

  it.each([
    [undefined, { estado: 'red' }],
    [503, { estado: 'red', status: 503, error: 'x' }],
    [401, { estado: 'red', status: 401, error: 'x' }],
    [429, { estado: 'red', status: 429, error: 'x' }],
    [409, { estado: 'rechazo', error: 'x' }],
    [400, { estado: 'rechazo', error: 'x' }],
  ])('un error %s al enviar → %j', async (status, espera) => {
    const f = clienteFalso();
    f.fallar('cuentas', { message: 'x', ...(status ? { status } : {}) });
    const e = { ops: [{ tabla: 'cuentas', tipo: 'upsert', filas: [{ id: 'A', datos: { id: 'A' } }] }] } as Entrada;
    expect(await crearTransporteNube({ cliente: f.cliente, correo: '' }).enviar(e)).toEqual(espera);
  });

  it('suscribir: el eco de una fila aún en la cola se ignora; una caída y su vuelta recargan una vez', async () => {
    const f = clienteFalso();
    const llegadas: unknown[] = [];
    const estados: unknown[] = [];
    let recargas = 0;
    const t = crearTransporteNube({ cliente: f.cliente, correo: '', enEspera: async () => new Set(['cuentas:mia']) });
    t.suscribir(
      (ops) => llegadas.push(ops),
      (e) => estados.push(e),
      () => recargas++,
    );
    const cambio = (c: object) => f.canal.alCambio!(c as never);
    cambio({ eventType: 'UPDATE', table: 'cuentas', new: { id: 'mia', datos: { id: 'mia' } } });
    cambio({ eventType: 'INSERT', table: 'cuentas', new: { id: 'otra', datos: { id: 'otra' } } });
    cambio({ eventType: 'DELETE', table: 'productos', old: { id: 'p1' } });
    cambio({ eventType: 'UPDATE', table: 'cuentas', new: { id: 'sin-datos' } });
    await new Promise((r) => setTimeout(r, 0));
    expect(llegadas).toEqual([
      [{ tabla: 'cuentas', tipo: 'upsert', filas: [{ id: 'otra', datos: { id: 'otra' } }] }],
      [{ tabla: 'productos', tipo: 'delete', ids: ['p1'] }],
    ]);
    f.canal.alEstado!('SUBSCRIBED');
    expect(recargas).toBe(0);
    f.canal.alEstado!('CHANNEL_ERROR');
    f.canal.alEstado!('TIMED_OUT');
    f.canal.alEstado!('SUBSCRIBED');
    f.canal.alEstado!('SUBSCRIBED');
    expect(recargas).toBe(1);
    expect(estados).toEqual([{ enLinea: true }, { enLinea: false }, { enLinea: true }, { enLinea: true }]);
  });

  it('un mensaje ilegible se salta y se cuenta en la consola; los buenos de antes y después llegan', async () => {
    const f = clienteFalso();
    const llegadas: unknown[] = [];
    const avisos: string[] = [];
    const warn = console.warn;
    console.warn = (m: string) => void avisos.push(m);
    try {
      const t = crearTransporteNube({ cliente: f.cliente, correo: '' });
      t.suscribir(
        (ops) => llegadas.push(ops),
        () => undefined,
        () => undefined,
      );
      const cambio = (c: unknown) => f.canal.alCambio!(c as never);
      cambio({ eventType: 'INSERT', table: 'mesas', new: { id: 'm1', datos: { id: 'm1' } } });
      for (const malo of [
        { eventType: 'INSERT', table: 'mesas' },
        { eventType: 'UPDATE', table: 'mesas', new: { id: 'm2', datos: null } },
        { eventType: 'UPDATE', table: 'mesas', new: { id: 'm2', datos: [1] } },
        { eventType: 'INSERT', table: 'borrados', new: { tabla: 'mesas', fila: 'm1' } },
        { eventType: 'DELETE', table: 'mesas', old: {} },
        { eventType: 'INSERT', new: { id: 'x', datos: {} } },
        null,
        'no es un objeto',
      ])
        cambio(malo);
      cambio({ eventType: 'DELETE', table: 'mesas', old: { id: 'm1' } });
      await new Promise((r) => setTimeout(r, 0));
      expect(llegadas).toEqual([
        [{ tabla: 'mesas', tipo: 'upsert', filas: [{ id: 'm1', datos: { id: 'm1' } }] }],
        [{ tabla: 'mesas', tipo: 'delete', ids: ['m1'] }],
      ]);
      expect(t.ilegibles()).toBe(8);
      expect(avisos).toHaveLength(8);
      expect(avisos[7]).toMatch(/ilegible.*8 hasta ahora/);
    } finally {
      console.warn = warn;
    }
  });

  it('cargar lee otra vez cuando llega un cambio en vivo a media lectura (la lectura vieja lo desharía), hasta tres veces', async () => {
    const f = clienteFalso({
      ajustes: [{ id: 'unico', datos: { id: 'unico' } }],
      mesas: [{ id: 'm1', datos: { id: 'm1' } }],
    });
    const t = crearTransporteNube({ cliente: f.cliente, correo: '' });
    t.suscribir(
      () => undefined,
      () => undefined,
      () => undefined,
    );
    const lecturasDeMesas = () => f.lecturas.filter((l) => l.startsWith('mesas:')).length;
    expect(lecturasDeMesas()).toBe(0);
    await t.cargar();
    expect(lecturasDeMesas()).toBe(1);
    // A change that lands while the tables are being read: the register is read once more, with it.
    let vez = 0;
    const from = f.cliente.from.bind(f.cliente);
    f.cliente.from = (tabla) => {
      if (tabla === 'mesas' && vez++ === 0) {
        f.tablas.get('mesas')!.push({ id: 'm2', datos: { id: 'm2' } });
        f.canal.alCambio!({ eventType: 'INSERT', table: 'mesas', new: { id: 'm2', datos: { id: 'm2' } } } as never);
      }
      return from(tabla);
    };
    const r = await t.cargar();
    expect(lecturasDeMesas()).toBe(3);
    expect(r!.mesas.map((m) => m.id)).toEqual(['m1', 'm2']);
    // Changes on every read: the third read is the last.
    f.cliente.from = (tabla) => {
      if (tabla === 'mesas') f.canal.alCambio!({ eventType: 'DELETE', table: 'mesas', old: { id: 'x' } } as never);
      return from(tabla);
    };
    await t.cargar();
    expect(lecturasDeMesas()).toBe(6);
  });

  it('restaurar sube en trozos de 200 y da el texto de la primera falla', async () => {
    const f = clienteFalso();
    const progreso: string[] = [];
    const r = registroVacio({
      productos: filas(450, 'p').map((x) => x.datos as never),
      cortes: [{ id: 'k1' } as never],
    });
    const t = crearTransporteNube({ cliente: f.cliente, correo: '' });
    expect(await t.restaurar(r, (p) => progreso.push(p))).toBeNull();
    expect(f.escrituras).toEqual([
      { tabla: 'ajustes', n: 1, ignorar: false },
      { tabla: 'productos', n: 200, ignorar: false },
      { tabla: 'productos', n: 200, ignorar: false },
      { tabla: 'productos', n: 50, ignorar: false },
      { tabla: 'cortes', n: 1, ignorar: true },
    ]);
    expect(progreso).toEqual(['Restaurando la configuración…', 'Restaurando productos… (450)', 'Listo']);
    f.fallar('productos', { message: 'cuota excedida' });
    expect(await t.restaurar(r, () => {})).toBe('productos: cuota excedida');
  });
});
