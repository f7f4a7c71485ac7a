// The catalogue's store actions: products, categories, promotions and stations. Each goes through the
// store's one road (`mutar` → `aplicar`); log entries are written before the change, as the floor's are.
import { listaDe, num, textoDe } from '../comun/numeros';
import type { Documento, Estacion, Promo, Registro } from '../registro/tipos';
import { copiaJson, lista, ponerPorId } from '../registro/tablas';
import { registrarBitacora } from '../bitacora/bitacora';
import { dinero, mutar, registroActual } from '../acciones/comunes';
import type { Categoria, Producto } from './modelo';

/** A single product's own stock item: created when missing, else renamed after the product. */
export function insumoDeProducto(r: Registro, p: Producto): void {
  if (p.tipo === 'compuesto') return;
  const insumos = lista(r, 'insumos');
  const item = insumos.find((i) => i?.id === p.id);
  if (item) item.nombre = p.nombre;
  else
    r.insumos = [
      ...insumos,
      { id: p.id, nombre: p.nombre, modo: 'unidad', unidadNombre: 'pieza', existencia: 0, stockMinimo: null },
    ];
}

export function guardarProducto(producto: Producto): void {
  const r = registroActual();
  if (!r) return;
  const p = copiaJson(producto);
  const antes = lista(r, 'productos').find((x) => x?.id === p.id);
  if (!antes) registrarBitacora('catalogo', `Dio de alta el producto «${p.nombre}» a ${dinero(p.precio)}`);
  else if (num(antes.precio) !== num(p.precio))
    registrarBitacora(
      'cambio-precio',
      `Cambió el precio de «${p.nombre}»: ${dinero(antes.precio)} → ${dinero(p.precio)}`,
      {
        datos: { productoId: p.id, antes: num(antes.precio), despues: num(p.precio) },
      },
    );
  mutar((x) => {
    x.productos = ponerPorId(lista(x, 'productos'), p as Documento);
    insumoDeProducto(x, p);
  });
}

export function eliminarProducto(id: string): void {
  const r = registroActual();
  if (!r) return;
  const p = lista(r, 'productos').find((x) => x?.id === id);
  if (p) registrarBitacora('catalogo', `Borró el producto «${textoDe(p.nombre)}»`);
  mutar((x) => {
    x.productos = lista(x, 'productos').filter((y) => y?.id !== id);
    x.insumos = lista(x, 'insumos').filter((y) => y?.id !== id);
  });
}

export function guardarCategoria(categoria: Categoria): void {
  const c = copiaJson(categoria);
  mutar((x) => {
    x.categorias = ponerPorId(lista(x, 'categorias'), c as Documento);
  });
}

/** Takes the category, its subcategories, and the category off the products directly in it. */
export function eliminarCategoria(id: string): void {
  mutar((x) => {
    x.categorias = lista(x, 'categorias').filter((c) => c?.id !== id && c?.padreId !== id);
    for (const p of lista(x, 'productos')) if (p?.categoriaId === id) p.categoriaId = null;
  });
}

export function guardarPromo(promo: Promo): void {
  const p = copiaJson(promo);
  mutar((x) => {
    x.promos = ponerPorId(lista(x, 'promos'), p);
  });
}

export function eliminarPromo(id: string): void {
  mutar((x) => {
    x.promos = lista(x, 'promos').filter((p) => p?.id !== id);
  });
}

export function guardarEstacion(estacion: Estacion): void {
  const e = copiaJson(estacion);
  mutar((x) => {
    x.estaciones = ponerPorId(lista(x, 'estaciones'), e);
  });
}

/** Takes the station off its products, employees' zones and the printers assigned to it. */
export function eliminarEstacion(id: string): void {
  mutar((x) => {
    x.estaciones = lista(x, 'estaciones').filter((e) => e?.id !== id);
    for (const p of lista(x, 'productos')) if (p?.estacionId === id) p.estacionId = null;
    for (const e of lista(x, 'empleados'))
      if (Array.isArray(e?.zonas) && e.zonas.includes(id)) e.zonas = (e.zonas as unknown[]).filter((z) => z !== id);
    const impresoras = x.ajustes?.impresoras;
    if (Array.isArray(impresoras) && impresoras.some((i) => (i as Record<string, unknown>)?.estacionId === id))
      x.ajustes.impresoras = listaDe(impresoras).filter((i) => (i as Record<string, unknown>)?.estacionId !== id);
  });
}

export const accionesCatalogo = Object.freeze({
  guardarProducto,
  eliminarProducto,
  guardarCategoria,
  eliminarCategoria,
  guardarPromo,
  eliminarPromo,
  guardarEstacion,
  eliminarEstacion,
});
