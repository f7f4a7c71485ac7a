// Stock readings every screen shares: which items run low and what one unit of an item costs.
import { centavos, esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Documento, Registro } from '../registro/tipos';

const numero = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** Items under their minimum; none while the inventory or its stock alert is off. */
export function insumosBajos(r: Pick<Registro, 'ajustes' | 'insumos'>): Documento[] {
  if (r.ajustes?.inventarioActivo !== true || r.ajustes?.alertaStockActiva === false) return [];
  return lista(r, 'insumos').filter((i) => {
    const minimo = numero(i?.stockMinimo);
    return minimo !== null && num(i.existencia) < minimo;
  });
}

const cuatroDecimales = (x: number) => Math.round(x * 10_000) / 10_000;

function costar(porId: Map<string, Documento>, id: string, enCurso: Set<string>): number | null {
  const insumo = porId.get(id);
  // A recipe that leads back to an item still being costed is a cycle: that branch has no cost.
  if (!insumo || enCurso.has(id)) return null;
  const propio = numero(insumo.costo);
  const receta = esObjeto(insumo.elaborado) ? insumo.elaborado : null;
  const rinde = num(receta?.rinde);
  if (!receta || !(rinde > 0) || insumo.origenCosto === 'manual') return propio;
  enCurso.add(id);
  try {
    let suma = 0;
    for (const ing of listaDe(receta.ingredientes)) {
      const c = costar(porId, textoDe(esObjeto(ing) ? ing.id : ''), enCurso);
      if (c === null) return propio;
      suma += c * num(esObjeto(ing) ? ing.cantidad : 0);
    }
    return cuatroDecimales(suma / rinde);
  } finally {
    enCurso.delete(id);
  }
}

/** The cost of one unit of an item: its recipe's when it has one and the cost was not typed, else its own. */
export function costoUnitario(r: Registro, id: string): number | null {
  return costeador(r)(id);
}

/** `costoUnitario` for many items of one register, the items indexed once. */
export function costeador(r: Registro): (id: string) => number | null {
  const porId = new Map(
    lista(r, 'insumos')
      .filter((i) => typeof i?.id === 'string')
      .map((i) => [i.id, i] as const),
  );
  return (id) => costar(porId, id, new Set());
}

/** One stock line: an item and how much of it. */
export interface LineaStock {
  id: string;
  cantidad: number;
}

/** Every stock movement is kept to 9 decimals, so repeated fractions leave no drift. */
export const nueveDecimales = (x: number) => Math.round(x * 1e9) / 1e9 + 0;

const inventarioEncendido = (r: Registro) => r.ajustes?.inventarioActivo === true;

/** What one piece of a single product takes from stock. */
export function descuentosDe(producto: Documento): LineaStock[] {
  if (Array.isArray(producto.descuenta)) {
    const salida: LineaStock[] = [];
    for (const d of producto.descuenta) {
      const id = textoDe(miembroDe(d, 'id'));
      const cantidad = numero(miembroDe(d, 'cantidad'));
      if (id && cantidad !== null && cantidad > 0) salida.push({ id, cantidad });
    }
    return salida;
  }
  const consumo = esObjeto(producto.consumo) ? producto.consumo : {};
  const cantidad = numero(consumo.cantidad);
  return [{ id: textoDe(consumo.deId) || textoDe(producto.id), cantidad: cantidad ?? 1 }];
}

const miembroDe = (v: unknown, clave: string) => (esObjeto(v) ? v[clave] : undefined);

/** Item id → the single products taking it, with their summed quantity. Built once per product list. */
const indices = new WeakMap<readonly Documento[], Map<string, { producto: Documento; cantidad: number }[]>>();

export function indiceDescuentos(r: Registro): Map<string, { producto: Documento; cantidad: number }[]> {
  const productos = lista(r, 'productos');
  let indice = indices.get(productos);
  if (indice) return indice;
  indice = new Map();
  for (const p of productos) {
    if (!esObjeto(p) || p.tipo === 'compuesto') continue;
    const porInsumo = new Map<string, number>();
    for (const d of descuentosDe(p)) porInsumo.set(d.id, (porInsumo.get(d.id) ?? 0) + d.cantidad);
    for (const [id, cantidad] of porInsumo) {
      const filas = indice.get(id) ?? [];
      filas.push({ producto: p, cantidad });
      indice.set(id, filas);
    }
  }
  indices.set(productos, indice);
  return indice;
}

