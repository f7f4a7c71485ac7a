// A year's backup file (365 cuts of 200 tickets each) and the check a chosen file goes through.
import { armarRespaldo } from '../../src/respaldo/respaldo';
import { validarRespaldo } from '../../src/respaldo/restaurar';
import type { Corte, Registro } from '../../src/registro/tipos';
import { unAnioDeCortes } from './cortes_anio';

export { validarRespaldo };

export function textoDeUnAnio(): string {
  const registro = {
    rev: 1,
    ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' } },
    empleados: [],
    estaciones: [],
    categorias: [],
    productos: [],
    insumos: [],
    promos: [],
    secciones: [],
    mesas: [],
    turno: null,
    cuentas: [],
    lineas: [],
    pedidos: [],
    eventos: [],
    gastos: [],
    checadas: [],
    jornadas: [],
    cortes: unAnioDeCortes() as unknown as Corte[],
  } as Registro;
  return JSON.stringify(armarRespaldo(registro), null, 1);
}
