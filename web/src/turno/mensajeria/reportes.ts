// Cut reports by mail: the summed figures, the HTML tables, the PDF of the text lines, the log as CSV,
// and the runner's task that mails each day, week and month once.
import { formatoDinero, formatoFechaHora } from '../../comun/formatos';
import { centavos, esObjeto, listaDe, num, textoDe } from '../../comun/numeros';
import { ajuste } from '../../registro/ajustes';
import { funcionActiva } from '../../registro/funciones';
import type { Registro } from '../../registro/tipos';
import { leerBitacora, type EntradaBitacora } from '../../bitacora/bitacora';
import { guardarAjustes } from '../../ajustes/acciones';
import { useRegistro } from '../../sincro/registro';
import { conDeclaracion, dolaresDe, type CorteGuardado } from '../cierre';
import { corteALineas, fechaLocal } from '../cortes';
import {
  escaparHtml,
  mandarCorreo,
  mandarWhatsapp,
  plantillaCorreo,
  whatsappActivoPara,
  whatsappDe,
  type Adjunto,
} from './correo';

export type TipoResumen = 'diario' | 'semanal' | 'mensual';

export interface ResumenCortes {
  venta: number;
  propinas: number;
  descuentos: number;
  gastos: number;
  cuentas: number;
  diferencia: number;
  usd: number;
  cargos: number;
  balance: number;
  porMetodo: { metodo: string; monto: number }[];
  productos: { nombre: string; cantidad: number; importe: number }[];
}

export function resumenDeCortes(r: Registro | null, cortes: readonly CorteGuardado[]): ResumenCortes {
  let venta = 0;
  let propinas = 0;
  let descuentos = 0;
  let gastos = 0;
  let cuentas = 0;
  let diferencia = 0;
  let usd = 0;
  let cargos = 0;
  const metodos = new Map<string, number>();
  const productos = new Map<string, { nombre: string; cantidad: number; importe: number }>();
  for (const original of cortes) {
    const c = conDeclaracion(r, original);
    venta += num(c.ventaTotal);
    propinas += num(c.propinasTarjeta);
    descuentos += num(c.descuentosTotal);
    gastos += num(c.gastosEfectivo) + num(c.gastosOtros);
    cuentas += num(c.cuentasPagadas);
    if (c.declarado) diferencia += num(c.diferencia);
    usd += dolaresDe(c)?.montoMoneda ?? 0;
    cargos += num(c.cargosArea);
    for (const m of listaDe(c.cobradoPorMetodo)) {
      if (!esObjeto(m)) continue;
      const k = textoDe(m.metodo);
      metodos.set(k, (metodos.get(k) ?? 0) + num(m.monto));
    }
    for (const p of listaDe(c.productosVendidos)) {
      if (!esObjeto(p)) continue;
      const k = textoDe(p.nombre);
      const previo = productos.get(k) ?? { nombre: k, cantidad: 0, importe: 0 };
      previo.cantidad += num(p.cantidad);
      previo.importe += num(p.importe);
      productos.set(k, previo);
    }
  }
  return {
    venta: centavos(venta),
    propinas: centavos(propinas),
    descuentos: centavos(descuentos),
    gastos: centavos(gastos),
    cuentas,
    diferencia: centavos(diferencia),
    usd: centavos(usd),
    cargos: centavos(cargos),
    balance: centavos(venta - gastos),
    porMetodo: [...metodos].map(([metodo, monto]) => ({ metodo, monto: centavos(monto) })),
    productos: [...productos.values()]
      .map((p) => ({ ...p, importe: centavos(p.importe) }))
      .sort((a, b) => b.importe - a.importe),
  };
}

export type FilaTabla = readonly [etiqueta: string, valor: string, marcada?: boolean];

export function tablaCorreo(filas: readonly FilaTabla[]): string {
  const celda = 'padding:6px 0;border-bottom:1px solid #ece4d8';
  const cuerpo = filas
    .map(([a, b, marcada]) => {
      const peso = marcada ? ';font-weight:700' : '';
      return `<tr><td style="${celda}${marcada ? peso : ';color:#4a4038'}">${escaparHtml(a)}</td><td style="${celda};text-align:right${peso}">${escaparHtml(b)}</td></tr>`;
    })
    .join('');
  return `<table style="width:100%;border-collapse:collapse;font-size:14px">${cuerpo}</table>`;
}

