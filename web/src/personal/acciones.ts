// Staff, zones and the tables' layout: the writers of `empleados`, `secciones` and the layout members of
// `mesas`. Codes arrive here already in their stored form (see `codigoAGuardar`): never in clear.
import { nuevoId } from '../comun/ids';
import { num, textoDe } from '../comun/numeros';
import { copiaJson, lista, ponerPorId } from '../registro/tablas';
import type { Documento, Mesa, Registro } from '../registro/tipos';
import { registrarBitacora } from '../bitacora/bitacora';
import { mesaDe, mutar, registroActual, siguienteOrden } from '../acciones/comunes';

export { siguienteOrden };

export interface Empleado extends Documento {
  nombre: string;
  codigo: string;
  zonas: string[];
  esDueno?: boolean;
  activo: boolean;
}

export interface Seccion extends Documento {
  nombre: string;
  piso?: number;
}

const nombreDe = (e: Documento | undefined): string => textoDe(e?.nombre);

export function guardarEmpleado(empleado: Empleado): void {
  const r = registroActual();
  if (!r) return;
  const viejo = lista(r, 'empleados').find((e) => e?.id === empleado.id);
  const nombre = nombreDe(empleado);
  let texto = `Dio de alta a ${nombre}`;
  if (viejo) {
    const cambio = (viejo.activo !== false) !== (empleado.activo !== false);
    texto = cambio ? `${empleado.activo !== false ? 'Activó' : 'Desactivó'} a ${nombre}` : `Editó a ${nombre}`;
  }
  registrarBitacora('personal', texto);
  mutar((x) => {
    x.empleados = ponerPorId(x.empleados, copiaJson(empleado));
  });
}

export function guardarSeccion(id: string | null, nombre: string, piso = 1): void {
  if (!registroActual()) return;
  mutar((x) => {
    if (id === null) {
      x.secciones.push({ id: 'sec-' + nuevoId(), nombre, piso });
      return;
    }
    const s = x.secciones.find((y) => y?.id === id);
    if (s) Object.assign(s, { nombre, piso });
  });
}

/** Refused (false) while a shift is open: the tables of an open shift keep the zone they were opened in. */
export function eliminarSeccion(id: string): boolean {
  const r = registroActual();
  if (!r || r.turno) return false;
  return (
    mutar((x) => {
      if (x.turno) return false;
      x.secciones = x.secciones.filter((s) => s?.id !== id);
      for (const m of lista(x, 'mesas')) if (m.seccionId === id) m.seccionId = null;
      return true;
    }) ?? false
  );
}

export function guardarMesa(mesa: Mesa): void {
  if (!registroActual()) return;
  mutar((x) => {
    const copia = copiaJson(mesa);
    const i = x.mesas.findIndex((m) => m?.id === mesa.id);
    if (i >= 0) x.mesas[i] = copia;
    else x.mesas.push({ ...copia, orden: siguienteOrden(x) });
    x.mesas.sort((a, b) => num(a.orden) - num(b.orden));
    const cuentas = new Set(
      lista(x, 'cuentas')
        .filter((c) => c.mesaId === mesa.id)
        .map((c) => c.id),
    );
    for (const p of lista(x, 'pedidos')) if (cuentas.has(p.cuentaId)) p.mesaNombre = copia.nombre;
  });
}

export function cuentasAbiertasDe(r: Pick<Registro, 'cuentas'>, mesaId: string): number {
  return lista(r, 'cuentas').filter((c) => c.mesaId === mesaId && c.estatus === 'abierta').length;
}

export function eliminarMesa(id: string): boolean {
  const r = registroActual();
  if (!r || !mesaDe(r, id) || cuentasAbiertasDe(r, id) > 0) return false;
  return (
    mutar((x) => {
      if (cuentasAbiertasDe(x, id) > 0) return false;
      x.mesas = x.mesas.filter((m) => m?.id !== id);
      return true;
    }) ?? false
  );
}

export function asignarSeccion(mesaId: string, seccionId: string | null): void {
  const r = registroActual();
  if (!r || !mesaDe(r, mesaId)) return;
  mutar((x) => {
    mesaDe(x, mesaId)!.seccionId = seccionId;
  });
}

export const accionesPersonal = Object.freeze({
  guardarEmpleado,
  guardarSeccion,
  eliminarSeccion,
  guardarMesa,
  eliminarMesa,
  asignarSeccion,
});

/** The temporary owner code is spent once the owner has a code of their own again. */
export function limpiarRecuperacion(): void {
  if (!registroActual()?.ajustes.codigoRecuperacion) return;
  mutar((x) => {
    x.ajustes.codigoRecuperacion = null;
  });
}
