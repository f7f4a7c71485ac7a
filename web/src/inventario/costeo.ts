// Cost and margin of every active product, the inventory's value and the costing workbook.
import { centavos, num, textoDe } from '../comun/numeros';
import { costeador, costoProducto } from '../cuentas/inventario';
import { lista } from '../registro/tablas';
import type { Documento, Registro } from '../registro/tipos';
import { MARGEN_BAJO } from './editor';
import { libroXlsx } from '../marco/archivo';

export type OrdenCosteo = 'margen' | 'costo' | 'nombre';

export interface FilaCosteo {
  producto: Documento;
  precio: number;
  costo: number;
  completo: boolean;
  margen: number;
  porcentaje: number;
}

export function filaCosteo(r: Registro, producto: Documento): FilaCosteo {
  const { costo, completo } = costoProducto(r, producto);
  const precio = num(producto.precio);
  const margen = precio - costo;
  return { producto, precio, costo, completo, margen, porcentaje: precio !== 0 ? (margen / precio) * 100 : 0 };
}

export const margenBajo = (f: Pick<FilaCosteo, 'completo' | 'porcentaje'>) => f.completo && f.porcentaje < MARGEN_BAJO;

/** The rows shown: active products of the category (and its direct subcategories), in the chosen order. */
export function filasCosteo(r: Registro, categoriaId: string, orden: OrdenCosteo): FilaCosteo[] {
  const categorias = new Set(
    categoriaId
      ? [
          categoriaId,
          ...lista(r, 'categorias')
            .filter((c) => c?.padreId === categoriaId)
            .map((c) => c.id),
        ]
      : [],
  );
  const filas = lista(r, 'productos')
    .filter((p) => p && p.activo !== false && (!categoriaId || categorias.has(textoDe(p.categoriaId))))
    .map((p) => filaCosteo(r, p));
  const nombre = (f: FilaCosteo) => textoDe(f.producto.nombre);
  if (orden === 'nombre') return filas.sort((a, b) => nombre(a).localeCompare(nombre(b), 'es'));
  if (orden === 'costo') return filas.sort((a, b) => b.costo - a.costo);
  return filas.sort((a, b) => Number(b.completo) - Number(a.completo) || a.porcentaje - b.porcentaje);
}

export interface Resumen {
  promedio: number | null;
  bajos: number;
  incompletos: number;
  valor: number;
  sinCosto: string[];
}

export function resumenCosteo(r: Registro, filas: readonly FilaCosteo[]): Resumen {
  const completas = filas.filter((f) => f.completo);
  const costo = costeador(r);
  let valor = 0;
  const sinCosto: string[] = [];
  for (const i of lista(r, 'insumos')) {
    const c = costo(textoDe(i?.id));
    if (c === null) sinCosto.push(textoDe(i?.nombre));
    // Negative stock is a counting gap, not value: the tile leaves it out.
    else if (num(i.existencia) > 0) valor += num(i.existencia) * c;
  }
  return {
    promedio: completas.length
      ? Math.round((completas.reduce((s, f) => s + f.porcentaje, 0) / completas.length) * 10) / 10
      : null,
    bajos: completas.filter(margenBajo).length,
    incompletos: filas.length - completas.length,
    valor: centavos(valor),
    sinCosto,
  };
}

/** The two sheets of the costing workbook, as rows. */
export function hojasCosteo(
  r: Registro,
  filas: readonly FilaCosteo[],
): { Costeo: Record<string, unknown>[]; Insumos: Record<string, unknown>[] } {
  const costo = costeador(r);
  return {
    Costeo: filas.map((f) => ({
      Producto: textoDe(f.producto.nombre),
      Precio: f.precio,
      Costo: f.costo,
      'Margen $': centavos(f.margen),
      'Margen %': Math.round(f.porcentaje * 10) / 10,
      'Costo completo': f.completo ? 'sí' : 'falta costo de algún insumo',
    })),
    Insumos: lista(r, 'insumos').map((i) => {
      const c = costo(textoDe(i?.id));
      return {
        Insumo: textoDe(i?.nombre),
        Unidad: textoDe(i?.unidadNombre),
        'Costo por unidad': c ?? '',
        Origen: i?.elaborado ? 'receta' : textoDe(i?.origenCosto),
        Existencia: num(i?.existencia),
        'Valor del inventario': centavos((c ?? 0) * num(i?.existencia)),
      };
    }),
  };
}

export const nombreCosteo = (ahora = new Date()) => `costeo-${ahora.toISOString().slice(0, 10)}.xlsx`;

export function libroCosteo(r: Registro, filas: readonly FilaCosteo[]): Promise<Blob> {
  return libroXlsx(hojasCosteo(r, filas));
}
