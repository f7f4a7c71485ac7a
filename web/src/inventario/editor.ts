// The item editor's reading of what was typed: the checks in the order the person sees them, where the
// cost came from, and which products' stock links change.
import { leerNumeroEscrito } from '../comun/escrito';
import { esObjeto, num, textoDe } from '../comun/numeros';
import { descuentosDe, type LineaStock } from '../cuentas/inventario';
import { lista } from '../registro/tablas';
import type { Documento, Registro } from '../registro/tipos';
import type { LigaProducto } from './acciones';

export const MARGEN_BAJO = 30;

/** One editable row: a local key, the chosen item or product, and the quantity as typed. */
export interface Renglon {
  clave: string;
  id: string;
  cantidad: string;
}

export interface Formulario {
  nombre: string;
  existencia: string;
  unidadNombre: string;
  stockMinimo: string;
  costo: string;
  conReceta: boolean;
  rinde: string;
  receta: Renglon[];
  propios: Renglon[];
  enlazados: Renglon[];
}

/** The first problem with a row list under its label, or null. */
function revisarRenglones(etiqueta: string, renglones: readonly Renglon[]): string | null {
  for (const r of renglones) {
    const n = leerNumeroEscrito(r.cantidad);
    if (n === null || !(n > 0)) return `${etiqueta}: cada cantidad debe ser mayor a cero (por ejemplo 1 o 0.5)`;
  }
  if (new Set(renglones.map((r) => r.id)).size !== renglones.length) return `${etiqueta}: hay un renglón repetido`;
  return null;
}

const aLineas = (renglones: readonly Renglon[]): LineaStock[] =>
  renglones.map((r) => ({ id: r.id, cantidad: leerNumeroEscrito(r.cantidad) ?? 0 }));

/**
 * What the editor writes: the item, or the first failure as its toast text. `original` is the item as
 * the editor opened it; `general` whether sections, costs and recipes are on.
 */
export function revisarInsumo(
  r: Registro,
  original: Documento,
  f: Formulario,
  general: boolean,
): { insumo: Documento } | { error: string } {
  const propio = original.propio === true;
  const nombre = f.nombre.trim();
  if (propio && !nombre) return { error: 'Ponle nombre al insumo (por ejemplo «Pan de hamburguesa»)' };
  if (
    propio &&
    lista(r, 'insumos').some(
      (i) => i?.id !== original.id && textoDe(i?.nombre).trim().toLowerCase() === nombre.toLowerCase(),
    )
  )
    return { error: 'Ya hay un registro de inventario con ese nombre' };
  const existencia = leerNumeroEscrito(f.existencia);
  if (existencia === null) return { error: 'La existencia no es un número válido' };
  const minimo = f.stockMinimo.trim() ? leerNumeroEscrito(f.stockMinimo) : null;
  if (f.stockMinimo.trim() && (minimo === null || minimo < 0)) return { error: 'El stock mínimo no es válido' };
  const unidad = f.unidadNombre.trim();
  if (!unidad) return { error: 'Escribe el nombre de la unidad (pieza, orden, kilo…)' };
  const renglones =
    revisarRenglones('Lo que descuenta este producto', f.propios) ??
    revisarRenglones('Productos enlazados', f.enlazados);
  if (renglones) return { error: renglones };
  const insumo: Documento = { ...original, existencia, stockMinimo: minimo, unidadNombre: unidad };
  if (propio) insumo.nombre = nombre;
  if (general) {
    const costo = f.costo.trim() ? leerNumeroEscrito(f.costo) : null;
    if (f.costo.trim() && (costo === null || costo < 0)) return { error: 'El costo no es válido' };
    let rinde = 0;
    if (f.conReceta) {
      const receta = revisarRenglones('Ingredientes del preparado', f.receta);
      if (receta) return { error: receta };
      if (!f.receta.length) return { error: 'Un preparado en casa necesita al menos un ingrediente' };
      if (f.receta.some((x) => x.id === original.id)) return { error: 'Un preparado no puede llevarse a sí mismo' };
      rinde = leerNumeroEscrito(f.rinde) ?? 0;
      if (!(rinde > 0)) return { error: 'Escribe cuánto rinde un lote (mayor a cero)' };
    }
    insumo.costo = costo;
    const origen = origenCosto(original, costo, f.conReceta);
    if (origen) insumo.origenCosto = origen;
    else delete insumo.origenCosto;
    insumo.elaborado = f.conReceta ? { ingredientes: aLineas(f.receta), rinde } : null;
  }
  return { insumo };
}

/** Where a saved cost comes from: a purchase's figure kept as it was is still the purchase's. */
export function origenCosto(original: Documento, costo: number | null, conReceta: boolean): string | undefined {
  if (costo !== null)
    return original.origenCosto === 'compra' && num(original.costo) === costo && typeof original.costo === 'number'
      ? 'compra'
      : 'manual';
  return conReceta ? 'receta' : undefined;
}

const iguales = (a: readonly LineaStock[], b: readonly LineaStock[]) =>
  a.length === b.length && a.every((x, i) => x.id === b[i]!.id && x.cantidad === b[i]!.cantidad);

/** The products whose links the save changes, each with its whole new list. */
export function ligasCalculadas(
  r: Registro,
  insumoId: string,
  propios: readonly Renglon[],
  enlazados: readonly Renglon[],
): LigaProducto[] {
  const salida: LigaProducto[] = [];
  const productos = lista(r, 'productos');
  const suyo = productos.find((p) => p?.id === insumoId && p.tipo !== 'compuesto');
  if (suyo) {
    const nuevas = aLineas(propios);
    if (!Array.isArray(suyo.descuenta) || !iguales(nuevas, descuentosDe(suyo)))
      salida.push({ productoId: suyo.id, descuenta: nuevas });
  }
  const porProducto = new Map(enlazados.map((x) => [x.id, leerNumeroEscrito(x.cantidad) ?? 0] as const));
  for (const p of productos) {
    if (!esObjeto(p) || p.tipo === 'compuesto' || p.id === insumoId) continue;
    const actuales = descuentosDe(p);
    const linea = actuales.find((d) => d.id === insumoId);
    const quiere = porProducto.get(p.id);
    let nuevas: LineaStock[] | null = null;
    if (quiere !== undefined && linea && linea.cantidad !== quiere)
      nuevas = actuales.map((d) => (d.id === insumoId ? { ...d, cantidad: quiere } : d));
    else if (quiere !== undefined && !linea) nuevas = [...actuales, { id: insumoId, cantidad: quiere }];
    else if (quiere === undefined && linea) nuevas = actuales.filter((d) => d.id !== insumoId);
    if (nuevas) salida.push({ productoId: p.id, descuenta: nuevas });
  }
  return salida;
}
