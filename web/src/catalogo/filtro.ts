// The catalogue tab's chips and filter: counts per main category, which chip a tap chooses, what is shown.
import { textoDe } from '../comun/numeros';
import type { Categoria, Producto } from './modelo';

/** '' shows every product; SIN_CATEGORIA the ones without one; else a category id. */
export const SIN_CATEGORIA = '__sin';

export function principales(cats: readonly Categoria[]): Categoria[] {
  return cats.filter((c) => !c.padreId);
}

export function subcategorias(cats: readonly Categoria[], padreId: string): Categoria[] {
  return cats.filter((c) => c.padreId === padreId);
}

/** The main category a chosen filter belongs to (itself, or a subcategory's parent). */
export function principalDe(cats: readonly Categoria[], filtro: string): string | null {
  const c = cats.find((x) => x.id === filtro);
  if (!c) return null;
  return c.padreId && cats.some((x) => x.id === c.padreId) ? c.padreId : c.id;
}

/** Products whose category is `id` or one of its direct subcategories. */
function enCategoria(cats: readonly Categoria[], id: string): (p: Producto) => boolean {
  const ids = new Set([id, ...subcategorias(cats, id).map((c) => c.id)]);
  return (p) => p.categoriaId !== null && p.categoriaId !== undefined && ids.has(p.categoriaId);
}

export function cuentaEn(cats: readonly Categoria[], productos: readonly Producto[], id: string): number {
  return productos.filter(enCategoria(cats, id)).length;
}

export function sinCategoria(productos: readonly Producto[]): number {
  return productos.filter((p) => !p.categoriaId).length;
}

export function filtrar(
  cats: readonly Categoria[],
  productos: readonly Producto[],
  filtro: string,
  busqueda: string,
): Producto[] {
  const q = busqueda.trim().toLowerCase();
  let r = productos.slice();
  if (filtro === SIN_CATEGORIA) r = r.filter((p) => !p.categoriaId);
  else if (filtro) r = r.filter(enCategoria(cats, filtro));
  if (q) r = r.filter((p) => textoDe(p.nombre).toLowerCase().includes(q) || textoDe(p.clave).toLowerCase().includes(q));
  return r;
}

/** The filter after tapping a main chip: the chosen main category's own chip clears it. */
export function tocarPrincipal(filtro: string, id: string): string {
  return filtro === id ? '' : id;
}

/** The filter after tapping a subcategory chip: the chosen one goes back to its main category. */
export function tocarSub(cats: readonly Categoria[], filtro: string, id: string): string {
  return filtro === id ? (principalDe(cats, id) ?? '') : id;
}

export function tocarSinCategoria(filtro: string): string {
  return filtro === SIN_CATEGORIA ? '' : SIN_CATEGORIA;
}
