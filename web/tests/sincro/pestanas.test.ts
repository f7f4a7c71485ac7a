// Tabs of one browser: each a fresh module of the store, sharing one fake IndexedDB, localStorage and the
// "velantro" channel, in front of one in-memory hub.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Registro } from '../../src/registro/tipos';
import { SIN_RESPUESTA } from '../../src/sincro/caja';
import { hubFalso, registroVacio } from '../soporte';

// Not about hashing: the codes these cases hash and check come precomputed.
vi.mock(import('../../src/comun/cripto'), async (importar) =>
  (await import('../codigos_precalculados')).conCodigosPrecalculados(await importar()),
);

type Store = typeof import('../../src/sincro/registro');
type Sesiones = typeof import('../../src/sincro/sesiones');

/** One hub for every tab, Administración asking for the code every time. */
const hubDeLasPestanas = () =>
  hubFalso(registroVacio({ ajustes: { id: 'unico', negocio: 'Bar', pideCodigoSiempre: ['admin'] } }));

async function abrirPestana(hub: ReturnType<typeof hubDeLasPestanas>): Promise<{ s: Store; ses: Sesiones }> {
  vi.resetModules();
  const s = (await import('../../src/sincro/registro')) as Store;
  const ses = (await import('../../src/sincro/sesiones')) as Sesiones;
  await s.iniciarCon('lan', hub.transporte());
  abiertas.push(s);
  return { s, ses };
}

const hasta = async (f: () => boolean | Promise<boolean>, ms = 10_000) => {
  const fin = Date.now() + ms;
  while (!(await f())) {
    if (Date.now() > fin) throw new Error('no llegó a tiempo');
    await new Promise((r) => setTimeout(r, 10));
  }
};
const nuevaCuenta =
  (id: string, extra: object = {}) =>
  (r: Registro) =>
    void r.cuentas.push({ id, mesa: '1', ...extra } as never);

/** A tab with c1 sent, and a reload whose snapshot is held until `soltar`. */
async function conCargaDetenida() {
  const hub = hubDeLasPestanas();
  const a = await abrirPestana(hub);
  await a.s.aplicar(nuevaCuenta('c1'));
  await hasta(() => a.s.esperarEnvio(100));
  // Every load held: the pass that empties the queue asks for one of its own.
  const detenidas: (() => void)[] = [];
  hub.demorarCarga = () => new Promise<void>((r) => detenidas.push(r));
  const carga = a.s.recargarRegistro();
  return { hub, a, carga, soltar: () => detenidas.forEach((f) => f()) };
}

const abiertas: Store[] = [];
afterEach(() => {
  vi.restoreAllMocks();
  for (const s of abiertas.splice(0)) s.cerrarPestana();
});
beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
});

