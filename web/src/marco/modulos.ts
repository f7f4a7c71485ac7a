// Code the page fetches after start-up (screens, dialogs, the messaging watcher). A download the hub
// broke off (it restarted, the wifi dropped) is tried again instead of taking the screen, or the whole
// page, down with it: on a LAN tablet no service worker keeps a copy, so the hub is the only source.

/** Waits before each new try while the back end answers; after the last, the failure stands. */
export const ESPERAS_MODULO: readonly number[] = [500, 1_000, 2_000, 4_000];

export interface OpcionesModulo {
  esperas?: readonly number[];
  /** Whether the back end is reachable now. While it is not, a failure waits for it and does not count. */
  enLinea?: () => boolean;
  /** Resolves once the back end is reachable again. */
  alVolver?: () => Promise<void>;
  dormir?: (ms: number) => Promise<void>;
}

const dormirDe = (ms: number) => new Promise<void>((ok) => setTimeout(ok, ms));

/** `cargar` (a dynamic import) until it succeeds; a chunk still missing with the back end up (a page
 *  older than the hub's files) fails after `esperas`, so its screen can offer to reload. */
export async function importarConReintentos<T>(cargar: () => Promise<T>, o: OpcionesModulo = {}): Promise<T> {
  const esperas = o.esperas ?? ESPERAS_MODULO;
  const dormir = o.dormir ?? dormirDe;
  for (let intento = 0; ;) {
    try {
      return await cargar();
    } catch (e) {
      if (o.enLinea && o.alVolver && !o.enLinea()) {
        await o.alVolver();
        continue;
      }
      if (intento >= esperas.length) throw e;
      await dormir(esperas[intento++]!);
    }
  }
}
