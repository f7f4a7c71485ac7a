// Deliveries on their way and time charged by the table.
import { ahoraIso } from '../comun/ids';
import { esObjeto, num, textoDe } from '../comun/numeros';
import { cobroTiempo, minutosCorridos, textoDuracion } from '../cuentas/tiempo';
import type { Cuenta, TiempoCuenta } from '../registro/tipos';
import { cuentaAbierta, cuentaDe, dinero, evento, lineaEspecial, mesaDe, mutar, registroActual } from './comunes';

export const NO_ES_DOMICILIO = 'No es un pedido a domicilio';
export const ELIGE_REPARTIDOR = 'Elige quién lo lleva';
export const SIN_TARIFA = 'Esta mesa no cobra por tiempo';
export const YA_CORRE = 'El tiempo ya está corriendo';
export const CUENTA_CERRADA = 'La cuenta ya no está abierta';

const ESTATUS_DOMICILIO = ['preparando', 'en-camino', 'entregado'] as const;
type EstatusDomicilio = (typeof ESTATUS_DOMICILIO)[number];

/** A delivery's state; null when done, else the reason it was refused. The driver argument, when given
 * (null included), replaces the stored one. */
export function estatusDomicilio(
  cuentaId: string,
  estatus: EstatusDomicilio,
  por: string,
  repartidor?: string | null,
): string | null {
  const r = registroActual();
  const c = r && cuentaDe(r, cuentaId);
  if (!r || !c || !esObjeto(c.domicilio) || c.estatus === 'fusionada') return NO_ES_DOMICILIO;
  if (!ESTATUS_DOMICILIO.includes(estatus)) return null;
  const chofer =
    repartidor !== undefined ? repartidor : ((c.domicilio.repartidor as string | null | undefined) ?? null);
  if (estatus === 'en-camino' && !textoDe(chofer).trim()) return ELIGE_REPARTIDOR;
  mutar((x) => {
    const d = cuentaDe(x, cuentaId)?.domicilio;
    if (!esObjeto(d)) return;
    d.estatus = estatus;
    d.repartidor = chofer || null;
    if (estatus === 'en-camino') d.horaSalida = ahoraIso();
    if (estatus === 'entregado') d.horaEntrega = ahoraIso();
    const texto =
      estatus === 'en-camino'
        ? `Salió a entregar con ${chofer}`
        : estatus === 'entregado'
          ? 'Pedido entregado'
          : 'Pedido en preparación';
    evento(x, cuentaId, por, 'captura', texto);
  });
  return null;
}

const corriendo = (c: Cuenta | undefined): c is Cuenta & { tiempo: TiempoCuenta } => !!c?.tiempo && !c.tiempo.terminado;

/** Starts the table's time on the account; null when started, else why not. */
export function iniciarTiempo(cuentaId: string, por: string): string | null {
  const r = registroActual();
  const c = r && cuentaAbierta(r, cuentaId);
  if (!r || !c) return CUENTA_CERRADA;
  const tarifa = mesaDe(r, c.mesaId)?.tarifaTiempo;
  if (!esObjeto(tarifa)) return SIN_TARIFA;
  if (corriendo(c)) return YA_CORRE;
  mutar((x) => {
    const cuenta = cuentaAbierta(x, cuentaId);
    if (!cuenta) return;
    const t: TiempoCuenta = {
      porHora: num(tarifa.porHora),
      tramos: [{ inicio: ahoraIso(), fin: null }],
      terminado: false,
    };
    if (tarifa.minimoMin !== undefined) t.minimoMin = num(tarifa.minimoMin);
    if (tarifa.redondeoMin !== undefined) t.redondeoMin = num(tarifa.redondeoMin);
    cuenta.tiempo = t;
    evento(x, cuentaId, por, 'captura', `Empezó el tiempo de mesa (${dinero(t.porHora)} por hora)`);
  });
  return null;
}

/** Pauses running time, or resumes it when paused. */
export function pausarTiempo(cuentaId: string, por: string): void {
  const r = registroActual();
  if (!r || !corriendo(cuentaAbierta(r, cuentaId))) return;
  mutar((x) => {
    const c = cuentaAbierta(x, cuentaId);
    if (!corriendo(c)) return;
    const abierto = c.tiempo.tramos.find((t) => t.fin == null);
    if (abierto) {
      abierto.fin = ahoraIso();
      evento(x, cuentaId, por, 'captura', 'Pausó el tiempo de mesa');
    } else {
      c.tiempo.tramos.push({ inicio: ahoraIso(), fin: null });
      evento(x, cuentaId, por, 'captura', 'Reanudó el tiempo de mesa');
    }
  });
}

/** Ends the time and charges it as a line; the amount, or null when no time was running. */
export function terminarTiempo(cuentaId: string, por: string): number | null {
  const r = registroActual();
  if (!r || !corriendo(cuentaAbierta(r, cuentaId))) return null;
  const importe = mutar((x) => {
    const c = cuentaAbierta(x, cuentaId);
    if (!corriendo(c)) return null;
    const fin = ahoraIso();
    for (const t of c.tiempo.tramos) if (t.fin == null) t.fin = fin;
    const cobro = cobroTiempo(c.tiempo, minutosCorridos(c.tiempo, Date.parse(fin)));
    c.tiempo.terminado = true;
    const duracion = textoDuracion(cobro.minutos);
    lineaEspecial(x, cuentaId, '__tiempo', `Tiempo de mesa (${duracion})`, cobro.importe, por);
    evento(x, cuentaId, por, 'captura', `Terminó el tiempo: ${duracion} = ${dinero(cobro.importe)}`);
    return cobro.importe;
  });
  return importe ?? null;
}
