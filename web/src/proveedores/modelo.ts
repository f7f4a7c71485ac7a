// Suppliers, purchases and purchase orders as plain functions of the register: reading the supplier's
// CFDI, the keys its concepts are remembered under, and an order as text or mail.
import { ahoraIso } from '../comun/ids';
import { esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Documento, Registro } from '../registro/tipos';

export const ARCHIVO_GRANDE = 'El archivo está vacío o es demasiado grande';
export const XML_INVALIDO = 'El archivo no es un XML válido';
export const NO_ES_CFDI = 'El XML no es una factura electrónica (CFDI)';
export const NO_ES_INGRESO = 'Ese CFDI no es de ingreso (factura de venta del proveedor)';
export const SIN_CONCEPTOS = 'La factura no trae conceptos';
export const FACTURA_REPETIDA = 'Esa factura del proveedor ya se registró antes';

/** A file larger than this is not even read into memory. */
export const MAX_BYTES_XML = 20_000_000;
export const MAX_CARACTERES_XML = 5_000_000;
/** The hub takes ids of up to 200 bytes. */
export const MAX_BYTES_EQUIVALENCIA = 190;

export interface ConceptoXml {
  descripcion: string;
  cantidad: number;
  unidad: string;
  valorUnitario: number;
  importe: number;
  noIdentificacion: string;
}

export interface FacturaXml {
  uuid: string;
  fecha: string;
  serie: string;
  folio: string;
  total: number;
  emisor: { rfc: string; nombre: string };
  conceptos: ConceptoXml[];
}

export type LecturaXml = { factura: FacturaXml } | { error: string };

// A CFDI never carries a DTD: refusing one before parsing means no entity is ever expanded.
const CON_DTD = /<!(DOCTYPE|ENTITY)/i;

/** Elements by local name, whatever their prefix, in document order. */
function porNombre(raiz: Element, nombre: string, uno: boolean): Element[] {
  const salida: Element[] = [];
  const pila: Element[] = [raiz];
  while (pila.length) {
    const e = pila.pop()!;
    if (e.localName === nombre) {
      salida.push(e);
      if (uno) break;
    }
    for (let i = e.children.length - 1; i >= 0; i--) pila.push(e.children[i]!);
  }
  return salida;
}

const atributo = (e: Element | undefined, nombre: string) => e?.getAttribute(nombre) ?? '';

/** CFDI amounts: every comma is a thousands separator; missing or unreadable is 0. */
function numeroXml(texto: string): number {
  const limpio = texto.replace(/,/g, '').trim();
  const n = limpio ? Number(limpio) : 0;
  return Number.isFinite(n) ? n : 0;
}

/** The supplier's invoice from the file's text. The document is read and dropped, never shown. */
export function leerFacturaXml(texto: string): LecturaXml {
  if (typeof texto !== 'string' || texto.length === 0 || texto.length > MAX_CARACTERES_XML)
    return { error: ARCHIVO_GRANDE };
  if (CON_DTD.test(texto)) return { error: XML_INVALIDO };
  let doc: Document;
  try {
    doc = new DOMParser().parseFromString(texto, 'application/xml');
  } catch {
    return { error: XML_INVALIDO };
  }
  const raiz = doc.documentElement;
  if (!raiz || porNombre(raiz, 'parsererror', true).length > 0) return { error: XML_INVALIDO };
  const comprobante = porNombre(raiz, 'Comprobante', true)[0];
  if (!comprobante) return { error: NO_ES_CFDI };
  const tipo = comprobante.getAttribute('TipoDeComprobante');
  if (tipo !== null && tipo !== 'I') return { error: NO_ES_INGRESO };
  const emisor = porNombre(comprobante, 'Emisor', true)[0];
  const timbre = porNombre(raiz, 'TimbreFiscalDigital', true)[0];
  const conceptos = porNombre(comprobante, 'Concepto', false)
    .map((c) => ({
      descripcion: atributo(c, 'Descripcion').trim(),
      cantidad: numeroXml(atributo(c, 'Cantidad')),
      unidad: atributo(c, 'Unidad') || atributo(c, 'ClaveUnidad'),
      valorUnitario: numeroXml(atributo(c, 'ValorUnitario')),
      importe: numeroXml(atributo(c, 'Importe')),
      noIdentificacion: atributo(c, 'NoIdentificacion'),
    }))
    .filter((c) => c.descripcion !== '' && c.cantidad > 0);
  if (conceptos.length === 0) return { error: SIN_CONCEPTOS };
  return {
    factura: {
      uuid: atributo(timbre, 'UUID').toUpperCase(),
      fecha: comprobante.getAttribute('Fecha') ?? ahoraIso(),
      serie: atributo(comprobante, 'Serie'),
      folio: atributo(comprobante, 'Folio'),
      total: numeroXml(atributo(comprobante, 'Total')),
      emisor: { rfc: atributo(emisor, 'Rfc').toUpperCase(), nombre: atributo(emisor, 'Nombre') },
      conceptos,
    },
  };
}

