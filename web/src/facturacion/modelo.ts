// Electronic invoicing: the settings and their factory values, the SAT catalogues the page applies,
// the split of a tax-included total, which tickets can be invoiced and how they group into global
// periods, and the exact requests sent for stamping. Everything here is pure.
import { ahoraIso, nuevoId } from '../comun/ids';
import { esObjeto, listaDe, miembro, num, textoDe } from '../comun/numeros';
import { totalesCuenta } from '../cuentas/totales';
import { lista } from '../registro/tablas';
import type { Documento, Pago, Registro } from '../registro/tipos';

export interface Receptor {
  rfc: string;
  nombre: string;
  regimen: string;
  cp: string;
  usoCfdi: string;
  correo?: string;
}

export interface ConfigFacturacion {
  activa: boolean;
  activaDesde?: string;
  emisor: { rfc: string; nombre: string; regimen: string; cp: string };
  periodicidadGlobal: string;
  claveProdServ: string;
  claveUnidad: string;
  tasaIva: number;
  csdCargado: boolean;
  clientes: Receptor[];
  servicio: { url: string; token: string; tieneToken?: boolean };
  serie: string;
  folioSiguiente: number;
  serieGlobal: string;
  folioGlobalSiguiente: number;
  formasPago: Record<string, string>;
  leyendaTicket: string;
  correoCopia?: string;
}

export function facturacionDeFabrica(): ConfigFacturacion {
  return {
    activa: false,
    emisor: { rfc: '', nombre: '', regimen: '612', cp: '' },
    periodicidadGlobal: '04',
    claveProdServ: '90101500',
    claveUnidad: 'E48',
    tasaIva: 0.16,
    csdCargado: false,
    clientes: [],
    servicio: { url: '', token: '' },
    serie: 'A',
    folioSiguiente: 1,
    serieGlobal: 'G',
    folioGlobalSiguiente: 1,
    formasPago: { Efectivo: '01', Tarjeta: '04', Transferencia: '03' },
    leyendaTicket: 'Para facturar, pide tu factura con este folio el mismo mes.',
  };
}

/** The stored settings over the factory ones (a member of the wrong kind falls back to its factory value). */
export function configDe(ajustes: unknown): ConfigFacturacion {
  const base = facturacionDeFabrica();
  const g = miembro(ajustes, 'facturacion');
  if (!esObjeto(g)) return base;
  const salida = { ...base } as unknown as Record<string, unknown>;
  for (const [k, v] of Object.entries(g)) {
    const defecto = (base as unknown as Record<string, unknown>)[k];
    if (defecto === undefined || typeof defecto === typeof v) salida[k] = v;
  }
  salida.emisor = { ...base.emisor, ...(esObjeto(g.emisor) ? g.emisor : {}) };
  salida.servicio = { ...base.servicio, ...(esObjeto(g.servicio) ? g.servicio : {}) };
  salida.clientes = listaDe(g.clientes).filter(esObjeto);
  return salida as unknown as ConfigFacturacion;
}

export interface Regimen {
  clave: string;
  nombre: string;
  fisica: boolean;
  moral: boolean;
}

const reg = (clave: string, nombre: string, fisica: boolean, moral: boolean): Regimen => ({
  clave,
  nombre,
  fisica,
  moral,
});

export const REGIMENES_FISCALES: readonly Regimen[] = [
  reg('601', 'General de Ley Personas Morales', false, true),
  reg('603', 'Personas Morales con Fines no Lucrativos', false, true),
  reg('605', 'Sueldos y Salarios e Ingresos Asimilados a Salarios', true, false),
  reg('606', 'Arrendamiento', true, false),
  reg('607', 'Régimen de Enajenación o Adquisición de Bienes', true, false),
  reg('608', 'Demás ingresos', true, false),
  reg('610', 'Residentes en el Extranjero sin Establecimiento Permanente en México', true, true),
  reg('611', 'Ingresos por Dividendos (socios y accionistas)', true, false),
  reg('612', 'Personas Físicas con Actividades Empresariales y Profesionales', true, false),
  reg('614', 'Ingresos por intereses', true, false),
  reg('615', 'Régimen de los ingresos por obtención de premios', true, false),
  reg('616', 'Sin obligaciones fiscales', true, false),
  reg('620', 'Sociedades Cooperativas de Producción', false, true),
  reg('621', 'Incorporación Fiscal', true, false),
  reg('622', 'Actividades Agrícolas, Ganaderas, Silvícolas y Pesqueras', false, true),
  reg('623', 'Opcional para Grupos de Sociedades', false, true),
  reg('624', 'Coordinados', false, true),
  reg('625', 'Actividades Empresariales con ingresos a través de Plataformas Tecnológicas', true, false),
  reg('626', 'Régimen Simplificado de Confianza (RESICO)', true, true),
];

