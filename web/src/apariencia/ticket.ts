// The ticket settings as the ticket tab edits them: rows moved within their list, the next folio and
// the folios already used, and the preview's lines.
import { formatoFechaHora } from '../comun/formatos';
import { esObjeto, listaDe, miembro, textoDe } from '../comun/numeros';
import { ticketDeFabrica } from '../registro/ajustes';
import { lista } from '../registro/tablas';
import type { Ajustes, Registro } from '../registro/tipos';

export const ETIQUETAS_ENCABEZADO: Readonly<Record<string, string>> = Object.freeze({
  logo: 'Logo',
  nombre: 'Nombre comercial',
  razon: 'Razón social',
  rfc: 'RFC',
  domicilio: 'Domicilio',
  ciudad: 'Ciudad / C.P.',
  telefono: 'Teléfono',
  redes: 'Redes / web',
});

export const LINEAS_CUERPO: readonly (readonly [string, string])[] = [
  ['mesaCuenta', 'Mesa y cuenta'],
  ['responsable', 'Responsable (atendió)'],
  ['folio', 'Folio consecutivo'],
  ['orden', 'Número de orden'],
  ['fechaHora', 'Fecha y hora'],
  ['totalEnLetra', 'Total en letra'],
];

export interface FilaEncabezado {
  campo: string;
  visible: boolean;
}
export interface Leyenda {
  id: string;
  texto: string;
  visible: boolean;
}
export interface AjustesTicket {
  encabezado: FilaEncabezado[];
  cuerpo: Record<string, boolean>;
  leyendas: Leyenda[];
  folioSiguiente: number;
}

/** The ticket settings with the factory's where a member is missing; header rows of an unknown field
 * and rows that are not objects are skipped. */
export function ticketDe(ajustes: Ajustes | null | undefined): AjustesTicket {
  const fabrica = ticketDeFabrica();
  const dado = miembro(ajustes, 'ticket');
  const enc = miembro(dado, 'encabezado');
  const ley = miembro(dado, 'leyendas');
  const cuerpo = miembro(dado, 'cuerpo');
  const folio = miembro(dado, 'folioSiguiente');
  return {
    encabezado: (Array.isArray(enc) ? enc : fabrica.encabezado)
      .filter(
        (e): e is Record<string, unknown> =>
          esObjeto(e) && typeof e.campo === 'string' && e.campo in ETIQUETAS_ENCABEZADO,
      )
      .map((e) => ({ campo: e.campo as string, visible: e.visible === true })),
    cuerpo: Object.fromEntries(
      LINEAS_CUERPO.map(([k]) => [
        k,
        esObjeto(cuerpo) && typeof cuerpo[k] === 'boolean'
          ? (cuerpo[k] as boolean)
          : (fabrica.cuerpo as Record<string, boolean>)[k]!,
      ]),
    ),
    leyendas: (Array.isArray(ley) ? ley : fabrica.leyendas).filter(esObjeto).map((l, i) => ({
      id: typeof l.id === 'string' ? l.id : `l-${i}`,
      texto: textoDe(l.texto),
      visible: l.visible === true,
    })),
    folioSiguiente: typeof folio === 'number' && Number.isInteger(folio) && folio >= 1 ? folio : 1,
  };
}

/** The list with item `i` swapped with its neighbour in direction `paso` (−1 up, +1 down); the same
 * list when there is no neighbour. */
export function mover<T>(filas: readonly T[], i: number, paso: -1 | 1): T[] {
  const j = i + paso;
  const salida = [...filas];
  if (i < 0 || i >= filas.length || j < 0 || j >= filas.length) return salida;
  [salida[i], salida[j]] = [salida[j]!, salida[i]!];
  return salida;
}

/** The typed next folio: a whole number, at least 1; unreadable text gives 1. */
export function folioDeTexto(texto: string): number {
  const n = Math.floor(Number(texto.trim()));
  return Number.isFinite(n) && n >= 1 ? n : 1;
}

/** The highest folio already printed: on the open shift's accounts and on every stored cut's tickets. */
export function folioMasAlto(r: Registro): number {
  let alto = 0;
  const ver = (f: unknown) => {
    if (typeof f === 'number' && Number.isFinite(f) && f > alto) alto = f;
  };
  const turno = r.turno?.id;
  if (turno) for (const c of lista(r, 'cuentas')) if (c.turnoId === turno) ver(c.folio);
  for (const k of listaDe(r.cortes)) for (const t of listaDe(miembro(k, 'tickets'))) ver(miembro(t, 'folio'));
  return alto;
}

