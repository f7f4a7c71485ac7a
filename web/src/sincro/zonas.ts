// Who may enter a zone and who may capture: the rules every screen and the keyboard layer ask.
import { esObjeto, textoDe } from '../comun/numeros';
import type { Documento, Registro } from '../registro/tipos';
import { transporteActivo, type Transporte } from './registro';
import { leerSesiones } from './sesiones';

/** The hub's code routes; only the hub transport offers them, which is how the page tells a hub is in use. */
export interface TransporteConCodigos extends Transporte {
  entrar(codigo: string, zona: string): Promise<Record<string, unknown>>;
  verificar(codigo: string, para: string): Promise<Record<string, unknown>>;
}

export function transporteConCodigos(): TransporteConCodigos | null {
  const t = transporteActivo() as Partial<TransporteConCodigos> | null;
  return t && typeof t.entrar === 'function' && typeof t.verificar === 'function' ? (t as TransporteConCodigos) : null;
}

export function hayCaja(): boolean {
  return transporteConCodigos() !== null;
}

export function puedeEntrar(empleado: Documento | null | undefined, zona: string): boolean {
  if (!empleado || empleado.activo !== true) return false;
  return empleado.esDueno === true || (Array.isArray(empleado.zonas) && empleado.zonas.includes(zona));
}

function zonasConCodigoSiempre(r: Registro): string[] {
  const v = r.ajustes.pideCodigoSiempre;
  return Array.isArray(v) ? v.filter((z): z is string => typeof z === 'string') : ['admin'];
}

/** The employee whose stored session for the zone still opens it without a code, or null. */
export function sesionVigente(r: Registro | null | undefined, zona: string, ahora = Date.now()): Documento | null {
  if (!r || zonasConCodigoSiempre(r).includes(zona)) return null;
  const s = leerSesiones()[zona];
  if (!s || !(Number(s.hasta) > ahora)) return null;
  // With a hub a session it never issued opens nothing: the employee types the code once.
  if (hayCaja() && !(typeof s.token === 'string' && s.token)) return null;
  const e = r.empleados.find((x) => x.id === s.empleadoId);
  return e && puedeEntrar(e, zona) ? e : null;
}

/** The employee's last time-clock mark when it is a check-in, else null. */
export function entradaAbierta(r: Pick<Registro, 'checadas'>, empleadoId: string): Documento | null {
  const marcas = (r.checadas ?? []).filter((c) => c.empleadoId === empleadoId);
  marcas.sort((a, b) => (textoDe(a.hora) < textoDe(b.hora) ? -1 : textoDe(a.hora) > textoDe(b.hora) ? 1 : 0));
  const ultima = marcas[marcas.length - 1];
  return ultima && ultima.tipo === 'entrada' ? ultima : null;
}

/** Whether the time clock stops people without an open check-in from capturing. */
export function checadorExige(r: Pick<Registro, 'ajustes'>): boolean {
  const c = r.ajustes.checador;
  return esObjeto(c) && c.activo === true && c.exigeParaCapturar !== false;
}

/** Null, or the message that stops this employee from capturing. */
export function faltaChecar(r: Registro | null | undefined, empleado: Documento | null | undefined): string | null {
  if (!r || !empleado || !checadorExige(r) || empleado.esDueno === true) return null;
  if (entradaAbierta(r, empleado.id)) return null;
  return `${textoDe(empleado.nombre)} no ha registrado su entrada. Ve a «Registra tu entrada / salida» y márcala para poder capturar.`;
}