const DE_EMPRESA = ['601', '603', '606', '612', '620', '621', '622', '623', '624', '625', '626'];
const PERSONALES = ['605', '606', '607', '608', '611', '612', '614', '615', '625', '626'];
const TODOS = REGIMENES_FISCALES.map((r) => r.clave);

export interface UsoCfdi {
  clave: string;
  nombre: string;
  regimenes: readonly string[];
}

const uso = (clave: string, nombre: string, regimenes: readonly string[]): UsoCfdi => ({ clave, nombre, regimenes });

export const USOS_CFDI: readonly UsoCfdi[] = [
  uso('G03', 'Gastos en general', DE_EMPRESA),
  uso('G01', 'Adquisición de mercancías', DE_EMPRESA),
  uso('G02', 'Devoluciones, descuentos o bonificaciones', DE_EMPRESA),
  uso('I01', 'Construcciones', DE_EMPRESA),
  uso('I02', 'Mobiliario y equipo de oficina por inversiones', DE_EMPRESA),
  uso('I03', 'Equipo de transporte', DE_EMPRESA),
  uso('I04', 'Equipo de cómputo y accesorios', DE_EMPRESA),
  uso('I08', 'Otra maquinaria y equipo', DE_EMPRESA),
  uso('D01', 'Honorarios médicos, dentales y gastos hospitalarios', PERSONALES),
  uso('D10', 'Pagos por servicios educativos (colegiaturas)', PERSONALES),
  uso('S01', 'Sin efectos fiscales', TODOS),
  uso('CP01', 'Pagos', TODOS),
];

export const FORMAS_PAGO_SAT: readonly { clave: string; nombre: string }[] = [
  { clave: '01', nombre: 'Efectivo' },
  { clave: '02', nombre: 'Cheque nominativo' },
  { clave: '03', nombre: 'Transferencia electrónica de fondos' },
  { clave: '04', nombre: 'Tarjeta de crédito' },
  { clave: '28', nombre: 'Tarjeta de débito' },
  { clave: '29', nombre: 'Tarjeta de servicios' },
  { clave: '05', nombre: 'Monedero electrónico' },
  { clave: '06', nombre: 'Dinero electrónico' },
  { clave: '08', nombre: 'Vales de despensa' },
  { clave: '99', nombre: 'Por definir' },
];

export const PERIODICIDADES: readonly { clave: string; nombre: string; nota: string }[] = [
  { clave: '01', nombre: 'Diaria', nota: 'Una factura global por cada día de ventas (dentro de las 72 h siguientes)' },
  { clave: '02', nombre: 'Semanal', nota: 'Una por semana (lunes a domingo), dentro de las 72 h del domingo' },
  { clave: '04', nombre: 'Mensual', nota: 'Una por mes, dentro de las 72 h del último día del mes' },
];

export const MOTIVOS_CANCELACION: readonly { clave: string; nombre: string }[] = [
  { clave: '02', nombre: '02 · Comprobante emitido con errores sin relación' },
  { clave: '01', nombre: '01 · Con errores, con relación (sustituida por otra)' },
  { clave: '03', nombre: '03 · No se llevó a cabo la operación' },
  { clave: '04', nombre: '04 · Operación nominativa relacionada en factura global' },
];

export const RFC_PUBLICO = 'XAXX010101000';
export const RFC_EXTRANJERO = 'XEXX010101000';
export const HORAS_PLAZO_GLOBAL = 72;

/** The receptor of every global invoice. */
export function receptorPublico(cfg: ConfigFacturacion): Receptor {
  return {
    rfc: RFC_PUBLICO,
    nombre: 'PUBLICO EN GENERAL',
    regimen: '616',
    cp: textoDe(cfg.emisor?.cp),
    usoCfdi: 'S01',
  };
}

// ---- Amounts ----

