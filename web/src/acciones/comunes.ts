// Steps the floor actions share: the open account, events, movements, new accounts and tables, area
// charges and methods, discounts carried onto lines, and the one road of every change (`aplicar`).
import { ahoraIso, nuevoId } from '../comun/ids';
import { centavos, esObjeto, listaDe, num, porcentaje, textoDe } from '../comun/numeros';
import { aplicarPromos } from '../cuentas/promos';
import { ajuste } from '../registro/ajustes';
import { funcionActiva } from '../registro/funciones';
import { lista } from '../registro/tablas';
import type { CargoCuenta, Cuenta, Linea, Mesa, Registro } from '../registro/tipos';
import { avisar } from '../marco/avisos';
import { seguir } from '../bitacora/bitacora';
import { aplicar, transporteActivo, useRegistro, type OpcionesAplicar } from '../sincro/registro';
import { permisoVigente } from '../sincro/sesiones';

export function registroActual(): Registro | null {
  return useRegistro.getState().r;
}

/**
 * Runs one change through the store. The change runs at once (aplicar copies and changes the register
 * before its first wait), so what it answers is ready when this returns; the queue write goes on.
 */
export function mutar<T>(cambio: (r: Registro) => T, opciones: OpcionesAplicar = {}): T | undefined {
  let resultado: T | undefined;
  seguir(
    aplicar((r) => {
      resultado = cambio(r);
    }, opciones),
  );
  return resultado;
}

/** Whether the back end is a hub (only its transport logs staff in). */
export function conCaja(): boolean {
  const t = transporteActivo() as { entrar?: unknown } | null;
  return typeof t?.entrar === 'function';
}

export function cuentaDe(r: Registro, id: string): Cuenta | undefined {
  return lista(r, 'cuentas').find((c) => c?.id === id);
}

/** An account counts only while it is open. */
export function cuentaAbierta(r: Registro, id: string): Cuenta | undefined {
  const c = cuentaDe(r, id);
  return c?.estatus === 'abierta' ? c : undefined;
}

export function mesaDe(r: Pick<Registro, 'mesas'>, id: string | null | undefined): Mesa | undefined {
  return id ? lista(r, 'mesas').find((m) => m?.id === id) : undefined;
}

export function nombreMesa(r: Registro, cuenta: Cuenta | undefined): string {
  return mesaDe(r, cuenta?.mesaId)?.nombre ?? '—';
}

export function evento(r: Registro, cuentaId: string, por: string, tipo: string, texto: string): void {
  r.eventos.push({ id: nuevoId(), cuentaId, hora: ahoraIso(), por, tipo, texto });
}

/** The promotion pass over the account, each of its texts written as a "promo" event. */
export function eventosPromo(r: Registro, cuentaId: string, por: string): void {
  for (const t of aplicarPromos(r, cuentaId)) evento(r, cuentaId, por, 'promo', t);
}

export function siguienteMovimiento(r: Registro, cuentaId: string): number {
  let max = 0;
  for (const l of lista(r, 'lineas')) if (l?.cuentaId === cuentaId) max = Math.max(max, num(l.movimiento));
  return max + 1;
}

/** The area charge of a table's section, when the feature is on and the charge is worth something. */
export function cargoDeArea(r: Registro, mesa: Mesa | undefined): CargoCuenta[] | null {
  if (!funcionActiva(r, 'cargosPorArea') || !mesa?.seccionId) return null;
  const area = listaDe(ajuste(r.ajustes, 'cargosArea')).find((a) => esObjeto(a) && a.seccionId === mesa.seccionId);
  const cargo = esObjeto(area) ? area.cargo : null;
  if (!esObjeto(cargo) || !(num(cargo.valor) > 0)) return null;
  return [JSON.parse(JSON.stringify(cargo)) as CargoCuenta];
}

