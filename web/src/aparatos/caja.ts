// The main register's own requests: plain fetches without device headers (the hub answers these routes
// only to the computer it runs on), and the shapes of what they answer.
import { esObjeto } from '../comun/numeros';

export interface OpcionRed {
  ip: string;
  adaptador: string;
  tipo: string;
}

export interface RedLocal {
  enlace: string | null;
  puerto: number;
  opciones: OpcionRed[];
  preferida: string | null;
  problema: string | null;
}

export interface ConfigCaja {
  nombre: string;
  asistenteHecho: boolean;
  claveLista: boolean;
  qr: string | null;
  lan: RedLocal | null;
  aparatos: number;
  nube: { url: string; llave: string; correo: string } | null;
  carpetaRespaldo: string | null;
  carpetaDatos: string;
  correo: { remitente: string; tieneLlave: boolean };
  tieneBanxico: boolean;
  tieneWhatsapp: boolean;
}

export interface InfoHub {
  version?: string;
  idInstalacion?: string;
  lan?: RedLocal;
  nube?: { configurada?: boolean; enLinea?: boolean; pendientes?: number; rechazadas?: number; error?: string | null };
  seguridadPendiente?: unknown;
  aparatosPorAprobar?: unknown;
}

export interface Aparato {
  id: string;
  nombre: string;
  aprobado: boolean;
  ip: string;
  visto: number;
  creado?: number;
}

/** What a request to the hub gave: null when it did not arrive or answered no JSON object. */
export interface Respuesta {
  ok: boolean;
  status: number;
  json: Record<string, unknown>;
}

export async function pedirCajaPrincipal(ruta: string, cuerpo?: unknown): Promise<Respuesta | null> {
  try {
    const r = await fetch(ruta, {
      method: cuerpo === undefined ? 'GET' : 'POST',
      cache: 'no-store',
      ...(cuerpo === undefined
        ? {}
        : { headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(cuerpo) }),
    });
    let json: unknown = null;
    try {
      json = await r.json();
    } catch {
      json = null;
    }
    return { ok: r.ok, status: r.status, json: esObjeto(json) ? json : {} };
  } catch {
    return null;
  }
}

const datosOk = async (ruta: string, cuerpo?: unknown): Promise<Record<string, unknown> | null> => {
  const r = await pedirCajaPrincipal(ruta, cuerpo);
  return r && r.ok ? r.json : null;
};

/** GET /api/config: null when this is not the main register or the hub did not answer. */
export async function leerConfigCaja(): Promise<ConfigCaja | null> {
  return (await datosOk('/api/config')) as ConfigCaja | null;
}

/** POST /api/config with only the members being changed: the new settings, or null on any failure. */
export async function guardarConfigCaja(cambios: Record<string, unknown>): Promise<ConfigCaja | null> {
  return (await datosOk('/api/config', cambios)) as ConfigCaja | null;
}

export async function leerInfoHub(): Promise<InfoHub | null> {
  return (await datosOk('/api/info')) as InfoHub | null;
}

/** A list member of an answer; anything else counts as empty. */
export function listaDe<T>(v: unknown): T[] {
  return Array.isArray(v) ? (v as T[]) : [];
}

/** The hub's `error`, or the fallback. */
export function errorDe(r: Respuesta | null, defecto: string): string {
  return (r && typeof r.json.error === 'string' && r.json.error) || defecto;
}

export async function accionAparato(cuerpo: {
  accion: 'aprobar' | 'rechazar' | 'quitar' | 'renombrar';
  id: string;
  nombre?: string;
}): Promise<Respuesta | null> {
  return pedirCajaPrincipal('/api/aparatos', cuerpo);
}

export const LARGO_NOMBRE_APARATO = 40;