/** x·10^k written in decimal, so that 1.005 shifted by 2 is 100.5 and not 100.49999999999999. */
function desplazar(x: number, k: number): number {
  const [m, e = '0'] = x.toPrecision(15).split('e');
  return Number(`${m}e${Number(e) + k}`);
}

/** Nearest cent, halves away from zero, decided on the decimal value (1.005 → 1.01, 2.675 → 2.68). */
export function redondear(x: number): number {
  if (!Number.isFinite(x)) return 0;
  const a = Math.abs(x);
  const y = a * 100;
  // Away from a half the binary product rounds the same way; only near one is the decimal value read.
  const n = Math.abs(y - Math.floor(y) - 0.5) > 1e-6 ? Math.round(y) : Math.round(desplazar(a, 2));
  // An integer over 100 is correctly rounded: the double nearest the decimal amount.
  return (x < 0 ? -n : n) / 100 + 0;
}

const MARGEN = 1e-9;

/** Subtotal and VAT that add up to the total exactly, the VAT within the SAT tolerance of subtotal × rate. */
export function desglosarIva(total: number, tasa: number): { subtotal: number; iva: number; total: number } {
  const a = redondear(num(total));
  const t = num(tasa);
  const r = redondear(a / (1 + t));
  const aceptable = (base: number, iva: number) => {
    const exacto = desplazar(Number((base * t).toPrecision(12)), 2);
    const bajo = desplazar(Math.floor(exacto), -2);
    const alto = desplazar(Math.ceil(exacto), -2);
    return iva >= bajo - MARGEN && iva <= alto + MARGEN;
  };
  for (const d of [0, -0.01, 0.01, -0.02, 0.02]) {
    const base = redondear(r + d);
    const iva = redondear(a - base);
    if (base >= 0 && iva >= 0 && aceptable(base, iva)) return { subtotal: base, iva, total: a };
  }
  return { subtotal: r, iva: redondear(a - r), total: a };
}

// ---- Validation ----

const FORMA_RFC = /^[A-ZÑ&]{3,4}\d{2}(0[1-9]|1[0-2])(0[1-9]|[12]\d|3[01])[A-Z0-9]{2}[A0-9]$/u;

export function rfcValido(rfc: unknown): boolean {
  const x = textoDe(rfc).trim().toUpperCase();
  return x === RFC_PUBLICO || x === RFC_EXTRANJERO || FORMA_RFC.test(x);
}

const CORREO = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const CP = /^\d{5}$/;

export function validarReceptor(receptor: Partial<Receptor> | null | undefined): string | null {
  const rfc = textoDe(receptor?.rfc).trim().toUpperCase();
  if (!rfcValido(rfc)) return 'El RFC no tiene el formato correcto (12 letras/números para empresa, 13 para persona)';
  if (!textoDe(receptor?.nombre).trim()) return 'Falta el nombre o razón social tal como aparece en la constancia';
  if (!CP.test(textoDe(receptor?.cp).trim())) return 'El código postal debe tener 5 dígitos';
  const regimen = textoDe(receptor?.regimen);
  const r = REGIMENES_FISCALES.find((x) => x.clave === regimen);
  if (!r) return 'Elige el régimen fiscal del receptor';
  if (rfc.length === 12 && !r.moral) return 'Ese régimen no aplica a una empresa (RFC de 12 caracteres)';
  if (rfc.length !== 12 && rfc !== RFC_PUBLICO && !r.fisica) return 'Ese régimen no aplica a una persona física';
  const clave = textoDe(receptor?.usoCfdi);
  const u = USOS_CFDI.find((x) => x.clave === clave);
  if (!u) return 'Elige el uso del CFDI';
  if (!u.regimenes.includes(regimen)) return `El uso «${clave}» no es compatible con el régimen ${regimen}`;
  const correo = textoDe(receptor?.correo).trim();
  if (correo && !CORREO.test(correo)) return 'El correo no parece válido';
  return null;
}

