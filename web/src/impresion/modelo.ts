// What an account ticket says, before it becomes paper, bytes or a preview: built once from the ticket
// settings and shared by the dialog, the raw printer and the ePOS printer.
import { formatoDinero, formatoFechaHora } from '../comun/formatos';
import { importeEnLetra } from '../comun/letras';
import { esObjeto, listaDe, miembro, num, textoDe } from '../comun/numeros';
import { renglonesTicket } from '../cuentas/tickets';
import { totalesCuenta } from '../cuentas/totales';
import { ticketDeFabrica } from '../registro/ajustes';
import { lista } from '../registro/tablas';
import type { Ajustes, Cuenta, Registro } from '../registro/tipos';

export interface ItemEncabezado {
  tipo: 'logo' | 'titulo' | 'linea';
  texto?: string;
}

export interface ModeloTicket {
  encabezado: ItemEncabezado[];
  cuerpo: string[];
  renglones: { texto: string; detalle: string; monto: number }[];
  descuentos: number;
  cargos: { texto: string; monto: number }[];
  total: number;
  totalEnLetra: string | null;
  pagos: string[];
  leyendas: string[];
}

export interface Impresora {
  id?: string;
  nombre?: string;
  ip: string;
  ancho?: unknown;
  marca?: unknown;
  puerto?: unknown;
  estacionId?: unknown;
  activa?: unknown;
}

/** The ticket settings member by member, each missing one read as the factory's. */
function ajustesTicket(ajustes: Ajustes | null | undefined) {
  const fabrica = ticketDeFabrica();
  const dado = miembro(ajustes, 'ticket');
  const cuerpo = miembro(dado, 'cuerpo');
  const encabezado = miembro(dado, 'encabezado');
  const leyendas = miembro(dado, 'leyendas');
  return {
    encabezado: Array.isArray(encabezado) ? encabezado : fabrica.encabezado,
    cuerpo: { ...fabrica.cuerpo, ...(esObjeto(cuerpo) ? cuerpo : {}) } as Record<string, unknown>,
    leyendas: Array.isArray(leyendas) ? leyendas : fabrica.leyendas,
  };
}

/** The visible header entries in their order, each with the business's data it names. */
export function encabezadoTicket(ajustes: Ajustes | null | undefined): ItemEncabezado[] {
  const negocio = miembro(ajustes, 'negocio');
  const dato = (k: string) => textoDe(miembro(negocio, k)).trim();
  const salida: ItemEncabezado[] = [];
  const linea = (texto: string) => {
    if (texto) salida.push({ tipo: 'linea', texto });
  };
  for (const e of ajustesTicket(ajustes).encabezado) {
    if (miembro(e, 'visible') !== true) continue;
    switch (miembro(e, 'campo')) {
      case 'logo':
        if (textoDe(miembro(ajustes, 'logoUrl'))) salida.push({ tipo: 'logo' });
        break;
      case 'nombre':
        salida.push({ tipo: 'titulo', texto: dato('nombreComercial') });
        break;
      case 'razon':
        linea(dato('razonSocial'));
        break;
      case 'rfc':
        if (dato('rfc')) linea(`RFC: ${dato('rfc')}`);
        break;
      case 'domicilio':
        linea(dato('domicilio'));
        break;
      case 'ciudad':
        linea([dato('ciudad'), dato('cp') ? `C.P. ${dato('cp')}` : ''].filter(Boolean).join(' · '));
        break;
      case 'telefono':
        if (dato('telefono')) linea(`Tel: ${dato('telefono')}`);
        break;
      case 'redes':
        linea(dato('redes'));
        break;
    }
  }
  return salida;
}

/** The visible legends, then the invoicing legend while invoicing is on. */
function leyendasTicket(ajustes: Ajustes | null | undefined): string[] {
  const salida = ajustesTicket(ajustes)
    .leyendas.filter((l) => miembro(l, 'visible') === true)
    .map((l) => textoDe(miembro(l, 'texto')))
    .filter(Boolean);
  const fact = miembro(ajustes, 'facturacion');
  const leyenda = textoDe(miembro(fact, 'leyendaTicket')).trim();
  if (miembro(fact, 'activa') === true && leyenda) salida.push(leyenda);
  return salida;
}

export function modeloTicket(
  r: Pick<Registro, 'ajustes' | 'mesas' | 'lineas' | 'promos'>,
  cuenta: Cuenta,
  ahora: Date = new Date(),
): ModeloTicket {
  const { cuerpo: sw } = ajustesTicket(r.ajustes);
  const cuerpo: string[] = [];
  if (sw.fechaHora === true) cuerpo.push(formatoFechaHora(ahora));
  if (sw.folio === true && typeof cuenta.folio === 'number')
    cuerpo.push(`Folio: ${String(cuenta.folio).padStart(6, '0')}`);
  if (sw.orden === true) cuerpo.push(`Orden: ${num(cuenta.orden)}`);
  if (sw.mesaCuenta === true) {
    const mesa = lista(r, 'mesas').find((m) => m.id === cuenta.mesaId);
    cuerpo.push(`Mesa: ${textoDe(mesa?.nombre) || '—'} — ${textoDe(cuenta.nombre)}`);
  }
  if (sw.responsable === true) cuerpo.push(`Atendió: ${textoDe(cuenta.creadaPor)}`);

  const t = totalesCuenta(r, cuenta);
  const pagos: string[] = [];
  if (cuenta.estatus === 'pagada') {
    for (const p of listaDe(cuenta.pagos))
      pagos.push(`${textoDe(miembro(p, 'metodo'))}: ${formatoDinero(num(miembro(p, 'monto')))}`);
    if (num(cuenta.propinaTarjeta) > 0) pagos.push(`Propina en tarjeta: ${formatoDinero(num(cuenta.propinaTarjeta))}`);
  }
  return {
    encabezado: encabezadoTicket(r.ajustes),
    cuerpo,
    renglones: renglonesTicket(r, cuenta.id).map((x) => ({
      texto: `${x.cantidad}× ${x.texto}`,
      detalle: x.detalle,
      monto: x.monto,
    })),
    descuentos: t.descuentoLineas + t.descuentoCuenta,
    cargos: t.cargosDetalle.map((c) => ({ texto: c.nombre, monto: c.monto })),
    total: t.total,
    totalEnLetra: sw.totalEnLetra === true ? importeEnLetra(t.total) : null,
    pagos,
    leyendas: leyendasTicket(r.ajustes),
  };
}

/** The model the printer test sends to an ePOS printer. */
export function modeloPrueba(ajustes: Ajustes | null | undefined, ahora: Date = new Date()): ModeloTicket {
  return {
    encabezado: encabezadoTicket(ajustes),
    cuerpo: ['Prueba de impresión', ahora.toLocaleString('es-MX')],
    renglones: [],
    descuentos: 0,
    cargos: [],
    total: 0,
    totalEnLetra: null,
    pagos: [],
    leyendas: [LISTA],
  };
}

export const LISTA = 'Si lees esto, la impresora quedó lista.';

/** The first active printer without a station that has an address: account tickets and cuts go there. */
export function impresoraDeCaja(ajustes: Ajustes | null | undefined): Impresora | null {
  for (const i of listaDe(miembro(ajustes, 'impresoras'))) {
    if (!esObjeto(i) || i.activa !== true || (i.estacionId !== null && i.estacionId !== undefined)) continue;
    if (textoDe(i.ip).trim()) return i as unknown as Impresora;
  }
  return null;
}
