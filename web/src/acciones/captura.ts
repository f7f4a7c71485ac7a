// Capture: cart items become lines and one kitchen ticket per component that has a station; the
// stations move tickets through their states, and a recall brings delivered ones back.
import { ahoraIso, nuevoId } from '../comun/ids';
import { esObjeto, listaDe, miembro, num, textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Documento, EstadoPedido, Extra, Pedido, Registro } from '../registro/tipos';
import { registrarBitacora } from '../bitacora/bitacora';
import { desglosePiezas, moverExistencias } from '../cuentas/inventario';
import { lugarDeCocina } from './apertura';
import { cuentaAbierta, evento, eventosPromo, lineaNueva, mutar, registroActual, siguienteMovimiento } from './comunes';

/** One piece of the cart as order capture builds it. */
export interface ArticuloCarrito {
  uid: string;
  producto: Documento;
  nota: string;
  sinIngredientes: string[];
  extrasElegidos: { nombre: string; precio: number }[];
  opcionesElegidas: { grupo: string; opcion: string; precio: number }[];
  eleccion: Record<string, string[]>;
  precioFinal: number;
  extras: Extra[];
}

export interface Componente {
  producto: Documento;
  cantidad: number;
  /** Chosen in one of the composite's groups (not one of its fixed components). */
  elegido: boolean;
}

/**
 * What the kitchen makes of a piece: a single product is itself ×1; a composite gives its fixed
 * components, then each product chosen in its groups, counted by how often it was chosen.
 */
export function componentesCocina(
  producto: Documento,
  eleccion: Record<string, string[]> | undefined,
  productos: readonly Documento[],
): Componente[] {
  if (producto.tipo !== 'compuesto') return [{ producto, cantidad: 1, elegido: false }];
  const porId = new Map(productos.map((p) => [p.id, p]));
  const salida: Componente[] = [];
  for (const c of listaDe(producto.componentes)) {
    const p = porId.get(textoDe(miembro(c, 'productoId')));
    if (p) salida.push({ producto: p, cantidad: num(miembro(c, 'cantidad')) || 1, elegido: false });
  }
  for (const g of listaDe(producto.grupos)) {
    const cuentas = new Map<string, number>();
    for (const id of listaDe(eleccion?.[textoDe(miembro(g, 'id'))])) {
      if (typeof id === 'string') cuentas.set(id, (cuentas.get(id) ?? 0) + 1);
    }
    for (const [id, n] of cuentas) {
      const p = porId.get(id);
      if (p) salida.push({ producto: p, cantidad: n, elegido: true });
    }
  }
  return salida;
}

