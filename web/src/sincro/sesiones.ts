// Zone sessions stored on this device, and the two short-lived tokens kept in memory only.

export interface SesionGuardada {
  empleadoId: string;
  hasta: number;
  token?: string;
}

export const CLAVE_SESIONES = 'velantro-sesiones';
export const VIDA_SESION = 43_200_000;
export const VIDA_PERMISO = 570_000;
export const VIDA_PROVEEDOR = 3_300_000;

let reloj: () => number = Date.now;
/** Tests move the clock. */
export function ponerReloj(f: () => number): void {
  reloj = f;
}

function almacen(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function leerSesiones(): Record<string, SesionGuardada> {
  try {
    const v = JSON.parse(almacen()?.getItem(CLAVE_SESIONES) ?? '{}') as unknown;
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, SesionGuardada>) : {};
  } catch {
    return {};
  }
}

function escribir(s: Record<string, SesionGuardada>): void {
  try {
    almacen()?.setItem(CLAVE_SESIONES, JSON.stringify(s));
  } catch {
    // the device simply asks for codes again
  }
}

const escuchas = new Set<(zona: string, s: SesionGuardada) => void>();
/** Called after every stored session (the queue resumes an ended session's entries with the new token). */
export function alGuardarSesion(f: (zona: string, s: SesionGuardada) => void): () => void {
  escuchas.add(f);
  return () => escuchas.delete(f);
}

export function guardarSesion(zona: string, empleadoId: string, token?: string, hasta?: number): void {
  const t = reloj();
  const vivas = Object.fromEntries(Object.entries(leerSesiones()).filter(([, s]) => Number(s?.hasta) > t));
  const s: SesionGuardada = { empleadoId, hasta: hasta ?? t + VIDA_SESION, ...(token ? { token } : {}) };
  vivas[zona] = s;
  escribir(vivas);
  for (const f of escuchas) f(zona, s);
}

export function borrarSesiones(): void {
  try {
    almacen()?.removeItem(CLAVE_SESIONES);
  } catch {
    // ignored
  }
}

/** Forgets one zone's session (leaving a zone that asks for the code every time). */
export function borrarSesion(zona: string): SesionGuardada | null {
  const s = leerSesiones();
  const vieja = s[zona] ?? null;
  if (vieja) {
    delete s[zona];
    escribir(s);
  }
  return vieja;
}

export function tokensSesion(): string[] {
  const t = reloj();
  const tokens = Object.values(leerSesiones())
    .filter((s) => s && Number(s.hasta) > t && typeof s.token === 'string' && s.token)
    .map((s) => s.token!);
  return [...new Set(tokens)];
}

export function tokenDeZona(zona: string | null | undefined): string {
  if (!zona) return '';
  const s = leerSesiones()[zona];
  return s && Number(s.hasta) > reloj() && typeof s.token === 'string' ? s.token : '';
}

/** The employee a token belongs to, while stored. */
export function empleadoDeToken(token: string): string | null {
  return Object.values(leerSesiones()).find((s) => s?.token === token)?.empleadoId ?? null;
}

let permiso: { token: string; hasta: number } | null = null;
let proveedor: { token: string; hasta: number } | null = null;

export function guardarPermiso(token: string): void {
  permiso = { token, hasta: reloj() + VIDA_PERMISO };
}
export function permisoVigente(): string {
  return permiso && reloj() < permiso.hasta ? permiso.token : '';
}
export function guardarTokenProveedor(token: string | null): void {
  proveedor = token ? { token, hasta: reloj() + VIDA_PROVEEDOR } : null;
}
export function tokenProveedorVigente(): string {
  return proveedor && reloj() < proveedor.hasta ? proveedor.token : '';
}
