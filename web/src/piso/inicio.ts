// The home screen's tiles: every working area in its default order, then the owner's own order,
// names and hidden tiles laid over it.
import { esObjeto, miembro } from '../comun/numeros';
import { funcionActiva } from '../registro/funciones';
import { lista } from '../registro/tablas';
import type { Registro } from '../registro/tipos';

export interface Acceso {
  id: string;
  nombre: string;
  icono: string;
  color: string | null;
  sub: string;
}

export type FormaInicio = 'tarjetas' | 'lista' | 'circulares';

export function accesosDeFabrica(r: Pick<Registro, 'ajustes' | 'estaciones'>): Acceso[] {
  const salida: Acceso[] = [
    { id: 'comedor', nombre: 'Comedor', icono: '🤵', color: null, sub: 'Mapa de mesas · cuentas · captura' },
  ];
  for (const e of lista(r, 'estaciones')) {
    if (!e || e.activa === false || typeof e.id !== 'string') continue;
    salida.push({
      id: e.id,
      nombre: String(e.nombre ?? e.id),
      icono: String(e.icono ?? '🍽️'),
      color: typeof e.color === 'string' && e.color ? e.color : null,
      sub: e.kdsActiva ? 'Pantalla de estación' : 'Solo impresora',
    });
  }
  salida.push({
    id: 'admin',
    nombre: 'Administración',
    icono: '🔐',
    color: null,
    sub: 'Catálogo · personal · turno y caja · cortes',
  });
  if (funcionActiva(r, 'domicilio'))
    salida.push({
      id: 'repartidor',
      nombre: 'Entregas',
      icono: '🛵',
      color: null,
      sub: 'Pedidos a domicilio del repartidor',
    });
  if (miembro(r.ajustes?.checador, 'activo') === true) {
    salida.push({
      id: 'checador',
      nombre: 'Registra tu entrada / salida',
      icono: '⏰',
      color: null,
      sub: 'Checador del personal',
    });
  }
  return salida;
}

/**
 * The tiles shown: first the `accesos` entries in their order whose tile exists and is visible
 * (with the entry's own name when it has one), then every tile they do not mention, in default
 * order. An entry without a text id is skipped; one with `visible` false hides its tile.
 */
export function mezclarAccesos(defecto: readonly Acceso[], accesos: unknown): Acceso[] {
  const porId = new Map(defecto.map((a) => [a.id, a]));
  const mencionados = new Set<string>();
  const salida: Acceso[] = [];
  for (const e of Array.isArray(accesos) ? accesos : []) {
    if (!esObjeto(e) || typeof e.id !== 'string' || mencionados.has(e.id)) continue;
    mencionados.add(e.id);
    const a = porId.get(e.id);
    if (!a || e.visible === false) continue;
    const nombre = typeof e.nombre === 'string' && e.nombre.trim() ? e.nombre.trim() : a.nombre;
    salida.push({ ...a, nombre });
  }
  for (const a of defecto) if (!mencionados.has(a.id)) salida.push(a);
  return salida;
}

export function accesosInicio(r: Pick<Registro, 'ajustes' | 'estaciones'>): Acceso[] {
  return mezclarAccesos(accesosDeFabrica(r), miembro(r.ajustes?.pantallaInicial, 'accesos'));
}

export function formaInicio(r: Pick<Registro, 'ajustes'>): FormaInicio {
  const f = miembro(r.ajustes?.pantallaInicial, 'forma');
  return f === 'lista' || f === 'circulares' ? f : 'tarjetas';
}