const dos = (n: number) => String(n).padStart(2, '0');
const fechaDe = (d: Date) => `${d.getFullYear()}-${dos(d.getMonth() + 1)}-${dos(d.getDate())}`;
const mesDe = (d: Date) => `${d.getFullYear()}-${dos(d.getMonth() + 1)}`;

function encabezado(texto: string, primero: boolean): string {
  return `<h3 style="font-size:13px;letter-spacing:0.1em;text-transform:uppercase;color:#9a8d7e;margin:${primero ? 18 : 22}px 0 4px">${escaparHtml(texto)}</h3>`;
}

const turnos = (n: number) => `${n} turno(s)`;

/** Mails a report of `cortes` for the period [desde, hasta); null when it went, else the error. */
export async function mandarResumenCorte(
  tipo: TipoResumen,
  cortes: readonly CorteGuardado[],
  desde: Date,
  hasta: Date,
): Promise<string | null> {
  const r = useRegistro.getState().r;
  const correos = ajuste(r?.ajustes, 'correos');
  const para = listaDe(correos.destinatarios)
    .map((d) => textoDe(d).trim())
    .filter(Boolean);
  if (!para.length) return 'No hay destinatarios';
  const negocio =
    textoDe((r?.ajustes.negocio as { nombreComercial?: unknown } | undefined)?.nombreComercial).trim() ||
    'Tu restaurante';
  const S = resumenDeCortes(r, cortes);
  const $ = formatoDinero;
  const primero = cortes[0];

  let raiz: string;
  let sub: string;
  let asunto: string;
  let titulo: string;
  if (tipo === 'diario') {
    raiz = `corte-${fechaLocal(primero?.fecha)}`;
    sub = `Corte del ${formatoFechaHora(textoDe(primero?.fecha))} · cerró ${textoDe(primero?.cerradoPor)}`;
    asunto = `🧾 Corte · venta ${$(S.venta)}`;
    titulo = 'Corte de caja';
  } else if (tipo === 'semanal') {
    raiz = `semana-${fechaDe(desde)}`;
    const fin = new Date(hasta.getTime() - 1);
    sub = `Semana del ${desde.toLocaleDateString('es-MX', { day: 'numeric', month: 'long' })} al ${fin.toLocaleDateString('es-MX', { day: 'numeric', month: 'long', year: 'numeric' })}`;
    asunto = `📅 Semana · venta ${$(S.venta)} en ${turnos(cortes.length)}`;
    titulo = 'Resumen de la semana';
  } else {
    raiz = `mes-${mesDe(desde)}`;
    sub = `Mes de ${desde.toLocaleDateString('es-MX', { month: 'long', year: 'numeric' })}`;
    asunto = `🗓️ Mes · venta ${$(S.venta)} en ${turnos(cortes.length)}`;
    titulo = 'Resumen del mes';
  }

  const resumen: FilaTabla[] = [
    ['Venta total', $(S.venta), true],
    ...S.porMetodo.map((m): FilaTabla => [`· ${m.metodo}`, $(m.monto)]),
  ];
  if (S.usd !== 0) resumen.push(['· Recibido en dólares', `US$ ${S.usd.toFixed(2)}`]);
  resumen.push(['Gastos que salieron de la caja', `−${$(S.gastos)}`]);
  resumen.push(['Balance (venta − gastos)', $(S.balance), true]);
  const signo = S.diferencia > 0 ? '+' : S.diferencia < 0 ? '−' : '';
  resumen.push(['Diferencia de caja (declarado − registrado)', `${signo}${$(Math.abs(S.diferencia))}`, true]);
  const desglose: FilaTabla[] = [
    ['Turnos cerrados', String(cortes.length)],
    ['Cuentas cobradas', String(S.cuentas)],
    ['Ticket promedio', $(S.cuentas ? centavos(S.venta / S.cuentas) : 0)],
    ['Propinas en tarjeta', $(S.propinas)],
    ['Descuentos otorgados', `−${$(S.descuentos)}`],
  ];
  if (S.cargos !== 0) desglose.push(['Cargos por área (incluidos)', $(S.cargos)]);
  let cuerpo = `<p style="color:#4a4038;margin:0 0 6px">${escaparHtml(sub)}</p>`;
  cuerpo += encabezado('Resumen', true) + tablaCorreo(resumen) + encabezado('Desglose', false) + tablaCorreo(desglose);
  if (S.productos.length) {
    cuerpo +=
      encabezado('Lo más vendido', false) +
      tablaCorreo(S.productos.slice(0, 10).map((p): FilaTabla => [`${p.cantidad}× ${p.nombre}`, $(p.importe)]));
  }

  const adjuntos = await adjuntosDe(r, tipo, cortes, raiz, desde, hasta, correos.adjuntarBitacora !== false);
  const res = await mandarCorreo({
    para,
    tipo: 'corte',
    asunto,
    html: plantillaCorreo(negocio, titulo, cuerpo),
    adjuntos,
  });
  return res.ok ? null : res.error || 'No se pudo mandar';
}

