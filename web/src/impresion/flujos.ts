// The three tickets the page prints on a raw printer, and the account ticket as plain lines for ePOS.
import { formatoDinero } from '../comun/formatos';
import { columnasDe, TicketEscPos } from './escpos';
import { LISTA, type ModeloTicket } from './modelo';

export interface OpcionesTicket {
  /** Pulse the cash drawer before the cut (the ticket dialog never asks). */
  abrirCajon?: boolean;
}

export function bytesTicketCuenta(m: ModeloTicket, ancho: unknown, o: OpcionesTicket = {}): Uint8Array {
  const t = new TicketEscPos(ancho).alinear(1);
  for (const e of m.encabezado) {
    if (e.tipo === 'titulo' && e.texto) t.negritas(true).tamano(1, 1).linea(e.texto).tamano(0, 0).negritas(false);
    else if (e.tipo === 'linea' && e.texto) t.linea(e.texto);
  }
  t.separador().alinear(0);
  for (const l of m.cuerpo) t.linea(l);
  t.separador();
  for (const x of m.renglones) {
    t.dosColumnas(x.texto, formatoDinero(x.monto));
    if (x.detalle) t.linea(`   ${x.detalle}`);
  }
  t.separador();
  if (m.descuentos > 0) t.dosColumnas('Descuentos', `-${formatoDinero(m.descuentos)}`);
  for (const c of m.cargos) t.dosColumnas(c.texto, formatoDinero(c.monto));
  t.negritas(true).tamano(0, 1).dosColumnas('TOTAL', formatoDinero(m.total)).tamano(0, 0).negritas(false);
  if (m.totalEnLetra) t.linea(m.totalEnLetra);
  for (const p of m.pagos) t.linea(p);
  if (m.leyendas.length) {
    t.saltos(1).alinear(1);
    for (const l of m.leyendas) t.linea(l);
  }
  if (o.abrirCajon) t.abrirCajon();
  return t.cortar().listo();
}

const SEPARADOR_CORTE = /^[-=]{5,}$/;

/** Plain text lines (cash cuts): rules of "-" or "=" become full-width separators, "**" marks bold. */
export function bytesLineas(lineas: readonly string[], ancho: unknown): Uint8Array {
  const t = new TicketEscPos(ancho).alinear(0);
  for (const l of lineas) {
    if (SEPARADOR_CORTE.test(l)) t.separador(l[0]);
    else if (l.startsWith('**')) t.negritas(true).linea(l.slice(2)).negritas(false);
    else t.linea(l);
  }
  return t.cortar().listo();
}

/** The printer test: accents, columns and the buzzer, so whoever set it up hears and sees it work. */
export function bytesPrueba(
  impresora: { ancho?: unknown },
  nombreNegocio: string,
  ahora: Date = new Date(),
): Uint8Array {
  const mm =
    typeof impresora.ancho === 'number' || (typeof impresora.ancho === 'string' && impresora.ancho)
      ? String(impresora.ancho)
      : '—';
  const t = new TicketEscPos(impresora.ancho);
  t.alinear(1).negritas(true).tamano(1, 1).linea('VELANTRO').tamano(0, 0).negritas(false);
  if (nombreNegocio) t.linea(nombreNegocio);
  t.linea('Prueba de impresión').linea(ahora.toLocaleString('es-MX')).separador().alinear(0);
  t.linea('Acentos: á é í ó ú ñ Ñ ¿? ¡!');
  t.dosColumnas('Papel', `${mm} mm`).dosColumnas('Columnas', String(columnasDe(impresora.ancho)));
  t.separador().alinear(1).linea(LISTA).campana();
  return t.cortar().listo();
}

const RAYA = '-'.repeat(32);

/** The account ticket as the lines an ePOS printer receives; the printer wraps them itself. */
export function lineasEpos(m: ModeloTicket): string[] {
  const salida: string[] = [];
  for (const e of m.encabezado) if (e.texto) salida.push(e.texto);
  salida.push(RAYA, ...m.cuerpo, RAYA);
  for (const x of m.renglones) {
    salida.push(`${x.texto}  ${formatoDinero(x.monto)}`);
    if (x.detalle) salida.push(`  ${x.detalle}`);
  }
  salida.push(RAYA);
  if (m.descuentos > 0) salida.push(`Descuentos: -${formatoDinero(m.descuentos)}`);
  for (const c of m.cargos) salida.push(`${c.texto}: ${formatoDinero(c.monto)}`);
  salida.push(`TOTAL: ${formatoDinero(m.total)}`);
  if (m.totalEnLetra) salida.push(m.totalEnLetra);
  salida.push(...m.pagos, '', ...m.leyendas);
  return salida;
}
