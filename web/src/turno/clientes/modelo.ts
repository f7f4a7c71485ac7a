// The customer file and the reservation book as the page writes them: normal forms, duplicates,
// merging, the customer's history (one index per register revision) and birthdays.
import { ahoraIso, nuevoId } from '../../comun/ids';
import { esObjeto, listaDe, num, textoDe } from '../../comun/numeros';
import { lista } from '../../registro/tablas';
import type { Documento, Registro } from '../../registro/tipos';

export type Origen = 'manual' | 'reservacion' | 'domicilio' | 'rewards';

export const ORIGENES_CLIENTE: Readonly<Record<Origen, string>> = Object.freeze({
  manual: 'Alta manual',
  reservacion: 'Reservación',
  domicilio: 'Domicilio',
  rewards: 'Norvessa Rewards',
});

export interface Direccion {
  id: string;
  etiqueta: string;
  texto: string;
  referencias: string;
}

export interface Cliente extends Documento {
  nombre: string;
  telefono: string;
  correo: string;
  direcciones: Direccion[];
  cumpleanos: string | null;
  origen: Origen;
  notas: string;
  creado: string;
  rewards: null;
}

export type EstadoReservacion = 'confirmada' | 'llego' | 'no-llego' | 'cancelada';

export interface Reservacion extends Documento {
  clienteId: string | null;
  nombre: string;
  personas: number;
  fecha: string;
  hora: string;
  seccionId: string | null;
  mesaId: string | null;
  telefono: string;
  correo: string;
  notas: string;
  idioma?: string;
  estado: string; // an EstadoReservacion, or whatever an older device stored (shown as stored)
  creada: string;
  por: string;
  avisos: { confirmacion: string | null; recordatorio: string | null; canceladaPorCliente?: unknown };
  clavesCancelar?: string[];
  cuentaId?: string;
}

export const clientesDe = (r: Pick<Registro, 'clientes'>) => lista(r, 'clientes').filter(esObjeto) as Cliente[];
export const reservacionesDe = (r: Pick<Registro, 'reservaciones'>) =>
  lista(r, 'reservaciones').filter(esObjeto) as Reservacion[];

export function nuevoCliente(valores: Partial<Cliente> = {}): Cliente {
  return {
    id: 'cli-' + nuevoId(),
    nombre: '',
    telefono: '',
    correo: '',
    direcciones: [],
    cumpleanos: null,
    origen: 'manual',
    notas: '',
    creado: ahoraIso(),
    rewards: null,
    ...valores,
  };
}

export const digitos = (v: unknown) => textoDe(v).replace(/\D/g, '');
export const telefonoNormal = (v: unknown) => digitos(v).slice(-10);
export const correoNormal = (v: unknown) => textoDe(v).trim().toLowerCase();
export function nombreNormal(v: unknown): string {
  return textoDe(v).normalize('NFD').replace(/\p{M}/gu, '').toLowerCase().replace(/\s+/g, ' ').trim();
}

export type Criterio = 'teléfono' | 'correo' | 'nombre';

interface Formas {
  cliente: Cliente;
  tel: string;
  correo: string;
  nombre: string;
}
const formas = new WeakMap<object, Formas[]>();

/** The customers' normal forms, taken once per customer list. */
function formasDe(registro: Pick<Registro, 'clientes'>): Formas[] {
  const clientes = lista(registro, 'clientes');
  let f = formas.get(clientes);
  if (!f) {
    f = clientesDe(registro).map((c) => ({
      cliente: c,
      tel: telefonoNormal(c.telefono),
      correo: correoNormal(c.correo),
      nombre: nombreNormal(c.nombre),
    }));
    formas.set(clientes, f);
  }
  return f;
}

/** The stored customer the values name, by phone, then e-mail, then name. */
export function buscarDuplicado(
  registro: Pick<Registro, 'clientes'>,
  datos: { telefono?: unknown; correo?: unknown; nombre?: unknown },
  exceptoId?: string | null,
): { cliente: Cliente; por: Criterio } | null {
  const todos = formasDe(registro);
  const hallar = (k: 'tel' | 'correo' | 'nombre', v: string) =>
    todos.find((x) => x[k] === v && x.cliente.id !== exceptoId)?.cliente;
  const tel = telefonoNormal(datos.telefono);
  const porTel = tel.length >= 8 ? hallar('tel', tel) : undefined;
  if (porTel) return { cliente: porTel, por: 'teléfono' };
  const correo = correoNormal(datos.correo);
  const porCorreo = correo.includes('@') ? hallar('correo', correo) : undefined;
  if (porCorreo) return { cliente: porCorreo, por: 'correo' };
  const nombre = nombreNormal(datos.nombre);
  const porNombre = nombre.length >= 3 ? hallar('nombre', nombre) : undefined;
  return porNombre ? { cliente: porNombre, por: 'nombre' } : null;
}