export function faltaParaFacturar(cfg: ConfigFacturacion): string | null {
  const e = cfg.emisor ?? ({} as ConfigFacturacion['emisor']);
  const rfc = textoDe(e.rfc).trim().toUpperCase();
  if (!rfcValido(rfc) || rfc === RFC_PUBLICO) return 'El RFC del negocio no es válido';
  if (!textoDe(e.nombre).trim())
    return 'Falta el nombre o razón social del negocio (sin S.A. de C.V., tal como en la constancia)';
  if (!CP.test(textoDe(e.cp).trim())) return 'Falta el código postal fiscal del negocio (5 dígitos)';
  if (!REGIMENES_FISCALES.some((r) => r.clave === e.regimen)) return 'Elige el régimen fiscal del negocio';
  if (cfg.csdCargado !== true) return 'Falta cargar el CSD (certificado de sello) del negocio en el PAC';
  const s = cfg.servicio;
  if (!textoDe(s?.url) || !(textoDe(s?.token) || s?.tieneToken === true))
    return 'Falta el servicio de timbrado (lo configura el proveedor)';
  return null;
}

// ---- Tickets and periods ----

export interface TicketFacturable {
  folio: number;
  corteId: string | null;
  fecha: string;
  mesa: string;
  cuenta: string;
  total: number;
  pagos: Pago[];
  renglones: string[];
}

export interface Factura extends Documento {
  hora?: string;
  uuid?: string;
  idPac?: string;
  tipo?: 'individual' | 'global';
  serie?: string;
  folio?: string;
  fecha?: string;
  receptor?: Receptor;
  tickets?: { folioTicket: number; corteId: string | null; total: number }[];
  subtotal?: number;
  iva?: number;
  total?: number;
  formaPago?: string;
  periodo?: { periodicidad: string; meses: string; anio: number };
  estatus?: 'vigente' | 'cancelada';
  motivoCancelacion?: string;
  por?: string;
}

/** What the invoiceable tickets are made of (a whole register, or just these tables of it). */
export type TablasTickets = Pick<Registro, 'cortes' | 'facturas' | 'mesas' | 'cuentas' | 'lineas' | 'promos'> & {
  rev?: number;
};

export function facturasDe(r: Pick<Registro, 'facturas'>): Factura[] {
  return lista(r, 'facturas').filter(esObjeto) as Factura[];
}

/** The ticket folios some valid invoice lists. */
export function foliosFacturados(r: Pick<Registro, 'facturas'>): Set<number> {
  const s = new Set<number>();
  for (const f of facturasDe(r)) {
    if (f.estatus !== 'vigente') continue;
    for (const t of listaDe(f.tickets)) {
      const folio = miembro(t, 'folioTicket');
      if (typeof folio === 'number') s.add(folio);
    }
  }
  return s;
}

/** The tables the tickets are read from, and the revision when a whole register is given: the same
 * lists at the same revision give the same tickets. */
const fuentesTickets = (r: TablasTickets): readonly unknown[] => [
  r.cortes,
  r.facturas,
  r.mesas,
  r.cuentas,
  r.lineas,
  r.promos,
  r.rev,
];
const mismas = (a: readonly unknown[], b: readonly unknown[]) => a.length === b.length && a.every((x, i) => x === b[i]);

/** Computed once per revision of the tables it reads: the tab and its views read it on every render. */
function porRevision<T>(calcular: (r: TablasTickets) => T): (r: TablasTickets) => T {
  let ultimo: { fuentes: readonly unknown[]; v: T } | null = null;
  return (r) => {
    const fuentes = fuentesTickets(r);
    if (ultimo && mismas(ultimo.fuentes, fuentes)) return ultimo.v;
    const v = calcular(r);
    ultimo = { fuentes, v };
    return v;
  };
}

/** A sealed cut never changes: its tickets are read once per cut (checked by its date, its ticket
 * count and its first and last tickets, since the store copies documents on every change). */
const ticketsPorCorte = new Map<string, { huella: string; tickets: TicketFacturable[] }>();

function huellaDe(fecha: string, crudos: unknown[]): string {
  const punta = (t: unknown) => `${String(miembro(t, 'folio'))}:${String(miembro(t, 'total'))}`;
  return `${fecha}|${crudos.length}|${punta(crudos[0])}|${punta(crudos[crudos.length - 1])}`;
}

