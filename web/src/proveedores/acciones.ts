// The store actions of suppliers, purchases and purchase orders. A purchase adds stock and sets costs;
// cancelling it takes back what it added. Log entries go right after the change.
import { ahoraIso } from '../comun/ids';
import { esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import { nueveDecimales } from '../cuentas/inventario';
import { copiaJson, lista, ponerPorId } from '../registro/tablas';
import type { Documento, Registro } from '../registro/tipos';
import { registrarBitacora } from '../bitacora/bitacora';
import { avisar } from '../marco/avisos';
import { mutar, registroActual } from '../acciones/comunes';
import { transporteActivo } from '../sincro/registro';
import {
  cuatroDecimales,
  dosDecimales,
  FACTURA_REPETIDA,
  facturaRegistrada,
  factorDe,
  htmlOrdenCompra,
  negocioDe,
  textoOrdenCompra,
  uuidDe,
} from './modelo';

const inventarioEncendido = (r: Registro) => r.ajustes?.inventarioActivo === true;

export function guardarProveedor(proveedor: Documento): void {
  const r = registroActual();
  if (!r) return;
  const p = copiaJson(proveedor);
  const nuevo = !lista(r, 'proveedores').some((x) => x?.id === p.id);
  mutar((x) => {
    x.proveedores = ponerPorId(lista(x, 'proveedores'), p);
  });
  registrarBitacora(
    'compra',
    nuevo ? `Dio de alta al proveedor «${textoDe(p.nombre)}»` : `Editó al proveedor «${textoDe(p.nombre)}»`,
  );
}

/** False while any purchase, cancelled ones included, names the supplier: its price history stays. */
export function eliminarProveedor(id: string): boolean {
  const r = registroActual();
  if (!r || lista(r, 'compras').some((c) => c?.proveedorId === id)) return false;
  const p = lista(r, 'proveedores').find((x) => x?.id === id);
  mutar((x) => {
    x.proveedores = lista(x, 'proveedores').filter((y) => y?.id !== id);
  });
  if (p) registrarBitacora('compra', `Borró al proveedor «${textoDe(p.nombre)}»`);
  return true;
}

/** Records a purchase: stock (with the inventory on), costs, the concept links and the order it receives. */
export function registrarCompra(compra: Documento, por: string, ligas: readonly Documento[] = []): boolean {
  const r = registroActual();
  if (!r || listaDe(compra.renglones).length === 0) return false;
  if (facturaRegistrada(r, uuidDe(compra))) {
    avisar(FACTURA_REPETIDA);
    return false;
  }
  const encendido = inventarioEncendido(r);
  const c: Documento = {
    ...copiaJson(compra),
    recibio: textoDe(compra.recibio) || por,
    aplicada: encendido,
    turnoId: r.turno?.id ?? null,
  };
  const copias = ligas.map((l) => copiaJson(l));
  mutar((x) => {
    x.compras = [...lista(x, 'compras'), c];
    const insumos = new Map<unknown, Documento>(lista(x, 'insumos').map((i) => [i?.id, i] as const));
    for (const l of listaDe(c.renglones)) {
      const i = esObjeto(l) ? insumos.get(l.insumoId) : undefined;
      if (!i || !esObjeto(l)) continue;
      const f = factorDe(l);
      if (encendido) i.existencia = nueveDecimales(num(i.existencia) + num(l.cantidad) * f);
      const precio = num(l.precioUnitario);
      if (precio > 0) {
        i.costo = cuatroDecimales(precio / f);
        i.origenCosto = 'compra';
      }
    }
    let equivalencias = lista(x, 'equivalencias');
    for (const l of copias) equivalencias = ponerPorId(equivalencias, l);
    x.equivalencias = equivalencias;
    const orden =
      typeof c.ordenId === 'string' ? lista(x, 'ordenesCompra').find((o) => o?.id === c.ordenId) : undefined;
    if (orden) Object.assign(orden, { estado: 'recibida', recibida: c.fecha, compraId: c.id });
  });
  const proveedor = lista(r, 'proveedores').find((p) => p?.id === c.proveedorId);
  const n = listaDe(c.renglones).length;
  registrarBitacora(
    'compra',
    `Registró una compra a ${proveedor ? textoDe(proveedor.nombre) : 'sin proveedor'}: ${n} renglón(es) por $${dosDecimales(num(c.total))}` +
      (c.origen === 'xml' ? ' (desde XML)' : '') +
      (encendido ? '' : ' · inventario apagado: no sumó existencias'),
    { por, datos: { compraId: c.id, total: num(c.total) } },
  );
  return true;
}

/** The newest standing purchase line of an item that has a quantity and a price (the first found wins a tie). */
function precioAnterior(r: Registro, insumoId: unknown): Record<string, unknown> | null {
  let mejor: { fecha: string; linea: Record<string, unknown> } | null = null;
  for (const c of lista(r, 'compras')) {
    if (!esObjeto(c) || c.cancelada) continue;
    const fecha = textoDe(c.fecha);
    for (const l of listaDe(c.renglones)) {
      if (!esObjeto(l) || l.insumoId !== insumoId || !(num(l.cantidad) > 0) || !(num(l.precioUnitario) > 0)) continue;
      if (!mejor || fecha > mejor.fecha) mejor = { fecha, linea: l };
    }
  }
  return mejor?.linea ?? null;
}

/** Cancels a purchase: what it added goes back, and costs it set return to the purchase before. */
export function cancelarCompra(id: string, por: string, motivo: string): void {
  const r = registroActual();
  const compra = r && lista(r, 'compras').find((c) => c?.id === id);
  if (!r || !compra || compra.cancelada) return;
  const quitar = compra.aplicada === true && inventarioEncendido(r);
  mutar((x) => {
    const c = lista(x, 'compras').find((y) => y?.id === id);
    if (!c) return;
    c.cancelada = { por, hora: ahoraIso(), motivo };
    const insumos = new Map<unknown, Documento>(lista(x, 'insumos').map((i) => [i?.id, i] as const));
    for (const l of listaDe(c.renglones)) {
      const i = esObjeto(l) ? insumos.get(l.insumoId) : undefined;
      if (!i || !esObjeto(l)) continue;
      if (quitar) i.existencia = nueveDecimales(num(i.existencia) - num(l.cantidad) * factorDe(l));
      if (i.origenCosto !== 'compra') continue;
      const anterior = precioAnterior(x, i.id);
      if (anterior) i.costo = cuatroDecimales(num(anterior.precioUnitario) / factorDe(anterior));
    }
  });
  registrarBitacora('compra', `Canceló una compra de $${dosDecimales(num(compra.total))} (${motivo || 'sin motivo'})`, {
    por,
    datos: { compraId: id },
  });
}

export function guardarOrdenCompra(orden: Documento): void {
  const r = registroActual();
  if (!r) return;
  const o = copiaJson(orden);
  const antes = lista(r, 'ordenesCompra').find((x) => x?.id === o.id);
  mutar((x) => {
    x.ordenesCompra = ponerPorId(lista(x, 'ordenesCompra'), o);
  });
  if (!antes) registrarBitacora('compra', `Creó la orden de compra #${num(o.folio)}`);
  else if (antes.estado !== o.estado)
    registrarBitacora('compra', `Orden de compra #${num(o.folio)}: ${textoDe(antes.estado)} → ${textoDe(o.estado)}`);
}

export async function copiarOrdenCompra(r: Registro, orden: Documento): Promise<void> {
  try {
    await navigator.clipboard.writeText(textoOrdenCompra(r, orden));
    avisar('Orden copiada: pégala en WhatsApp o en un correo');
  } catch {
    avisar('No se pudo copiar');
  }
}

type EnvioCorreo = (cuerpo: unknown) => Promise<{ ok?: boolean; error?: string }>;

/** The hub's mail call: null when it went, else the message to show. */
async function porCorreo(envio: EnvioCorreo, cuerpo: unknown): Promise<string | null> {
  try {
    const res = await envio(cuerpo);
    return res.ok === true ? null : textoDe(res.error) || 'No se pudo mandar el correo';
  } catch {
    return 'No se pudo mandar el correo';
  }
}

/** Mails the order when the supplier has an address and a hub sends mail, else copies it; then it is sent. */
export async function enviarOrdenCompra(r: Registro, orden: Documento): Promise<void> {
  if (listaDe(orden.renglones).length === 0) {
    avisar('La orden no tiene renglones');
    return;
  }
  const proveedor = lista(r, 'proveedores').find((p) => p?.id === orden.proveedorId);
  const correo = textoDe(proveedor?.correo).trim();
  const t = transporteActivo() as { correo?: unknown } | null;
  if (correo && typeof t?.correo === 'function') {
    const error = await porCorreo(t.correo as EnvioCorreo, {
      asunto: `Orden de compra #${num(orden.folio)} · ${negocioDe(r)}`,
      html: htmlOrdenCompra(r, orden),
      para: [correo],
      tipo: 'orden',
    });
    avisar(
      error === null
        ? `📨 Orden enviada por correo a ${correo}`
        : `⚠ ${error} — se marcó como enviada; copia el texto para mandarla tú`,
    );
  } else await copiarOrdenCompra(r, orden);
  const actual = lista(registroActual() ?? r, 'ordenesCompra').find((o) => o?.id === orden.id) ?? orden;
  guardarOrdenCompra({ ...actual, estado: 'enviada', enviada: ahoraIso() });
}
