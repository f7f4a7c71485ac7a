// The appearance tab's writes: a template chosen or created, the own template removed, and the home
// screen's tile list as the owner orders it.
import { esObjeto, listaDe, miembro } from '../comun/numeros';
import type { Ajustes, Registro } from '../registro/tipos';
import { plantillaFabrica, plantillasPropias, type Plantilla } from '../marco/tema';
import { accesosDeFabrica, type Acceso } from '../piso/inicio';

export const MAX_PLANTILLAS_PROPIAS = 4;
export const DEMASIADAS_PLANTILLAS = 'Ya tienes 4 plantillas propias: quita una para crear otra';

const obj = (v: unknown): Record<string, unknown> => (esObjeto(v) ? v : {});

/** Applies a template: its id, colours, background and home tile form, with no layout overrides. An own
 * template's picture is not copied into `fondo` (it stays in the template), so the document holds it once. */
export function conPlantilla(a: Ajustes, p: Plantilla): void {
  a.plantillaId = p.id;
  a.colores = { ...p.colores };
  a.fondo = p.propia
    ? { desenfoque: p.fondo.desenfoque, oscurecer: p.fondo.oscurecer }
    : {
        fotoUrl: p.fondo.tipo === 'foto' ? p.fondo.fotoUrl : null,
        desenfoque: p.fondo.desenfoque,
        oscurecer: p.fondo.oscurecer,
      };
  a.acomodo = {};
  a.pantallaInicial = { ...obj(a.pantallaInicial), forma: p.acomodo.inicio };
}

/** Appends a new own template and makes it the one in use; false when there are already four. */
export function conPlantillaNueva(a: Ajustes, p: Plantilla): boolean {
  const propias = listaDe(a.plantillasPropias);
  if (propias.length >= MAX_PLANTILLAS_PROPIAS) return false;
  a.plantillasPropias = [...propias, p];
  a.plantillaId = p.id;
  a.colores = { ...p.colores };
  a.fondo = { desenfoque: p.fondo.desenfoque, oscurecer: p.fondo.oscurecer };
  a.acomodo = {};
  return true;
}

/** Removes an own template; the settings fall back to the factory template with no stored background. */
export function sinPlantillaPropia(a: Ajustes, id: string): void {
  a.plantillasPropias = listaDe(a.plantillasPropias).filter((p) => miembro(p, 'id') !== id);
  const fabrica = plantillaFabrica();
  a.plantillaId = fabrica.id;
  a.colores = { ...fabrica.colores };
  delete a.fondo;
}

export const cuantasPropias = (a: Ajustes | null | undefined) => plantillasPropias(a).length;

export interface FilaAcceso {
  id: string;
  nombre: string | null;
  visible: boolean;
  acceso: Acceso;
}

/** The home tiles as the owner edits them: the stored entries of tiles that exist, in stored order, then
 * the tiles with no entry. A stored entry of a tile that no longer exists is dropped. */
export function filasAccesos(r: Pick<Registro, 'ajustes' | 'estaciones'>): FilaAcceso[] {
  const naturales = accesosDeFabrica(r);
  const porId = new Map(naturales.map((a) => [a.id, a]));
  const vistos = new Set<string>();
  const salida: FilaAcceso[] = [];
  for (const e of listaDe(miembro(r.ajustes?.pantallaInicial, 'accesos'))) {
    const id = miembro(e, 'id');
    if (typeof id !== 'string' || vistos.has(id) || !porId.has(id)) continue;
    vistos.add(id);
    const nombre = miembro(e, 'nombre');
    salida.push({
      id,
      nombre: typeof nombre === 'string' && nombre.trim() ? nombre : null,
      visible: miembro(e, 'visible') !== false,
      acceso: porId.get(id)!,
    });
  }
  for (const a of naturales) if (!vistos.has(a.id)) salida.push({ id: a.id, nombre: null, visible: true, acceso: a });
  return salida;
}

export const accesosGuardados = (filas: readonly FilaAcceso[]) =>
  filas.map((f) => ({ id: f.id, nombre: f.nombre, visible: f.visible }));
