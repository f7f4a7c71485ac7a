// What a printed cut takes from the ticket side: the business header and the cashier printer. Kept in
// this one file so the cut screens switch to the printing module's own builders in one place.
import { esObjeto, listaDe, textoDe } from '../comun/numeros';
import type { Registro } from '../registro/tipos';

export interface ItemEncabezado {
  tipo: 'logo' | 'titulo' | 'linea';
  texto: string;
}

/** The visible header entries of the ticket settings, in their order; empty members add nothing. */
export function encabezadoDelNegocio(r: Registro | null): ItemEncabezado[] {
  if (!r) return [];
  const a = r.ajustes as Record<string, unknown>;
  const n = esObjeto(a.negocio) ? a.negocio : {};
  const de = (k: string) => textoDe(n[k]).trim();
  const items: ItemEncabezado[] = [];
  const linea = (texto: string) => texto && items.push({ tipo: 'linea', texto });
  for (const e of listaDe(esObjeto(a.ticket) ? a.ticket.encabezado : undefined)) {
    if (!esObjeto(e) || e.visible === false) continue;
    switch (e.campo) {
      case 'logo':
        if (textoDe(a.logoUrl)) items.push({ tipo: 'logo', texto: '' });
        break;
      case 'nombre':
        items.push({ tipo: 'titulo', texto: de('nombreComercial') });
        break;
      case 'razon':
        linea(de('razonSocial'));
        break;
      case 'rfc':
        linea(de('rfc') && `RFC: ${de('rfc')}`);
        break;
      case 'domicilio':
        linea(de('domicilio'));
        break;
      case 'ciudad':
        linea([de('ciudad'), de('cp') && `C.P. ${de('cp')}`].filter(Boolean).join(' · '));
        break;
      case 'telefono':
        linea(de('telefono') && `Tel: ${de('telefono')}`);
        break;
      case 'redes':
        linea(de('redes'));
        break;
    }
  }
  return items;
}

export interface Impresora {
  id?: string;
  nombre: string;
  ip: string;
  marca?: string;
  puerto?: number;
}

/** The first active printer with an address and no station; null when there is none. */
export function impresoraDeCaja(r: Registro | null): Impresora | null {
  const lista = listaDe((r?.ajustes as Record<string, unknown> | undefined)?.impresoras);
  const i = lista.find((p) => esObjeto(p) && p.activa === true && (p.estacionId ?? null) === null && textoDe(p.ip).trim() !== '');
  return esObjeto(i) ? ({ ...i, nombre: textoDe(i.nombre), ip: textoDe(i.ip).trim() } as Impresora) : null;
}

/**
 * Sends plain lines to the cashier printer; true once handed over. The raw relay and the ePOS request
 * belong to the printing module: until it is here nothing is sent and the caller falls back to the
 * browser's print.
 */
export async function imprimirLineas(_r: Registro | null, _lineas: string[]): Promise<boolean> {
  return false;
}