/** Why a typed folio cannot be stored, or null. Two tickets with one folio would make invoicing by
 * folio ambiguous. */
export function rechazoDeFolio(r: Registro, folio: number): string | null {
  const alto = folioMasAlto(r);
  return folio <= alto ? `Ese folio ya se usó: el siguiente debe ser mayor que ${alto}` : null;
}

export type RenglonVista =
  | { tipo: 'logo'; url: string | null }
  | { tipo: 'titulo' | 'centro' | 'texto'; texto: string }
  | { tipo: 'regla' }
  | { tipo: 'importe'; texto: string; detalle?: string; monto: number; fuerte?: boolean };

export const EJEMPLO_TOTAL = 288;

/** The preview's lines, from the settings and the business data, with sample items. */
export function vistaPrevia(
  ajustes: Ajustes | null | undefined,
  ahora: Date,
  letra: (n: number) => string,
): RenglonVista[] {
  const t = ticketDe(ajustes);
  const negocio = miembro(ajustes, 'negocio');
  const dato = (k: string) => textoDe(miembro(negocio, k)).trim();
  const salida: RenglonVista[] = [];
  for (const e of t.encabezado) {
    if (!e.visible) continue;
    switch (e.campo) {
      case 'logo': {
        const url = textoDe(miembro(ajustes, 'logoUrl'));
        salida.push({ tipo: 'logo', url: url || null });
        break;
      }
      case 'nombre':
        salida.push({ tipo: 'titulo', texto: dato('nombreComercial') || 'Mi Restaurante' });
        break;
      case 'razon':
        salida.push({ tipo: 'centro', texto: dato('razonSocial') || '(razón social)' });
        break;
      case 'rfc':
        salida.push({ tipo: 'centro', texto: dato('rfc') || '(RFC)' });
        break;
      case 'domicilio':
        salida.push({ tipo: 'centro', texto: dato('domicilio') || '(domicilio)' });
        break;
      case 'ciudad':
        salida.push({
          tipo: 'centro',
          texto: [dato('ciudad') || '(ciudad)', dato('cp') ? `C.P. ${dato('cp')}` : ''].filter(Boolean).join(' · '),
        });
        break;
      case 'telefono':
        salida.push({ tipo: 'centro', texto: dato('telefono') ? `Tel: ${dato('telefono')}` : '(teléfono)' });
        break;
      case 'redes':
        salida.push({ tipo: 'centro', texto: dato('redes') || '(redes / web)' });
        break;
    }
  }
  salida.push({ tipo: 'regla' });
  if (t.cuerpo.fechaHora) salida.push({ tipo: 'texto', texto: formatoFechaHora(ahora) });
  if (t.cuerpo.folio) salida.push({ tipo: 'texto', texto: `Folio: ${String(t.folioSiguiente).padStart(6, '0')}` });
  if (t.cuerpo.orden) salida.push({ tipo: 'texto', texto: 'Orden: 45' });
  if (t.cuerpo.mesaCuenta) salida.push({ tipo: 'texto', texto: 'Mesa: Terraza 3 — Cuenta 1' });
  if (t.cuerpo.responsable) salida.push({ tipo: 'texto', texto: 'Atendió: Ana' });
  salida.push({ tipo: 'regla' });
  salida.push({ tipo: 'importe', texto: '2 Alitas BBQ', detalle: '· BBQ / Mango habanero', monto: 198 });
  salida.push({ tipo: 'importe', texto: '1 Chela 1L', monto: 90 });
  salida.push({ tipo: 'regla' });
  salida.push({ tipo: 'importe', texto: 'Subtotal', monto: EJEMPLO_TOTAL });
  salida.push({ tipo: 'importe', texto: 'TOTAL', monto: EJEMPLO_TOTAL, fuerte: true });
  if (t.cuerpo.totalEnLetra) salida.push({ tipo: 'centro', texto: `(${letra(EJEMPLO_TOTAL)})` });
  for (const l of t.leyendas) if (l.visible) salida.push({ tipo: 'centro', texto: l.texto });
  return salida;
}
