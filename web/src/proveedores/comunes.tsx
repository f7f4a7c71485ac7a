// What the tab's screens share: who is recording, names by id, and the options of a list by name.
import { textoDe } from '../comun/numeros';
import type { Documento } from '../registro/tipos';
import { useSesion } from '../sincro/registro';

export const nombreSesion = () => textoDe(useSesion.getState().empleado?.nombre) || '—';

/** Names by id, so a list of thousands of purchases looks each one up once. */
export function nombresPorId(filas: readonly Documento[]): Map<unknown, string> {
  return new Map(filas.map((f) => [f?.id, textoDe(f?.nombre)] as const));
}

export const porNombre = (a: Documento, b: Documento) => textoDe(a.nombre).localeCompare(textoDe(b.nombre), 'es');

/** One option per row, named as the restaurant named it. */
export function OpcionesNombre({ filas }: { filas: readonly Documento[] }) {
  return (
    <>
      {filas.map((x) => (
        <option key={x.id} value={x.id} data-sin-traducir>
          {textoDe(x.nombre)}
        </option>
      ))}
    </>
  );
}