/** Sends the cart to the account: false without a register, a shift or an open account. */
// eslint-disable-next-line @typescript-eslint/require-await -- the selector awaits the send; a failure reaches it as a rejection
export async function enviarPedido(
  cuentaId: string,
  articulos: ArticuloCarrito[],
  por: string,
  opciones: { encargado?: string } = {},
): Promise<boolean> {
  const r = registroActual();
  if (!r?.turno || !cuentaAbierta(r, cuentaId) || !articulos.length) return false;
  const hecho = mutar((x) => {
    const cuenta = cuentaAbierta(x, cuentaId);
    if (!x.turno || !cuenta) return false;
    const m = siguienteMovimiento(x, cuentaId);
    const hora = ahoraIso();
    const productos = lista(x, 'productos');
    const lugar = lugarDeCocina(x, cuenta);
    for (const a of articulos) {
      const prod = a.producto;
      const compuesto = prod.tipo === 'compuesto';
      const componentes = componentesCocina(prod, a.eleccion, productos);
      const opcionesElegidas = listaDe(a.opcionesElegidas).filter(esObjeto);
      const linea = lineaNueva(cuentaId, m, por, hora, {
        productoId: prod.id,
        nombreProducto: textoDe(prod.nombre),
        precio: num(a.precioFinal),
        extras: listaDe(a.extras) as Extra[],
        nota: textoDe(a.nota),
        sinIngredientes: listaDe(a.sinIngredientes).map(textoDe),
        seleccion: compuesto
          ? componentes.filter((c) => c.elegido).map((c) => `${c.cantidad}× ${textoDe(c.producto.nombre)}`)
          : [],
        elegidas: opcionesElegidas.filter((o) => !(num(o.precio) > 0)).map((o) => textoDe(o.opcion)),
        eleccion: esObjeto(a.eleccion) ? (a.eleccion as Record<string, string[]>) : {},
        esPaquete: compuesto,
        // What was really taken, so a return gives back exactly this even after the links change.
        consumo: moverExistencias(x, desglosePiezas(x, prod, a.eleccion), -1),
      });
      x.lineas.push(linea);
      const detalles = [
        ...opcionesElegidas.map((o) => textoDe(o.opcion)),
        ...linea.sinIngredientes.map((i) => `sin ${i}`),
        ...listaDe(a.extrasElegidos).map((e) => `+ ${textoDe(miembro(e, 'nombre'))}`),
        ...(linea.nota ? [`nota: ${linea.nota}`] : []),
      ];
      for (const c of componentes) {
        const estacionId = textoDe(c.producto.estacionId);
        if (!estacionId) continue;
        // Start and ready times appear with the station's first move.
        const p = {
          id: nuevoId(),
          lineaId: linea.id,
          cuentaId,
          mesaNombre: lugar,
          cuentaNombre: cuenta.nombre,
          estacionId,
          productoNombre: textoDe(c.producto.nombre),
          cantidad: c.cantidad,
          dePaquete: compuesto ? textoDe(prod.nombre) : null,
          detalles,
          capturadoPor: por,
          horaCaptura: hora,
          horaEntrega: null,
          estado: 'pendiente',
          cancelado: false,
        } as unknown as Pedido;
        x.pedidos.push(p);
      }
    }
    const nombres = articulos.map((a) => textoDe(a.producto.nombre)).join(', ');
    evento(x, cuentaId, por, 'captura', `Mov. #${m}: ${articulos.length} artículo(s) — ${nombres}`);
    if (opciones.encargado)
      evento(x, cuentaId, por, 'captura-ajena', `${por} capturó en la mesa que atiende ${opciones.encargado}`);
    eventosPromo(x, cuentaId, por);
    return true;
  });
  return hecho === true;
}

const ESTADOS: readonly EstadoPedido[] = ['pendiente', 'preparando', 'listo', 'entregado'];

/** The stations' bookkeeping of a ticket's times, in any order of states. */
export function cambiarEstadoPedidos(ids: string[], estado: EstadoPedido): void {
  const r = registroActual();
  const quiero = new Set(ids);
  if (!r || !ESTADOS.includes(estado) || !lista(r, 'pedidos').some((p) => quiero.has(p.id))) return;
  mutar((x) => {
    const t = ahoraIso();
    for (const p of lista(x, 'pedidos')) {
      if (!quiero.has(p.id)) continue;
      if (estado === 'pendiente') {
        p.horaInicio = null;
        p.horaListo = null;
      } else if (estado === 'preparando') {
        if (!p.horaInicio || p.estado === 'pendiente') p.horaInicio = t;
        p.horaListo = null;
      } else {
        if (!p.horaListo) p.horaListo = t;
        if (p.horaInicio === undefined) p.horaInicio = null;
      }
      p.estado = estado;
      p.horaEntrega = estado === 'entregado' ? t : null;
    }
  });
}

/** Brings delivered tickets back to their station; nothing when none of them was delivered. */
export function recuperarPedidos(ids: string[], por: string): void {
  const r = registroActual();
  if (!r) return;
  const quiero = new Set(ids);
  const entregados = lista(r, 'pedidos').filter((p) => quiero.has(p.id) && p.estado === 'entregado');
  const primero = entregados[0];
  if (!primero) return;
  const estacion = lista(r, 'estaciones').find((e) => e.id === primero.estacionId)?.nombre ?? 'la estación';
  const n = entregados.reduce((s, p) => s + num(p.cantidad), 0);
  registrarBitacora('recall', `Recuperó en ${estacion}: ${n}× ${primero.productoNombre} (${primero.mesaNombre})`, {
    por,
  });
  const suyos = new Set(entregados.map((p) => p.id));
  mutar((x: Registro) => {
    const t = ahoraIso();
    for (const p of lista(x, 'pedidos')) {
      if (!suyos.has(p.id) || p.estado !== 'entregado') continue;
      p.estado = 'preparando';
      p.horaEntrega = null;
      p.horaListo = null;
      p.horaInicio = t;
      p.recuperado = num(p.recuperado) + 1;
    }
  });
}
