// A person's worked days over a period: by calendar days or by shifts, with totals and per-day sums.
import { num, textoDe } from '../comun/numeros';
import { formatoFechaHora } from '../comun/formatos';
import type { Documento, Registro } from '../registro/tipos';

export interface Jornada {
  id: string;
  fecha: string;
  entrada: string;
  salida: string;
  minutos: number;
  turnoId: string | null;
  cerradaAuto: boolean;
}

export function jornadasDe(r: Pick<Registro, 'jornadas'>, empleadoId: string): Jornada[] {
  return (Array.isArray(r.jornadas) ? r.jornadas : [])
    .filter((j: Documento) => j?.empleadoId === empleadoId)
    .map((j) => ({
      id: j.id,
      fecha: textoDe(j.fecha),
      entrada: textoDe(j.entrada),
      salida: textoDe(j.salida),
      minutos: Math.max(0, num(j.minutos)),
      turnoId: typeof j.turnoId === 'string' ? j.turnoId : null,
      cerradaAuto: j.cerradaAuto === true,
    }));
}

export const duracion = (minutos: number): string => `${Math.floor(minutos / 60)} h ${minutos % 60} min`;

/** "2025-03-01" → "01/03/2025". */
export const fechaCorta = (f: string): string => f.split('-').reverse().join('/');

export type Filtro = { modo: 'fechas'; desde: string; hasta: string } | { modo: 'turnos'; turnos: readonly string[] };

export interface Resumen {
  jornadas: Jornada[];
  total: number;
  dias: { fecha: string; minutos: number }[];
}

export function resumir(todas: readonly Jornada[], filtro: Filtro): Resumen {
  const elegidas = todas
    .filter((j) =>
      filtro.modo === 'fechas'
        ? j.fecha >= filtro.desde && j.fecha <= filtro.hasta
        : j.turnoId !== null && filtro.turnos.includes(j.turnoId),
    )
    .sort((a, b) => (a.entrada < b.entrada ? 1 : a.entrada > b.entrada ? -1 : 0));
  const porDia = new Map<string, number>();
  for (const j of elegidas) porDia.set(j.fecha, (porDia.get(j.fecha) ?? 0) + j.minutos);
  const dias = [...porDia].map(([fecha, minutos]) => ({ fecha, minutos })).sort((a, b) => (a.fecha < b.fecha ? 1 : -1));
  return { jornadas: elegidas, total: elegidas.reduce((s, j) => s + j.minutos, 0), dias };
}

export interface ChipTurno {
  id: string;
  texto: string;
}

/** Shifts the person worked in (plus the open one), newest first, numbered up from the oldest. */
export function turnosDe(r: Pick<Registro, 'turno'>, todas: readonly Jornada[]): ChipTurno[] {
  const hora = new Map<string, string>();
  for (const j of todas) if (j.turnoId && !hora.has(j.turnoId)) hora.set(j.turnoId, j.entrada);
  const abierto = r.turno?.id ?? null;
  if (abierto) hora.set(abierto, textoDe(r.turno!.horaApertura));
  const orden = [...hora].sort((a, b) => (a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : 0));
  let n = 0;
  const chips = orden.map(([id, h]) => {
    if (id === abierto) return { id, texto: '● en curso' };
    n += 1;
    return { id, texto: `Turno ${n} · ${formatoFechaHora(h).split(' · ')[0]}` };
  });
  return chips.reverse();
}

export function archivoHoras(nombre: string, filtro: Filtro): string {
  const base = 'horas-' + nombre.toLowerCase().replace(/\s+/g, '-');
  return filtro.modo === 'fechas' ? `${base}-${filtro.desde}_${filtro.hasta}` : `${base}-turnos`;
}