/** The key a concept's link to a stock item is remembered under. */
export function claveConcepto(c: Pick<ConceptoXml, 'descripcion' | 'noIdentificacion'>): string {
  const propia = textoDe(c.noIdentificacion).trim();
  return (propia || textoDe(c.descripcion))
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .toUpperCase()
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, 120);
}

const UTF8 = new TextEncoder();

/** "eq-" + RFC + "-" + key, cut whole code points at a time to fit the hub's id limit. */
export function idEquivalencia(rfc: string, clave: string): string {
  let salida = '';
  let bytes = 0;
  for (const c of `eq-${rfc}-${clave}`) {
    const n = UTF8.encode(c).length;
    if (bytes + n > MAX_BYTES_EQUIVALENCIA) break;
    salida += c;
    bytes += n;
  }
  return salida;
}

const RFC = /^[A-ZÑ&]{3,4}\d{6}[A-Z0-9]{3}$/;
const CORREO = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export const rfcValido = (rfc: string) => RFC.test(rfc.trim().toUpperCase());
export const correoValido = (correo: string) => CORREO.test(correo.trim());

// The order mail's values: these four, as the supplier's mail client reads them.
const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
const escaparHtml = (t: string) => t.replace(/[&<>"]/g, (c) => ESCAPES[c]!);

/** Dates of purchases, orders and invoices: day, short month, year. */
const FECHA_CORTA = new Intl.DateTimeFormat('es-MX', { day: 'numeric', month: 'short', year: 'numeric' });
export function fechaCorta(t: unknown): string {
  const d = new Date(textoDe(t));
  return Number.isNaN(d.getTime()) ? '—' : FECHA_CORTA.format(d);
}

export const dosDecimales = (x: number) => num(x).toFixed(2);
export const cuatroDecimales = (x: number) => Math.round(x * 1e4) / 1e4;
/** A purchase line's content per unit as stock and cost use it: a missing, zero or negative one counts 1. */
export const factorDe = (renglon: unknown) => {
  const f = num(esObjeto(renglon) ? renglon.factor : undefined);
  return f > 0 ? f : 1;
};

export function negocioDe(r: Registro): string {
  const n = r.ajustes?.negocio;
  return textoDe(esObjeto(n) ? n.nombreComercial : '');
}

export const uuidDe = (c: Documento | undefined) => textoDe(esObjeto(c?.xml) ? c.xml.uuid : '').toUpperCase();

/** A standing purchase already holds this folio fiscal. */
export function facturaRegistrada(r: Pick<Registro, 'compras'>, uuid: string): boolean {
  const u = uuid.toUpperCase();
  return u !== '' && lista(r, 'compras').some((c) => esObjeto(c) && !c.cancelada && uuidDe(c) === u);
}

/** The quantity a new order line starts with: enough to reach twice the minimum. */
export function cantidadInicialOrden(insumo: Documento): number {
  return typeof insumo.stockMinimo === 'number'
    ? Math.max(1, Math.ceil(2 * insumo.stockMinimo - num(insumo.existencia)))
    : 1;
}

interface RenglonOrdenLeido {
  cantidad: number;
  unidad: string;
  nombre: string;
}

function renglonesOrden(r: Registro, orden: Documento): RenglonOrdenLeido[] {
  const insumos = new Map<unknown, Documento>(lista(r, 'insumos').map((i) => [i?.id, i] as const));
  return listaDe(orden.renglones).map((l) => {
    const i = insumos.get(esObjeto(l) ? l.insumoId : undefined);
    return {
      cantidad: num(esObjeto(l) ? l.cantidad : 0),
      unidad: textoDe(i?.unidadNombre),
      nombre: textoDe(i?.nombre) || '—',
    };
  });
}

export function textoOrdenCompra(r: Registro, orden: Documento): string {
  const lineas = [
    `Orden de compra #${num(orden.folio)} · ${negocioDe(r)}`,
    ...renglonesOrden(r, orden).map((l) => `• ${l.cantidad} ${l.unidad} de ${l.nombre}`),
  ];
  const nota = textoDe(orden.nota);
  if (nota) lineas.push('', `Nota: ${nota}`);
  return lineas.join('\n');
}

export function htmlOrdenCompra(r: Registro, orden: Documento): string {
  const folio = num(orden.folio);
  const nota = textoDe(orden.nota);
  return (
    `<div style="font-family:system-ui,sans-serif"><h2>Orden de compra #${folio}</h2><p>${escaparHtml(negocioDe(r))}</p><ul>` +
    renglonesOrden(r, orden)
      .map((l) => `<li>${l.cantidad} ${escaparHtml(l.unidad)} de ${escaparHtml(l.nombre)}</li>`)
      .join('') +
    '</ul>' +
    (nota ? `<p>Nota: ${escaparHtml(nota)}</p>` : '') +
    '</div>'
  );
}