describe('pestañas', () => {
  it('un cambio en una se ve en la otra y llega a la caja una sola vez', async () => {
    const hub = hubDeLasPestanas();
    const a = await abrirPestana(hub);
    const b = await abrirPestana(hub);
    await a.s.aplicar(nuevaCuenta('c1'));
    await hasta(() => b.s.useRegistro.getState().r!.cuentas.length === 1);
    await hasta(() => b.s.esperarEnvio(100));
    await b.s.aplicar((r) => void (r.cuentas[0]!.mesa = '2'));
    await hasta(() => a.s.useRegistro.getState().r!.cuentas[0]!.mesa === '2');
    await hasta(async () => (await a.s.esperarEnvio(100)) && hub.recibidas.length === 2);
    expect(hub.recibidas.map((e) => [e.de.split(':')[1], e.ops[0]!.tipo])).toEqual([
      [a.s.pestana, 'upsert'],
      [b.s.pestana, 'upsert'],
    ]);
    expect((hub.servidor.cuentas[0] as unknown as { mesa: string }).mesa).toBe('2');
  });

  it('una carga del servidor muestra encima lo que esta pestaña aún no envía', async () => {
    const hub = hubDeLasPestanas();
    const a = await abrirPestana(hub);
    hub.responder = () => ({ estado: 'red' });
    await a.s.aplicar(nuevaCuenta('c1'));
    await a.s.recargarRegistro();
    expect(a.s.useRegistro.getState().r!.cuentas.map((c) => c.id)).toEqual(['c1']);
    expect(hub.servidor.cuentas).toEqual([]);
    // Unreachable with rows waiting: the wait gives up.
    expect(await a.s.esperarEnvio(300)).toBe(false);
    expect(a.s.useConexion.getState()).toMatchObject({ enLinea: false, pendientes: 1 });
  });

  it('una carga leída antes de un cambio que llegó mientras venía no lo quita de la pantalla', async () => {
    const { hub, a, carga, soltar } = await conCargaDetenida();
    // Sent and taken by the hub while the snapshot (read without it) is on its way.
    await a.s.aplicar(nuevaCuenta('c2'));
    await hasta(async () => (await a.s.esperarEnvio(100)) && hub.recibidas.length === 2);
    soltar();
    await carga;
    expect(a.s.useRegistro.getState().r!.cuentas.map((c) => c.id)).toEqual(['c1', 'c2']);
    // The next load, read after it, holds it too.
    hub.demorarCarga = null;
    await a.s.recargarRegistro();
    expect(a.s.useRegistro.getState().r!.cuentas.map((c) => c.id)).toEqual(['c1', 'c2']);
  });

  it('una carga que llega mientras la cola no tomó aún un cambio ya visto no lo quita de la pantalla', async () => {
    const { hub, a, carga, soltar } = await conCargaDetenida();
    // The queue's storage refuses the change's first write: it is on the screen, and the queue takes
    // it only on the retry, after the snapshot (read without it) has arrived.
    const original = Reflect.get(IDBDatabase.prototype, 'transaction') as IDBDatabase['transaction'];
    let rechazada = false;
    const escritura = vi.spyOn(IDBDatabase.prototype, 'transaction').mockImplementation(function (
      this: IDBDatabase,
      ...args: Parameters<IDBDatabase['transaction']>
    ) {
      if (!rechazada && new Error().stack!.includes('almacen.ts')) {
        rechazada = true;
        throw new DOMException('ocupada', 'InvalidStateError');
      }
      return original.apply(this, args);
    });
    const puesto = a.s.aplicar(nuevaCuenta('c2'));
    await hasta(() => rechazada);
    soltar();
    await carga;
    expect(a.s.useRegistro.getState().r!.cuentas.map((c) => c.id)).toEqual(['c1', 'c2']);
    await puesto;
    escritura.mockRestore();
    hub.demorarCarga = null;
    await hasta(() => a.s.esperarEnvio(100));
    expect(hub.recibidas).toHaveLength(2);
  });

  it('el navegador sin red marca la página fuera de línea; de vuelta la red, la cola sale sin esperar al reintento', async () => {
    const hub = hubDeLasPestanas();
    const a = await abrirPestana(hub);
    window.dispatchEvent(new Event('offline'));
    expect(a.s.useConexion.getState().enLinea).toBe(false);
    hub.responder = () => ({ estado: 'red' });
    await a.s.aplicar(nuevaCuenta('c1'));
    await hasta(async () => (await a.s.esperarEnvio(50)) === false && !a.s.useConexion.getState().enviando);
    hub.responder = null;
    window.dispatchEvent(new Event('online'));
    // The retry timer is 8 s away: only the event can send it this soon.
    await hasta(() => hub.recibidas.length === 1, 1_500);
    await hasta(() => a.s.useConexion.getState().enLinea);
  });

  it('esperar el envío cuenta el cambio ya visto cuya escritura en la cola no terminó', async () => {
    const hub = hubDeLasPestanas();
    const a = await abrirPestana(hub);
    const puesto = a.s.aplicar(nuevaCuenta('c1'));
    expect(a.s.useRegistro.getState().r!.cuentas).toHaveLength(1);
    expect(await a.s.esperarEnvio(5_000)).toBe(true);
    expect(hub.recibidas).toHaveLength(1);
    await puesto;
  });

  it('sin red y con la cola vacía, una pasada no la da por en línea: nada le contestó', async () => {
    const hub = hubDeLasPestanas();
    const a = await abrirPestana(hub);
    window.dispatchEvent(new Event('offline'));
    await a.s.intentarRecuperar();
    expect(a.s.useConexion.getState().enLinea).toBe(false);
    // An answer to a sent change does say so.
    await a.s.aplicar(nuevaCuenta('c1'));
    await hasta(() => a.s.useConexion.getState().enLinea && hub.recibidas.length === 1);
  });

  it('sesión terminada: fuera en todas las pestañas; al volver ese empleado en otra, sus cambios van con el token nuevo', async () => {
    const hub = hubDeLasPestanas();
    const a = await abrirPestana(hub);
    const b = await abrirPestana(hub);
    a.ses.guardarSesion('comedor', 'emp-ana', 's-vieja');
    const ana = { id: 'emp-ana', nombre: 'Ana', activo: true, zonas: ['comedor'] };
    a.s.entrar(ana, 'comedor');
    b.s.entrar(ana, 'comedor');
    const avisos: string[] = [];
    a.s.ponerAvisadorNube((t) => avisos.push(t));
    hub.responder = () => ({ estado: 'red' });
    for (const id of ['c1', 'c2', 'c3']) await a.s.aplicar(nuevaCuenta(id));
    hub.responder = (e) =>
      e.sesion === 's-vieja' ? { estado: 'sesion', error: 'Tu sesión terminó: vuelve a entrar con tu código' } : null;
    await a.s.intentarRecuperar();
    await hasta(() => b.s.useSesion.getState().empleado === null && a.s.useSesion.getState().empleado === null);
    expect(avisos).toContain('⚠ Tu sesión terminó: vuelve a entrar con tu código');
    expect(localStorage.getItem('velantro-sesiones')).toBeNull();
    expect(hub.recibidas).toEqual([]);
    b.ses.guardarSesion('comedor', 'emp-ana', 's-nueva'); // back in the other tab
    await hasta(() => hub.recibidas.length === 3);
    expect(hub.recibidas.map((e) => e.sesion)).toEqual(['s-nueva', 's-nueva', 's-nueva']);
  });

  it('salir de una zona que pide código siempre: la sesión se borra al momento y se revoca cuando sus cambios llegaron', async () => {
    const hub = hubDeLasPestanas();
    const a = await abrirPestana(hub);
    a.ses.guardarSesion('admin', 'emp-dueno', 's-admin');
    a.s.entrar({ id: 'emp-dueno', esDueno: true, activo: true }, 'admin');
    let abierta = false;
    hub.responder = () => (abierta ? null : { estado: 'red' });
    await a.s.aplicar(nuevaCuenta('c1'));
    await a.s.salir();
    expect(a.ses.tokenDeZona('admin')).toBe('');
    expect(hub.revocadas).toEqual([]);
    abierta = true;
    await a.s.intentarRecuperar();
    await hasta(() => hub.revocadas.length === 1);
    expect(hub.recibidas.map((e) => e.sesion)).toEqual(['s-admin']);
    expect(hub.revocadas).toEqual(['s-admin']);
  });

  it('una revocación pendiente sobrevive a la recarga; la que la caja no tomó se intenta otra vez', async () => {
    const hub = hubDeLasPestanas();
    const a = await abrirPestana(hub);
    a.ses.guardarSesion('admin', 'emp-dueno', 's-admin');
    a.s.entrar({ id: 'emp-dueno', esDueno: true, activo: true }, 'admin');
    hub.responder = () => ({ estado: 'red' });
    await a.s.aplicar(nuevaCuenta('c1'));
    await a.s.salir();
    a.s.cerrarPestana(); // reloaded before the change went
    abiertas.splice(abiertas.indexOf(a.s), 1);
    hub.responder = null;
    hub.salirFalla = 1;
    const b = await abrirPestana(hub);
    await hasta(() => hub.recibidas.length === 1);
    expect(hub.revocadas).toEqual([]);
    await b.s.intentarRecuperar();
    await hasta(() => hub.revocadas.length === 1);
    expect(hub.revocadas).toEqual(['s-admin']);
    await b.s.intentarRecuperar();
    expect(hub.revocadas).toEqual(['s-admin']);
  });

  it('demo: las pestañas coinciden, también tras recargar; restablecerDemo sube rev en uno', async () => {
    const demo = async () => {
      vi.resetModules();
      const s = (await import('../../src/sincro/registro')) as Store;
      await s.iniciarCon('demo', null);
      abiertas.push(s);
      return s;
    };
    const a = await demo();
    const b = await demo();
    const mesas = (s: Store) => s.useRegistro.getState().r!.mesas.map((m) => m.nombre);
    await a.aplicar((r) => void (r.mesas[0]!.nombre = 'Barra 1'));
    await hasta(() => mesas(b)[0] === 'Barra 1');
    await b.aplicar((r) => void r.mesas.pop());
    await hasta(() => mesas(a).length === 2);
    await hasta(() => (JSON.parse(localStorage.getItem('velantro-registro-v3')!) as Registro).mesas.length === 2);
    const c = await demo();
    expect(mesas(c)).toEqual(mesas(a));
    expect(mesas(c)).toEqual(mesas(b));
    const rev = c.useRegistro.getState().r!.rev;
    await c.restablecerDemo();
    expect(c.useRegistro.getState().r!.rev).toBe(rev + 1);
    expect(mesas(c)).toEqual(['1', '2', 'Terraza 1']);
    await hasta(() => mesas(a).length === 3);
  });

  it('demo: un cambio y la recarga al instante (antes de los 120 ms) no se pierde', async () => {
    vi.resetModules();
    const a = (await import('../../src/sincro/registro')) as Store;
    await a.iniciarCon('demo', null);
    abiertas.push(a);
    await a.aplicar((r) => void (r.mesas[0]!.nombre = 'Barra 1'));
    window.dispatchEvent(new Event('pagehide'));
    a.cerrarPestana(); // the page is gone: its timer with it
    expect((JSON.parse(localStorage.getItem('velantro-registro-v3')!) as Registro).mesas[0]!.nombre).toBe('Barra 1');
  });
});

describe('el arranque', () => {
  // The session question is the first the page asks; only the hub's refusal is a "not paired".
  it.each([
    ['contesta tarde una vez: la caja, no la pantalla de enlace', [SIN_RESPUESTA], { conectado: true }],
    ['dice que no hay enlace: la pantalla de enlace', [false], { conectado: false }],
  ])('la caja %s', async (_caso, respuestas, esperado) => {
    const hub = hubDeLasPestanas();
    const preguntas: unknown[] = [];
    vi.resetModules();
    const s = (await import('../../src/sincro/registro')) as Store;
    abiertas.push(s);
    const t = hub.transporte();
    await s.iniciarCon('caja', {
      ...t,
      haySesion: async () => {
        const r = respuestas.length ? respuestas.shift() : true;
        preguntas.push(r);
        if (r === SIN_RESPUESTA) throw new Error(SIN_RESPUESTA);
        return r as boolean;
      },
    });
    expect(s.useRegistro.getState()).toMatchObject({ listo: true, errorNube: null, ...esperado });
    expect(!!s.useRegistro.getState().r).toBe(esperado.conectado);
    expect(preguntas).toHaveLength(esperado.conectado ? 2 : 1);
  });
});
