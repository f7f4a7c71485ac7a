// The one-time appearance upgrade of a register kept in the cloud (a hub upgrades its own at start):
// the old factory palette, untouched, becomes the current factory template.
import { esObjeto } from '../comun/numeros';
import { COLORES_MARFIL } from '../registro/ajustes';
import type { Ajustes } from '../registro/tipos';

export const VERSION_APARIENCIA = 2;

/** The former factory colours ("bosque"). */
const COLORES_VIEJOS = { p1: '#b7e0a5', p2: '#8fd3a4', p3: '#e5d9a8', fondo: '#0e1a14', panel: '#17271f' } as const;

function paletaVieja(a: Ajustes): boolean {
  if (a.plantillaId !== undefined && a.plantillaId !== null && a.plantillaId !== 'bosque') return false;
  if (a.fondo !== undefined && a.fondo !== null) return false;
  const c = a.colores;
  if (!esObjeto(c)) return false;
  return (Object.keys(COLORES_VIEJOS) as (keyof typeof COLORES_VIEJOS)[]).every(
    (k) => typeof c[k] === 'string' && (c[k] as string).toLowerCase() === COLORES_VIEJOS[k],
  );
}

/** The settings after the upgrade, or null when they are already current. */
export function ajustesMigrados(a: Ajustes): Ajustes | null {
  const v = typeof a.versionApariencia === 'number' ? a.versionApariencia : 1;
  if (v >= VERSION_APARIENCIA) return null;
  const nuevos: Ajustes = { ...a, versionApariencia: VERSION_APARIENCIA };
  if (paletaVieja(a)) {
    nuevos.plantillaId = 'marfil';
    nuevos.colores = { ...COLORES_MARFIL };
  }
  return nuevos;
}