export async function adjuntosDe(
  r: Registro | null,
  tipo: TipoResumen,
  cortes: readonly CorteGuardado[],
  raiz: string,
  desde: Date,
  hasta: Date,
  conBitacora: boolean,
): Promise<Adjunto[]> {
  const lineas: string[] = [];
  if (tipo === 'diario' && cortes.length === 1) lineas.push(...corteALineas(r, cortes[0]!, 'completa'));
  else {
    cortes.forEach((c, i) => {
      if (i > 0) lineas.push('', '='.repeat(40), '');
      lineas.push(...corteALineas(r, c, 'resumen'));
    });
  }
  const adjuntos: Adjunto[] = [{ nombre: `${raiz}.pdf`, tipo: 'application/pdf', base64: await pdfDeLineas(lineas) }];
  if (conBitacora) {
    const entradas = await leerBitacora({ desde: desde.toISOString(), hasta: hasta.toISOString(), limite: 5_000 });
    adjuntos.push({ nombre: `bitacora-${raiz}.csv`, tipo: 'text/csv', base64: csvDeBitacora(entradas) });
  }
  return adjuntos;
}

export const LINEAS_POR_PAGINA = 60;

/** Bytes as base64 in slices, so a long file never passes the browser's limit on argument counts. */
export function base64DeBytes(bytes: Uint8Array): string {
  let bin = '';
  for (let i = 0; i < bytes.length; i += 32_768) bin += String.fromCharCode(...bytes.subarray(i, i + 32_768));
  return btoa(bin);
}

/** The lines page by page (at most 60 each), composed (NFC) and cut to 52 characters. */
export function paginasDeLineas(lineas: readonly string[]): string[][] {
  const paginas: string[][] = [];
  for (let i = 0; i < Math.max(1, lineas.length); i += LINEAS_POR_PAGINA) {
    paginas.push(lineas.slice(i, i + LINEAS_POR_PAGINA).map((l) => [...l.normalize('NFC')].slice(0, 52).join('')));
  }
  return paginas;
}

/** A page's height in millimetres for its number of lines. */
export const altoDePagina = (n: number) => Math.max(80, 14 + 4.2 * n);

/** Text lines as a PDF (Courier 8.5 pt, pages 100 mm wide of at most 60 lines), in base64. */
export async function pdfDeLineas(lineas: readonly string[]): Promise<string> {
  const { jsPDF } = await import('jspdf');
  const paginas = paginasDeLineas(lineas);
  const alto = altoDePagina;
  // jsPDF turns a page to match the orientation it is given: name the one its size has.
  const orientacion = (h: number) => (h < 100 ? 'landscape' : 'portrait');
  const primera = alto(paginas[0]!.length);
  const doc = new jsPDF({ unit: 'mm', format: [100, primera], orientation: orientacion(primera), compress: true });
  doc.setFont('courier', 'normal');
  doc.setFontSize(8.5);
  paginas.forEach((pagina, p) => {
    if (p > 0) doc.addPage([100, alto(pagina.length)], orientacion(alto(pagina.length)));
    pagina.forEach((l, i) => doc.text(l, 6, 10 + 4.2 * i));
  });
  return base64DeBytes(new Uint8Array(doc.output('arraybuffer')));
}

