// Stock readings every screen shares: which items run low and what one unit of an item costs.
import { esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Documento, Registro } from '../registro/tipos';

const numero = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** Items under their minimum; none while the inventory or its stock alert is off. */
export function insumosBajos(r: Registro): Documento[] {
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
  const porId = new Map(lista(r, 'insumos').filter((i) => typeof i?.id === 'string').map((i) => [i.id, i] as const));
  return (id) => costar(porId, id, new Set());
}
