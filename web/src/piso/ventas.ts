// The shift's sales as the sales panel and the ranking read them.
import { centavos, num } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Cuenta, Registro } from '../registro/tipos';
import { indicesDe, totalDe } from './resumen';

export type VistaVentas = 'total' | 'abiertas' | 'pagadas';

export interface VentasTurno {
  monto: number;
  cuentas: { cuenta: Cuenta; monto: number }[];
  propinas: number;
  /** A method is chosen while open accounts are in view: they have no method yet. */
  nota: boolean;
}

function delTurno(r: Registro): Cuenta[] {
  const id = r.turno?.id;
  return id ? lista(r, 'cuentas').filter((c) => c?.turnoId === id && c.estatus !== 'fusionada') : [];
}

/** null without an open shift. `metodo` null is "Todo". */
// One result per register and filter, and the previous one again while nothing it lists moved: the
// panel selects it, and a ticket or a row it does not list renders nothing.
const ventasHechas = new WeakMap<Registro, Map<string, VentasTurno | null>>();
const ventasAnteriores = new Map<string, VentasTurno>();

const mismasVentas = (a: VentasTurno, b: VentasTurno) =>
  a.monto === b.monto &&
  a.propinas === b.propinas &&
  a.nota === b.nota &&
  a.cuentas.length === b.cuentas.length &&
  a.cuentas.every((x, i) => x.cuenta === b.cuentas[i]!.cuenta && x.monto === b.cuentas[i]!.monto);

export function ventasDelTurno(r: Registro, vista: VistaVentas, metodo: string | null): VentasTurno | null {
  const clave = `${vista}|${metodo ?? ''}`;
  let hechas = ventasHechas.get(r);
  if (!hechas) ventasHechas.set(r, (hechas = new Map<string, VentasTurno | null>()));
  if (hechas.has(clave)) return hechas.get(clave)!;
  let v = calcularVentas(r, vista, metodo);
  const antes = ventasAnteriores.get(clave);
  if (v && antes && mismasVentas(antes, v)) v = antes;
  else if (v) ventasAnteriores.set(clave, v);
  hechas.set(clave, v);
  return v;
}

function calcularVentas(r: Registro, vista: VistaVentas, metodo: string | null): VentasTurno | null {
  if (!r.turno) return null;
  const todas = delTurno(r);
  const cuentas: VentasTurno['cuentas'] = [];
  for (const c of todas) {
    const abierta = c.estatus === 'abierta';
    const pagada = c.estatus === 'pagada';
    if ((vista === 'abiertas' && !abierta) || (vista === 'pagadas' && !pagada)) continue;
    let monto = 0;
    if (abierta) monto = metodo === null ? totalDe(r, c) : 0;
    else if (pagada) {
      for (const p of Array.isArray(c.pagos) ? c.pagos : [])
        if (metodo === null || p?.metodo === metodo) monto += num(p?.monto);
    }
    monto = centavos(monto);
    if (monto > 0 || metodo === null) cuentas.push({ cuenta: c, monto });
  }
  const propinas = centavos(todas.filter((c) => c.estatus === 'pagada').reduce((s, c) => s + num(c.propinaTarjeta), 0));
  return {
    monto: centavos(cuentas.reduce((s, x) => s + x.monto, 0)),
    cuentas,
    propinas,
    nota: metodo !== null && vista !== 'pagadas',
  };
}

/** Who captured the most this shift: at most five, highest first; empty when off, without a shift or a sale. */
type FilaRanking = { nombre: string; monto: number };

// One ranking per register, and the previous one again while no seller's amount moved: the panel
// selects it, and a ticket or another table's change renders nothing.
const rankings = new WeakMap<Registro, FilaRanking[]>();
let rankingAnterior: FilaRanking[] = [];

export function rankingTurno(r: Registro): FilaRanking[] {
  let filas = rankings.get(r);
  if (filas) return filas;
  filas = calcularRanking(r);
  const a = rankingAnterior;
  if (filas.length !== a.length || filas.some((f, i) => f.nombre !== a[i]!.nombre || f.monto !== a[i]!.monto))
    rankingAnterior = filas;
  rankings.set(r, rankingAnterior);
  return rankingAnterior;
}

function calcularRanking(r: Registro): FilaRanking[] {
  if (r.ajustes?.rankingActivo !== true || !r.turno) return [];
  const ix = indicesDe(r);
  const por = new Map<string, number>();
  for (const c of delTurno(r)) {
    for (const l of ix.lineasVivas.get(c.id) ?? []) {
      const quien = String(l.capturadoPor ?? '') || '—';
      por.set(quien, (por.get(quien) ?? 0) + num(l.precio));
    }
  }
  return [...por]
    .map(([nombre, monto]) => ({ nombre, monto: centavos(monto) }))
    .filter((x) => x.monto > 0)
    .sort((a, b) => b.monto - a.monto)
    .slice(0, 5);
}

/** The chip of a payment method. */
export function iconoMetodo(metodo: string): string {
  if (metodo === 'Efectivo') return '💵';
  return metodo.toLowerCase().includes('tarjeta') ? '💳' : '🔁';
}
