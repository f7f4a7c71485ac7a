// The dining-room tab's rules apart from its screens: floors, free cells, bulk names and settings writes.
import { num, textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Mesa, Registro } from '../registro/tipos';
import { cambiarAjustes } from '../ajustes/acciones';
import { medidasMapa, type Lugar, type MedidasMapa } from '../piso/mapa';
import type { Seccion } from './acciones';

export const TAMANOS_PLANO = Object.freeze([
  { nombre: 'Chico', ancho: 5, alto: 5, nota: 'Local pequeño · 25 lugares' },
  { nombre: 'Mediano', ancho: 10, alto: 5, nota: 'Salón alargado · 50 lugares' },
  { nombre: 'Grande', ancho: 10, alto: 8, nota: 'Salón amplio · 80 lugares' },
  { nombre: 'Extra grande', ancho: 20, alto: 20, nota: 'Terraza enorme · 400 lugares' },
]);

export const pisoDeSeccion = (s: Seccion | undefined): number => (s?.piso === 2 ? 2 : 1);

/** The floor of a table: of its place, else of its zone, else 1. */
export function pisoDeMesa(r: Pick<Registro, 'secciones'>, m: Mesa): number {
  if (m.pos && (m.pos.piso === 1 || m.pos.piso === 2)) return m.pos.piso;
  return pisoDeSeccion(lista(r, 'secciones').find((s) => s.id === m.seccionId) as Seccion | undefined);
}

/** The first cell, row by row, that no table but `exceptoId` holds on that floor; null when full. */
export function casillaLibre(
  mesas: readonly Mesa[],
  piso: number,
  ancho: number,
  alto: number,
  exceptoId?: string | null,
): Lugar | null {
  const ocupadas = new Set(
    mesas.filter((m) => m.id !== exceptoId && m.pos && m.pos.piso === piso).map((m) => `${m.pos!.x},${m.pos!.y}`),
  );
  for (let y = 0; y < alto; y++) for (let x = 0; x < ancho; x++) if (!ocupadas.has(`${x},${y}`)) return { piso, x, y };
  return null;
}

/** Where a table ends up when saved on `piso`: its cell there when free, else the first free one, else none. */
export function lugarEnPiso(
  mesas: readonly Mesa[],
  id: string,
  pos: Lugar | null,
  piso: number,
  m: MedidasMapa,
): Lugar | null {
  if (!pos || pos.piso === piso) return pos;
  const ocupada = mesas.some(
    (x) => x.id !== id && x.pos && x.pos.piso === piso && x.pos.x === pos.x && x.pos.y === pos.y,
  );
  return ocupada ? casillaLibre(mesas, piso, m.ancho, m.alto, id) : { piso, x: pos.x, y: pos.y };
}

const clave = (t: string) => t.trim().toLocaleLowerCase('es');

export function nombreRepetido(r: Pick<Registro, 'mesas'>, nombre: string, exceptoId: string): boolean {
  return lista(r, 'mesas').some((m) => m.id !== exceptoId && clave(textoDe(m.nombre)) === clave(nombre));
}

/** The bulk dialog's names (at most 100) and how many of them already exist. */
export function nombresVarias(
  r: Pick<Registro, 'mesas'>,
  prefijo: string,
  de: number,
  a: number,
): { nuevos: string[]; saltados: number } {
  const existentes = new Set(lista(r, 'mesas').map((m) => clave(textoDe(m.nombre))));
  const nuevos: string[] = [];
  let saltados = 0;
  const inicio = Math.max(0, Math.floor(num(de)));
  const fin = Math.min(Math.floor(num(a)), inicio + 99);
  for (let n = inicio; n <= fin; n++) {
    const nombre = `${prefijo.trim()} ${n}`.trim();
    if (existentes.has(clave(nombre))) saltados++;
    else nuevos.push(nombre);
  }
  return { nuevos, saltados };
}

/** A typed map size: an integer within 3..30, 3 when unreadable. */
export function medidaValida(texto: string): number {
  const n = Math.round(Number(texto));
  return Number.isFinite(n) && texto.trim() !== '' ? Math.min(30, Math.max(3, n)) : 3;
}

type Interruptores = 'seccionesActivas' | 'mapaActivo' | 'rankingActivo';

export function ponerInterruptor(clave: Interruptores, valor: boolean): void {
  cambiarAjustes((a) => {
    a[clave] = valor;
  });
}

/** Writes `operacion.mapa` with only the given members changed. */
export function ponerMapa(cambio: Partial<MedidasMapa>): void {
  cambiarAjustes((a) => {
    const operacion = (a.operacion ?? {}) as Record<string, unknown>;
    a.operacion = { ...operacion, mapa: { ...medidasMapa(a), ...cambio } };
  });
}
