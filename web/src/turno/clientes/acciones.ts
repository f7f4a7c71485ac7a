// The store actions of the customer file and the reservation book.
import { mesaDe, mesaPorNombre, mutar, nuevaCuenta, registroActual } from '../../acciones/comunes';
import { registrarBitacora } from '../../bitacora/bitacora';
import { textoDe } from '../../comun/numeros';
import { avisar } from '../../marco/avisos';
import { lista, ponerPorId } from '../../registro/tablas';
import type { Registro } from '../../registro/tipos';
import { clientesDe, reservacionesDe, textoEstado, type Cliente, type Reservacion } from './modelo';

export const LARGO_MESA_RESERVA = 40;

export function guardarCliente(cliente: Cliente): void {
  const r = registroActual();
  if (!r) return;
  const nuevo = !clientesDe(r).some((c) => c.id === cliente.id);
  if (nuevo) registrarBitacora('cliente', `Dio de alta al cliente «${textoDe(cliente.nombre)}»`);
  mutar((x) => {
    x.clientes = ponerPorId(lista(x, 'clientes'), cliente);
  });
}

/** The customer's contact leaves the register: also the phone and e-mail its reservations copied. */
export function eliminarCliente(id: string): void {
  const r = registroActual();
  const c = r && clientesDe(r).find((x) => x.id === id);
  if (!r || !c) return;
  registrarBitacora('cliente', `Borró los datos del cliente «${textoDe(c.nombre)}»`);
  mutar((x) => {
    x.clientes = lista(x, 'clientes').filter((y) => y?.id !== id);
    for (const res of reservacionesDe(x)) {
      if (res.clienteId !== id) continue;
      res.clienteId = null;
      res.telefono = '';
      res.correo = '';
    }
  });
}

export function guardarReservacion(reservacion: Reservacion): void {
  const r = registroActual();
  if (!r) return;
  const antes = reservacionesDe(r).find((x) => x.id === reservacion.id);
  const { nombre, personas, fecha, hora } = reservacion;
  if (!antes) {
    registrarBitacora('reservacion', `Reservación de ${nombre} para ${personas} · ${fecha} ${hora}`, {
      por: textoDe(reservacion.por) || undefined,
    });
  } else if (antes.estado !== reservacion.estado) {
    registrarBitacora('reservacion', `Reservación de ${nombre} (${fecha} ${hora}): ${textoEstado(reservacion.estado)}`);
  }
  mutar((x) => {
    x.reservaciones = ponerPorId(lista(x, 'reservaciones'), reservacion);
  });
}

const abiertaEn = (r: Registro, mesaId: string) =>
  lista(r, 'cuentas').some((c) => c.mesaId === mesaId && c.estatus === 'abierta');

/** The guests arrived: an account on the reserved table, or on a table of their own when it is taken. */
export function abrirMesaDeReservacion(id: string, por: string): string | null {
  const r = registroActual();
  const res = r && reservacionesDe(r).find((x) => x.id === id);
  if (!r || !res) return null;
  if (!r.turno) {
    avisar('Primero abre el turno');
    return null;
  }
  const nombre = textoDe(res.nombre);
  const libre = res.mesaId && mesaDe(r, res.mesaId) && !abiertaEn(r, res.mesaId) ? res.mesaId : null;
  const mesaId =
    mutar((x) => {
      let mesa = libre ? mesaDe(x, libre)! : null;
      if (!mesa) {
        mesa = mesaPorNombre(x, `Reserva ${nombre}`.slice(0, LARGO_MESA_RESERVA), null, false);
        if (res.seccionId) mesa.seccionId = res.seccionId;
      }
      if (!mesa.abiertaPor) mesa.abiertaPor = por;
      const extra = { reservacionId: id, ...(res.clienteId ? { clienteId: res.clienteId } : {}) };
      const cuenta = nuevaCuenta(x, mesa, nombre || 'Reserva', por, extra);
      const guardada = reservacionesDe(x).find((y) => y.id === id)!;
      guardada.estado = 'llego';
      guardada.cuentaId = cuenta.id;
      return mesa.id;
    }) ?? null;
  if (mesaId) registrarBitacora('reservacion', `Llegó la reservación de ${nombre}: se abrió su mesa`, { por });
  return mesaId;
}
