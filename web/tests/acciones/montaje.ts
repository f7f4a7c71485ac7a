// A fresh page for each case: the real store, log and actions, in demo or in front of the fake hub of
// ../soporte.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { vi } from 'vitest';
import type { Estacion, Mesa, Registro } from '../../src/registro/tipos';
import { registroVacio, turno, type hubFalso } from '../soporte';

export { hubFalso } from '../soporte';

export type Pagina = Awaited<ReturnType<typeof montar>>;

/** The real modules, fresh: demo with the given register, or in front of the fake hub. */
export async function montar(r: Registro, hub?: ReturnType<typeof hubFalso>) {
  vi.resetModules();
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  const avisos: string[] = [];
  vi.doMock('../../src/marco/avisos', () => ({ avisar: (t: string) => avisos.push(t), ContenedorAvisos: () => null }));
  const store = await import('../../src/sincro/registro');
  const sesiones = await import('../../src/sincro/sesiones');
  const bitacora = await import('../../src/bitacora/bitacora');
  const { acciones, metodosDeCuenta } = await import('../../src/acciones/acciones');
  if (hub) await store.iniciarCon('lan', hub.transporte());
  else {
    localStorage.setItem(store.CLAVE_DEMO, JSON.stringify(r));
    await store.iniciarCon('demo', null);
  }
  store.useRegistro.setState({ r: JSON.parse(JSON.stringify(r)) as Registro });
  const pagina = {
    store,
    sesiones,
    bitacora,
    acciones,
    metodosDeCuenta,
    avisos,
    hub,
    get r(): Registro {
      return store.useRegistro.getState().r!;
    },
    /** Everything queued has been written and, with a hub, sent. */
    async listo(): Promise<void> {
      await bitacora.trabajoEnCurso();
      if (hub) {
        for (let i = 0; i < 200 && !(await store.esperarEnvio(50)); i++);
        await store.intentarRecuperar();
      }
    },
    /** The log as this page reads it, oldest first. */
    async log(): Promise<{ tipo: string; texto: string; por: string; datos?: Record<string, unknown> }[]> {
      return (await bitacora.leerBitacora({})).reverse();
    },
  };
  return pagina;
}

export function cerrar(p: Pagina | null): void {
  p?.store.cerrarPestana();
}

const est = (id: string, nombre: string): Estacion => ({
  id,
  nombre,
  icono: '',
  color: '',
  kdsActiva: true,
  impresoraActiva: false,
  activa: true,
});
const mesa = (id: string, nombre: string, orden: number, extra: Partial<Mesa> = {}): Mesa => ({
  id,
  nombre,
  orden,
  seccionId: null,
  pos: null,
  abiertaPor: null,
  guardada: true,
  ...extra,
});

/** Two stations, a burger, fries, a beer and a combo whose parts go to both stations; three tables. */
export function fixture(cambios: Partial<Registro> = {}): Registro {
  return registroVacio({
    ajustes: {
      id: 'unico',
      negocio: { nombreComercial: 'Prueba' },
      operacion: { cuentasPorMesaMax: 2, metodosPago: ['Efectivo', 'Tarjeta', 'Transferencia'] },
      ticket: { folioSiguiente: 7 },
      seguridad: { pide: { descuento: true, cancelar: true } },
      funciones: { antifraude: true },
    },
    estaciones: [est('est-cocina', 'Cocina'), est('est-barra', 'Barra')],
    productos: [
      { id: 'p-hamb', nombre: 'Hamburguesa', precio: 100, tipo: 'unico', estacionId: 'est-cocina' },
      { id: 'p-papas', nombre: 'Papas', precio: 50, tipo: 'unico', estacionId: 'est-cocina' },
      { id: 'p-cerveza', nombre: 'Cerveza', precio: 40, tipo: 'unico', estacionId: 'est-barra' },
      { id: 'p-agua', nombre: 'Agua', precio: 20, tipo: 'unico', estacionId: null },
      {
        id: 'p-combo',
        nombre: 'Combo',
        precio: 200,
        tipo: 'compuesto',
        estacionId: 'est-cocina',
        componentes: [{ productoId: 'p-papas', cantidad: 0.5 }],
        grupos: [{ id: 'g-beb', nombre: 'Bebidas', cantidad: 2, elegibles: [{ productoId: 'p-cerveza', extra: 0 }] }],
      },
    ],
    mesas: [
      mesa('mesa-a', '1', 1, { seccionId: 'sec-t', pos: { piso: 1, x: 0, y: 0 } }),
      mesa('mesa-b', '2', 2, { pos: { piso: 1, x: 1, y: 0 } }),
      mesa('mesa-c', 'Billar', 3, { tarifaTiempo: { porHora: 60, minimoMin: 30, redondeoMin: 15 } }),
    ],
    turno: turno({ horaApertura: new Date(Date.now() - 3_600_000).toISOString() }),
    ...cambios,
  });
}

/** A cart piece as capture builds it, with no options unless given. */
export function pieza(r: Registro, productoId: string, extra: Record<string, unknown> = {}) {
  const producto = r.productos.find((p) => p.id === productoId)!;
  return {
    uid: `u-${productoId}-${Math.random()}`,
    producto,
    nota: '',
    sinIngredientes: [],
    extrasElegidos: [],
    opcionesElegidas: [],
    eleccion: {},
    precioFinal: producto.precio as number,
    extras: [],
    ...extra,
  };
}
