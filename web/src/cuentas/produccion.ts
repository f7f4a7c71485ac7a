// Production times of the stations: how long tickets took from capture to ready.
import { esObjeto, num, textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Pedido, Registro } from '../registro/tipos';

export interface TiempoProduccion {
  estacionId: string;
  estacion: string;
  producto: string;
  n: number;
  promedioMin: number;
  maxMin: number;
  recuperados: number;
}

const unDecimal = (x: number) => Math.round(x * 10) / 10;

export function tiemposDeEstacion(
  r: Partial<Pick<Registro, 'estaciones' | 'pedidos'>>,
  pedidos: readonly Pedido[] = lista(r, 'pedidos'),
): TiempoProduccion[] {
  const nombres = new Map(lista(r, 'estaciones').map((e) => [e?.id, e?.nombre]));
  const grupos = new Map<string, { fila: TiempoProduccion; ponderado: number; max: number }>();
  for (const p of pedidos) {
    if (!esObjeto(p) || p.cancelado === true || typeof p.horaListo !== 'string' || !p.horaListo) continue;
    const d = (Date.parse(p.horaListo) - Date.parse(textoDe(p.horaCaptura))) / 60_000;
    const minutos = Number.isFinite(d) ? Math.max(0, d) : 0;
    const estacionId = textoDe(p.estacionId);
    const producto = textoDe(p.productoNombre);
    const clave = JSON.stringify([estacionId, producto]);
    let g = grupos.get(clave);
    if (!g) {
      const nombre = nombres.get(estacionId);
      const fila = {
        estacionId,
        estacion: typeof nombre === 'string' ? nombre : '—',
        producto,
        n: 0,
        promedioMin: 0,
        maxMin: 0,
        recuperados: 0,
      };
      grupos.set(clave, (g = { fila, ponderado: 0, max: 0 }));
    }
    const cantidad = num(p.cantidad);
    g.fila.n += cantidad;
    g.ponderado += minutos * cantidad;
    g.max = Math.max(g.max, minutos);
    g.fila.recuperados += num(p.recuperado);
  }
  const filas = [...grupos.values()].map(({ fila, ponderado, max }) => ({
    ...fila,
    promedioMin: unDecimal(ponderado / Math.max(1, fila.n)),
    maxMin: unDecimal(max),
  }));
  return filas.sort((a, b) => a.estacion.localeCompare(b.estacion, 'es') || b.promedioMin - a.promedioMin);
}
