// Which back end this page has, found out once: the hub (on this computer or the restaurant's network),
// the cloud project, or none (demo).
import { crearTransporteCaja, hayEscritorio } from './caja';
import { clienteSupabase, crearTransporteNube, filasEnEspera } from './nube';
import { canjearInvitacion } from './enlace';
import { colaDeLaPestana, de, iniciarCon, useRegistro, type Modo, type Transporte } from './registro';

export interface Entorno {
  modo: Modo;
  nube: { url: string; llave: string; correo: string } | null;
  esCaja: boolean;
}

export const CLAVE_ENTORNO = 'velantro-entorno';

const SIN_RESPUESTA = Symbol('sin respuesta');

/** The answer's JSON object; null when the request failed or the answer is not one; SIN_RESPUESTA when
 *  nothing came back within `ms`. */
async function conLimite(url: string, ms: number): Promise<Record<string, unknown> | null | typeof SIN_RESPUESTA> {
  const ctl = new AbortController();
  let vencida = false;
  const t = setTimeout(() => {
    vencida = true;
    ctl.abort();
  }, ms);
  try {
    const r = await fetch(url, { cache: 'no-store', signal: ctl.signal });
    if (!r.ok) return null;
    const v = (await r.json()) as unknown;
    return v && typeof v === 'object' ? (v as Record<string, unknown>) : null;
  } catch {
    return vencida ? SIN_RESPUESTA : null;
  } finally {
    clearTimeout(t);
  }
}

/** How long the hub's own answer is waited for. A hub that took the request and is slow to answer (its
 *  processor starved, a backup running) is still the hub: giving up after a couple of seconds started a
 *  new device as a demo, where its orders never reach the restaurant. A page with no hub behind it
 *  fails this request at once (refused, not found), so only a slow hub ever waits this long; a device
 *  with a mode stored then starts in it, a new one asks again. */
export const ESPERA_INFO_MS = 15_000;

let detectado: Promise<Entorno> | null = null;

export function detectarEntorno(): Promise<Entorno> {
  detectado ??= (async (): Promise<Entorno> => {
    const esCaja = hayEscritorio();
    const guardar = (e: Entorno) => {
      try {
        localStorage.setItem(CLAVE_ENTORNO, JSON.stringify(e));
      } catch {
        // next start detects again
      }
      return e;
    };
    const guardado = ((): Entorno | null => {
      try {
        const v = JSON.parse(localStorage.getItem(CLAVE_ENTORNO) ?? 'null') as Entorno | null;
        return v && typeof v.modo === 'string' ? v : null;
      } catch {
        return null;
      }
    })();
    let info = await conLimite('/api/info', ESPERA_INFO_MS);
    // A device opened for the first time has no mode of its own to fall back on: a hub that took the
    // request and has not answered yet is asked again, rather than the device starting as a demo.
    while (info === SIN_RESPUESTA && !guardado) info = await conLimite('/api/info', ESPERA_INFO_MS);
    if (info !== SIN_RESPUESTA && info?.velantro) {
      const local = ['127.0.0.1', 'localhost', '[::1]'].includes(location.hostname);
      return guardar({ modo: esCaja || local ? 'caja' : 'lan', nube: null, esCaja });
    }
    const leido = await conLimite('/config.json', 4_000);
    const config = leido === SIN_RESPUESTA ? null : leido;
    if (typeof config?.url === 'string' && typeof config.llave === 'string' && typeof config.correo === 'string') {
      return guardar({ modo: 'nube', nube: { url: config.url, llave: config.llave, correo: config.correo }, esCaja });
    }
    if (guardado) return { ...guardado, esCaja };
    return { modo: 'demo', nube: null, esCaja };
  })();
  return detectado;
}

export const NUBE_SIN_HTTPS = 'La dirección de la nube debe ser https';

/** The cloud's address must be https, except on this very computer (a test project, a tunnel's local end). */
export function direccionNubeAceptable(url: string): boolean {
  let u: URL;
  try {
    u = new URL(url);
  } catch {
    return false;
  }
  if (u.protocol === 'https:') return true;
  if (u.protocol !== 'http:') return false;
  const h = u.hostname;
  return h === 'localhost' || h === '[::1]' || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(h);
}

/** A link token in the address is taken only when the hub accepts it; it leaves the address either way. */
async function enlaceDeLaDireccion(t: ReturnType<typeof crearTransporteCaja>): Promise<void> {
  const url = new URL(location.href);
  const enlace = url.searchParams.get('enlace');
  if (!enlace) return;
  url.searchParams.delete('enlace');
  history.replaceState(history.state, '', url.toString());
  await t.adoptarEnlace(enlace);
}

/** The page's start: detect, create the transport, then the store's start. */
export async function iniciar(): Promise<void> {
  const e = await detectarEntorno();
  if (e.modo === 'demo') return iniciarCon('demo', null);
  let t: Transporte;
  if (e.modo === 'nube' && e.nube) {
    if (!direccionNubeAceptable(e.nube.url)) {
      // Neither the key nor the password goes over an address anyone on the way can read.
      useRegistro.setState({ modo: 'nube', modoNube: true, listo: true, conectado: false, errorNube: NUBE_SIN_HTTPS });
      return;
    }
    const cliente = await clienteSupabase(e.nube.url, e.nube.llave);
    t = crearTransporteNube({
      cliente,
      correo: e.nube.correo,
      enEspera: async () => filasEnEspera((await colaDeLaPestana()?.colaActual()) ?? []),
    });
  } else {
    const caja = crearTransporteCaja({ de });
    const error = await canjearInvitacion();
    if (error) useRegistro.setState({ errorNube: error });
    await enlaceDeLaDireccion(caja);
    t = caja;
  }
  return iniciarCon(e.modo, t);
}
