// The catalogue's documents as this page writes them, their fixed tables, and the texts several tabs share.
import { textoDe } from '../comun/numeros';
import { nuevoId } from '../comun/ids';
import type { Documento, Estacion, Promo, Registro } from '../registro/tipos';

export interface Categoria extends Documento {
  nombre: string;
  padreId: string | null;
}

export interface OpcionEleccion {
  nombre: string;
  precio: number;
}

export interface GrupoEleccion {
  id: string;
  nombre: string;
  max: number;
  obligatorio: boolean;
  opciones: OpcionEleccion[];
}

export interface GrupoOpciones {
  id: string;
  nombre: string;
  cantidad: number;
  elegibles: { productoId: string; extra: number }[];
}

export interface Producto extends Documento {
  nombre: string;
  clave: string;
  descripcion: string;
  precio: number;
  categoriaId: string | null;
  tipo: 'unico' | 'compuesto';
  estacionId: string | null;
  activo: boolean;
  fotoUrl: string | null;
  fotoVisible: boolean;
  ingredientes: string[];
  extras: { nombre: string; precio: number }[];
  opciones: GrupoEleccion[];
  componentes: { productoId: string; cantidad: number }[];
  grupos: GrupoOpciones[];
  consumo: { deId: string | null; cantidad: number };
  descuenta?: { id: string; cantidad: number }[];
}

export const ICONOS_ESTACION = Object.freeze([
  '🍳',
  '🍺',
  '🍣',
  '🍕',
  '🍔',
  '🍰',
  '🍹',
  '☕',
  '🌮',
  '🍗',
  '🥩',
  '🍟',
  '🥗',
  '🍜',
  '🍤',
  '🍴',
]);
export const COLORES_ESTACION = Object.freeze([
  '#fb923c',
  '#2dd4bf',
  '#a78bfa',
  '#f472b6',
  '#4ade80',
  '#5aa7ff',
  '#fbbf24',
  '#f87171',
]);
export const DIAS_SEMANA = Object.freeze([
  { n: 1, corto: 'Lun', largo: 'lunes' },
  { n: 2, corto: 'Mar', largo: 'martes' },
  { n: 3, corto: 'Mié', largo: 'miércoles' },
  { n: 4, corto: 'Jue', largo: 'jueves' },
  { n: 5, corto: 'Vie', largo: 'viernes' },
  { n: 6, corto: 'Sáb', largo: 'sábado' },
  { n: 0, corto: 'Dom', largo: 'domingo' },
]);

export function textoDias(dias: readonly number[] | null | undefined): string {
  const elegidos = DIAS_SEMANA.filter((d) => dias?.includes(d.n));
  if (!dias?.length || elegidos.length === 7) return 'Todos los días';
  if (elegidos.length === 1) return `Solo los ${elegidos[0]!.largo}`;
  return elegidos.map((d) => d.corto).join(' · ');
}

export function categoriasDe(r: Pick<Registro, 'categorias'>): Categoria[] {
  return (r.categorias ?? []).filter((c) => c && typeof c.id === 'string') as Categoria[];
}

export function productosDe(r: Pick<Registro, 'productos'>): Producto[] {
  return (r.productos ?? []).filter((p) => p && typeof p.id === 'string') as Producto[];
}

/** "{parent} → {name}" for a subcategory, the name for a main one, "Sin categoría" when none or gone. */
export function rutaCategoria(categorias: readonly Categoria[], id: string | null | undefined): string {
  const c = id ? categorias.find((x) => x.id === id) : undefined;
  if (!c) return 'Sin categoría';
  const padre = c.padreId ? categorias.find((x) => x.id === c.padreId) : undefined;
  return padre ? `${textoDe(padre.nombre)} → ${textoDe(c.nombre)}` : textoDe(c.nombre);
}

export function productoNuevo(r: Pick<Registro, 'estaciones'> | null): Producto {
  return {
    id: 'p-' + nuevoId(),
    nombre: '',
    clave: '',
    precio: 0,
    categoriaId: null,
    tipo: 'unico',
    estacionId: r?.estaciones?.[0]?.id ?? null,
    ingredientes: [],
    extras: [],
    componentes: [],
    grupos: [],
    consumo: { deId: null, cantidad: 1 },
    descripcion: '',
    opciones: [],
    fotoUrl: null,
    fotoVisible: true,
    activo: true,
  };
}

