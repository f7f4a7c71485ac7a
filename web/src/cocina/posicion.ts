// Where the ready-orders button floats: a stored place, the default corner, and the drag that moves it.
export const CLAVE_POSICION = 'velantro-panel-pos';
export const UMBRAL_ARRASTRE = 4;

export interface Punto {
  x: number;
  y: number;
}

export function posicionPorDefecto(ancho: number, alto: number): Punto {
  return { x: ancho - 76, y: Math.max(90, alto - 236) };
}

/** The stored place as stored (even off-screen); unreadable or unavailable storage gives the default. */
export function leerPosicion(ancho: number, alto: number): Punto {
  try {
    const v = JSON.parse(localStorage.getItem(CLAVE_POSICION) ?? 'null') as unknown;
    if (v && typeof v === 'object') {
      const { x, y } = v as Record<string, unknown>;
      if (typeof x === 'number' && typeof y === 'number' && Number.isFinite(x) && Number.isFinite(y)) return { x, y };
    }
  } catch {
    // a blocked or corrupt storage is the same as none
  }
  return posicionPorDefecto(ancho, alto);
}

export function guardarPosicion(p: Punto): void {
  try {
    localStorage.setItem(CLAVE_POSICION, JSON.stringify({ x: p.x, y: p.y }));
  } catch {
    // the place just is not kept
  }
}

const entre = (v: number, min: number, max: number) => Math.min(Math.max(v, min), Math.max(min, max));

/** Inside the window, so a place kept from a larger screen stays within reach. */
export function acotar(p: Punto, ancho: number, alto: number): Punto {
  return { x: entre(p.x, 6, ancho - 62), y: entre(p.y, 6, alto - 62) };
}

export interface Arrastre {
  desde: Punto;
  origen: Punto;
  movido: boolean;
}

export function empezarArrastre(puntero: Punto, lugar: Punto): Arrastre {
  return { desde: puntero, origen: lugar, movido: false };
}

/** The button's place for the pointer: it stays put until the pointer has gone past the threshold. */
export function moverArrastre(
  a: Arrastre,
  puntero: Punto,
  ancho: number,
  alto: number,
): { arrastre: Arrastre; lugar: Punto } {
  const dx = puntero.x - a.desde.x;
  const dy = puntero.y - a.desde.y;
  const movido = a.movido || Math.abs(dx) + Math.abs(dy) > UMBRAL_ARRASTRE;
  const arrastre = movido === a.movido ? a : { ...a, movido };
  return { arrastre, lugar: movido ? acotar({ x: a.origen.x + dx, y: a.origen.y + dy }, ancho, alto) : a.origen };
}
