// What the log viewer computes from entries: local days and ranges, the grouping by day, the alert
// count and the rows of the Excel file.
import { textoDe } from '../comun/numeros';
import { tipoBitacora, type EntradaBitacora } from './bitacora';

const dos = (n: number) => String(n).padStart(2, '0');

/** A local calendar day as "YYYY-MM-DD". */
export function diaLocal(d: Date): string {
  return `${d.getFullYear()}-${dos(d.getMonth() + 1)}-${dos(d.getDate())}`;
}

/** The day `dias` days before (negative: after) the given local day. */
export function diasAntes(dia: string, dias: number): string {
  const [y, m, d] = dia.split('-').map(Number);
  return diaLocal(new Date(y!, m! - 1, d! - dias));
}

/** The instants the read asks for: from the local start of `desde` to the local end of `hasta`. */
export function rangoDeDias(desde: string, hasta: string): { desde: string; hasta: string } {
  const [y1, m1, d1] = desde.split('-').map(Number);
  const [y2, m2, d2] = hasta.split('-').map(Number);
  return {
    desde: new Date(y1!, m1! - 1, d1!, 0, 0, 0, 0).toISOString(),
    hasta: new Date(y2!, m2! - 1, d2!, 23, 59, 59, 999).toISOString(),
  };
}

export interface DiaBitacora {
  dia: string;
  titulo: string;
  entradas: EntradaBitacora[];
}

const TITULO = new Intl.DateTimeFormat('es-MX', { weekday: 'long', day: 'numeric', month: 'long' });

/** One section per local day, in the order the entries come (newest first). */
export function agruparPorDia(entradas: readonly EntradaBitacora[]): DiaBitacora[] {
  const dias: DiaBitacora[] = [];
  const porDia = new Map<string, DiaBitacora>();
  for (const e of entradas) {
    const fecha = new Date(textoDe(e.hora));
    const dia = Number.isNaN(fecha.getTime()) ? '' : diaLocal(fecha);
    let g = porDia.get(dia);
    if (!g) {
      const t = dia ? TITULO.format(fecha) : '—';
      g = { dia, titulo: t.charAt(0).toUpperCase() + t.slice(1), entradas: [] };
      porDia.set(dia, g);
      dias.push(g);
    }
    g.entradas.push(e);
  }
  return dias;
}

/**
 * Whether an entry is an antifraud alert that counts. With a hub only its own (`origen` "caja"):
 * a device's "alerta" row is a plain entry, and no device can write the hub's origin. Without a
 * hub (the demo) the page raises its own alerts.
 */
export function esAlertaValida(e: Pick<EntradaBitacora, 'tipo'> & { origen?: unknown }, conHub: boolean): boolean {
  return e.tipo === 'alerta' && (!conHub || e.origen === 'caja');
}

export function textoAlertas(n: number): string {
  return `⚠️ ${n} ${n === 1 ? 'alerta' : 'alertas'} del antifraude en este periodo`;
}

export function filasExcel(
  entradas: readonly EntradaBitacora[],
): { Fecha: string; Quién: string; Tipo: string; Qué: string }[] {
  return entradas.map((e) => ({
    Fecha: new Date(textoDe(e.hora)).toLocaleString('es-MX'),
    Quién: textoDe(e.por),
    Tipo: tipoBitacora(textoDe(e.tipo)).label,
    Qué: textoDe(e.texto),
  }));
}

export const nombreExcel = (desde: string, hasta: string) => `bitacora-${desde}-a-${hasta}.xlsx`;

/** The workbook as bytes: one sheet "Bitácora"; the library comes only when someone exports. */
export async function libroExcel(entradas: readonly EntradaBitacora[]): Promise<Blob> {
  const XLSX = await import('xlsx');
  const libro = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(libro, XLSX.utils.json_to_sheet(filasExcel(entradas)), 'Bitácora');
  const bytes = XLSX.write(libro, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer;
  return new Blob([bytes], { type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' });
}
