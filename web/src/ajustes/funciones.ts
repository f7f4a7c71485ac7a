// The feature switches as the Funciones tab shows them, and the writes of their switches and panels.
import type { Funcion } from '../registro/funciones';
import type { Ajustes } from '../registro/tipos';
import { funcionesDe } from './acciones';

export interface FichaFuncion {
  k: Funcion;
  icono: string;
  nombre: string;
  nota: string;
  /** The Administración tab "Abrir sección →" opens. */
  abre?: string;
}

export const GRUPOS_FUNCIONES: readonly { titulo: string; funciones: readonly FichaFuncion[] }[] = Object.freeze([
  {
    titulo: 'Inventario y compras',
    funciones: [
      {
        k: 'inventarioGeneral',
        icono: '🗂️',
        nombre: 'Inventario por secciones, sub-recetas y costeo',
        nota: 'Ordena los insumos por Bodega, Barra, Cocina… (una sola existencia), produce salsas y preparados de la casa y calcula el costo real de cada platillo.',
        abre: 'inventario',
      },
      {
        k: 'proveedores',
        icono: '🚚',
        nombre: 'Proveedores y compras',
        nota: 'Registra cada compra (entra sola al inventario), compara precios entre proveedores, arma órdenes de compra e importa el XML de la factura del proveedor.',
        abre: 'proveedores',
      },
    ],
  },
  {
    titulo: 'Clientes',
    funciones: [
      {
        k: 'clientes',
        icono: '🧑\u200d🤝\u200d🧑',
        nombre: 'Mis clientes',
        nota: 'Base de clientes del restaurante (compartida entre sucursales) con su historial. Exportable a Excel.',
        abre: 'clientes',
      },
      {
        k: 'reservaciones',
        icono: '📅',
        nombre: 'Reservaciones',
        nota: 'Agenda del día y de la semana, confirmación y recordatorio por correo, y abrir la mesa directo desde la reservación.',
        abre: 'reservaciones',
      },
    ],
  },
  {
    titulo: 'Formas de vender',
    funciones: [
      {
        k: 'servicioRapido',
        icono: '🧾',
        nombre: 'Servicio rápido (mostrador)',
        nota: 'Cobra sin mesa con número de orden para llamar al cliente. Cocina y barra lo ven como cualquier pedido.',
      },
      {
        k: 'domicilio',
        icono: '🛵',
        nombre: 'Servicio a domicilio por teléfono',
        nota: 'Cliente con su dirección, repartidor, cargo de envío y estatus (preparando → en camino → entregado). Cobro contra entrega.',
      },
      {
        k: 'mesasPorTiempo',
        icono: '🎱',
        nombre: 'Mesas de juego / renta por tiempo',
        nota: 'Billar, dominó…: cobro por hora con inicio, pausa y fin, y redondeo. Se configura en cada mesa (Administración → Comedor).',
      },
    ],
  },
  {
    titulo: 'Cobro',
    funciones: [
      {
        k: 'tipoCambio',
        icono: '💵',
        nombre: 'Cobro en dólares (tipo de cambio)',
        nota: 'Recibe dólares y da el cambio en pesos. El corte separa las dos monedas.',
      },
      {
        k: 'cargosPorArea',
        icono: '🏷️',
        nombre: 'Cargos automáticos por área',
        nota: 'Un cargo por sección del comedor (p. ej. 10 % de servicio en terraza) y qué métodos de pago se aceptan en cada área. Sale en el ticket como renglón propio.',
      },
    ],
  },
  {
    titulo: 'Control',
    funciones: [
      {
        k: 'antifraude',
        icono: '🛡️',
        nombre: 'Antifraude',
        nota: 'Te avisa cuando alguien acumula cancelaciones, descuentos grandes, reaperturas o cambios de método de pago. Todo queda en la bitácora aunque no llegue al límite.',
        abre: 'bitacora',
      },
      {
        k: 'tiemposProduccion',
        icono: '⏱️',
        nombre: 'Tiempos de producción y Recall',
        nota: 'Mide cuánto tarda cada estación y cada platillo, y deja recuperar en el KDS una orden ya entregada.',
      },
      {
        k: 'corteAutomatico',
        icono: '🌙',
        nombre: 'Corte automático',
        nota: 'A la hora que elijas, avisa y cierra el turno para no mezclar días. El dinero contado se puede declarar después.',
      },
    ],
  },
  {
    titulo: 'Reportes y respaldo',
    funciones: [
      {
        k: 'correos',
        icono: '✉️',
        nombre: 'Cortes por correo',
        nota: 'Al cerrar cada turno, cada semana y cada mes: resumen, desglose, PDF del corte y la bitácora del periodo.',
        abre: 'mensajeria',
      },
      {
        k: 'respaldoProgramado',
        icono: '💾',
        nombre: 'Respaldo automático programado',
        nota: 'Además del respaldo manual, la caja guarda una copia completa cada cierto tiempo.',
      },
      {
        k: 'metas',
        icono: '🎯',
        nombre: 'Metas de venta',
        nota: 'Ponle meta al día, a la semana y al mes; ve el avance en el Resumen y en tu panel en vivo.',
      },
    ],
  },
]);

