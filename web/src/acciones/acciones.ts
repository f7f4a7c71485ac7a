// The store's actions of the service floor: the only writers of floor documents, shared by buttons,
// shortcuts and tests. Actions of other screens join this object with their own folders. Each changes the
// register at once, so its changes go with the zone's session as it starts; a step that runs after a wait
// (a code the hub checks, a close waiting for the queue) takes its author first with `enAccion`.
import {
  abrirCuenta,
  abrirDomicilio,
  abrirMesa,
  abrirVentaRapida,
  moverCuentaDeMesa,
  ponerPosMesa,
  renombrarMesa,
  tomarMesa,
} from './apertura';
import { cambiarEstadoPedidos, enviarPedido, recuperarPedidos } from './captura';
import { dividirCuenta, juntarCuentas, pagarCuenta, reabrirCuenta } from './cobro';
import { cancelarLineas, descuentoCuenta, descuentoLinea, quitarDescuentos } from './descuentos';
import { estatusDomicilio, iniciarTiempo, pausarTiempo, terminarTiempo } from './servicio';

export { metodosDeCuenta } from './comunes';

export const acciones = Object.freeze({
  abrirMesa,
  abrirCuenta,
  renombrarMesa,
  ponerPosMesa,
  enviarPedido,
  tomarMesa,
  cambiarEstadoPedidos,
  recuperarPedidos,
  descuentoCuenta,
  descuentoLinea,
  quitarDescuentos,
  cancelarLineas,
  dividirCuenta,
  juntarCuentas,
  moverCuentaDeMesa,
  pagarCuenta,
  reabrirCuenta,
  abrirVentaRapida,
  abrirDomicilio,
  estatusDomicilio,
  iniciarTiempo,
  pausarTiempo,
  terminarTiempo,
});
