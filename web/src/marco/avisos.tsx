// Toasts: one container on screen shows the latest text; without one, avisar does nothing.
import { useEffect, useState } from 'react';

export const DURACION_AVISO = 2_400;

let mostrar: ((texto: string) => void) | null = null;

export function avisar(texto: string): void {
  mostrar?.(texto);
}

export function ContenedorAvisos() {
  const [aviso, setAviso] = useState<{ texto: string; n: number } | null>(null);
  useEffect(() => {
    let n = 0;
    const propio = (texto: string) => setAviso({ texto, n: ++n });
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
    <div className="aviso animar-entrada" role="status">
      {aviso.texto}
    </div>
  );
}