/** A new account on the table, numbered by the shift (which must be open). */
export function nuevaCuenta(
  r: Registro,
  mesa: Mesa,
  nombre: string,
  por: string,
  extra: Partial<Cuenta> = {},
  conCargo = true,
): Cuenta {
  const t = r.turno!;
  const orden = num(t.ordenSiguiente) || 1;
  t.ordenSiguiente = orden + 1;
  const c: Cuenta = {
    id: nuevoId(),
    mesaId: mesa.id,
    turnoId: t.id,
    nombre,
    orden,
    folio: null,
    estatus: 'abierta',
    pagos: [],
    propinaTarjeta: 0,
    descuentos: [],
    creadaPor: por,
    hora: ahoraIso(),
    diaPromo: new Date().getDay(),
    ...extra,
  };
  const cargos = conCargo ? cargoDeArea(r, mesa) : null;
  if (cargos) c.cargos = cargos;
  r.cuentas.push(c);
  return c;
}

const metodosDeAjustes = (r: Pick<Registro, 'ajustes'>): string[] =>
  listaDe((r.ajustes.operacion as { metodosPago?: unknown } | undefined)?.metodosPago).filter(
    (m): m is string => typeof m === 'string',
  );

/**
 * The payment methods allowed for an account: the settings' methods, or, where the table's area names
 * its own (feature on), those of the settings it names, in the settings' order, possibly none.
 */
export function metodosDeCuenta(
  registro: Pick<Registro, 'ajustes' | 'mesas'>,
  cuenta: Cuenta | null | undefined,
): string[] {
  const todos = metodosDeAjustes(registro);
  if (!cuenta || !funcionActiva(registro, 'cargosPorArea')) return todos;
  const seccion = mesaDe(registro, cuenta.mesaId)?.seccionId;
  if (!seccion) return todos;
  const area = listaDe(ajuste(registro.ajustes, 'cargosArea')).find((a) => esObjeto(a) && a.seccionId === seccion);
  const propios = esObjeto(area) ? listaDe(area.metodos) : [];
  if (!propios.length) return todos;
  return todos.filter((m) => propios.includes(m));
}

/** The next `orden` of the restaurant's own tables: the special ones sit at the end of the list (9998, 9999). */
export function siguienteOrden(r: Registro): number {
  return lista(r, 'mesas').reduce((a, m) => (m.especial ? a : Math.max(a, num(m.orden))), 0) + 1;
}

/** A table by typed name: an existing one (not special) of the same name ignoring case, else a new one. */
export function mesaPorNombre(r: Registro, nombre: string, abiertaPor: string | null, guardada: boolean): Mesa {
  const n = nombre.trim() || 'Mesa';
  const clave = n.toLocaleLowerCase('es');
  const hallada = lista(r, 'mesas').find((m) => !m.especial && textoDe(m.nombre).toLocaleLowerCase('es') === clave);
  if (hallada) return hallada;
  const m: Mesa = {
    id: 'mesa-' + nuevoId(),
    nombre: n,
    orden: siguienteOrden(r),
    seccionId: null,
    pos: null,
    abiertaPor,
    guardada,
  };
  r.mesas.push(m);
  r.mesas.sort((a, b) => num(a.orden) - num(b.orden));
  return m;
}

const ESPECIALES = {
  mostrador: { nombre: 'Mostrador', orden: 9998 },
  domicilio: { nombre: 'Domicilio', orden: 9999 },
} as const;

/** The quick-sale counter or the delivery table, created on first use. */
export function mesaEspecial(r: Registro, tipo: 'mostrador' | 'domicilio', por: string): Mesa {
  const id = 'mesa-' + tipo;
  const hallada = mesaDe(r, id);
  if (hallada) {
    if (!hallada.abiertaPor) hallada.abiertaPor = por;
    return hallada;
  }
  const m: Mesa = {
    id,
    nombre: ESPECIALES[tipo].nombre,
    orden: ESPECIALES[tipo].orden,
    seccionId: null,
    pos: null,
    abiertaPor: por,
    guardada: false,
    especial: tipo,
  };
  r.mesas.push(m);
  r.mesas.sort((a, b) => num(a.orden) - num(b.orden));
  return m;
}

