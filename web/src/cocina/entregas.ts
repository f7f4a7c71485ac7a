// Deliveries as the floor and the drivers read them, and the start of a counter sale.
import { esObjeto, num, textoDe } from '../comun/numeros';
import { calcularTotales } from '../cuentas/totales';
import { acciones } from '../acciones/acciones';
import { avisar } from '../marco/avisos';
import { lista } from '../registro/tablas';
import type { Cuenta, Documento, Registro } from '../registro/tipos';
import { ir, useRegistro, useSesion } from '../sincro/registro';

export type EstatusEntrega = 'preparando' | 'en-camino' | 'entregado';

export const ESTATUS_ENTREGA: Readonly<Record<EstatusEntrega, string>> = {
  preparando: '🍳 Preparando',
  'en-camino': '🛵 En camino',
  entregado: '✅ Entregado',
};

export interface Entrega {
  nombre: string;
  telefono: string;
  direccion: string;
  referencias: string;
  repartidor: string | null;
  estatus: EstatusEntrega;
  horaSalida: string | null;
  horaEntrega: string | null;
  pagaCon: number | null;
}

/** The delivery record read defensively; null for an account that is not a delivery. */
export function entregaDe(c: Cuenta | undefined): Entrega | null {
  const d = c?.domicilio;
  if (!esObjeto(d)) return null;
  const estatus = d.estatus === 'en-camino' || d.estatus === 'entregado' ? d.estatus : 'preparando';
  const pagaCon = typeof d.pagaCon === 'number' && Number.isFinite(d.pagaCon) ? d.pagaCon : null;
  const hora = (v: unknown) => (typeof v === 'string' && v ? v : null);
  return {
    nombre: textoDe(d.nombre),
    telefono: textoDe(d.telefono),
    direccion: textoDe(d.direccion),
    referencias: textoDe(d.referencias),
    repartidor: textoDe(d.repartidor) || null,
    estatus,
    horaSalida: hora(d.horaSalida),
    horaEntrega: hora(d.horaEntrega),
    pagaCon,
  };
}

/** "tel:" and the phone's dialable characters; null when none are left. */
export function enlaceTelefono(telefono: string): string | null {
  const marcable = telefono.replace(/[^0-9+*#]/g, '');
  return marcable ? `tel:${marcable}` : null;
}

/** What a driver still has to take: deliveries not yet delivered that are free, theirs, or still preparing. */
export function entregasDeRepartidor(r: Registro, nombre: string): Cuenta[] {
  return lista(r, 'cuentas').filter((c) => {
    if (!c || c.estatus === 'fusionada' || c.tipo !== 'domicilio') return false;
    const d = entregaDe(c);
    if (!d || d.estatus === 'entregado') return false;
    return d.estatus === 'preparando' || !d.repartidor || d.repartidor === nombre;
  });
}

/** Active employees with the driver zone, and the session's employee when not among them. */
export function repartidores(r: Registro, empleado: Documento | null): string[] {
  const nombres = lista(r, 'empleados')
    .filter((e) => e && e.activo !== false && Array.isArray(e.zonas) && e.zonas.includes('repartidor'))
    .map((e) => textoDe(e.nombre))
    .filter(Boolean);
  const yo = textoDe(empleado?.nombre);
  if (yo && !nombres.includes(yo)) nombres.push(yo);
  return nombres;
}

export function totalCuenta(r: Registro, c: Cuenta): number {
  const vivas = lista(r, 'lineas').filter((l) => l && l.cuentaId === c.id && l.cancelada == null);
  return calcularTotales(c, vivas, lista(r, 'promos')).total;
}

/** A fee or "Paga con" as typed: negative or unreadable is 0; with `vacioNulo`, an empty field is null. */
export function leerMonto(texto: string, vacioNulo = false): number | null {
  if (vacioNulo && !texto.trim()) return null;
  const x = Number(texto.trim().replace(',', '.'));
  return Number.isFinite(x) && x > 0 ? x : 0;
}

export const porDe = (): string => textoDe(useSesion.getState().empleado?.nombre) || '—';

/** The quick-sale buttons: a new "Orden #n" at the counter, straight into order capture. */
export function iniciarVentaRapida(): void {
  if (!useRegistro.getState().r?.turno) return avisar('Primero abre el turno');
  const hecho = acciones.abrirVentaRapida(porDe());
  if (!hecho) return avisar('No se pudo abrir la orden');
  avisar(`🧾 Orden #${hecho.numero}: captura lo que pidió`);
  ir({ n: 'selector', mesaId: hecho.mesaId, cuentaId: hecho.cuentaId });
}

export const envioPorDefecto = (r: Registro): number =>
  Math.max(0, num((r.ajustes.domicilio as { envio?: unknown } | undefined)?.envio));
