// The staff list's texts and the employee editor's checks, apart from the screens so they can be tested.
import { nuevoId } from '../comun/ids';
import { textoDe } from '../comun/numeros';
import { funcionActiva } from '../registro/funciones';
import { lista } from '../registro/tablas';
import type { Registro } from '../registro/tipos';
import { codigoAGuardar, codigoEnUso } from '../acceso/codigos';
import { transporteConCodigos } from '../sincro/zonas';
import type { Empleado } from './acciones';

const ZONAS_FIJAS: Record<string, string> = {
  comedor: '🤵 Comedor',
  admin: '🔐 Administración',
  repartidor: '🛵 Repartidor',
};

export function etiquetaZona(r: Pick<Registro, 'estaciones'>, zona: string): string {
  if (ZONAS_FIJAS[zona]) return ZONAS_FIJAS[zona];
  const e = lista(r, 'estaciones').find((s) => s.id === zona);
  return e ? `${textoDe(e.icono)} ${textoDe(e.nombre)}`.trim() : zona;
}

export function lineaZonas(r: Pick<Registro, 'estaciones'>, e: Empleado): string {
  if (e.esDueno) return 'Acceso total (dueño)';
  const zonas = Array.isArray(e.zonas) ? e.zonas : [];
  return zonas.length ? zonas.map((z) => etiquetaZona(r, z)).join(' · ') : 'Sin zonas asignadas';
}

/** The editor's zone choices, in order; the delivery zone only with deliveries on or already held. */
export function opcionesZona(
  r: Pick<Registro, 'ajustes' | 'estaciones'>,
  zonasActuales: readonly string[],
): { id: string; texto: string }[] {
  const op = [
    { id: 'comedor', texto: '🤵 Comedor (meseros)' },
    { id: 'admin', texto: '🔐 Administración' },
  ];
  if (funcionActiva(r, 'domicilio') || zonasActuales.includes('repartidor'))
    op.push({ id: 'repartidor', texto: '🛵 Repartidor (entregas a domicilio)' });
  for (const s of lista(r, 'estaciones'))
    if (s.activa !== false) op.push({ id: s.id, texto: `${textoDe(s.icono)} ${textoDe(s.nombre)}`.trim() });
  return op;
}

export function empleadoNuevo(): Empleado {
  return { id: 'emp-' + nuevoId(), nombre: '', codigo: '', zonas: ['comedor'], activo: true };
}

export type ResultadoEditor = { error: string } | { empleado: Empleado; limpiarRecuperacion: boolean };

/**
 * The editor's save, checked in order. The code is stored as the hub wants it (typed, the hub hashes it)
 * or hashed here; keeping the code sends an empty text to the hub, or writes back the stored form.
 */
export async function prepararEmpleado(
  r: Registro,
  inicial: Empleado | null,
  nombre: string,
  codigo: string,
  zonas: string[],
): Promise<ResultadoEditor> {
  const limpio = nombre.trim();
  if (!limpio) return { error: 'Ponle nombre' };
  const conservar = inicial !== null && codigo === '';
  if (!conservar && !/^\d{4,6}$/.test(codigo)) return { error: 'El código debe ser de 4 a 6 dígitos' };
  const base = inicial ?? empleadoNuevo();
  // Anyone but the owner (who enters every zone) needs a zone, or the person could never come in.
  if (!base.esDueno && !zonas.length) return { error: 'Elige al menos una zona' };
  if (!conservar && (await codigoEnUso(r, codigo, base.id))) return { error: 'Ese código ya lo usa alguien más' };
  const guardado = conservar ? (transporteConCodigos() ? '' : textoDe(base.codigo)) : await codigoAGuardar(codigo);
  const empleado: Empleado = {
    ...base,
    nombre: limpio,
    codigo: guardado,
    zonas: base.esDueno ? base.zonas : [...zonas],
  };
  return { empleado, limpiarRecuperacion: !!base.esDueno && !conservar && !!r.ajustes.codigoRecuperacion };
}