/** How many switches are on, factory defaults overlaid. */
export function funcionesEncendidas(a: Ajustes): number {
  return Object.values(funcionesDe(a)).filter((v) => v === true).length;
}

/** `funciones` as every switch with the defaults overlaid and `k` set. */
export function conFuncion(a: Ajustes, k: string, valor: boolean): Record<string, boolean> {
  return { ...funcionesDe(a), [k]: valor };
}

/** A typed time of day for the automatic cut: emptied gives "04:00". */
export const horaDeCorte = (t: string): string => (/^\d{2}:\d{2}$/.test(t.trim()) ? t.trim() : '04:00');

/** A typed amount ≥ 0; unreadable gives 0. */
export function montoEn(t: string): number {
  const n = Number(t);
  return t.trim() !== '' && Number.isFinite(n) ? Math.max(0, n) : 0;
}

export interface CargoArea {
  seccionId: string;
  cargo: { nombre: string; tipo: 'porcentaje' | 'monto'; valor: number } | null;
  metodos: string[] | null;
}

/** A section's entry of `cargosArea`; without one, no charge and every method. */
export function cargoDeSeccion(a: Ajustes, seccionId: string): CargoArea {
  const lista = Array.isArray(a.cargosArea) ? (a.cargosArea as CargoArea[]) : [];
  return lista.find((c) => c?.seccionId === seccionId) ?? { seccionId, cargo: null, metodos: null };
}

/** `cargosArea` with the section's entry replaced by `entrada`, placed last. */
export function conCargoArea(a: Ajustes, entrada: CargoArea): CargoArea[] {
  const lista = Array.isArray(a.cargosArea) ? (a.cargosArea as CargoArea[]) : [];
  return [...lista.filter((c) => c?.seccionId !== entrada.seccionId), entrada];
}

/** The charge after choosing a kind: the previous name and value kept, else "Servicio" at 10. */
export function cargoDeTipo(previo: CargoArea['cargo'], tipo: 'ninguno' | 'porcentaje' | 'monto'): CargoArea['cargo'] {
  if (tipo === 'ninguno') return null;
  return { nombre: previo?.nombre ?? 'Servicio', valor: previo?.valor ?? 10, tipo };
}

/** The allowed methods after tapping one; every method is stored as null; leaving none is not applied (undefined). */
export function alternarMetodo(
  metodos: string[] | null,
  todos: readonly string[],
  metodo: string,
): string[] | null | undefined {
  const actual = metodos ?? [...todos];
  const nuevo = actual.includes(metodo) ? actual.filter((m) => m !== metodo) : [...actual, metodo];
  if (nuevo.length === 0) return undefined;
  return todos.every((m) => nuevo.includes(m)) ? null : nuevo;
}

type Regla = { tipo: string; activa: boolean; umbral: number; minutos: number; porcentajeMin: number | null };

/** `antifraude` with every rule reduced to its overridable members, `cambio` applied to the rule `tipo`. */
export function conRegla(
  a: Ajustes,
  reglas: readonly Regla[],
  tipo: string,
  cambio: Partial<Regla>,
): Record<string, unknown> {
  const previo = a.antifraude && typeof a.antifraude === 'object' ? (a.antifraude as Record<string, unknown>) : {};
  return {
    correo: typeof previo.correo === 'string' ? previo.correo : '',
    reglas: reglas.map((r) => {
      const x = r.tipo === tipo ? { ...r, ...cambio } : r;
      return { tipo: x.tipo, activa: x.activa, umbral: x.umbral, minutos: x.minutos, porcentajeMin: x.porcentajeMin };
    }),
  };
}