/** A cell a spreadsheet would read as a formula gets an apostrophe in front. */
export function celdaSegura(texto: string): string {
  return /^[=+\-@\t\r]/.test(texto) ? `'${texto}` : texto;
}

const FECHA_HORA = new Intl.DateTimeFormat('es-MX', {
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
  hourCycle: 'h23',
});

export function textoCsvDeBitacora(entradas: readonly Partial<EntradaBitacora>[]): string {
  const linea = (celdas: string[]) => celdas.map((c) => `"${celdaSegura(c).replace(/"/g, '""')}"`).join(',');
  const filas = [linea(['Fecha', 'Quién', 'Tipo', 'Qué'])];
  for (const e of entradas) {
    const d = new Date(textoDe(e.hora));
    filas.push(
      linea([Number.isNaN(d.getTime()) ? '' : FECHA_HORA.format(d), textoDe(e.por), textoDe(e.tipo), textoDe(e.texto)]),
    );
  }
  return '\uFEFF' + filas.join('\r\n');
}

/** The log as a UTF-8 CSV with its byte-order mark, in base64. */
export function csvDeBitacora(entradas: readonly Partial<EntradaBitacora>[]): string {
  return base64DeBytes(new TextEncoder().encode(textoCsvDeBitacora(entradas)));
}

export const VENTANA_DIARIO_MS = 259_200_000;
export const CLAVE_REINTENTO = 'velantro-correos-reintento';
export const PRIMERA_ESPERA_MS = 15 * 60_000;
export const ESPERA_MAXIMA_MS = 6 * 3_600_000;

interface Espera {
  hasta: number;
  espera: number;
}

/** Failed report mails wait per report (a cut id, a week, a month), kept here and in browser storage. */
let esperas: Record<string, Espera> | null = null;
let correosVistos: string | null = null;

function leerEsperas(): Record<string, Espera> {
  if (esperas) return esperas;
  esperas = {};
  try {
    const v = JSON.parse(globalThis.localStorage?.getItem(CLAVE_REINTENTO) ?? '{}') as unknown;
    if (esObjeto(v))
      for (const [k, e] of Object.entries(v))
        if (esObjeto(e) && typeof e.hasta === 'number' && typeof e.espera === 'number')
          esperas[k] = { hasta: e.hasta, espera: e.espera };
  } catch {
    // no stored waits
  }
  return esperas;
}

function guardarEsperas(): void {
  try {
    globalThis.localStorage?.setItem(CLAVE_REINTENTO, JSON.stringify(esperas ?? {}));
  } catch {
    // kept in memory only
  }
}

/** Tests: a fresh page. */
export function olvidarEsperas(): void {
  esperas = null;
  correosVistos = null;
}

function esperando(clave: string, ahora: number): boolean {
  const e = leerEsperas()[clave];
  return !!e && ahora < e.hasta;
}

function fallo(clave: string, ahora: number): void {
  const todas = leerEsperas();
  const previa = todas[clave];
  const espera = previa ? Math.min(previa.espera * 2, ESPERA_MAXIMA_MS) : PRIMERA_ESPERA_MS;
  todas[clave] = { hasta: ahora + espera, espera };
  guardarEsperas();
}

function exito(clave: string): void {
  const todas = leerEsperas();
  if (!(clave in todas)) return;
  delete todas[clave];
  guardarEsperas();
}

/** Any change of the mail settings (other than the sent marks) clears every wait. */
function sinMarcas(correos: Record<string, unknown>): string {
  const { enviados: _enviados, ...resto } = correos;
  return JSON.stringify(resto);
}

function revisarCambioDeCorreos(correos: Record<string, unknown>): void {
  const clave = sinMarcas(correos);
  if (correosVistos !== null && correosVistos !== clave) {
    esperas = {};
    guardarEsperas();
  }
  correosVistos = clave;
}

