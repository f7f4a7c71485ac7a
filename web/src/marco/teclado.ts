// The keyboard layer's pure parts: a key's name as the settings write it, and the next focus for an
// arrow key among the candidates' boxes.

export interface Tecla {
  key: string;
  ctrlKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
}

const MODIFICADORES = new Set(['Control', 'Alt', 'Shift', 'Meta', 'AltGraph', 'OS']);

/** "F2", "Ctrl+K", "Shift+F1", "Espacio"; null for a lone modifier key. */
export function nombreTecla(e: Tecla): string | null {
  if (!e.key || MODIFICADORES.has(e.key)) return null;
  const base = e.key === ' ' ? 'Espacio' : [...e.key].length === 1 ? e.key.toUpperCase() : e.key;
  let nombre = '';
  if (e.ctrlKey) nombre += 'Ctrl+';
  if (e.altKey) nombre += 'Alt+';
  if (e.shiftKey && [...e.key].length > 1) nombre += 'Shift+';
  return nombre + base;
}

export type Direccion = 'arriba' | 'abajo' | 'izquierda' | 'derecha';

export const DIRECCIONES: Record<string, Direccion> = {
  ArrowUp: 'arriba',
  ArrowDown: 'abajo',
  ArrowLeft: 'izquierda',
  ArrowRight: 'derecha',
};

export interface Caja {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * The index of the candidate to move to from `desde`, or -1: only those at least 4 px ahead, the one
 * with the smallest distance ahead plus 2.5 times the side distance, between centres.
 */
export function siguienteFoco(desde: Caja, candidatos: readonly Caja[], dir: Direccion): number {
  const cx = desde.left + desde.width / 2;
  const cy = desde.top + desde.height / 2;
  let mejor = -1;
  let puntos = Infinity;
  candidatos.forEach((c, i) => {
    const dx = c.left + c.width / 2 - cx;
    const dy = c.top + c.height / 2 - cy;
    const adelante = dir === 'abajo' ? dy : dir === 'arriba' ? -dy : dir === 'derecha' ? dx : -dx;
    const lado = Math.abs(dir === 'abajo' || dir === 'arriba' ? dx : dy);
    if (adelante < 4) return;
    const p = adelante + 2.5 * lado;
    if (p < puntos) {
      puntos = p;
      mejor = i;
    }
  });
  return mejor;
}