export function productosQueDescuentan(r: Registro, insumoId: string): { producto: Documento; cantidad: number }[] {
  return indiceDescuentos(r).get(insumoId) ?? [];
}

/** The single products one piece consists of. */
export function desglosePiezas(
  r: Registro,
  producto: Documento,
  eleccion: Record<string, unknown> | undefined,
): { producto: Documento; cantidad: number }[] {
  if (producto.tipo !== 'compuesto') return [{ producto, cantidad: 1 }];
  const porId = new Map(lista(r, 'productos').map((p) => [p?.id, p] as const));
  const salida: { producto: Documento; cantidad: number }[] = [];
  for (const c of listaDe(producto.componentes)) {
    const p = porId.get(textoDe(miembroDe(c, 'productoId')));
    if (p) salida.push({ producto: p, cantidad: num(miembroDe(c, 'cantidad')) || 1 });
  }
  for (const g of listaDe(producto.grupos)) {
    const veces = new Map<string, number>();
    for (const id of listaDe(eleccion?.[textoDe(miembroDe(g, 'id'))]))
      if (typeof id === 'string') veces.set(id, (veces.get(id) ?? 0) + 1);
    for (const [id, n] of veces) {
      const p = porId.get(id);
      if (p) salida.push({ producto: p, cantidad: n });
    }
  }
  return salida;
}

/** Takes (−1) or gives back (+1) a breakdown's stock; the unsigned quantities moved, per item. */
export function moverExistencias(
  r: Registro,
  desglose: readonly { producto: Documento; cantidad: number }[],
  signo: 1 | -1,
): LineaStock[] {
  if (!inventarioEncendido(r)) return [];
  const porId = new Map(lista(r, 'insumos').map((i) => [i?.id, i] as const));
  const movido = new Map<string, number>();
  for (const e of desglose) {
    for (const d of descuentosDe(e.producto)) {
      const insumo = porId.get(d.id);
      if (!insumo) continue;
      const cantidad = e.cantidad * d.cantidad;
      insumo.existencia = nueveDecimales(num(insumo.existencia) + signo * cantidad);
      movido.set(d.id, nueveDecimales((movido.get(d.id) ?? 0) + cantidad));
    }
  }
  return [...movido].map(([id, cantidad]) => ({ id, cantidad }));
}

/** Gives a sent line's stock back exactly as it was taken. */
export function regresarConsumo(r: Registro, consumo: readonly unknown[]): void {
  if (!inventarioEncendido(r)) return;
  const porId = new Map(lista(r, 'insumos').map((i) => [i?.id, i] as const));
  for (const c of consumo) {
    const insumo = porId.get(textoDe(miembroDe(c, 'id')));
    if (insumo) insumo.existencia = nueveDecimales(num(insumo.existencia) + num(miembroDe(c, 'cantidad')));
  }
}

export interface PrecioInsumo {
  fecha: string;
  precio: number;
  proveedorId: string | null;
  cantidad: number;
  compraId: string;
}

/** Every purchase line of an item, newest first; cancelled purchases do not count. */
export function preciosDeInsumo(r: Partial<Pick<Registro, 'compras'>>, insumoId: string): PrecioInsumo[] {
  const salida: PrecioInsumo[] = [];
  for (const c of lista(r, 'compras')) {
    if (!esObjeto(c) || c.cancelada) continue;
    for (const l of listaDe(c.renglones)) {
      if (miembroDe(l, 'insumoId') !== insumoId) continue;
      salida.push({
        fecha: textoDe(c.fecha),
        precio: num(miembroDe(l, 'precioUnitario')),
        proveedorId: typeof c.proveedorId === 'string' ? c.proveedorId : null,
        cantidad: num(miembroDe(l, 'cantidad')),
        compraId: textoDe(c.id),
      });
    }
  }
  // A stable sort keeps the first found first among equal dates.
  return salida.sort((a, b) => (a.fecha < b.fecha ? 1 : a.fecha > b.fecha ? -1 : 0));
}

export function ultimaCompra(
  r: Partial<Pick<Registro, 'compras'>>,
  insumoId: string,
): { precio: number; fecha: string; proveedorId: string | null } | null {
  const l = preciosDeInsumo(r, insumoId).find((x) => x.cantidad > 0);
  return l ? { precio: l.precio, fecha: l.fecha, proveedorId: l.proveedorId } : null;
}

