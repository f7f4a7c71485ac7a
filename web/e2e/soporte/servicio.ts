// What the floor's cases seed and do the way staff would: rows written as the owner from
// Administración, products of the catalogue, a store action called as its button does, the code pad.
import type { Page } from '@playwright/test';
import { DUENO, MESERO, type Caja, type Persona } from './caja';
import { comoDueno, expect, rastroDe, teclear } from './pruebas';

export { comoDueno, teclear };

/** From the home screen into Administración with the owner's code, on one of its tabs. */
export async function aAdministracion(pagina: Page, pestana: string, dueno: Persona = DUENO): Promise<void> {
  await pagina.getByRole('button', { name: /^Administración/ }).click();
  const pad = pagina.getByRole('dialog', { name: 'Administración' });
  for (const d of dueno.codigo) await pad.getByRole('button', { name: d, exact: true }).click();
  await pad.getByRole('button', { name: 'Aceptar' }).click();
  // A pad still open holds the hub's answer: the case fails on it, with the tab's calls, not on the tab.
  try {
    await expect(pad).toBeHidden();
  } catch (e) {
    const texto = await pad.textContent().catch(() => null);
    throw new Error(`no entró a Administración: «${texto}»\n${rastroDe(pagina)}`, { cause: e });
  }
  await pagina.getByRole('button', { name: pestana }).click();
}

/** A catalogue row: a single product unless `extra` says otherwise. */
export function producto(
  id: string,
  nombre: string,
  precio: number,
  estacionId: string | null,
  extra: Record<string, unknown> = {},
) {
  return {
    id,
    datos: {
      id,
      nombre,
      precio,
      tipo: 'unico',
      estacionId,
      activo: true,
      categoriaId: null,
      ingredientes: [],
      extras: [],
      opciones: [],
      componentes: [],
      grupos: [],
      ...extra,
    },
  };
}

export function sembrarProductos(caja: Caja, filas: ReturnType<typeof producto>[]): Promise<void> {
  return comoDueno(caja, [{ tabla: 'productos', tipo: 'upsert', filas }]);
}

/** A store action called in that tab as its button would; its answer once its changes are queued. */
export function accion(pagina: Page, nombre: string, ...args: unknown[]): Promise<unknown> {
  return pagina.evaluate(
    ([n, a]) =>
      (window.__velantroMandos.accion as unknown as (n: string, ...a: unknown[]) => Promise<unknown>)(n, ...a),
    [nombre, args] as const,
  );
}

export async function entrarAlComedor(pagina: Page, persona: Persona = MESERO): Promise<void> {
  await pagina.getByRole('button', { name: /^Comedor/ }).click();
  // A session this tab already holds enters without the pad.
  const pad = pagina.getByText('Teclea tu código', { exact: true });
  const dentro = () => pagina.evaluate(() => window.__velantro.sesion().zonaActiva === 'comedor');
  await expect.poll(async () => (await pad.isVisible()) || (await dentro())).toBe(true);
  if (!(await dentro())) await teclear(pagina, persona.codigo);
  // The home screen's card has the same heading: wait for the zone itself, which the hub's answer brings.
  try {
    await expect.poll(() => pagina.evaluate(() => window.__velantro.sesion().zonaActiva)).toBe('comedor');
  } catch (e) {
    throw new Error(`no entró al comedor:\n${rastroDe(pagina)}`, { cause: e });
  }
  await expect(pagina.getByRole('heading', { name: 'Comedor' })).toBeVisible();
}

/** A cart piece of a product as capture builds it (the product as that tab holds it). */
export async function pieza(pagina: Page, productoId: string, eleccion: Record<string, string[]> = {}) {
  const p = (await pagina.evaluate(() => window.__velantro.registro()!)).productos.find((x) => x.id === productoId)!;
  return {
    uid: `u-${productoId}`,
    producto: p,
    nota: '',
    sinIngredientes: [],
    extrasElegidos: [],
    opcionesElegidas: [],
    eleccion,
    precioFinal: p.precio,
    extras: [],
  };
}
