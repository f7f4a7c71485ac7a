// The official dollar rate, asked of the hub (which reads it from the internet); the page never goes out itself.
import { ahoraIso } from '../comun/ids';
import { textoDe } from '../comun/numeros';
import { transporteActivo } from '../sincro/registro';

export interface TipoOficial {
  valor: number;
  fecha: string;
  consultado: string;
}

type ConPedir = { pedirCaja?: (ruta: string) => Promise<{ ok: boolean; json: Record<string, unknown> }> };

/** The hub's official rate, or null: without a hub, on any failure, or with a value not above 0. */
export async function consultarTipoCambio(): Promise<TipoOficial | null> {
  const t = transporteActivo() as ConPedir | null;
  if (typeof t?.pedirCaja !== 'function') return null;
  try {
    const r = await t.pedirCaja('/api/tipo-cambio');
    const valor = r.json.valor;
    if (!r.ok || typeof valor !== 'number' || !Number.isFinite(valor) || valor <= 0) return null;
    return { valor, fecha: textoDe(r.json.fecha), consultado: ahoraIso() };
  } catch {
    return null;
  }
}

/** The rate used for charging: manual source prefers the manual value, official the official one; null when none. */
export function tasaDeCobro(tc: { fuente?: unknown; manual?: unknown; oficial?: unknown }): number | null {
  const manual = typeof tc.manual === 'number' && tc.manual > 0 ? tc.manual : null;
  const o = tc.oficial as { valor?: unknown } | null | undefined;
  const oficial = typeof o?.valor === 'number' && o.valor > 0 ? o.valor : null;
  return tc.fuente === 'manual' ? (manual ?? oficial) : (oficial ?? manual);
}
