// The hub's document tables and how the register's members map onto them.
import type { Documento, Registro } from './tipos';

/** The 28 tables, in the order of loads, snapshots and exports. */
export const TABLAS_SERVIDOR = [
  'ajustes',
  'turnos',
  'cortes',
  'empleados',
  'estaciones',
  'categorias',
  'productos',
  'insumos',
  'promos',
  'secciones',
  'mesas',
  'cuentas',
  'lineas',
  'pedidos',
  'eventos',
  'gastos',
  'checadas',
  'jornadas',
  'facturas',
  'seccionesInventario',
  'proveedores',
  'compras',
  'ordenesCompra',
  'equivalencias',
  'clientes',
  'reservaciones',
  'declaraciones',
  'bitacora',
] as const;
export type TablaServidor = (typeof TABLAS_SERVIDOR)[number];

const NO_LISTAS = new Set<TablaServidor>(['ajustes', 'turnos', 'cortes', 'bitacora']);

/** The 24 tables held as lists under the same name in the register. */
export const TABLAS_LISTA = TABLAS_SERVIDOR.filter((t) => !NO_LISTAS.has(t)) as Exclude<
  TablaServidor,
  'ajustes' | 'turnos' | 'cortes' | 'bitacora'
>[];
export type TablaLista = (typeof TABLAS_LISTA)[number];

/** Tables whose rows the page deletes when they leave a list; the others are never deleted by the page. */
export const TABLAS_BORRABLES: readonly TablaLista[] = [
  'estaciones',
  'categorias',
  'productos',
  'insumos',
  'promos',
  'secciones',
  'mesas',
  'gastos',
  'seccionesInventario',
  'proveedores',
  'ordenesCompra',
  'equivalencias',
  'clientes',
];

/** Lists an old or demo register may lack. */
export const LISTAS_OPCIONALES = [
  'facturas',
  'seccionesInventario',
  'proveedores',
  'compras',
  'ordenesCompra',
  'equivalencias',
  'clientes',
  'reservaciones',
  'declaraciones',
] as const;

type ListaDe<K extends keyof Registro> = NonNullable<Registro[K]>;

/** A list of the register, a missing or malformed one read as empty. */
export function lista<K extends TablaLista | 'cortes'>(r: Partial<Pick<Registro, K>>, tabla: K): ListaDe<K> {
  const v = (r as unknown as Record<string, unknown>)[tabla];
  return (Array.isArray(v) ? v : []) as ListaDe<K>;
}

export type { Documento };

/** A deep copy of plain register data (what a document is). */
export function copiaJson<T>(v: T): T {
  return JSON.parse(JSON.stringify(v)) as T;
}

/** The rows with `doc` in place of the row of its id, or appended. */
export function ponerPorId<T extends Documento>(filas: readonly T[], doc: T): T[] {
  const i = filas.findIndex((f) => f?.id === doc.id);
  if (i < 0) return [...filas, doc];
  const nuevas = filas.slice();
  nuevas[i] = doc;
  return nuevas;
}
