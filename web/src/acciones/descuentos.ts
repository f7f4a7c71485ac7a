// Discounts on an account or a line, taking them off, and cancelling lines. Each leaves its log entry
// only when its change will happen.
import { ahoraIso, nuevoId } from '../comun/ids';
import { centavos, num } from '../comun/numeros';
import { desglosePiezas, moverExistencias, regresarConsumo } from '../cuentas/inventario';
import { totalesCuenta } from '../cuentas/totales';
import { lista } from '../registro/tablas';
import type { Linea, TipoAjuste } from '../registro/tipos';
import { registrarBitacora } from '../bitacora/bitacora';
import { cuentaAbierta, cuentaDe, evento, eventosPromo, mutar, nombreMesa, registroActual } from './comunes';

/** A discount the page takes: a finite number ≥ 0, at most 100 for a percentage. */
export function descuentoValido(tipo: unknown, valor: unknown): valor is number {
  if (tipo !== 'porcentaje' && tipo !== 'monto') return false;
  return typeof valor === 'number' && Number.isFinite(valor) && valor >= 0 && (tipo === 'monto' || valor <= 100);
}

const mostrado = (tipo: TipoAjuste, valor: number) => (tipo === 'porcentaje' ? `${valor}%` : `$${valor}`);

/** The share of a base a discount takes, in percent with one decimal; 100 on a base of 0. */
function porcentajeDe(tipo: TipoAjuste, valor: number, base: number): number {
  if (tipo === 'porcentaje') return valor;
  return base > 0 ? Math.round((valor / base) * 1000) / 10 : 100;
}

export function descuentoCuenta(cuentaId: string, tipo: TipoAjuste, valor: number, por: string): boolean {
  const r = registroActual();
  const c = r && cuentaAbierta(r, cuentaId);
  if (!r || !c || !descuentoValido(tipo, valor)) return false;
  const texto = mostrado(tipo, valor);
  registrarBitacora('descuento', `Descuento a la cuenta «${c.nombre}» (mesa ${nombreMesa(r, c)}): ${texto}`, {
    por,
    datos: { cuentaId, tipo, valor, porcentaje: porcentajeDe(tipo, valor, totalesCuenta(r, c).total) },
  });
  mutar((x) => {
    const cuenta = cuentaAbierta(x, cuentaId);
    if (!cuenta) return;
    cuenta.descuentos.push({ id: nuevoId(), tipo, valor, por, hora: ahoraIso() });
    evento(x, cuentaId, por, 'descuento', `Descuento a la cuenta: ${texto}`);
  });
  return true;
}

function lineaViva(lineas: readonly Linea[], id: string): Linea | undefined {
  return lineas.find((l) => l.id === id && l.cancelada == null);
}

export function descuentoLinea(lineaId: string, tipo: TipoAjuste, valor: number, por: string): boolean {
  const r = registroActual();
  const l = r && lineaViva(lista(r, 'lineas'), lineaId);
  if (!r || !l || !cuentaAbierta(r, l.cuentaId) || !descuentoValido(tipo, valor)) return false;
  const texto = `Descuento a ${l.nombreProducto}: ${mostrado(tipo, valor)}`;
  registrarBitacora('descuento', texto, {
    por,
    datos: { lineaId, tipo, valor, porcentaje: porcentajeDe(tipo, valor, num(l.precio)) },
  });
  mutar((x) => {
    const linea = lineaViva(lista(x, 'lineas'), lineaId);
    if (!linea || !cuentaAbierta(x, linea.cuentaId)) return;
    linea.descuento = { tipo, valor, por };
    evento(x, linea.cuentaId, por, 'descuento', texto);
    eventosPromo(x, linea.cuentaId, por);
  });
  return true;
}

export function quitarDescuentos(cuentaId: string, por: string): boolean {
  const r = registroActual();
  if (!r || !cuentaAbierta(r, cuentaId)) return false;
  registrarBitacora('descuento', 'Quitó los descuentos de la cuenta', {
    por,
    datos: { cuentaId, quitar: true, porcentaje: 0 },
  });
  mutar((x) => {
    const cuenta = cuentaAbierta(x, cuentaId);
    if (!cuenta) return;
    cuenta.descuentos = [];
    for (const l of lista(x, 'lineas')) if (l.cuentaId === cuentaId) l.descuento = null;
    evento(x, cuentaId, por, 'descuento', 'Se quitaron los descuentos');
    eventosPromo(x, cuentaId, por);
  });
  return true;
}

/** Cancels lines of open accounts; with alInventario the stock comes back, else it is waste. */
export function cancelarLineas(lineaIds: string[], por: string, alInventario = false): boolean {
  const r = registroActual();
  if (!r) return false;
  const quiero = new Set(lineaIds);
  const cancelables = (lineas: readonly Linea[]) =>
    lineas.filter((l) => quiero.has(l.id) && l.cancelada == null && cuentaDe(r, l.cuentaId)?.estatus === 'abierta');
  const antes = cancelables(lista(r, 'lineas'));
  if (!antes.length) return false;
  const cola = alInventario ? ' (regresó al inventario)' : ' (merma)';
  registrarBitacora('cancelacion', `Canceló ${antes.map((l) => l.nombreProducto).join(', ')}${cola}`, {
    por,
    datos: { n: antes.length, monto: centavos(antes.reduce((s, l) => s + num(l.precio), 0)), merma: !alInventario },
  });
  mutar((x) => {
    const hora = ahoraIso();
    const porCuenta = new Map<string, string[]>();
    for (const l of lista(x, 'lineas')) {
      if (!quiero.has(l.id) || l.cancelada != null || cuentaAbierta(x, l.cuentaId) === undefined) continue;
      l.cancelada = { por, hora, alInventario };
      for (const p of lista(x, 'pedidos')) if (p.lineaId === l.id) p.cancelado = true;
      if (alInventario) {
        // Older lines carry no record of what they took: their product's current links stand in.
        if (Array.isArray(l.consumo)) regresarConsumo(x, l.consumo);
        else {
          const producto = lista(x, 'productos').find((p) => p?.id === l.productoId);
          if (producto) moverExistencias(x, desglosePiezas(x, producto, l.eleccion), 1);
        }
      }
      porCuenta.set(l.cuentaId, [...(porCuenta.get(l.cuentaId) ?? []), l.nombreProducto]);
    }
    for (const [cuentaId, nombres] of porCuenta) {
      evento(x, cuentaId, por, 'cancelacion', `Cancelado: ${nombres.join(', ')}${cola}`);
      eventosPromo(x, cuentaId, por);
    }
  });
  return true;
}
