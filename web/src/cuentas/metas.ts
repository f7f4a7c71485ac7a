// Progress of the day's, week's and month's sales goals.
import { centavos, esObjeto, listaDe, miembro, num } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Registro } from '../registro/tipos';
import { totalesCuenta } from './totales';

export interface AvanceMeta {
  meta: number;
  venta: number;
  avance: number;
}

export interface AvanceMetas {
  dia: AvanceMeta | null;
  semana: AvanceMeta | null;
  mes: AvanceMeta | null;
}

function sumaPagos(pagos: unknown): number {
  return listaDe(pagos).reduce<number>((s, p) => s + num(miembro(p, 'monto')), 0);
}

/** Sales of the open shift so far: paid accounts by their payments, open ones by their total. */
function ventaEnCurso(r: Pick<Registro, 'turno' | 'cuentas' | 'lineas' | 'promos'>): number {
  const turno = r.turno;
  if (!esObjeto(turno)) return 0;
  let venta = 0;
  for (const c of lista(r, 'cuentas')) {
    if (c?.turnoId !== turno.id || c.estatus === 'fusionada') continue;
    venta += c.estatus === 'pagada' ? sumaPagos(c.pagos) : totalesCuenta(r, c).total;
  }
  return venta;
}

/** Local calendar boundaries of ahora; cut dates are compared with them as ISO texts. */
export function avanceMetas(
  r: Pick<Registro, 'ajustes' | 'cortes' | 'cuentas' | 'lineas' | 'promos' | 'turno'>,
  ahora: Date | number = Date.now(),
): AvanceMetas | null {
  const metas = miembro(r?.ajustes, 'metas');
  const meta = {
    dia: num(miembro(metas, 'diaria')),
    semana: num(miembro(metas, 'semanal')),
    mes: num(miembro(metas, 'mensual')),
  };
  if (!(meta.dia > 0 || meta.semana > 0 || meta.mes > 0)) return null;

  const a = new Date(ahora);
  const dia = new Date(a.getFullYear(), a.getMonth(), a.getDate());
  const semana = new Date(a.getFullYear(), a.getMonth(), a.getDate() - ((a.getDay() + 6) % 7));
  const mes = new Date(a.getFullYear(), a.getMonth(), 1);
  const inicio = { dia: dia.toISOString(), semana: semana.toISOString(), mes: mes.toISOString() };
  const ahoraIso = a.toISOString();

  const enCurso = ventaEnCurso(r);
  const suma = { dia: enCurso, semana: enCurso, mes: enCurso };
  for (const c of lista(r, 'cortes')) {
    const fecha = miembro(c, 'fecha');
    if (typeof fecha !== 'string' || fecha > ahoraIso) continue;
    for (const k of ['dia', 'semana', 'mes'] as const) if (fecha >= inicio[k]) suma[k] += num(miembro(c, 'ventaTotal'));
  }
  const avance = (k: keyof AvanceMetas): AvanceMeta | null =>
    meta[k] > 0
      ? { meta: meta[k], venta: centavos(suma[k]), avance: Math.round((suma[k] / meta[k]) * 1000) / 10 }
      : null;
  return { dia: avance('dia'), semana: avance('semana'), mes: avance('mes') };
}
