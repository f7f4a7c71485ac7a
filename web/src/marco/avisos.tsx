// Toasts: one container on screen shows the latest text; without one, avisar does nothing.
import { useEffect, useState } from 'react';

export const DURACION_AVISO = 2_400;

/** One text, or pieces shown as one line but each its own text node: the translation overlay then
 *  takes each piece by its own dictionary entry (a text with an optional tail needs no key per form). */
export type TextoAviso = string | readonly string[];

let mostrar: ((texto: TextoAviso) => void) | null = null;

export function avisar(texto: TextoAviso): void {
  mostrar?.(texto);
}

export function ContenedorAvisos() {
  const [aviso, setAviso] = useState<{ texto: TextoAviso; n: number } | null>(null);
  useEffect(() => {
    let n = 0;
    const propio = (texto: TextoAviso) => setAviso({ texto, n: ++n });
    mostrar = propio;
    return () => {
      if (mostrar === propio) mostrar = null;
    };
  }, []);
  useEffect(() => {
    if (!aviso) return;
    const t = setTimeout(() => setAviso(null), DURACION_AVISO);
    return () => clearTimeout(t);
  }, [aviso]);
  if (!aviso) return null;
  return (
    // A node of its own per toast: the next one slides in rather than swapping its text in place.
    <div key={aviso.n} className="aviso animar-entrada" role="status">
      {/* Pieces of text in a list: React writes each as its own text node, with no key to give. */}
      {aviso.texto}
    </div>
  );
}
