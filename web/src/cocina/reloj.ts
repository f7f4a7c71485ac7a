// One clock for the kitchen's timers: the screens tick it, and only the texts that read it redraw.
import { useEffect } from 'react';
import { create } from 'zustand';

export const useReloj = create(() => ({ ahora: Date.now() }));

/** Ticks the shared clock every `cadaMs` while the calling screen is shown (and once at once). */
export function useTic(cadaMs: number): void {
  useEffect(() => {
    const tic = () => useReloj.setState({ ahora: Date.now() });
    tic();
    const t = setInterval(tic, cadaMs);
    return () => clearInterval(t);
  }, [cadaMs]);
}

export const useAhora = (): number => useReloj((s) => s.ahora);
