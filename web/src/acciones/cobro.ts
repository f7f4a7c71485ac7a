// Splitting and merging accounts (each one queue entry the hub applies or refuses whole), payment
// and reopening.
import { esObjeto, num, textoDe } from '../comun/numeros';
import { METODO_DOLARES } from '../cuentas/servicio';
import { totalesCuenta } from '../cuentas/totales';
import { lista } from '../registro/tablas';
import type { Cuenta, Linea, Pago, Registro } from '../registro/tipos';
import { avisar } from '../marco/avisos';
import { registrarBitacora } from '../bitacora/bitacora';
import { lugarDeCocina } from './apertura';
import {
  cuentaAbierta,
  cuentaDe,
  descuentosALineas,
  dinero,
  evento,
  eventosPromo,
  faltaPermisoDeDescuento,
  lineasQueTomanDescuento,
  liberarMesa,
  mesaDe,
  metodosDeCuenta,
  mutar,
  nombreMesa,
  nuevaCuenta,
  registroActual,
  siguienteMovimiento,
} from './comunes';

/** Lines move to another account: renumbered there in order of first appearance, tickets following. */
function moverLineas(r: Registro, lineas: Linea[], destino: Cuenta): void {
  const siguiente = siguienteMovimiento(r, destino.id);
  const numeros = new Map<number, number>();
  for (const l of lineas) if (!numeros.has(l.movimiento)) numeros.set(l.movimiento, siguiente + numeros.size);
  const ids = new Set(lineas.map((l) => l.id));
  for (const l of lineas) {
    l.movimiento = numeros.get(l.movimiento)!;
    l.cuentaId = destino.id;
  }
  const lugar = lugarDeCocina(r, destino);
  for (const p of lista(r, 'pedidos')) {
    if (!ids.has(p.lineaId)) continue;
    p.cuentaId = destino.id;
    p.cuentaNombre = destino.nombre;
    p.mesaNombre = lugar;
  }
}

/** Moving these lines out puts the account's percentage discounts onto them. */
export function divisionLlevaDescuento(r: Registro, origen: Cuenta, ids: ReadonlySet<string>): boolean {
  return lineasQueTomanDescuento(r, origen, ids).length > 0;
}

/** Merging this account away hands its amount discounts to the destination, its percentages to its lines. */
export function unionLlevaDescuento(r: Registro, origen: Cuenta): boolean {
  return (
    origen.descuentos.some((x) => esObjeto(x) && x.tipo === 'monto') || lineasQueTomanDescuento(r, origen).length > 0
  );
}

export type DestinoDivision = { tipo: 'nueva'; nombre: string } | { tipo: 'existente'; cuentaId: string };

/** Moves lines of an account to a new or another open account; the receiver's id, or null. */
export function dividirCuenta(
  cuentaId: string,
  lineaIds: string[],
  destino: DestinoDivision,
  por: string,
): string | null {
  const r = registroActual();
  const origen = r && cuentaAbierta(r, cuentaId);
  if (!r?.turno || !origen) return null;
  if (destino.tipo === 'existente' && (destino.cuentaId === cuentaId || !cuentaAbierta(r, destino.cuentaId)))
    return null;
  const ids = new Set(lineaIds);
  const moviles = lista(r, 'lineas').filter((l) => l.cuentaId === cuentaId && ids.has(l.id));
  if (!moviles.length) return null;
  if (faltaPermisoDeDescuento(r, divisionLlevaDescuento(r, origen, ids))) return null;
  const nombreNueva = destino.tipo === 'nueva' ? textoDe(destino.nombre).trim() || 'Cuenta' : '';
  registrarBitacora(
    'juntar-dividir',
    `Dividió la cuenta: ${moviles.length} producto(s) ` +
      (destino.tipo === 'nueva' ? `a la cuenta nueva «${nombreNueva}»` : 'a otra cuenta'),
    { por },
  );
  const recibe = mutar(
    (x) => {
      const fuente = cuentaAbierta(x, cuentaId);
      if (!x.turno || !fuente) return null;
      let receptora: Cuenta | undefined;
      if (destino.tipo === 'nueva') {
        const mesa = mesaDe(x, fuente.mesaId) ?? { id: fuente.mesaId, nombre: '—', orden: 0 };
        const extra: Partial<Cuenta> = { diaPromo: fuente.diaPromo };
        // A quick sale split at the counter stays a quick sale with its number, for the stations.
        if (fuente.tipo) extra.tipo = fuente.tipo;
        if (fuente.numeroOrden !== undefined) extra.numeroOrden = fuente.numeroOrden;
        receptora = nuevaCuenta(x, mesa, nombreNueva, por, extra, false);
        if (Array.isArray(fuente.cargos))
          receptora.cargos = JSON.parse(JSON.stringify(fuente.cargos)) as Cuenta['cargos'];
      } else receptora = cuentaAbierta(x, destino.cuentaId);
      if (!receptora) return null;
      descuentosALineas(x, fuente, por, ids);
      const lineas = lista(x, 'lineas').filter((l) => l.cuentaId === cuentaId && ids.has(l.id));
      moverLineas(x, lineas, receptora);
      const nombres = lineas.map((l) => l.nombreProducto).join(', ');
      evento(x, fuente.id, por, 'division', `Se dividió: ${nombres} → cuenta «${receptora.nombre}»`);
      evento(x, receptora.id, por, 'division', `Recibió de «${fuente.nombre}»: ${nombres}`);
      eventosPromo(x, fuente.id, por);
      eventosPromo(x, receptora.id, por);
      return receptora.id;
    },
    { entero: true },
  );
  return recibe ?? null;
}

