// @ts-check
// A hub for the store benchmarks under Node: it holds what the page sent (a reload gives the page's
// own register back) and keeps each sending waiting while a step is timed, so the figure is the
// change, the diff and the queue write alone.

/** @param {any} m the store module (iniciarCon, useRegistro) @param {any} r the register it starts from */
export async function iniciarConCajaFalsa(m, r) {
  let cargado = false;
  let abrir = () => {};
  let puerta = Promise.resolve();
  const transporte = {
    modo: 'caja',
    haySesion: async () => true,
    cargar: async () => JSON.parse(JSON.stringify(cargado ? m.useRegistro.getState().r : ((cargado = true), r))),
    sembrar: async () => {},
    enviar: async () => {
      await puerta;
      return { estado: 'ok', corregidas: [] };
    },
    suscribir: () => {},
    ping: async () => true,
    entrar: async () => ({}),
  };
  await m.iniciarCon('lan', transporte);
  return {
    /** Sendings wait from here… */
    detener: () => {
      puerta = new Promise((ok) => (abrir = () => ok(undefined)));
    },
    /** …until here. */
    soltar: () => abrir(),
  };
}

/** Cart pieces of these products, as capture builds them. */
export const piezasDe = (productos) =>
  productos.map((producto, i) => ({
    uid: `u${i}`,
    producto,
    nota: '',
    sinIngredientes: [],
    extrasElegidos: [],
    opcionesElegidas: [],
    eleccion: {},
    precioFinal: producto.precio,
    extras: [],
  }));

/** Milliseconds of one JSON deep copy of the store's register. */
export function copiaJson(m) {
  const t = performance.now();
  const n = JSON.parse(JSON.stringify(m.useRegistro.getState().r)).lineas.length;
  const ms = performance.now() - t;
  if (!n) throw new Error('registro vacío');
  return ms;
}