function ticketsDeCorte(c: Record<string, unknown>): TicketFacturable[] {
  const id = textoDe(c.id);
  const fecha = textoDe(c.fecha);
  const crudos = listaDe(c.tickets);
  const huella = huellaDe(fecha, crudos);
  const guardado = ticketsPorCorte.get(id);
  if (guardado && guardado.huella === huella) return guardado.tickets;
  const tickets: TicketFacturable[] = [];
  for (const t of crudos) {
    const folio = miembro(t, 'folio');
    const total = redondear(num(miembro(t, 'total')));
    if (typeof folio !== 'number' || !(total > 0)) continue;
    tickets.push({
      folio,
      corteId: id,
      fecha,
      mesa: textoDe(miembro(t, 'mesaNombre')),
      cuenta: textoDe(miembro(t, 'cuentaNombre')),
      total,
      pagos: listaDe(miembro(t, 'pagos')) as Pago[],
      renglones: listaDe(miembro(t, 'renglones')).map((x) => textoDe(miembro(x, 'texto'))),
    });
  }
  ticketsPorCorte.set(id, { huella, tickets });
  return tickets;
}

function todosLosTickets(r: TablasTickets): TicketFacturable[] {
  const facturados = foliosFacturados(r);
  const salida: TicketFacturable[] = [];
  for (const c of lista(r, 'cortes')) {
    if (!esObjeto(c)) continue;
    for (const t of ticketsDeCorte(c)) if (!facturados.has(t.folio)) salida.push(t);
  }
  const mesas = new Map(lista(r, 'mesas').map((m) => [m?.id, m]));
  for (const c of lista(r, 'cuentas')) {
    if (!esObjeto(c) || c.estatus !== 'pagada' || typeof c.folio !== 'number' || facturados.has(c.folio)) continue;
    const total = redondear(totalesCuenta(r, c).total);
    if (!(total > 0)) continue;
    const mesa = mesas.get(c.mesaId);
    salida.push({
      folio: c.folio,
      corteId: null,
      fecha: textoDe(c.hora),
      mesa: typeof mesa?.nombre === 'string' ? mesa.nombre : '—',
      cuenta: textoDe(c.nombre),
      total,
      pagos: listaDe(c.pagos) as Pago[],
      renglones: [],
    });
  }
  return salida.sort((a, b) => b.folio - a.folio);
}

/** The tickets that can be invoiced (paid, with a folio and a total, no valid invoice), highest folio first. */
export const ticketsFacturables: (r: TablasTickets) => TicketFacturable[] = porRevision(todosLosTickets);

export function buscarTicket(r: TablasTickets, folio: unknown): TicketFacturable | undefined {
  const n = typeof folio === 'number' ? folio : Number(textoDe(folio).trim());
  if (!Number.isInteger(n)) return undefined;
  return ticketsFacturables(r).find((t) => t.folio === n);
}

const dos = (n: number) => String(n).padStart(2, '0');
const diaTexto = (d: Date) => `${d.getUTCFullYear()}-${dos(d.getUTCMonth() + 1)}-${dos(d.getUTCDate())}`;

/** The local date (year-month-day) of an instant. */
export function diaLocal(instante: string | number | Date): string {
  const d = new Date(instante);
  return `${d.getFullYear()}-${dos(d.getMonth() + 1)}-${dos(d.getDate())}`;
}

/** The period a local day falls in: the day, its Monday-to-Sunday week, or its month. */
export function periodoGlobal(dia: string, periodicidad: string): { inicio: string; fin: string } {
  const [y, m, d] = dia.split('-').map(Number) as [number, number, number];
  if (periodicidad === '01') return { inicio: dia, fin: dia };
  if (periodicidad === '02') {
    const f = new Date(Date.UTC(y, m - 1, d));
    const desdeLunes = (f.getUTCDay() + 6) % 7;
    return {
      inicio: diaTexto(new Date(Date.UTC(y, m - 1, d - desdeLunes))),
      fin: diaTexto(new Date(Date.UTC(y, m - 1, d - desdeLunes + 6))),
    };
  }
  return { inicio: diaTexto(new Date(Date.UTC(y, m - 1, 1))), fin: diaTexto(new Date(Date.UTC(y, m, 0))) };
}

export interface PeriodoPendiente {
  clave: string;
  inicio: string;
  fin: string;
  mes: string;
  anio: number;
  vence: string;
  tickets: TicketFacturable[];
}

