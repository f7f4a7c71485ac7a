// What an account owes. The hub recomputes the same total when it checks a payment and closes a
// shift, reading malformed members the same way: both sides run the shared table of cases.
import { centavos, esObjeto, listaDe, miembro, noNegativo, num, porcentaje, textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Ajustes, Cuenta, Linea, Registro } from '../registro/tipos';

export interface TotalesCuenta {
  bruto: number;
  ajustePromos: number;
  descuentoLineas: number;
  descuentoCuenta: number;
  cargos: number;
  cargosDetalle: { nombre: string; monto: number }[];
  total: number;
}

export interface GrupoPromo {
  /** Σ precio of its lines. */
  suma: number;
  /** The promotion's price once plus the extras of every line, when the price is known. */
  precio: number;
  conocido: boolean;
  lineas: number;
}

/** The promotion a grouped line names: the first whose id is its promoId, or whose name is its promoNombre. */
function promoDe(linea: unknown, promos: readonly unknown[]): unknown {
  const id = textoDe(miembro(linea, 'promoId'));
  const nombre = textoDe(miembro(linea, 'promoNombre'));
  return promos.find((p) => {
    const pid = miembro(p, 'id');
    return (id !== '' && typeof pid === 'string' && pid === id) || textoDe(miembro(p, 'nombre')) === nombre;
  });
}

/** Groups of the given lines by their text promoGrupo, in order of first appearance. */
export function gruposPromo(lineas: readonly unknown[], promos: readonly unknown[]): Map<string, GrupoPromo> {
  const grupos = new Map<string, GrupoPromo>();
  for (const l of lineas) {
    const clave = miembro(l, 'promoGrupo');
    if (typeof clave !== 'string') continue;
    let g = grupos.get(clave);
    if (!g) grupos.set(clave, (g = { suma: 0, precio: 0, conocido: false, lineas: 0 }));
    g.suma += num(miembro(l, 'precio'));
    g.lineas += 1;
    // One extra at a time, as the hub adds them: the same sums to the last bit.
    for (const e of listaDe(miembro(l, 'extras'))) g.precio += noNegativo(miembro(e, 'monto'));
    if (g.conocido) continue;
    const pp = miembro(l, 'promoPrecio');
    let precio: number;
    if (typeof pp === 'number') {
      precio = pp;
    } else {
      const p = promoDe(l, promos);
      if (p === undefined) continue; // a later line of the group may bring the price
      precio = num(miembro(p, 'precio'));
    }
    g.precio = noNegativo(precio) + g.precio;
    g.conocido = true;
  }
  return grupos;
}

/** A line's price after its own discount; a line of a promotion group (any non-null promoGrupo) takes none. */
export function precioNetoLinea(linea: unknown): number {
  const precio = num(miembro(linea, 'precio'));
  if (!esObjeto(linea) || linea.promoGrupo != null || linea.descuento == null) return precio;
  const d = linea.descuento;
  const v = num(miembro(d, 'valor'));
  return miembro(d, 'tipo') === 'porcentaje' ? precio * (1 - porcentaje(v) / 100) : Math.max(0, precio - noNegativo(v));
}

/** Whether a line carries a discount of its own (such a line never joins a promotion group). */
export function tieneDescuento(linea: unknown): boolean {
  return esObjeto(linea) && linea.descuento != null;
}

