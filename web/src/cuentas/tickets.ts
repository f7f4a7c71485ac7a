// Texts of a line, the rows of a customer's ticket, the ticket kept in a cash cut, kitchen state.
import { formatoDinero } from '../comun/formatos';
import { esObjeto, listaDe, miembro, num, textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Cuenta, EstadoPedido, Linea, Pago, Pedido, Registro } from '../registro/tipos';
import { calcularTotales, gruposPromo, lineasVivas, precioNetoLinea } from './totales';

const SEPARADOR = ' · ';
/** The mark of a promotion row. */
export const MARCA_PROMO = '\u{1F17F}$';

/** The line's discount as a text, when one applies (a line of a promotion group takes none). */
function textoDescuento(l: Linea): string | null {
  if (l.promoGrupo != null || !esObjeto(l.descuento)) return null;
  const v = num(l.descuento.valor);
  return l.descuento.tipo === 'porcentaje' ? `desc. ${v}%` : `desc. ${formatoDinero(v)}`;
}

function textos(v: unknown): string[] {
  return listaDe(v).filter((x): x is string => typeof x === 'string');
}

export function detalleLinea(l: Linea): string {
  const partes = [
    ...textos(l.seleccion),
    ...textos(l.elegidas),
    ...textos(l.sinIngredientes).map((i) => `sin ${i}`),
    ...listaDe(l.extras).map(
      (e) => `extra: ${textoDe(miembro(e, 'nombre'))} (+${formatoDinero(num(miembro(e, 'monto')))})`,
    ),
  ];
  if (typeof l.nota === 'string' && l.nota) partes.push(`nota: ${l.nota}`);
  const d = textoDescuento(l);
  if (d) partes.push(d);
  return partes.join(SEPARADOR);
}

/** What the customer's ticket shows under a line: priced extras and the discount. */
export function detalleTicket(l: Linea): string {
  const partes = listaDe(l.extras)
    .filter((e) => num(miembro(e, 'monto')) > 0)
    .map((e) => `extra: ${textoDe(miembro(e, 'nombre'))} (+${formatoDinero(num(miembro(e, 'monto')))})`);
  const d = textoDescuento(l);
  if (d) partes.push(d);
  return partes.join(SEPARADOR);
}

export interface RenglonTicket {
  texto: string;
  detalle: string;
  cantidad: number;
  monto: number;
  esPromo?: true;
}

export function renglonesTicket(r: Pick<Registro, 'lineas' | 'promos'>, cuentaId: string): RenglonTicket[] {
  return renglonesDe(lineasVivas(r, cuentaId), lista(r, 'promos'));
}

export function renglonesDe(lineas: readonly Linea[], promos: readonly unknown[]): RenglonTicket[] {
  const grupos = gruposPromo(lineas, promos);
  const renglones: RenglonTicket[] = [];
  const porGrupo = new Map<string, { renglon: RenglonTicket; productos: Map<string, number> }>();
  const porClave = new Map<string, RenglonTicket>();
  for (const l of lineas) {
    const nombre = textoDe(l.nombreProducto);
    const g = typeof l.promoGrupo === 'string' ? grupos.get(l.promoGrupo) : undefined;
    if (g) {
      let fila = porGrupo.get(l.promoGrupo as string);
      if (!fila) {
        const renglon: RenglonTicket = {
          texto: `${MARCA_PROMO} ${textoDe(l.promoNombre)}`,
          detalle: '',
          cantidad: 1,
          monto: g.conocido ? g.precio : g.suma,
          esPromo: true,
        };
        renglones.push(renglon);
        porGrupo.set(l.promoGrupo as string, (fila = { renglon, productos: new Map() }));
      }
      fila.productos.set(nombre, (fila.productos.get(nombre) ?? 0) + 1);
      continue;
    }
    const detalle = detalleTicket(l);
    // Notes are not in the key: the same dish with another note is the same ticket row.
    const clave = JSON.stringify([nombre, num(l.precio), detalle]);
    const existente = porClave.get(clave);
    if (existente) {
      existente.cantidad += 1;
      existente.monto += precioNetoLinea(l);
    } else {
      const renglon: RenglonTicket = { texto: nombre, detalle, cantidad: 1, monto: precioNetoLinea(l) };
      renglones.push(renglon);
      porClave.set(clave, renglon);
    }
  }
  for (const { renglon, productos } of porGrupo.values()) {
    renglon.detalle = [...productos].map(([n, k]) => `${k}× ${n}`).join(SEPARADOR);
  }
  return renglones;
}

export interface TicketCorte {
  clienteId?: string;
  tipo?: string;
  cuentaNombre: string;
  mesaNombre: string;
  folio: number | null;
  renglones: { texto: string; monto: number }[];
  descuentos: number;
  total: number;
  pagos: Pago[];
  propinaTarjeta: number;
}

export function ticketDeCuenta(r: Registro, cuenta: Cuenta): TicketCorte {
  return ticketDe(r, cuenta, lineasVivas(r, cuenta.id));
}

/** The cut ticket of an account whose live lines the caller already holds. */
export function ticketDe(r: Registro, cuenta: Cuenta, lineas: readonly Linea[]): TicketCorte {
  const promos = lista(r, 'promos');
  const t = calcularTotales(cuenta, lineas, promos);
  const mesa = lista(r, 'mesas').find((m) => m?.id === cuenta.mesaId);
  const renglones = renglonesDe(lineas, promos).map((x) => ({
    texto: `${x.cantidad}× ${x.texto}` + (x.detalle ? ` (${x.detalle})` : ''),
    monto: x.monto,
  }));
  for (const c of t.cargosDetalle) renglones.push({ texto: c.nombre, monto: c.monto });
  return {
    ...(cuenta.clienteId != null ? { clienteId: cuenta.clienteId } : {}),
    ...(typeof cuenta.tipo === 'string' && cuenta.tipo !== 'mesa' ? { tipo: cuenta.tipo } : {}),
    cuentaNombre: textoDe(cuenta.nombre),
    mesaNombre: typeof mesa?.nombre === 'string' ? mesa.nombre : '—',
    folio: typeof cuenta.folio === 'number' ? cuenta.folio : null,
    renglones,
    descuentos: t.descuentoLineas + t.descuentoCuenta,
    total: t.total,
    pagos: listaDe(cuenta.pagos) as Pago[],
    propinaTarjeta: num(cuenta.propinaTarjeta),
  };
}

const ORDEN_ESTADOS: readonly EstadoPedido[] = ['pendiente', 'preparando', 'listo', 'entregado'];

/** The least advanced state among the line's live kitchen tickets; none is "entregado". */
export function estadoCocinaLinea(r: Registro, lineaId: string): EstadoPedido {
  return estadosCocina(lista(r, 'pedidos').filter((p) => p?.lineaId === lineaId)).get(lineaId) ?? 'entregado';
}

/** Each line's least advanced state over these tickets, in one walk; a line absent here is "entregado". */
export function estadosCocina(pedidos: readonly Pedido[]): Map<string, EstadoPedido> {
  const menor = new Map<string, number>();
  for (const p of pedidos) {
    if (!p || p.cancelado === true) continue;
    const i = ORDEN_ESTADOS.indexOf(p.estado);
    if (i < 0) continue;
    const antes = menor.get(p.lineaId);
    if (antes === undefined || i < antes) menor.set(p.lineaId, i);
  }
  return new Map([...menor].map(([id, i]) => [id, ORDEN_ESTADOS[i]!]));
}