/** The instant a period's global invoice is due: its last day at 23:59:59 local time plus 72 h. */
export function venceDe(fin: string): string {
  const [y, m, d] = fin.split('-').map(Number) as [number, number, number];
  return new Date(new Date(y, m - 1, d, 23, 59, 59).getTime() + HORAS_PLAZO_GLOBAL * 3_600_000).toISOString();
}

function calcularPendientes(r: TablasTickets, periodicidad: string, desde: string, hoy: string): PeriodoPendiente[] {
  const grupos = new Map<string, PeriodoPendiente>();
  // The tickets of one cut share its date: each date is turned into its period once.
  const porFecha = new Map<string, PeriodoPendiente | null>();
  for (const t of ticketsFacturables(r)) {
    if (t.corteId === null || !t.fecha) continue;
    let g = porFecha.get(t.fecha);
    if (g === undefined) {
      const dia = diaLocal(t.fecha);
      const p = periodoGlobal(dia, periodicidad);
      const clave = `${p.inicio}_${p.fin}`;
      g = dia < desde || p.fin >= hoy ? null : (grupos.get(clave) ?? null);
      if (g === null && !(dia < desde || p.fin >= hoy)) {
        g = {
          clave,
          ...p,
          mes: p.fin.slice(5, 7),
          anio: Number(p.fin.slice(0, 4)),
          vence: venceDe(p.fin),
          tickets: [],
        };
        grupos.set(clave, g);
      }
      porFecha.set(t.fecha, g);
    }
    if (g) g.tickets.push(t);
  }
  return [...grupos.values()].sort((a, b) => (a.fin < b.fin ? -1 : a.fin > b.fin ? 1 : 0));
}

let pendientesGuardados: { fuentes: readonly unknown[]; clave: string; v: PeriodoPendiente[] } | null = null;

/**
 * The finished periods whose closed-cut tickets nobody invoiced, oldest end first. Periods start on the
 * day invoicing was first switched on: without that day nothing is pending.
 */
export function periodosGlobalesPendientes(r: TablasTickets, cfg: ConfigFacturacion): PeriodoPendiente[] {
  const desde = textoDe(cfg.activaDesde);
  if (!desde) return [];
  const hoy = diaLocal(Date.now());
  const clave = `${cfg.periodicidadGlobal}|${desde}|${hoy}`;
  const g = pendientesGuardados;
  const fuentes = fuentesTickets(r);
  if (g && mismas(g.fuentes, fuentes) && g.clave === clave) return g.v;
  const v = calcularPendientes(r, textoDe(cfg.periodicidadGlobal), desde, hoy);
  pendientesGuardados = { fuentes, clave, v };
  return v;
}

export function horasRestantes(instante: string | number | Date): number {
  return Math.round((new Date(instante).getTime() - Date.now()) / 3_600_000) + 0;
}

/** The SAT payment form of a ticket: the one of its largest payment. */
export function formaPagoSat(cfg: ConfigFacturacion, pagos: readonly unknown[] | null | undefined): string {
  let mayor: unknown = null;
  for (const p of listaDe(pagos))
    if (mayor === null || num(miembro(p, 'monto')) > num(miembro(mayor, 'monto'))) mayor = p;
  if (mayor === null) return '01';
  const metodo = textoDe(miembro(mayor, 'metodo'));
  const propia = esObjeto(cfg.formasPago) ? cfg.formasPago[metodo] : undefined;
  if (typeof propia === 'string' && propia) return propia;
  const m = metodo.toLowerCase();
  if (m.includes('tarjeta')) return '04';
  if (m.includes('transfer')) return '03';
  if (m.includes('efectivo')) return '01';
  return '99';
}

// ---- Requests ----

const folio6 = (folio: number) => String(folio).padStart(6, '0');

function impuestos(subtotal: number, tasa: number, iva: number) {
  return [{ Name: 'IVA', Base: subtotal, Rate: tasa, Total: iva, IsRetention: false }];
}

function emisorDe(cfg: ConfigFacturacion) {
  return {
    Rfc: textoDe(cfg.emisor?.rfc).trim().toUpperCase(),
    Name: textoDe(cfg.emisor?.nombre).trim().toUpperCase(),
    FiscalRegime: textoDe(cfg.emisor?.regimen),
  };
}

const tasaDe = (cfg: ConfigFacturacion) =>
  typeof cfg.tasaIva === 'number' && Number.isFinite(cfg.tasaIva) ? cfg.tasaIva : 0.16;

