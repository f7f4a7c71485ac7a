// The production-times tab's figures: the rows of a period, the station tiles and the banner of dishes
// still being prepared.
import { esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import { tiemposDeEstacion, type TiempoProduccion } from '../cuentas/produccion';
import { lista } from '../registro/tablas';
import type { Registro } from '../registro/tipos';

export const DIA_MS = 86_400_000;
export const ROJO_TILE = 'rgb(248 113 113)';
export const AMBAR_TILE = 'rgb(217 119 6)';
export const ROJO_BARRA = '#e11d48';
export const AMBAR_BARRA = '#d97706';

export type Periodo = 0 | 7 | 30;

const unDecimal = (x: number) => Math.round(x * 10) / 10;

/** Red from 20 minutes, amber from 10, as the station cards turn. */
export function nivel(minutos: number): 'rojo' | 'ambar' | null {
  return minutos >= 20 ? 'rojo' : minutos >= 10 ? 'ambar' : null;
}

/** The open shift's rows, or those of every cut not older than `dias` days, the same dish of a station added up. */
export function filasTiempos(
  r: Partial<Pick<Registro, 'cortes' | 'estaciones' | 'pedidos'>>,
  dias: Periodo,
  ahora = Date.now(),
): TiempoProduccion[] {
  if (dias === 0) return tiemposDeEstacion(r);
  const desde = ahora - dias * DIA_MS;
  const grupos = new Map<string, { fila: TiempoProduccion; ponderado: number }>();
  for (const c of lista(r, 'cortes')) {
    const t = Date.parse(textoDe(c?.fecha));
    if (!esObjeto(c) || !(t >= desde)) continue;
    for (const e of listaDe(c.tiempos)) {
      if (!esObjeto(e)) continue;
      const estacionId = textoDe(e.estacionId);
      const producto = textoDe(e.producto);
      const clave = JSON.stringify([estacionId, producto]);
      let g = grupos.get(clave);
      if (!g)
        grupos.set(
          clave,
          (g = {
            fila: {
              estacionId,
              estacion: textoDe(e.estacion) || '—',
              producto,
              n: 0,
              promedioMin: 0,
              maxMin: 0,
              recuperados: 0,
            },
            ponderado: 0,
          }),
        );
      const n = num(e.n);
      g.fila.n += n;
      g.ponderado += num(e.promedioMin) * n;
      g.fila.maxMin = Math.max(g.fila.maxMin, num(e.maxMin));
      g.fila.recuperados += num(e.recuperados);
    }
  }
  return [...grupos.values()]
    .map(({ fila, ponderado }) => ({ ...fila, promedioMin: unDecimal(ponderado / Math.max(1, fila.n)) }))
    .sort((a, b) => a.estacion.localeCompare(b.estacion, 'es') || b.promedioMin - a.promedioMin);
}

export interface TileEstacion {
  estacionId: string;
  estacion: string;
  promedio: number;
  n: number;
  recuperados: number;
}

/** One tile per station with rows, each dish's average weighed by its pieces. */
export function tilesTiempos(filas: readonly TiempoProduccion[]): TileEstacion[] {
  const m = new Map<string, TileEstacion & { ponderado: number }>();
  for (const f of filas) {
    let t = m.get(f.estacionId);
    if (!t)
      m.set(
        f.estacionId,
        (t = { estacionId: f.estacionId, estacion: f.estacion, promedio: 0, n: 0, recuperados: 0, ponderado: 0 }),
      );
    t.n += f.n;
    t.ponderado += f.promedioMin * f.n;
    t.recuperados += f.recuperados;
  }
  return [...m.values()].map(({ ponderado, ...t }) => ({ ...t, promedio: unDecimal(ponderado / Math.max(1, t.n)) }));
}

/** "{count} platillo(s) en preparación ahora", with the late ones; null when nothing is waiting. */
export function avisoEnPreparacion(
  r: Partial<Pick<Registro, 'pedidos'>>,
  ahora = Date.now(),
): { texto: string; tarde: boolean } | null {
  const esperando = lista(r, 'pedidos').filter(
    (p) => esObjeto(p) && p.cancelado !== true && (p.estado === 'pendiente' || p.estado === 'preparando'),
  );
  if (esperando.length === 0) return null;
  const tarde = esperando.filter((p) => ahora - Date.parse(textoDe(p.horaCaptura)) >= 20 * 60_000);
  let texto = `${esperando.length} platillo(s) en preparación ahora`;
  if (tarde.length)
    texto += ` · ${tarde.length} con más de 20 min: ${tarde
      .slice(0, 4)
      .map((p) => `${textoDe(p.productoNombre)} (${textoDe(p.mesaNombre)})`)
      .join(', ')}.`;
  return { texto, tarde: tarde.length > 0 };
}

export const nombreExcelTiempos = (ahora = new Date()) => `tiempos-${ahora.toISOString().slice(0, 10)}.xlsx`;

export function hojaTiempos(filas: readonly TiempoProduccion[]): Record<string, unknown>[] {
  return filas.map((f) => ({
    Estación: f.estacion,
    Platillo: f.producto,
    Cantidad: f.n,
    'Promedio (min)': f.promedioMin,
    'Máximo (min)': f.maxMin,
    Recuperados: f.recuperados,
  }));
}
