// How much slower than a quiet machine this one runs, as the hub's tests measure it: a case bound by
// wall time multiplies its limit by this factor, so a loaded two-core machine passes what a quiet one
// does, and a quiet one still holds the page to the real limit.
import { availableParallelism, loadavg } from 'node:os';

export const FACTOR_CARGA_MAXIMO = 8;

/** 1 while each core has at most one runnable task, the load per core beyond that, at most the maximum. */
export function factorDe(nucleos: number, carga: number): number {
  return Math.min(Math.max(carga / Math.max(nucleos, 1), 1), FACTOR_CARGA_MAXIMO);
}

let leido: number | undefined;

/** For this machine, read once per process so every limit of a worker moves together. */
export function factorCarga(): number {
  if (leido === undefined) {
    // The cores of this process's affinity (taskset), not the machine's.
    const nucleos = availableParallelism();
    const carga = loadavg()[0] ?? 0;
    leido = factorDe(nucleos, carga);
    if (leido > 1)
      console.log(`carga: ${carga.toFixed(1)} en ${nucleos} núcleos, límites de tiempo ×${leido.toFixed(1)}`);
  }
  return leido;
}

/** A quiet machine's limit in milliseconds, scaled by `factorCarga()`. */
export const conCarga = (ms: number): number => Math.round(ms * factorCarga());