export type Solicitud = Record<string, unknown> & { Items: Record<string, unknown>[] };

export function solicitudFactura(
  cfg: ConfigFacturacion,
  receptor: Receptor,
  ticket: TicketFacturable,
  folio: number | string,
): Solicitud {
  const tasa = tasaDe(cfg);
  const { subtotal, iva, total } = desglosarIva(ticket.total, tasa);
  const f = folio6(ticket.folio);
  return {
    NameId: '1',
    CfdiType: 'I',
    Serie: textoDe(cfg.serie) || 'A',
    Folio: String(folio),
    Currency: 'MXN',
    ExpeditionPlace: textoDe(cfg.emisor?.cp),
    PaymentForm: formaPagoSat(cfg, ticket.pagos),
    PaymentMethod: 'PUE',
    Issuer: emisorDe(cfg),
    Receiver: {
      Rfc: textoDe(receptor.rfc).trim().toUpperCase(),
      Name: textoDe(receptor.nombre).trim().toUpperCase(),
      CfdiUse: textoDe(receptor.usoCfdi),
      FiscalRegime: textoDe(receptor.regimen),
      TaxZipCode: textoDe(receptor.cp).trim(),
    },
    Items: [
      {
        ProductCode: textoDe(cfg.claveProdServ) || '90101500',
        IdentificationNumber: f,
        Description: `Consumo de alimentos y bebidas · ticket ${f}`,
        Unit: 'Unidad de servicio',
        UnitCode: textoDe(cfg.claveUnidad) || 'E48',
        UnitPrice: subtotal,
        Quantity: 1,
        Subtotal: subtotal,
        TaxObject: '02',
        Taxes: impuestos(subtotal, tasa, iva),
        Total: total,
      },
    ],
  };
}

export function solicitudFacturaGlobal(
  cfg: ConfigFacturacion,
  periodo: PeriodoPendiente,
  folio: number | string,
): Solicitud {
  const tasa = tasaDe(cfg);
  const pagos = periodo.tickets.flatMap((t) => t.pagos);
  return {
    NameId: '1',
    CfdiType: 'I',
    Serie: textoDe(cfg.serieGlobal) || 'G',
    Folio: String(folio),
    Currency: 'MXN',
    ExpeditionPlace: textoDe(cfg.emisor?.cp),
    PaymentForm: formaPagoSat(cfg, pagos),
    PaymentMethod: 'PUE',
    Issuer: emisorDe(cfg),
    Receiver: {
      Rfc: RFC_PUBLICO,
      Name: 'PUBLICO EN GENERAL',
      CfdiUse: 'S01',
      FiscalRegime: '616',
      TaxZipCode: textoDe(cfg.emisor?.cp),
    },
    GlobalInformation: { Periodicity: textoDe(cfg.periodicidadGlobal), Months: periodo.mes, Year: periodo.anio },
    Items: periodo.tickets.map((t) => {
      const { subtotal, iva, total } = desglosarIva(t.total, tasa);
      return {
        ProductCode: '01010101',
        IdentificationNumber: folio6(t.folio),
        Description: 'Venta',
        Unit: 'Actividad',
        UnitCode: 'ACT',
        UnitPrice: subtotal,
        Quantity: 1,
        Subtotal: subtotal,
        TaxObject: '02',
        Taxes: impuestos(subtotal, tasa, iva),
        Total: total,
      };
    }),
  };
}

/** Sums in whole cents, so a year of items adds up without drifting. */
export function totalesSolicitud(s: { Items?: unknown }): { subtotal: number; iva: number; total: number } {
  let subtotal = 0;
  let iva = 0;
  let total = 0;
  const cent = (x: unknown) => Math.round(desplazar(num(x), 2));
  for (const it of listaDe(s.Items)) {
    subtotal += cent(miembro(it, 'Subtotal'));
    total += cent(miembro(it, 'Total'));
    for (const t of listaDe(miembro(it, 'Taxes'))) iva += cent(miembro(t, 'Total'));
  }
  return { subtotal: desplazar(subtotal, -2), iva: desplazar(iva, -2), total: desplazar(total, -2) };
}

export function nuevaFactura(datos: Omit<Factura, 'id' | 'hora'>): Factura {
  return { id: nuevoId(), hora: ahoraIso(), ...datos } as Factura;
}