/** Merges an open account into another: lines, tickets, events and amount discounts go to the destination. */
export function juntarCuentas(origenId: string, destinoId: string, por: string): boolean {
  const r = registroActual();
  const o = r && cuentaAbierta(r, origenId);
  const d = r && cuentaAbierta(r, destinoId);
  if (!r || !o || !d || origenId === destinoId) return false;
  if (faltaPermisoDeDescuento(r, unionLlevaDescuento(r, o))) return false;
  registrarBitacora('juntar-dividir', `Juntó la cuenta «${o.nombre}» en «${d.nombre}»`, { por });
  const mesaOrigen = nombreMesa(r, o);
  mutar(
    (x) => {
      const origen = cuentaAbierta(x, origenId);
      const destino = cuentaAbierta(x, destinoId);
      if (!origen || !destino) return;
      descuentosALineas(x, origen, por);
      moverLineas(
        x,
        lista(x, 'lineas').filter((l) => l.cuentaId === origenId),
        destino,
      );
      for (const e of lista(x, 'eventos')) if (e.cuentaId === origenId) e.cuentaId = destinoId;
      destino.descuentos.push(...origen.descuentos.filter((x2) => esObjeto(x2) && x2.tipo === 'monto'));
      origen.estatus = 'fusionada';
      liberarMesa(x, origen.mesaId);
      evento(x, destinoId, por, 'union', `Se juntó aquí la cuenta «${origen.nombre}» (mesa ${mesaOrigen})`);
      eventosPromo(x, destinoId, por);
    },
    { entero: true },
  );
  return true;
}

export const TIEMPO_CORRIENDO = '⏱ La mesa sigue corriendo tiempo: termínalo para cobrarlo';

const finitoNoNegativo = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v >= 0;

function metodosPositivos(pagos: readonly Pago[]): string {
  return [...new Set(pagos.filter((p) => num(p.monto) > 0).map((p) => textoDe(p.metodo)))].sort().join(' + ');
}

/** Whether the payment cannot go through: bad amounts, short of the total, a method the area refuses, a dollar payment without its rate. */
function pagoInvalido(r: Registro, cuenta: Cuenta, pagos: Pago[], propina: unknown): boolean {
  if (!Array.isArray(pagos) || !pagos.every((p) => esObjeto(p) && finitoNoNegativo(p.monto))) return true;
  if (!finitoNoNegativo(propina)) return true;
  if (pagos.reduce((s, p) => s + p.monto, 0) + 0.009 < totalesCuenta(r, cuenta).total) return true;
  const permitidos = metodosDeCuenta(r, cuenta);
  const todos = metodosDeCuenta(r, null);
  if (permitidos.length < todos.length) {
    const vale = (m: string) => permitidos.includes(m) || (m === METODO_DOLARES && permitidos.includes('Efectivo'));
    if (pagos.some((p) => p.monto > 0 && !vale(textoDe(p.metodo)))) return true;
  }
  for (const p of pagos) {
    if (p.moneda !== 'USD') continue;
    if (!(num(p.tipoCambio) > 0) || !(num(p.montoMoneda) > 0)) return true;
    if (p.cambio !== undefined && !finitoNoNegativo(p.cambio)) return true;
  }
  return false;
}