const direccionesDe = (v: unknown) => listaDe(v).filter(esObjeto) as unknown as Direccion[];

/** The existing customer completed with the new values: what it has stays, addresses and notes add up. */
export function unirClientes(existente: Cliente, nuevo: Partial<Cliente>): Cliente {
  const lleno = (a: unknown, b: unknown) => (textoDe(a).trim() ? a : (b ?? a));
  const direcciones = [...direccionesDe(existente.direcciones)];
  const vistas = new Set(direcciones.map((d) => nombreNormal(d.texto)));
  for (const d of direccionesDe(nuevo.direcciones)) {
    const clave = nombreNormal(d.texto);
    if (!clave || vistas.has(clave)) continue;
    vistas.add(clave);
    direcciones.push(d);
  }
  const notas: string[] = [];
  for (const n of [existente.notas, nuevo.notas].map((x) => textoDe(x).trim()))
    if (n && !notas.includes(n)) notas.push(n);
  return {
    ...existente,
    nombre: textoDe(lleno(existente.nombre, nuevo.nombre)),
    telefono: textoDe(lleno(existente.telefono, nuevo.telefono)),
    correo: textoDe(lleno(existente.correo, nuevo.correo)),
    cumpleanos: existente.cumpleanos ?? nuevo.cumpleanos ?? null,
    direcciones,
    notas: notas.join(' · '),
  };
}

export interface EntradaHistorial {
  fecha: string;
  tipo: 'reservacion' | 'domicilio' | 'ticket' | 'cuenta';
  texto: string;
  monto?: number;
}

export function textoEstado(estado: unknown): string {
  return estado === 'llego' ? 'llegó' : estado === 'no-llego' ? 'no llegó' : textoDe(estado);
}

type Indice = Map<string, EntradaHistorial[]>;

function agregar(m: Indice, id: unknown, e: EntradaHistorial): void {
  if (typeof id !== 'string' || !id) return;
  const l = m.get(id);
  if (l) l.push(e);
  else m.set(id, [e]);
}

const masNueva = (a: EntradaHistorial, b: EntradaHistorial) => (a.fecha < b.fecha ? 1 : a.fecha > b.fecha ? -1 : 0);

// Each index is kept while the lists it reads are the same: the cuts' one (the heavy walk) changes only
// with a new cut, the other with reservations and accounts.
let deCortes: { fuente: unknown; m: Indice; totales: Map<string, number> } | null = null;
let vivo: { fuentes: readonly unknown[]; m: Indice } | null = null;

function indiceCortes(r: Pick<Registro, 'cortes'>): NonNullable<typeof deCortes> {
  if (deCortes && deCortes.fuente === r.cortes) return deCortes;
  const m: Indice = new Map();
  const totales = new Map<string, number>();
  for (const k of lista(r, 'cortes')) {
    if (!esObjeto(k)) continue;
    for (const t of listaDe(k.tickets)) {
      if (!esObjeto(t) || typeof t.clienteId !== 'string') continue;
      const folio = typeof t.folio === 'number' ? String(t.folio) : '—';
      const domicilio = t.tipo === 'domicilio';
      const monto = num(t.total);
      agregar(m, t.clienteId, {
        fecha: textoDe(k.fecha),
        tipo: domicilio ? 'domicilio' : 'ticket',
        texto: `${domicilio ? 'Pedido a domicilio' : 'Consumo'} · folio ${folio}`,
        monto,
      });
      totales.set(t.clienteId, (totales.get(t.clienteId) ?? 0) + monto);
    }
  }
  for (const l of m.values()) l.sort(masNueva);
  deCortes = { fuente: r.cortes, m, totales };
  return deCortes;
}

