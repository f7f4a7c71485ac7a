// The register every page benchmark starts from: empty lists and 20 saved tables, with what the bench
// brings of its own on top.
import type { Registro } from '../../src/registro/tipos';

export function registroDeBanco(propio: Partial<Registro> & Pick<Registro, 'ajustes'>): Registro {
  return {
    rev: 1,
    empleados: [],
    estaciones: [],
    categorias: [],
    productos: [],
    insumos: [],
    promos: [],
    secciones: [],
    mesas: Array.from({ length: 20 }, (_, i) => ({
      id: `mesa-${i}`,
      nombre: String(i + 1),
      orden: i + 1,
      guardada: true,
      abiertaPor: null,
      seccionId: null,
      pos: null,
    })),
    turno: null,
    cuentas: [],
    lineas: [],
    pedidos: [],
    eventos: [],
    gastos: [],
    checadas: [],
    jornadas: [],
    cortes: [],
    ...propio,
  } as Registro;
}