export function pagarCuenta(cuentaId: string, pagos: Pago[], propinaTarjeta: number, por: string): boolean {
  const r = registroActual();
  const c = r && cuentaAbierta(r, cuentaId);
  if (!r || !c) return false;
  if (c.tiempo && !c.tiempo.terminado) {
    avisar(TIEMPO_CORRIENDO);
    return false;
  }
  const propina = propinaTarjeta ?? 0;
  if (pagoInvalido(r, c, pagos, propina)) return false;
  const positivos = pagos.filter((p) => p.monto > 0);
  const total = totalesCuenta(r, c).total;
  registrarBitacora(
    'pago',
    `Cobró la cuenta «${c.nombre}» (folio ${c.folio ?? 'nuevo'}): ${positivos.map((p) => `${p.metodo} ${dinero(p.monto)}`).join(' + ')}`,
    { por, datos: { cuentaId, total } },
  );
  const anteriores = Array.isArray(c.pagosAnteriores) ? c.pagosAnteriores : [];
  if (anteriores.length) {
    const antes = metodosPositivos(anteriores);
    const ahora = metodosPositivos(positivos);
    if (antes !== ahora) {
      registrarBitacora('cambio-pago', `Cambió el método de pago de la cuenta «${c.nombre}»: ${antes} → ${ahora}`, {
        por,
        datos: { cuentaId },
      });
    }
  }
  // The payment, the table it frees and its event reach the hub as one entry: a refused payment must
  // not leave the table freed or a "Pagada" event behind. The next folio follows in its own entry: the
  // hub hands out the folio it keeps and sends it back in `corregidas`.
  const hecho = mutar(
    (x) => {
      const cuenta = cuentaAbierta(x, cuentaId);
      if (!cuenta) return false;
      cuenta.estatus = 'pagada';
      cuenta.pagos = JSON.parse(JSON.stringify(positivos)) as Pago[];
      delete cuenta.pagosAnteriores;
      cuenta.propinaTarjeta = propina;
      if (cuenta.folio == null) {
        const ticket = x.ajustes.ticket as { folioSiguiente?: unknown } | undefined;
        const folio = num(ticket?.folioSiguiente) || 1;
        cuenta.folio = folio;
        if (ticket) ticket.folioSiguiente = folio + 1;
        else x.ajustes.ticket = { folioSiguiente: folio + 1 };
      }
      liberarMesa(x, cuenta.mesaId);
      const dados = pagos.map((p) => `${p.metodo} ${dinero(p.monto)}`).join(' + ');
      evento(
        x,
        cuentaId,
        por,
        'pago',
        `Pagada: ${dados}` + (propina > 0 ? ` · propina en tarjeta ${dinero(propina)}` : ''),
      );
      return true;
    },
    { entero: true, aparte: ['ajustes'] },
  );
  return hecho === true;
}

/** Opens a paid account of the open shift again; its payments are kept to tell a change of method. */
export function reabrirCuenta(cuentaId: string, por: string): boolean {
  const r = registroActual();
  const c = r && cuentaDe(r, cuentaId);
  if (!r?.turno || !c || c.estatus !== 'pagada' || c.turnoId !== r.turno.id) return false;
  registrarBitacora('reapertura', `Reabrió la cuenta cobrada «${c.nombre}» (folio ${c.folio ?? '—'})`, {
    por,
    datos: { cuentaId, folio: c.folio ?? null },
  });
  mutar((x) => {
    const cuenta = cuentaDe(x, cuentaId);
    if (!x.turno || !cuenta || cuenta.estatus !== 'pagada' || cuenta.turnoId !== x.turno.id) return;
    cuenta.pagosAnteriores = cuenta.pagos;
    cuenta.estatus = 'abierta';
    cuenta.pagos = [];
    cuenta.propinaTarjeta = 0;
    const mesa = mesaDe(x, cuenta.mesaId);
    if (mesa && !mesa.abiertaPor) mesa.abiertaPor = por;
    evento(x, cuentaId, por, 'reapertura', 'La cuenta se reabrió');
  });
  return true;
}