/** The totals of an account over the lines that count for it, in order, and the promotions. */
export function calcularTotales(
  cuenta: unknown,
  lineas: readonly unknown[],
  promos: readonly unknown[],
): TotalesCuenta {
  let bruto = 0;
  for (const l of lineas) bruto += num(miembro(l, 'precio'));

  const grupos = gruposPromo(lineas, promos);
  // The hub walks its groups in key order; the same order gives the same sum to the last bit.
  let ajustePromos = 0;
  for (const clave of [...grupos.keys()].sort()) {
    const g = grupos.get(clave)!;
    if (g.conocido) ajustePromos += Math.max(0, g.suma - g.precio);
  }

  let descuentoLineas = 0;
  for (const l of lineas) {
    if (!esObjeto(l) || l.promoGrupo != null || l.descuento == null) continue;
    descuentoLineas += num(l.precio) - precioNetoLinea(l);
  }

  let resto = bruto - ajustePromos - descuentoLineas;
  let descuentoCuenta = 0;
  for (const d of listaDe(miembro(cuenta, 'descuentos'))) {
    const v = num(miembro(d, 'valor'));
    const x = miembro(d, 'tipo') === 'porcentaje' ? (porcentaje(v) / 100) * resto : Math.min(resto, noNegativo(v));
    resto -= x;
    descuentoCuenta += x;
  }
  const base = Math.max(resto, 0);

  let cargos = 0;
  const cargosDetalle: { nombre: string; monto: number }[] = [];
  for (const c of listaDe(miembro(cuenta, 'cargos'))) {
    const v = num(miembro(c, 'valor'));
    const nombre = textoDe(miembro(c, 'nombre'));
    let monto: number;
    let etiqueta = nombre;
    if (miembro(c, 'tipo') === 'porcentaje') {
      monto = centavos((porcentaje(v) / 100) * base);
      etiqueta = `${nombre} (${porcentaje(v)}%)`;
    } else {
      monto = base > 0 ? centavos(noNegativo(v)) : 0;
    }
    cargos += monto;
    if (monto !== 0) cargosDetalle.push({ nombre: etiqueta, monto });
  }
  return {
    bruto,
    ajustePromos,
    descuentoLineas,
    descuentoCuenta,
    cargos,
    cargosDetalle,
    total: centavos(base + cargos),
  };
}

/** Lines of an account whose cancelada is absent or null, in register order. */
export function lineasVivas(r: Pick<Registro, 'lineas'>, cuentaId: string): Linea[] {
  return lista(r, 'lineas').filter((l) => esObjeto(l) && l.cuentaId === cuentaId && l.cancelada == null);
}

export function totalesCuenta(r: Pick<Registro, 'lineas' | 'promos'>, cuenta: Cuenta): TotalesCuenta {
  return calcularTotales(cuenta, lineasVivas(r, cuenta?.id), lista(r, 'promos'));
}

/** Amount per live line, summing to the total without area charges (products sold). */
export function importesPorLinea(r: Registro, cuenta: Cuenta): Record<string, number> {
  const lineas = lineasVivas(r, cuenta?.id);
  return repartirImportes(cuenta, lineas, lista(r, 'promos'));
}

export function repartirImportes(
  cuenta: unknown,
  lineas: readonly Linea[],
  promos: readonly unknown[],
): Record<string, number> {
  const t = calcularTotales(cuenta, lineas, promos);
  const grupos = gruposPromo(lineas, promos);
  const brutos: [string, number][] = lineas.map((l) => {
    const g = typeof l.promoGrupo === 'string' ? grupos.get(l.promoGrupo) : undefined;
    if (!g) return [l.id, precioNetoLinea(l)];
    if (!g.conocido) return [l.id, num(l.precio)];
    return [l.id, g.suma !== 0 ? g.precio * (num(l.precio) / g.suma) : g.precio / g.lineas];
  });
  const suma = brutos.reduce((s, [, x]) => s + x, 0);
  const factor = suma !== 0 ? (t.total - t.cargos) / suma : 0;
  const salida: Record<string, number> = {};
  for (const [id, x] of brutos) salida[id] = x * factor;
  return salida;
}

/** Pesos per dollar in use, or null. */
export function tipoCambioVigente(ajustes: Ajustes | null | undefined): number | null {
  const tc = miembro(ajustes, 'tipoCambio');
  if (!esObjeto(tc)) return null;
  const positivo = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : null);
  const manual = positivo(tc.manual);
  const oficial = positivo(miembro(tc.oficial, 'valor'));
  return tc.fuente === 'manual' ? (manual ?? oficial) : (oficial ?? manual);
}