/** Fills the members an older product may lack, so the editor always saves a whole product. */
export function productoCompleto(r: Pick<Registro, 'estaciones'> | null, p: Documento): Producto {
  const base = productoNuevo(r);
  const copia = JSON.parse(JSON.stringify(p)) as Partial<Producto>;
  const lista = <T>(v: T[] | undefined): T[] => (Array.isArray(v) ? v : []);
  return {
    ...base,
    ...copia,
    id: p.id,
    estacionId: copia.estacionId ?? null,
    categoriaId: copia.categoriaId ?? null,
    ingredientes: lista(copia.ingredientes),
    extras: lista(copia.extras),
    opciones: lista(copia.opciones),
    componentes: lista(copia.componentes),
    grupos: lista(copia.grupos),
    consumo: copia.consumo ?? base.consumo,
    fotoUrl: copia.fotoUrl ?? null,
    fotoVisible: copia.fotoVisible !== false,
    activo: copia.activo !== false,
    tipo: copia.tipo === 'compuesto' ? 'compuesto' : 'unico',
  } as Producto;
}

export function estacionNueva(): Estacion {
  return {
    id: 'est-' + nuevoId(),
    nombre: '',
    color: COLORES_ESTACION[0]!,
    icono: ICONOS_ESTACION[0]!,
    kdsActiva: true,
    impresoraActiva: false,
    activa: true,
  };
}

export function promoNueva(): Promo {
  return {
    id: 'promo-' + nuevoId(),
    nombre: '',
    precio: 0,
    activa: true,
    autopromo: true,
    dias: [],
    requisitos: [{ cantidad: 2, productoIds: [] }],
  };
}

/** A typed number: 0 when empty or unreadable, never below `min`. */
export function numeroTecleado(texto: string, min = 0): number {
  const n = Number(texto.trim().replace(',', '.'));
  return Number.isFinite(n) && texto.trim() !== '' ? Math.max(min, n) : min;
}

/** A typed surcharge: the number as typed (negatives too: the hub judges those), 0 when empty or unreadable. */
export function precioTecleado(texto: string): number {
  const n = Number(texto.trim().replace(',', '.'));
  return texto.trim() && Number.isFinite(n) ? n : 0;
}

/** A typed count: an integer, `defecto` when empty, unreadable or below 1. */
export function enteroTecleado(texto: string, defecto = 1): number {
  const n = Math.floor(Number(texto));
  return Number.isFinite(n) && n >= 1 ? n : defecto;
}

/** The product editor's checks and the copy it saves: the first failure's text, or the product. */
export function productoParaGuardar(p: Producto): { error: string } | { producto: Producto } {
  const nombre = textoDe(p.nombre).trim();
  if (!nombre) return { error: 'Ponle nombre al producto' };
  if (p.tipo !== 'compuesto' && !p.estacionId) return { error: 'Elige a qué estación viaja' };
  const clave = textoDe(p.clave).trim().toUpperCase() || textoDe(p.nombre).slice(0, 4).toUpperCase();
  return { producto: { ...p, nombre, clave } };
}

/** A fixed part's quantity: 1 when empty or zero, never below 0.05. */
export function cantidadParte(texto: string): number {
  const n = Number(texto.trim().replace(',', '.'));
  if (!Number.isFinite(n) || n === 0) return 1;
  return Math.max(0.05, n);
}

/** The promotion editor's checks, in order, and the copy it saves. */
export function promoParaGuardar(p: Promo): { error: string } | { promo: Promo } {
  const nombre = textoDe(p.nombre).trim();
  if (!nombre) return { error: 'Ponle nombre a la promo' };
  if (!(p.precio > 0)) return { error: 'Ponle el precio de la promo' };
  if (p.requisitos.some((q) => !q.productoIds.length))
    return { error: 'Cada requisito necesita al menos un producto elegible' };
  return { promo: { ...p, nombre } };
}

/** A promotion's requisites as one line: "2× (A o B) + 1× (C)"; a product gone reads "¿?". */
export function textoRequisitos(p: Promo, productos: readonly Producto[]): string {
  const nombre = (id: string) => productos.find((x) => x.id === id)?.nombre ?? '¿?';
  return (p.requisitos ?? [])
    .map((q) => `${q.cantidad}× (${(q.productoIds ?? []).map(nombre).join(' o ')})`)
    .join(' + ');
}
