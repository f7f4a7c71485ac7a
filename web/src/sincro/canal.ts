// Messages between the tabs of this browser: BroadcastChannel "velantro", or, without it, a localStorage
// key whose "storage" event the other tabs see.
import type { Operacion } from './ops';

export type Mensaje =
  { tipo: 'ops'; de: string; ops: Operacion[] } | { tipo: 'cola' } | { tipo: 'salir' } | { tipo: 'recargar' };

export const CLAVE_CANAL = 'velantro-canal';

export interface Canal {
  publicar(m: Mensaje): void;
  cerrar(): void;
}

export function abrirCanal(alRecibir: (m: Mensaje) => void): Canal {
  const BC = globalThis.BroadcastChannel;
  if (BC) {
    const c = new BC('velantro');
    c.onmessage = (ev: MessageEvent) => alRecibir(ev.data as Mensaje);
    return {
      publicar: (m) => {
        try {
          c.postMessage(m);
        } catch {
          // a closed channel: the tab is going away
        }
      },
      cerrar: () => c.close(),
    };
  }
  const alEvento = (ev: StorageEvent) => {
    if (ev.key !== CLAVE_CANAL || !ev.newValue) return;
    try {
      alRecibir((JSON.parse(ev.newValue) as { m: Mensaje }).m);
    } catch {
      // not ours
    }
  };
  globalThis.addEventListener?.('storage', alEvento);
  let n = 0;
  return {
    publicar: (m) => {
      try {
        // A counter makes equal messages still change the value (and so fire the event).
        globalThis.localStorage?.setItem(
          CLAVE_CANAL,
          JSON.stringify({ n: `${Date.now()}-${n++}-${Math.random()}`, m }),
        );
      } catch {
        // no storage: the other tabs catch up on their next load
      }
    },
    cerrar: () => globalThis.removeEventListener?.('storage', alEvento),
  };
}
