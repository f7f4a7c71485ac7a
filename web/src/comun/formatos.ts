// Money and time as the screens show them (es-MX).

const DINERO = new Intl.NumberFormat('es-MX', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
// Built once: toLocaleTimeString with options builds a formatter on every call, which a long
// account's history (one time per movement) pays on every register change.
const HORA = new Intl.DateTimeFormat('es-MX', { hour: '2-digit', minute: '2-digit' });
const FECHA = new Intl.DateTimeFormat('es-MX', { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric' });

/** "$" then the amount with grouping and two decimals; a negative keeps its sign after the "$". */
export function formatoDinero(monto: unknown): string {
  const x = typeof monto === 'number' && Number.isFinite(monto) ? monto : 0;
  return '$' + DINERO.format(x);
}

export type Instante = string | number | Date;

function fecha(instante: unknown): Date | null {
  if (!(typeof instante === 'string' || typeof instante === 'number' || instante instanceof Date)) return null;
  const d = new Date(instante);
  return Number.isNaN(d.getTime()) ? null : d;
}

/** Two-digit hour and minute; "" for something that is not an instant. */
export function formatoHora(instante: Instante): string {
  const d = fecha(instante);
  return d ? HORA.format(d) : '';
}

/** Short week day, day, short month and year, " · ", then the time. */
export function formatoFechaHora(instante: Instante): string {
  const d = fecha(instante);
  return d ? `${FECHA.format(d)} · ${HORA.format(d)}` : '';
}
