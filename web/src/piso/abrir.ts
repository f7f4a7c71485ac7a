// The open-table dialog's choices as plain rules: which saved tables it offers, the names of the
// accounts it opens, and the table a typed name ends up on.
import type { Mesa } from '../registro/tipos';

export const SIN_NOMBRES = 'Ponle nombre al menos a una cuenta';

export function mesasGuardadas(mesas: readonly Mesa[]): Mesa[] {
  return mesas.filter((m) => m && m.guardada !== false && !m.especial);
}

/** Case-insensitive "contains" over the names; the search field shows only with more than 8 tables. */
export function filtrarMesas(mesas: readonly Mesa[], busqueda: string): Mesa[] {
  const b = busqueda.trim().toLocaleLowerCase('es-MX');
  return b ? mesas.filter((m) => String(m.nombre).toLocaleLowerCase('es-MX').includes(b)) : [...mesas];
}

/** One account: its trimmed name or "Cuenta única"; separate accounts: the non-blank fields, none → null. */
export function nombresDeCuentas(separadas: boolean, unica: string, campos: readonly string[]): string[] | null {
  if (!separadas) return [unica.trim() || 'Cuenta única'];
  const nombres = campos.map((c) => c.trim()).filter(Boolean);
  return nombres.length ? nombres : null;
}

/** The table a typed name opened: the one with that name ignoring case (the special tables never match). */
export function mesaDelNombre(mesas: readonly Mesa[], nombre: string): Mesa | null {
  const n = nombre.trim().toLocaleLowerCase('es-MX');
  if (!n) return null;
  return mesas.find((m) => !m.especial && String(m.nombre).trim().toLocaleLowerCase('es-MX') === n) ?? null;
}

export function textoBotonAbrir(elegida: Mesa | null | undefined, tecleado: string): string {
  return `Abrir ${elegida?.nombre ?? (tecleado.trim() || 'mesa')}`;
}

/** Examples for the placeholders of the account fields. */
export const NOMBRES_EJEMPLO = ['Ana', 'Luis', 'Sofía', 'Diego', 'Carmen', 'Jorge', 'Lupita', 'Toño'];
