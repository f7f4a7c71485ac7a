// The inventory's store actions: items and their product links, sections, moves between sections and
// productions of home-made items. Log entries go before the change, as everywhere else.
import { nuevoId } from '../comun/ids';
import { esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import { aplicarProduccion, necesidadesProduccion } from '../cuentas/inventario';
import { copiaJson, lista, ponerPorId } from '../registro/tablas';
import type { Documento, Registro } from '../registro/tipos';
import { registrarBitacora } from '../bitacora/bitacora';
import { avisar } from '../marco/avisos';
import { mutar, registroActual } from '../acciones/comunes';

export interface LigaProducto {
  productoId: string;
  descuenta: { id: string; cantidad: number }[];
}

export const PRODUCCION_APAGADA = 'El inventario está apagado: enciéndelo para registrar la producción';

const seccionesDe = (i: Documento | undefined): string[] =>
  listaDe(i?.secciones).filter((s): s is string => typeof s === 'string');

function nombreSeccion(r: Registro, id: string | null): string {
  if (id === null) return 'sin sección';
  return textoDe(lista(r, 'seccionesInventario').find((s) => s?.id === id)?.nombre) || '—';
}

const nombresSecciones = (r: Registro, ids: string[]) =>
  ids.length ? ids.map((id) => nombreSeccion(r, id)).join(', ') : 'sin sección';

/** Saves a whole item, then sets the stock links of the given single products. */
export function guardarInsumo(insumo: Documento, ligas: LigaProducto[] = []): void {
  const r = registroActual();
  if (!r) return;
  const i = copiaJson(insumo);
  const nombre = textoDe(i.nombre);
  const unidad = textoDe(i.unidadNombre);
  const antes = lista(r, 'insumos').find((x) => x?.id === i.id);
  if (!antes) registrarBitacora('inventario', `Dio de alta el insumo «${nombre}» con ${num(i.existencia)} ${unidad}`);
  else {
    if (num(antes.existencia) !== num(i.existencia))
      registrarBitacora(
        'inventario',
        `Ajustó la existencia de «${nombre}»: ${num(antes.existencia)} → ${num(i.existencia)} ${unidad}`,
        {
          datos: { insumoId: i.id, antes: num(antes.existencia), despues: num(i.existencia) },
        },
      );
    const de = seccionesDe(antes);
    const a = seccionesDe(i);
    if (JSON.stringify(de) !== JSON.stringify(a))
      registrarBitacora('traspaso', `Traspaso de «${nombre}»: ${nombresSecciones(r, de)} → ${nombresSecciones(r, a)}`, {
        datos: { insumoId: i.id, de, a },
      });
  }
  const limpias = ligas.map((l) => ({
    productoId: l.productoId,
    descuenta: listaDe(l.descuenta).map((d) => ({
      id: textoDe(esObjeto(d) ? d.id : ''),
      cantidad: num(esObjeto(d) ? d.cantidad : 0),
    })),
  }));
  mutar((x) => {
    x.insumos = ponerPorId(lista(x, 'insumos'), i);
    for (const l of limpias) {
      const p = lista(x, 'productos').find((y) => y?.id === l.productoId);
      if (p && p.tipo !== 'compuesto') p.descuenta = l.descuenta;
    }
  });
}

/** Removes an own item and every product link to it; a catalogue item goes only with its product. */
export function eliminarInsumo(id: string): void {
  const r = registroActual();
  if (!r || lista(r, 'insumos').find((i) => i?.id === id)?.propio !== true) return;
  mutar((x) => {
    x.insumos = lista(x, 'insumos').filter((i) => i?.id !== id);
    for (const p of lista(x, 'productos')) {
      if (Array.isArray(p.descuenta) && p.descuenta.some((d) => esObjeto(d) && d.id === id))
        p.descuenta = p.descuenta.filter((d) => !(esObjeto(d) && d.id === id));
      if (esObjeto(p.consumo) && p.consumo.deId === id) p.consumo = { deId: null, cantidad: 1 };
    }
  });
}

export function guardarSeccionInventario(id: string | null, nombre: string): void {
  const n = nombre.trim();
  if (!n || !registroActual()) return;
  registrarBitacora(
    'inventario',
    id ? `Renombró la sección de inventario a «${n}»` : `Creó la sección de inventario «${n}»`,
  );
  mutar((x) => {
    const secciones = lista(x, 'seccionesInventario');
    if (id) {
      const s = secciones.find((y) => y?.id === id);
      if (s) s.nombre = n;
    } else x.seccionesInventario = [...secciones, { id: `sinv-${nuevoId()}`, nombre: n, orden: secciones.length + 1 }];
  });
}

export function eliminarSeccionInventario(id: string): void {
  const r = registroActual();
  if (!r) return;
  const s = lista(r, 'seccionesInventario').find((y) => y?.id === id);
  if (s)
    registrarBitacora(
      'inventario',
      `Borró la sección de inventario «${textoDe(s.nombre)}» (sus insumos quedan sin esa sección; nada se pierde)`,
    );
  mutar((x) => {
    x.seccionesInventario = lista(x, 'seccionesInventario').filter((y) => y?.id !== id);
    for (const i of lista(x, 'insumos'))
      if (seccionesDe(i).includes(id)) i.secciones = seccionesDe(i).filter((y) => y !== id);
  });
}

/** Moves an item out of one section (or none) into another, keeping its other sections. */
export function traspasarInsumo(insumoId: string, de: string | null, a: string): void {
  const r = registroActual();
  const i = r && lista(r, 'insumos').find((y) => y?.id === insumoId);
  if (!r || !i) return;
  registrarBitacora(
    'traspaso',
    `Traspaso de «${textoDe(i.nombre)}»: ${nombreSeccion(r, de)} → ${nombreSeccion(r, a)}`,
    { datos: { insumoId, de, a } },
  );
  mutar((x) => {
    const item = lista(x, 'insumos').find((y) => y?.id === insumoId);
    if (!item) return;
    const quedan = seccionesDe(item).filter((s) => s !== de && s !== a);
    item.secciones = [...quedan, a];
  });
}

const tresDecimales = (x: number) => Math.round(x * 1000) / 1000;

/** Produces units of a home-made item from its recipe; false when nothing was recorded. */
export function producirElaborado(insumoId: string, unidades: number, por: string): boolean {
  const r = registroActual();
  const i = r && lista(r, 'insumos').find((y) => y?.id === insumoId);
  if (!r || !i || !esObjeto(i.elaborado) || !(Number.isFinite(unidades) && unidades > 0)) return false;
  if (r.ajustes?.inventarioActivo !== true) {
    avisar(PRODUCCION_APAGADA);
    return false;
  }
  const gasto = necesidadesProduccion(r, insumoId, unidades)
    .map((n) => `${tresDecimales(n.cantidad)} ${n.unidad} de ${n.nombre}`)
    .join(', ');
  registrarBitacora(
    'produccion',
    `Produjo ${unidades} ${textoDe(i.unidadNombre)} de «${textoDe(i.nombre)}» (gastó ${gasto})`,
    {
      por,
      datos: { insumoId, unidades },
    },
  );
  mutar((x) => aplicarProduccion(x, insumoId, unidades));
  return true;
}
