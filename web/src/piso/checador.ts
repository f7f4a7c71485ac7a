// The time clock's two documents: marks (`checadas`) and the worked days they close (`jornadas`).
// A worked day's id is "jor-" + its check-in's id, so two check-outs made at once on two devices,
// or a check-out racing the shift close, still write one document.
import { ahoraIso, nuevoId } from '../comun/ids';
import { textoDe } from '../comun/numeros';
import type { Documento, Registro } from '../registro/tipos';
import { aplicar, enAccion, useRegistro } from '../sincro/registro';
import { tokenDeZona } from '../sincro/sesiones';
import { entradaAbierta } from '../sincro/zonas';

export type TipoChecada = 'entrada' | 'salida';

export const SIN_REGISTRO = 'El registro no está listo';
export const YA_EN_CURSO = 'Este miembro del equipo ya tiene un turno laboral en curso';
export const SIN_ENTRADA = 'Este miembro del equipo no tiene una entrada registrada';

/** The local calendar day of an instant, year-month-day with zero padding. */
export function fechaLocal(instante: string): string {
  const d = new Date(instante);
  const dos = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${dos(d.getMonth() + 1)}-${dos(d.getDate())}`;
}

function minutosEntre(entrada: string, salida: string): number {
  const m = Math.round((Date.parse(salida) - Date.parse(entrada)) / 60_000);
  return Number.isFinite(m) ? Math.max(0, m) : 0;
}

function jornada(r: Registro, entrada: Documento, salida: string, cerradaAuto: boolean): Documento {
  return {
    id: `jor-${entrada.id}`,
    empleadoId: textoDe(entrada.empleadoId),
    nombre: textoDe(entrada.nombre),
    fecha: fechaLocal(textoDe(entrada.hora)),
    entrada: textoDe(entrada.hora),
    salida,
    minutos: minutosEntre(textoDe(entrada.hora), salida),
    turnoId: r.turno?.id ?? null,
    cerradaAuto,
  };
}

function ponerJornada(r: Registro, j: Documento): void {
  if (!Array.isArray(r.jornadas)) r.jornadas = [];
  const i = r.jornadas.findIndex((x) => x?.id === j.id);
  if (i >= 0) r.jornadas[i] = j;
  else r.jornadas.push(j);
}

/** The mark itself, on a register being changed: null when recorded, else why not. */
export function registrarChecada(
  r: Registro,
  empleado: Documento,
  tipo: TipoChecada,
  verificadaPor: string | null,
  hora = ahoraIso(),
): string | null {
  const abierta = entradaAbierta(r, empleado.id);
  if (tipo === 'entrada' && abierta) return YA_EN_CURSO;
  if (tipo === 'salida' && !abierta) return SIN_ENTRADA;
  if (!Array.isArray(r.checadas)) r.checadas = [];
  r.checadas.push({
    id: nuevoId(),
    empleadoId: empleado.id,
    nombre: textoDe(empleado.nombre),
    tipo,
    hora,
    verificadaPor,
  });
  if (tipo === 'salida' && abierta) ponerJornada(r, jornada(r, abierta, hora, false));
  return null;
}

/** Every open check-in ends now as a worked day closed by the shift close. */
export function cerrarJornadasAbiertas(r: Registro, hora = ahoraIso()): void {
  const empleados = new Set(
    (Array.isArray(r.checadas) ? r.checadas : []).map((c) => textoDe(c?.empleadoId)).filter(Boolean),
  );
  for (const id of empleados) {
    const abierta = entradaAbierta(r, id);
    if (abierta) ponerJornada(r, jornada(r, abierta, hora, true));
  }
}

/**
 * Store action: records the mark (and, for a check-out, its worked day). With a hub the write goes
 * under the employee's short time-clock session, so the hub sees who is marking.
 */
export async function marcarChecada(
  empleado: Documento,
  tipo: TipoChecada,
  verificadaPor: string | null,
): Promise<string | null> {
  const r = useRegistro.getState().r;
  if (!r) return SIN_REGISTRO;
  const previo = registrarChecada(structuredClone(r), empleado, tipo, verificadaPor);
  if (previo) return previo;
  const zona = `checador-${empleado.id}`;
  const sesion = tokenDeZona(zona);
  await enAccion(
    (como) =>
      como(() =>
        aplicar((x) => {
          registrarChecada(x, empleado, tipo, verificadaPor);
        }),
      ),
    sesion ? { zona, sesion } : undefined,
  );
  return null;
}
