// Automatic promotions: which lines of an account form a group, rewritten after every change of
// its lines, and the preview of what a cart would form.
import { nuevoId } from '../comun/ids';
import { esObjeto, listaDe, miembro, num, textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Linea, Promo, Registro } from '../registro/tipos';
import { lineasVivas, tieneDescuento } from './totales';

/** Steps of one search; past them the search gives up and answers no match. */
export const TOPE_PASOS = 20_000;
/** Groups one promotion may form on one account. */
export const TOPE_GRUPOS = 50;

/**
 * Indexes (ascending) of free candidates that fill every requisite, or null. Depth-first over the
 * slots, fewest accepted products first; every entry into a slot is one step.
 */
export function emparejarPromo(
  requisitos: unknown,
  productoIds: readonly unknown[],
  libres: readonly boolean[],
): number[] | null {
  const disponibles = libres.filter(Boolean).length;
  const huecos: Set<string>[] = [];
  for (const r of listaDe(requisitos)) {
    const cantidad = Math.floor(num(miembro(r, 'cantidad')));
    if (cantidad <= 0) continue;
    if (huecos.length + cantidad > disponibles) return null; // more slots than free lines: no match
    const acepta = new Set(listaDe(miembro(r, 'productoIds')).filter((x): x is string => typeof x === 'string'));
    for (let i = 0; i < cantidad; i++) huecos.push(acepta);
  }
  if (huecos.length === 0) return null;
  huecos.sort((a, b) => a.size - b.size); // stable

  const n = productoIds.length;
  const tomado = new Array<boolean>(n).fill(false);
  const elegido = new Array<number>(huecos.length).fill(-1);
  let pasos = 1;
  let k = 0;
  let desde = 0;
  for (;;) {
    let i = desde;
    while (i < n && !(libres[i] && !tomado[i] && huecos[k]!.has(productoIds[i] as string))) i++;
    if (i < n) {
      tomado[i] = true;
      elegido[k] = i;
      if (++k === huecos.length) return [...elegido].sort((a, b) => a - b);
      if (++pasos > TOPE_PASOS) return null;
      desde = 0;
    } else {
      if (k === 0) return null;
      k -= 1;
      tomado[elegido[k]!] = false;
      desde = elegido[k]! + 1;
    }
  }
}

function aplicaHoy(p: Promo, dia: number): boolean {
  if (!(p.activa === true && p.autopromo === true && listaDe(p.requisitos).length > 0)) return false;
  const dias = listaDe(p.dias);
  return dias.length === 0 || dias.includes(dia);
}

function diaDeCuenta(r: Pick<Registro, 'cuentas'>, cuentaId: string): number {
  const dia = lista(r, 'cuentas').find((c) => c?.id === cuentaId)?.diaPromo;
  return typeof dia === 'number' ? dia : new Date().getDay();
}

function gruposPorNombre(lineas: readonly Linea[]): Map<string, number> {
  const grupos = new Map<string, Set<string>>();
  for (const l of lineas) {
    if (typeof l.promoGrupo !== 'string') continue;
    const nombre = textoDe(l.promoNombre);
    if (!grupos.has(nombre)) grupos.set(nombre, new Set());
    grupos.get(nombre)!.add(l.promoGrupo);
  }
  return new Map([...grupos].map(([k, v]) => [k, v.size]));
}

/**
 * Regroups the account's live lines (inside a mutation: the lines are changed in place) and
 * answers the texts of the account events to write, gained groups first, then lost ones.
 */
export function aplicarPromos(r: Registro, cuentaId: string): string[] {
  const vivas = lineasVivas(r, cuentaId);
  const antes = gruposPorNombre(vivas);
  for (const l of vivas) {
    l.promoGrupo = null;
    l.promoNombre = null;
    l.promoId = null;
    l.promoPrecio = null;
  }
  const dia = diaDeCuenta(r, cuentaId);
  const productos = vivas.map((l) => l.productoId);
  for (const p of lista(r, 'promos')) {
    if (!esObjeto(p) || !aplicaHoy(p, dia)) continue;
    for (let g = 0; g < TOPE_GRUPOS; g++) {
      const libres = vivas.map((l) => l.promoGrupo == null && !tieneDescuento(l));
      const m = emparejarPromo(p.requisitos, productos, libres);
      if (!m) break;
      const grupo = 'pg-' + nuevoId();
      for (const i of m) {
        const l = vivas[i]!;
        l.promoGrupo = grupo;
        l.promoNombre = textoDe(p.nombre);
        l.promoId = textoDe(p.id);
        l.promoPrecio = typeof p.precio === 'number' && Number.isFinite(p.precio) ? p.precio : null;
      }
    }
  }
  const despues = gruposPorNombre(vivas);
  const textos: string[] = [];
  for (const [nombre, n] of despues) {
    const ganados = n - (antes.get(nombre) ?? 0);
    if (ganados > 0) textos.push(`Se aplicó sola la promo «${nombre}» (×${ganados})`);
  }
  for (const [nombre, n] of antes) {
    if ((despues.get(nombre) ?? 0) < n)
      textos.push(`Se deshizo la promo «${nombre}»: sus productos vuelven a precio normal`);
  }
  return textos;
}

/** A cart piece as the preview reads it. */
export interface PiezaCarrito {
  uid: string;
  producto: { id: string } & Record<string, unknown>;
}

/** Cart piece uid → name of the promotion it would form with the account's undiscounted live lines. */
export function previsualizarPromos(
  r: Pick<Registro, 'lineas' | 'cuentas' | 'promos'>,
  cuentaId: string,
  carrito: readonly PiezaCarrito[],
): Record<string, string> {
  const lineas = lineasVivas(r, cuentaId).filter((l) => !tieneDescuento(l));
  const piezas = listaDe(carrito).filter(esObjeto) as unknown as PiezaCarrito[];
  const productos = [...lineas.map((l) => l.productoId), ...piezas.map((p) => miembro(p.producto, 'id'))];
  const libres = productos.map(() => true);
  const dia = diaDeCuenta(r, cuentaId);
  const salida: Record<string, string> = {};
  for (const p of lista(r, 'promos')) {
    if (!esObjeto(p) || !aplicaHoy(p, dia)) continue;
    for (let g = 0; g < TOPE_GRUPOS; g++) {
      const m = emparejarPromo(p.requisitos, productos, libres);
      if (!m) break;
      for (const i of m) {
        libres[i] = false;
        if (i >= lineas.length) salida[textoDe(piezas[i - lineas.length]!.uid)] = textoDe(p.nombre);
      }
    }
  }
  return salida;
}