/** A new line with every member in its place; the caller gives what differs from an empty one. */
export function lineaNueva(
  cuentaId: string,
  movimiento: number,
  por: string,
  hora: string,
  propios: Partial<Linea>,
): Linea {
  return {
    id: nuevoId(),
    cuentaId,
    movimiento,
    productoId: '',
    nombreProducto: '',
    precio: 0,
    extras: [],
    nota: '',
    sinIngredientes: [],
    seleccion: [],
    elegidas: [],
    eleccion: {},
    esPaquete: false,
    capturadoPor: por,
    hora,
    descuento: null,
    cancelada: null,
    promoGrupo: null,
    promoNombre: null,
    promoId: null,
    promoPrecio: null,
    consumo: [],
    ...propios,
  };
}

/** A delivery fee or a time charge as a line of its own. */
export function lineaEspecial(
  r: Registro,
  cuentaId: string,
  productoId: '__envio' | '__tiempo',
  nombre: string,
  precio: number,
  por: string,
): Linea {
  const l = lineaNueva(cuentaId, siguienteMovimiento(r, cuentaId), por, ahoraIso(), {
    productoId,
    nombreProducto: nombre,
    precio: centavos(num(precio)),
  });
  r.lineas.push(l);
  return l;
}

/** The combined percentage of an account's percentage discounts, or 0 without any. */
export function porcentajeCombinado(cuenta: Cuenta): number {
  const ps = listaDe(cuenta.descuentos).filter((d) => esObjeto(d) && d.tipo === 'porcentaje');
  if (!ps.length) return 0;
  const queda = ps.reduce((q: number, d) => q * (1 - porcentaje((d as { valor?: unknown }).valor) / 100), 1);
  return Math.round((1 - queda) * 10_000) / 100;
}

/** The live lines (of `ids`, when given) that would take the account's percentage discounts. */
export function lineasQueTomanDescuento(r: Registro, cuenta: Cuenta, ids?: ReadonlySet<string>): Linea[] {
  if (!porcentajeCombinado(cuenta)) return [];
  return lista(r, 'lineas').filter(
    (l) => l.cuentaId === cuenta.id && l.cancelada == null && l.descuento == null && (!ids || ids.has(l.id)),
  );
}

/** Before lines leave an account: its percentage discounts go onto them; the account keeps its own. */
export function descuentosALineas(r: Registro, cuenta: Cuenta, por: string, ids?: ReadonlySet<string>): void {
  const p = porcentajeCombinado(cuenta);
  for (const l of lineasQueTomanDescuento(r, cuenta, ids)) l.descuento = { tipo: 'porcentaje', valor: p, por };
}

/** A table with no open account left is nobody's. */
export function liberarMesa(r: Registro, mesaId: string | null | undefined): void {
  const m = mesaDe(r, mesaId);
  if (m && !lista(r, 'cuentas').some((c) => c.mesaId === m.id && c.estatus === 'abierta')) m.abiertaPor = null;
}

export const DESCUENTO_SIN_PERMISO = '⚠ El descuento necesita el código de autorización';

/** A change that hands the hub a new discount needs the permit when the settings ask for it. */
export function faltaPermisoDeDescuento(r: Registro, llevaDescuento: boolean): boolean {
  if (!llevaDescuento || !conCaja() || permisoVigente()) return false;
  const pide = (r.ajustes.seguridad as { pide?: { descuento?: unknown } } | undefined)?.pide;
  if (pide?.descuento !== true) return false;
  avisar(DESCUENTO_SIN_PERMISO);
  return true;
}

/** Amounts in texts: two decimals, no thousands separator. */
export function dinero(x: unknown): string {
  return '$' + centavos(num(x)).toFixed(2);
}