// Costing every product of a list indexes the items and the products once per list, not once per product.
const costeadores = new WeakMap<readonly Documento[], (id: string) => number | null>();
const productosIndexados = new WeakMap<readonly Documento[], Map<unknown, Documento>>();

function costeadorDe(r: Registro): (id: string) => number | null {
  const insumos = lista(r, 'insumos');
  let c = costeadores.get(insumos);
  if (!c) costeadores.set(insumos, (c = costeador(r)));
  return c;
}

function productosPorId(r: Registro): Map<unknown, Documento> {
  const productos = lista(r, 'productos');
  let m = productosIndexados.get(productos);
  if (!m) productosIndexados.set(productos, (m = new Map(productos.map((p) => [p?.id, p] as const))));
  return m;
}

/** What one piece of a product costs from its stock links, and whether every link had a cost. */
export function costoProducto(r: Registro, producto: Documento): { costo: number; completo: boolean } {
  const costo = costeadorDe(r);
  const porId = productosPorId(r);
  const costar = (p: Documento, enCurso: Set<unknown>): { costo: number; completo: boolean } => {
    if (enCurso.has(p.id)) return { costo: 0, completo: false };
    enCurso.add(p.id);
    try {
      let suma = 0;
      let completo = true;
      if (p.tipo !== 'compuesto') {
        const lineas = descuentosDe(p);
        if (!lineas.length) completo = false;
        for (const l of lineas) {
          const c = costo(l.id);
          if (c === null) completo = false;
          else suma += c * l.cantidad;
        }
        return { costo: suma, completo };
      }
      for (const c of listaDe(p.componentes)) {
        const parte = porId.get(textoDe(miembroDe(c, 'productoId')));
        if (!parte) {
          completo = false;
          continue;
        }
        const k = costar(parte, enCurso);
        if (!k.completo) completo = false;
        suma += k.costo * (num(miembroDe(c, 'cantidad')) || 1);
      }
      for (const g of listaDe(p.grupos)) {
        const elegibles = listaDe(miembroDe(g, 'elegibles'))
          .map((e) => porId.get(textoDe(miembroDe(e, 'productoId'))))
          .filter((x): x is Documento => !!x);
        if (!elegibles.length) continue;
        let total = 0;
        for (const e of elegibles) {
          const k = costar(e, enCurso);
          if (!k.completo) completo = false;
          total += k.costo;
        }
        suma += (total / elegibles.length) * num(miembroDe(g, 'cantidad'));
      }
      return { costo: suma, completo };
    } finally {
      enCurso.delete(p.id);
    }
  };
  const k = costar(producto, new Set());
  return { costo: centavos(k.costo), completo: k.completo };
}

export interface Necesidad {
  id: string;
  nombre: string;
  cantidad: number;
  hay: number;
  unidad: string;
}

/** What producing so many units of a home-made item consumes. */
export function necesidadesProduccion(r: Registro, insumoId: string, unidades: number): Necesidad[] {
  const insumos = lista(r, 'insumos');
  const insumo = insumos.find((i) => i?.id === insumoId);
  const receta = esObjeto(insumo?.elaborado) ? insumo.elaborado : null;
  const rinde = num(receta?.rinde);
  if (!receta || !(rinde > 0) || !(Number.isFinite(unidades) && unidades > 0)) return [];
  const porId = new Map(insumos.map((i) => [i?.id, i] as const));
  return listaDe(receta.ingredientes).map((ing) => {
    const id = textoDe(miembroDe(ing, 'id'));
    const i = porId.get(id);
    return {
      id,
      nombre: textoDe(i?.nombre) || '—',
      cantidad: nueveDecimales((num(miembroDe(ing, 'cantidad')) * unidades) / rinde),
      hay: num(i?.existencia),
      unidad: textoDe(i?.unidadNombre),
    };
  });
}

/** Turns a recipe's ingredients into units of the item (stock may go negative). */
export function aplicarProduccion(r: Registro, insumoId: string, unidades: number): void {
  const insumos = lista(r, 'insumos');
  const insumo = insumos.find((i) => i?.id === insumoId);
  if (!insumo || !esObjeto(insumo.elaborado)) return;
  const porId = new Map(insumos.map((i) => [i?.id, i] as const));
  for (const n of necesidadesProduccion(r, insumoId, unidades)) {
    const i = porId.get(n.id);
    if (i) i.existencia = nueveDecimales(num(i.existencia) - n.cantidad);
  }
  insumo.existencia = nueveDecimales(num(insumo.existencia) + unidades);
}
