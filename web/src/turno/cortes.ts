// Cuts read back: the sums of a period, the period a cut falls in (by its local date), the rows every
// printed cut shares and the cut as plain text lines for printers and mail. Pure and tolerant of old
// or partial cuts: a missing member reads as 0 or absent.
import { formatoDinero, formatoFechaHora } from '../comun/formatos';
import { esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import { TIPOS_SERVICIO } from '../cuentas/servicio';
import type { Registro } from '../registro/tipos';
import { cambioEnPesos, conDeclaracion, dolaresDe, registradoDe, type CorteGuardado } from './cierre';
import { encabezadoTicket } from '../impresion/modelo';

export type Periodo = 'turno' | 'dia' | 'semana' | 'mes' | 'anio' | 'personalizado';
export type Version = 'completa' | 'resumen';

export const PERIODOS_CORTES: readonly { id: Periodo; nombre: string }[] = Object.freeze([
  { id: 'turno', nombre: 'Por turno' },
  { id: 'dia', nombre: 'Por día' },
  { id: 'semana', nombre: 'Por semana' },
  { id: 'mes', nombre: 'Por mes' },
  { id: 'anio', nombre: 'Por año' },
  { id: 'personalizado', nombre: '🎯 Personalizado' },
]);

const MESES = [
  'enero',
  'febrero',
  'marzo',
  'abril',
  'mayo',
  'junio',
  'julio',
  'agosto',
  'septiembre',
  'octubre',
  'noviembre',
  'diciembre',
];
const dos = (n: number) => String(n).padStart(2, '0');
const mayuscula = (t: string) => t.charAt(0).toUpperCase() + t.slice(1);

/** The local date of a time text as year-month-day; "" when it is not a date. */
export function fechaLocal(instante: unknown): string {
  const d = new Date(typeof instante === 'string' || typeof instante === 'number' ? instante : NaN);
  return Number.isNaN(d.getTime()) ? '' : textoFecha(d);
}

function textoFecha(d: Date): string {
  return `${d.getFullYear()}-${dos(d.getMonth() + 1)}-${dos(d.getDate())}`;
}

/** A year-month-day text as a local date at noon (no daylight-saving edge can move its day). */
function deTexto(fecha: string): Date {
  const [a, m, d] = fecha.split('-').map(Number);
  return new Date(a!, (m ?? 1) - 1, d ?? 1, 12);
}

/** The period key of a cut's time; "" when the time is unreadable. The shift kind keys by the cut itself. */
export function claveDePeriodo(periodo: Periodo, fecha: unknown): string {
  const dia = fechaLocal(fecha);
  if (!dia) return '';
  switch (periodo) {
    case 'dia':
      return dia;
    case 'semana': {
      const d = deTexto(dia);
      d.setDate(d.getDate() - ((d.getDay() + 6) % 7));
      return textoFecha(d);
    }
    case 'mes':
      return dia.slice(0, 7);
    case 'anio':
      return dia.slice(0, 4);
    default:
      return dia;
  }
}

export function nombreDePeriodo(periodo: Periodo, clave: string): string {
  switch (periodo) {
    case 'dia':
      return mayuscula(
        deTexto(clave).toLocaleDateString('es-MX', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' }),
      );
    case 'semana': {
      const lunes = deTexto(clave);
      const domingo = new Date(lunes);
      domingo.setDate(lunes.getDate() + 6);
      const corto = (d: Date) => `${d.getDate()} ${MESES[d.getMonth()]!.slice(0, 3)}`;
      return `Semana del ${corto(lunes)} al ${corto(domingo)} ${domingo.getFullYear()}`;
    }
    case 'mes': {
      const [a, m] = clave.split('-');
      return `${mayuscula(MESES[Number(m) - 1] ?? '')} ${a}`;
    }
    case 'anio':
      return `Año ${clave}`;
    default:
      return clave;
  }
}

/** A year-month-day text as day/month/year. */
export function diaMesAnio(fecha: string): string {
  const [a, m, d] = fecha.split('-');
  return `${d}/${m}/${a}`;
}

/** The stamp of a cut's file name: its local date and time as year-month-day-hourminute. */
export function marcaDeCorte(fecha: unknown): string {
  const d = new Date(typeof fecha === 'string' ? fecha : NaN);
  if (Number.isNaN(d.getTime())) return 'sin-fecha';
  return `${textoFecha(d)}-${dos(d.getHours())}${dos(d.getMinutes())}`;
}

export interface MontoMetodo {
  metodo: string;
  monto: number;
}
export interface Vendido {
  nombre: string;
  cantidad: number;
  importe: number;
}
export interface GastoDelPeriodo {
  concepto: string;
  monto: number;
  metodo: string;
  fotoUrl: string | null;
  fecha: string;
}

export interface ResumenCortes {
  venta: number;
  propinas: number;
  descuentos: number;
  gastosEfectivo: number;
  gastosOtros: number;
  gastos: GastoDelPeriodo[];
  cuentas: number;
  porMetodo: MontoMetodo[];
  ticketPromedio: number;
  vendidos: Vendido[];
  turnos: number;
}

/** How many sums were taken: the benchmark checks the tab sums again only when the cuts change. */
export const medidasCortes = { sumas: 0 };

/** Unrounded sums over the given cuts; methods and products keep the order they first appear in. */
export function sumarCortes(cortes: readonly CorteGuardado[]): ResumenCortes {
  medidasCortes.sumas++;
  const s: ResumenCortes = {
    venta: 0,
    propinas: 0,
    descuentos: 0,
    gastosEfectivo: 0,
    gastosOtros: 0,
    gastos: [],
    cuentas: 0,
    porMetodo: [],
    ticketPromedio: 0,
    vendidos: [],
    turnos: 0,
  };
  const metodos = new Map<string, MontoMetodo>();
  const vendidos = new Map<string, Vendido>();
  for (const c of cortes) {
    if (!esObjeto(c)) continue;
    s.turnos++;
    s.venta += num(c.ventaTotal);
    s.propinas += num(c.propinasTarjeta);
    s.descuentos += num(c.descuentosTotal);
    s.gastosEfectivo += num(c.gastosEfectivo);
    s.gastosOtros += num(c.gastosOtros);
    s.cuentas += num(c.cuentasPagadas);
    const fecha = textoDe(c.fecha);
    for (const g of listaDe(c.gastos)) {
      if (!esObjeto(g)) continue;
      s.gastos.push({
        concepto: textoDe(g.concepto),
        monto: num(g.monto),
        metodo: textoDe(g.metodo),
        fotoUrl: typeof g.fotoUrl === 'string' ? g.fotoUrl : null,
        fecha,
      });
    }
    for (const m of listaDe(c.cobradoPorMetodo)) {
      if (!esObjeto(m)) continue;
      const nombre = textoDe(m.metodo);
      const fila = metodos.get(nombre) ?? { metodo: nombre, monto: 0 };
      fila.monto += num(m.monto);
      metodos.set(nombre, fila);
    }
    for (const v of listaDe(c.productosVendidos)) {
      if (!esObjeto(v)) continue;
      const nombre = textoDe(v.nombre);
      const fila = vendidos.get(nombre) ?? { nombre, cantidad: 0, importe: 0 };
      fila.cantidad += num(v.cantidad);
      fila.importe += num(v.importe);
      vendidos.set(nombre, fila);
    }
  }
  s.porMetodo = [...metodos.values()];
  s.vendidos = [...vendidos.values()].sort((a, b) => b.importe - a.importe);
  s.ticketPromedio = s.cuentas > 0 ? s.venta / s.cuentas : 0;
  return s;
}

/** Rows every printed cut adds under its sales: dollars, area charges, deliveries, service kinds. */
export function renglonesExtraCorte(c: CorteGuardado): [string, string][] {
  const filas: [string, string][] = [];
  const u = dolaresDe(c);
  if (u) filas.push(['Recibido en dólares', `US$ ${u.montoMoneda.toFixed(2)} (= ${formatoDinero(u.enPesos)})`]);
  if (num(c.cargosArea) > 0) filas.push(['Cargos por área (incluidos)', formatoDinero(num(c.cargosArea))]);
  if (num(c.envios) > 0) filas.push(['Envíos a domicilio (incluidos)', formatoDinero(num(c.envios))]);
  for (const t of listaDe(c.porTipo)) {
    if (!esObjeto(t)) continue;
    const tipo = textoDe(t.tipo);
    const nombre = Object.hasOwn(TIPOS_SERVICIO, tipo) ? TIPOS_SERVICIO[tipo]!.nombre : tipo;
    filas.push([`${nombre} · ${num(t.cuentas)} cuenta(s)`, formatoDinero(num(t.venta))]);
  }
  return filas;
}

/** "F000012 · " for a ticket with a folio, "" without one. */
export function folioTexto(folio: unknown): string {
  const n = num(folio);
  return n > 0 ? `F${String(Math.trunc(n)).padStart(6, '0')} · ` : '';
}

export interface TicketDeCorte {
  folio: unknown;
  mesaNombre: string;
  cuentaNombre: string;
  total: number;
  renglones: { texto: string; monto: number }[];
}

export function ticketsDe(c: CorteGuardado): TicketDeCorte[] {
  return listaDe(c.tickets)
    .filter(esObjeto)
    .map((t) => ({
      folio: t.folio,
      mesaNombre: textoDe(t.mesaNombre),
      cuentaNombre: textoDe(t.cuentaNombre),
      total: num(t.total),
      renglones: listaDe(t.renglones)
        .filter(esObjeto)
        .map((x) => ({ texto: textoDe(x.texto), monto: num(x.monto) })),
    }));
}

export const tituloTicket = (t: TicketDeCorte) =>
  `${folioTexto(t.folio)}Mesa ${t.mesaNombre} · ${t.cuentaNombre} — ${formatoDinero(t.total)}`;

export function metodosDe(c: CorteGuardado): MontoMetodo[] {
  return listaDe(c.cobradoPorMetodo)
    .filter(esObjeto)
    .map((m) => ({ metodo: textoDe(m.metodo), monto: num(m.monto) }));
}

export function vendidosDe(c: CorteGuardado): Vendido[] {
  return listaDe(c.productosVendidos)
    .filter(esObjeto)
    .map((v) => ({ nombre: textoDe(v.nombre), cantidad: num(v.cantidad), importe: num(v.importe) }));
}

export function gastosDe(
  c: CorteGuardado,
): { concepto: string; monto: number; metodo: string; fotoUrl: string | null }[] {
  return listaDe(c.gastos)
    .filter(esObjeto)
    .map((g) => ({
      concepto: textoDe(g.concepto),
      monto: num(g.monto),
      metodo: textoDe(g.metodo),
      fotoUrl: typeof g.fotoUrl === 'string' && g.fotoUrl ? g.fotoUrl : null,
    }));
}

const RAYA = '-'.repeat(32);
const signo = (x: number) => (x > 0 ? '+' : x < 0 ? '-' : '');

/** The cut as plain lines: what a cashier printer prints and a mailed report attaches. */
export function corteALineas(
  r: Pick<Registro, 'ajustes' | 'declaraciones'> | null,
  corte: CorteGuardado,
  version: Version,
): string[] {
  const c = conDeclaracion(r, corte);
  const $ = formatoDinero;
  const l: string[] = [];
  for (const e of encabezadoTicket(r?.ajustes)) if (e.texto) l.push(e.texto);
  l.push('— CORTE DE CAJA —', formatoFechaHora(textoDe(c.fecha)), `Cerró el turno: ${textoDe(c.cerradoPor)}`, RAYA);
  l.push(`Venta total: ${$(num(c.ventaTotal))}`);
  for (const m of metodosDe(c)) l.push(`· ${m.metodo}: ${$(m.monto)}`);
  l.push(`Propinas en tarjeta: ${$(num(c.propinasTarjeta))}`);
  if (num(c.descuentosTotal) > 0) l.push(`Descuentos: -${$(num(c.descuentosTotal))}`);
  l.push(`Cuentas pagadas: ${num(c.cuentasPagadas)}`, `Ticket promedio: ${$(num(c.ticketPromedio))}`);
  for (const [a, b] of renglonesExtraCorte(c)) l.push(`${a}: ${b}`);

  const u = dolaresDe(c);
  const cambio = cambioEnPesos(c);
  l.push(
    RAYA,
    'BALANCE DE CAJA (efectivo)',
    `Caja inicial: ${$(num(c.cajaInicial))}`,
    `+ Efectivo cobrado: ${$(registradoDe(c, 'Efectivo'))}`,
  );
  l.push(`- Gastos en efectivo: ${$(num(c.gastosEfectivo))}`);
  if (cambio > 0) l.push(`- Cambio de dólares: ${$(cambio)}`);
  l.push(`= EFECTIVO ESPERADO: ${$(num(c.efectivoEsperado))}`);
  if (u) l.push(`DÓLARES ESPERADOS: US$ ${u.montoMoneda.toFixed(2)}`);

  const d = c.declarado;
  if (esObjeto(d)) {
    l.push(RAYA, 'CIERRE DECLARADO POR EL NEGOCIO');
    if (c.declaradoTarde) l.push('(declarado después del corte automático)');
    for (const m of listaDe(d.porMetodo))
      if (esObjeto(m) && num(m.monto) !== 0) l.push(`· ${textoDe(m.metodo)}: ${$(num(m.monto))}`);
    l.push(`TOTAL DECLARADO: ${$(num(d.total))}`, `Efectivo contado: ${$(num(d.efectivoEnCaja))}`);
    if (typeof d.dolaresEnCaja === 'number') l.push(`Dólares contados: US$ ${num(d.dolaresEnCaja).toFixed(2)}`);
    const difEf = c.diferenciaEfectivo;
    if (typeof difEf === 'number' && Number.isFinite(difEf) && difEf !== 0)
      l.push(difEf > 0 ? `Efectivo sobrante: +${$(difEf)}` : `Efectivo FALTANTE: -${$(-difEf)}`);
    const dif = num(c.diferencia);
    l.push(`Venta registrada: ${$(num(c.ventaTotal))}`, `Diferencia: ${signo(dif)}${$(Math.abs(dif))}`);
    if (textoDe(d.nota).trim()) l.push(`Nota: ${textoDe(d.nota)}`);
  }

  const gastos = gastosDe(c);
  if (gastos.length) {
    l.push(RAYA, 'GASTOS DEL TURNO');
    for (const g of gastos) l.push(`${g.concepto} (${g.metodo}): -${$(g.monto)}`);
  }
  if (version === 'completa') {
    l.push(RAYA, 'PRODUCTOS VENDIDOS');
    for (const v of vendidosDe(c)) l.push(`${v.cantidad}x ${v.nombre}: ${$(v.importe)}`);
    l.push(RAYA, 'CUENTAS DEL TURNO');
    for (const t of ticketsDe(c)) l.push(tituloTicket(t));
  }
  return l;
}