function indiceVivo(r: Pick<Registro, 'reservaciones' | 'cuentas'>): Indice {
  const fuentes = [r.reservaciones, r.cuentas];
  if (vivo && vivo.fuentes.every((f, i) => f === fuentes[i])) return vivo.m;
  const m: Indice = new Map();
  for (const x of reservacionesDe(r)) {
    agregar(m, x.clienteId, {
      fecha: `${textoDe(x.fecha)}T${textoDe(x.hora)}`,
      tipo: 'reservacion',
      texto: `Reservación para ${num(x.personas)} · ${textoEstado(x.estado)}`,
    });
  }
  for (const c of lista(r, 'cuentas')) {
    if (!esObjeto(c) || c.estatus === 'fusionada') continue;
    const texto = c.tipo === 'domicilio' ? 'Pedido a domicilio del turno en curso' : 'Cuenta del turno en curso';
    agregar(m, c.clienteId, {
      fecha: textoDe(c.hora),
      tipo: 'cuenta',
      texto: texto + (c.estatus === 'pagada' ? ' (cobrada)' : ''),
    });
  }
  for (const l of m.values()) l.sort(masNueva);
  vivo = { fuentes, m };
  return m;
}

/** The two indexes history is read from: a screen that draws from them redraws when either changes. */
export function indicesHistorial(r: Pick<Registro, 'cortes' | 'reservaciones' | 'cuentas'>): readonly [Indice, Indice] {
  return [indiceCortes(r).m, indiceVivo(r)];
}

const SIN_HISTORIAL: readonly EntradaHistorial[] = Object.freeze([]);

/** The customer's entries, newest first: the two sorted lists merged. */
export function historialCliente(
  registro: Pick<Registro, 'cortes' | 'reservaciones' | 'cuentas'>,
  clienteId: string,
): readonly EntradaHistorial[] {
  const a = indiceVivo(registro).get(clienteId);
  const b = indiceCortes(registro).m.get(clienteId);
  if (!a || !b) return a ?? b ?? SIN_HISTORIAL;
  const salida: EntradaHistorial[] = [];
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length)
    salida.push(j >= b.length || (i < a.length && masNueva(a[i]!, b[j]!) <= 0) ? a[i++]! : b[j++]!);
  return salida;
}

/** Only stored tickets have an amount. */
export function totalGastado(registro: Pick<Registro, 'cortes'>, clienteId: string): number {
  return Math.round((indiceCortes(registro).totales.get(clienteId) ?? 0) * 100) / 100;
}

const dos = (n: number) => String(n).padStart(2, '0');

export function cumpleHoy(cliente: Pick<Cliente, 'cumpleanos'>, hoy: Date = new Date()): boolean {
  return cliente.cumpleanos === `${dos(hoy.getMonth() + 1)}-${dos(hoy.getDate())}`;
}

/** A stored "MM-DD" that names a month and a day, else null (bad data shows nothing). */
export function cumpleValido(v: unknown): { mes: number; dia: number } | null {
  const m = /^(\d{2})-(\d{2})$/.exec(textoDe(v));
  if (!m) return null;
  const mes = Number(m[1]);
  const dia = Number(m[2]);
  return mes >= 1 && mes <= 12 && dia >= 1 && dia <= 31 ? { mes, dia } : null;
}

/** A local calendar day "YYYY-MM-DD" that exists and a time "HH:MM" inside the day. */
export function fechaHoraValidas(fecha: unknown, hora: unknown): boolean {
  const f = /^(\d{4})-(\d{2})-(\d{2})$/.exec(textoDe(fecha));
  const h = /^(\d{2}):(\d{2})$/.exec(textoDe(hora));
  if (!f || !h) return false;
  const [a, m, d] = [Number(f[1]), Number(f[2]), Number(f[3])];
  const dia = new Date(a, m - 1, d, 12);
  if (dia.getFullYear() !== a || dia.getMonth() !== m - 1 || dia.getDate() !== d) return false;
  return Number(h[1]) <= 23 && Number(h[2]) <= 59;
}

/** The reservation's local instant, or null when its day or time is unreadable. */
export function instanteReservacion(x: Pick<Reservacion, 'fecha' | 'hora'>): Date | null {
  if (!fechaHoraValidas(x.fecha, x.hora)) return null;
  const [a, m, d] = x.fecha.split('-').map(Number);
  const [hh, mm] = x.hora.split(':').map(Number);
  return new Date(a!, m! - 1, d!, hh!, mm!);
}

/** What "Personas" keeps: the whole part, at least 1, at most 200; 1 when unreadable. */
export function personasDe(v: unknown): number {
  const n = Math.trunc(typeof v === 'number' ? v : Number.parseFloat(textoDe(v)));
  return Number.isFinite(n) ? Math.min(200, Math.max(1, n)) : 1;
}

export function correoValido(v: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(v);
}