function lunesDe(d: Date): Date {
  const l = new Date(d.getFullYear(), d.getMonth(), d.getDate());
  l.setDate(l.getDate() - ((l.getDay() + 6) % 7));
  return l;
}

export async function mandarCortesPorCorreo(ahora: Date): Promise<void> {
  const r = useRegistro.getState().r;
  if (!r || !esObjeto(r.ajustes.correos) || !funcionActiva(r, 'correos')) return;
  const correos = ajuste(r.ajustes, 'correos');
  revisarCambioDeCorreos(correos);
  if (!listaDe(correos.destinatarios).some((d) => textoDe(d).trim())) return;
  const marcas: Record<string, unknown> = { ...(esObjeto(correos.enviados) ? correos.enviados : {}) };
  const t = ahora.getTime();
  let cambio = false;
  const cortes = listaDe(r.cortes).filter(esObjeto) as CorteGuardado[];

  const nuevo = cortes[0];
  if (correos.diario && nuevo && nuevo.id !== marcas.diario) {
    const fecha = new Date(textoDe(nuevo.fecha)).getTime();
    const clave = `diario:${textoDe(nuevo.id)}`;
    if (t - fecha < VENTANA_DIARIO_MS && !esperando(clave, t)) {
      const error = await mandarResumenCorte('diario', [nuevo], new Date(fecha - 86_400_000), new Date(fecha));
      if (error === null) {
        exito(clave);
        marcas.diario = nuevo.id;
        cambio = true;
        avisoWhatsappDelCorte(nuevo);
      } else fallo(clave, t);
    }
  }

  const lunes = lunesDe(ahora);
  const lunesPrevio = new Date(lunes.getFullYear(), lunes.getMonth(), lunes.getDate() - 7);
  const inicioMes = new Date(ahora.getFullYear(), ahora.getMonth(), 1);
  const mesPrevio = new Date(ahora.getFullYear(), ahora.getMonth() - 1, 1);
  const periodos: [TipoResumen, 'semanal' | 'mensual', string, Date, Date][] = [
    ['semanal', 'semanal', fechaDe(lunesPrevio), lunesPrevio, lunes],
    ['mensual', 'mensual', mesDe(mesPrevio), mesPrevio, inicioMes],
  ];
  for (const [tipo, miembro, marca, desde, hasta] of periodos) {
    if (!correos[miembro] || marcas[miembro] === marca) continue;
    const clave = `${tipo}:${marca}`;
    if (esperando(clave, t)) continue;
    const del = cortes.filter((c) => {
      const f = new Date(textoDe(c.fecha)).getTime();
      return f >= desde.getTime() && f < hasta.getTime();
    });
    const error = del.length ? await mandarResumenCorte(tipo, del, desde, hasta) : null;
    if (error === null) {
      exito(clave);
      marcas[miembro] = marca;
      cambio = true;
    } else fallo(clave, t);
  }

  if (!cambio) return;
  const actual = useRegistro.getState().r;
  if (!actual) return;
  // Only the marks change: the hub takes them from the main register without a session only when
  // nothing else of the settings differs (no defaults merged in).
  const a = structuredClone(actual.ajustes);
  const guardados = esObjeto(a.correos) ? a.correos : {};
  a.correos = { ...guardados, enviados: { ...(esObjeto(guardados.enviados) ? guardados.enviados : {}), ...marcas } };
  guardarAjustes(a);
}

function avisoWhatsappDelCorte(corte: CorteGuardado): void {
  const r = useRegistro.getState().r;
  const telefono = textoDe(whatsappDe(r).telefonoDueno).trim();
  if (!telefono || !whatsappActivoPara(r, 'corte')) return;
  const negocio =
    textoDe((r?.ajustes.negocio as { nombreComercial?: unknown } | undefined)?.nombreComercial).trim() ||
    'Tu restaurante';
  const c = conDeclaracion(r, corte);
  void mandarWhatsapp('corte', telefono, [
    negocio,
    formatoFechaHora(textoDe(c.fecha)),
    formatoDinero(num(c.ventaTotal)),
    formatoDinero(num(c.diferencia)),
  ]).catch(() => undefined);
}
