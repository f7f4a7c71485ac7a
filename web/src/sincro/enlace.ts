// Pairing from the page's address: the device label and the QR invitation redeemed at start.
import { CLAVE_ENLACE } from './caja';

/** The label the main register shows for this device: its kind and today's date. */
export function nombreAparato(agente = globalThis.navigator?.userAgent ?? '', hoy = new Date()): string {
  let tipo = 'Aparato';
  // iPhone and iPad agents also say "Mac OS X": they are tested first.
  if (/iPhone/.test(agente)) tipo = 'iPhone';
  else if (/iPad/.test(agente)) tipo = 'iPad';
  else if (/Android/.test(agente)) tipo = /Mobile/.test(agente) ? 'Teléfono Android' : 'Tableta Android';
  else if (/Windows/.test(agente)) tipo = 'Computadora Windows';
  else if (/Mac/.test(agente)) tipo = 'Mac';
  return `${tipo} · ${hoy.toLocaleDateString('es-MX', { day: 'numeric', month: 'short' })}`;
}

/**
 * Redeems `?invita=` of the address (which leaves the address without a reload): null when there is
 * none or it paired this device, else the text to show over the link screen.
 */
export async function canjearInvitacion(hacerFetch: typeof fetch = (...a) => fetch(...a)): Promise<string | null> {
  const url = new URL(globalThis.location.href);
  const invitacion = url.searchParams.get('invita');
  if (invitacion === null) return null;
  url.searchParams.delete('invita');
  globalThis.history.replaceState(globalThis.history.state, '', url.toString());
  let status = 0;
  let json: Record<string, unknown> = {};
  try {
    // A plain request: this device has no link yet, so no device headers.
    const r = await hacerFetch('/api/enlazar', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      cache: 'no-store',
      body: JSON.stringify({ invitacion, nombre: nombreAparato() }),
    });
    status = r.status;
    try {
      const v = JSON.parse(await r.text()) as unknown;
      if (v && typeof v === 'object' && !Array.isArray(v)) json = v as Record<string, unknown>;
    } catch {
      json = {};
    }
    if (r.ok && typeof json.token === 'string' && json.token) {
      try {
        globalThis.localStorage.setItem(CLAVE_ENLACE, json.token);
      } catch {
        return 'No se pudo guardar el enlace en este aparato';
      }
      return null;
    }
  } catch {
    return 'No se alcanza la caja principal';
  }
  return (status && typeof json.error === 'string' && json.error) || 'No se pudo enlazar con el QR';
}
