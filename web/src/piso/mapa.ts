// The table map's geometry, kept pure so the control only wires pointers to it: the grid's size
// from the settings, zoom about a point, the cell under a pointer, what counts as a tap.
import { esObjeto, miembro } from '../comun/numeros';
import type { Ajustes, Documento, Mesa } from '../registro/tipos';

export const CELDA = 46;
export const ZOOM_MIN = 0.3;
export const ZOOM_MAX = 3;
export const DESPLAZAMIENTO_INICIAL = 12;
/** A gesture stops being a tap once one step between two pointer events exceeds this (|dx| + |dy|). */
export const UMBRAL_TOQUE = 3;

export interface Vista {
  zoom: number;
  x: number;
  y: number;
}

export interface Lugar {
  piso: number;
  x: number;
  y: number;
}

export interface MedidasMapa {
  ancho: number;
  alto: number;
  pisos: 1 | 2;
}

export function vistaInicial(): Vista {
  return { zoom: 1, x: DESPLAZAMIENTO_INICIAL, y: DESPLAZAMIENTO_INICIAL };
}

function entre(v: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, v));
}

/** A malformed member (not a number) takes its default; a number is clamped, so no setting breaks the screen. */
export function medidasMapa(ajustes: Ajustes | null | undefined): MedidasMapa {
  const mapa = miembro(miembro(ajustes, 'operacion'), 'mapa');
  const leer = (clave: string, defecto: number, min: number, max: number) => {
    const v = miembro(mapa, clave);
    return typeof v === 'number' && Number.isFinite(v) ? entre(Math.round(v), min, max) : defecto;
  };
  return { ancho: leer('ancho', 10, 3, 30), alto: leer('alto', 8, 3, 30), pisos: leer('pisos', 1, 1, 2) as 1 | 2 };
}

export function acotarZoom(z: number): number {
  return entre(z, ZOOM_MIN, ZOOM_MAX);
}

/** The zoom times `factor` (clamped) about `punto` (frame coordinates): that point stays where it is. */
export function zoomEnPunto(v: Vista, punto: { x: number; y: number }, factor: number): Vista {
  const zoom = acotarZoom(v.zoom * factor);
  const k = zoom / v.zoom;
  return { zoom, x: punto.x - (punto.x - v.x) * k, y: punto.y - (punto.y - v.y) * k };
}

/** The wheel's zoom factor: up to 25 % per event, in for a wheel turned up. */
export function factorRueda(deltaY: number): number {
  const f = Math.min(0.25, Math.abs(deltaY) / 500);
  return deltaY < 0 ? 1 + f : 1 - f;
}

/** The cell under a point given relative to the frame's corner. */
export function celdaEn(punto: { x: number; y: number }, v: Vista): { x: number; y: number } {
  return { x: Math.floor((punto.x - v.x) / v.zoom / CELDA), y: Math.floor((punto.y - v.y) / v.zoom / CELDA) };
}

export function dentroDeLaCuadricula(c: { x: number; y: number }, m: MedidasMapa): boolean {
  return c.x >= 0 && c.y >= 0 && c.x < m.ancho && c.y < m.alto;
}

/** One pointer step that makes a gesture a move instead of a tap. */
export function pasoMueve(dx: number, dy: number): boolean {
  return Math.abs(dx) + Math.abs(dy) > UMBRAL_TOQUE;
}

/** A table's stored place when it lies on the grid and on an existing floor; anything else is no place. */
export function lugarDe(mesa: Mesa, m: MedidasMapa): Lugar | null {
  const p = mesa?.pos;
  if (!esObjeto(p)) return null;
  const { piso, x, y } = p as Record<string, unknown>;
  if (![piso, x, y].every((n) => typeof n === 'number' && Number.isInteger(n))) return null;
  const lugar = { piso: piso as number, x: x as number, y: y as number };
  if (lugar.piso < 1 || lugar.piso > m.pisos || !dentroDeLaCuadricula(lugar, m)) return null;
  return lugar;
}

/** Free means free of every table of that floor, drawn or not. */
export function celdaOcupada(mesas: readonly Mesa[], m: MedidasMapa, lugar: Lugar, excepto?: string): Mesa | null {
  for (const mesa of mesas) {
    if (mesa.id === excepto) continue;
    const l = lugarDe(mesa, m);
    if (l && l.piso === lugar.piso && l.x === lugar.x && l.y === lugar.y) return mesa;
  }
  return null;
}

/** The floor a table is listed under: its section's floor, else its place's, else 1. */
export function pisoDeLista(mesa: Mesa, secciones: readonly Documento[]): number {
  const s = mesa.seccionId ? secciones.find((x) => x.id === mesa.seccionId) : undefined;
  if (s) return typeof s.piso === 'number' ? s.piso : 1;
  const p = miembro(mesa.pos, 'piso');
  return typeof p === 'number' ? p : 1;
}

/** What a table shows on its cell: at most five characters, in small type when more than three. */
export function rotuloMesa(nombre: string): { texto: string; chico: boolean } {
  const texto = [...String(nombre ?? '')].slice(0, 5).join('');
  return { texto, chico: [...texto].length > 3 };
}
