// Feature switches: the factory set overlaid with the register's own.
import { esObjeto } from '../comun/numeros';
import type { Registro } from './tipos';

export const FUNCIONES_DE_FABRICA = Object.freeze({
  inventarioGeneral: false,
  proveedores: false,
  clientes: false,
  reservaciones: false,
  servicioRapido: false,
  domicilio: false,
  mesasPorTiempo: false,
  cargosPorArea: false,
  tipoCambio: true,
  antifraude: false,
  tiemposProduccion: false,
  corteAutomatico: false,
  correos: false,
  respaldoProgramado: false,
  metas: false,
});

export type Funcion = keyof typeof FUNCIONES_DE_FABRICA;
export type Funciones = Record<Funcion, boolean>;

export function funciones(r: Pick<Registro, 'ajustes'>): Funciones {
  const propias = esObjeto(r?.ajustes) ? r.ajustes.funciones : undefined;
  const salida: Funciones = { ...FUNCIONES_DE_FABRICA };
  if (esObjeto(propias)) {
    for (const clave of Object.keys(salida) as Funcion[]) {
      const v = propias[clave];
      if (typeof v === 'boolean') salida[clave] = v;
    }
  }
  return salida;
}

export function funcionActiva(r: Pick<Registro, 'ajustes'>, clave: Funcion): boolean {
  return funciones(r)[clave] === true;
}
