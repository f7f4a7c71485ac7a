// Change operations: the diff that turns one register into another, the register built from server
// rows, and incoming operations applied copy-on-write (lists nobody touched stay the same objects, so
// the next diff skips them and React keeps their rows).
import { textoDe } from '../comun/numeros';
import { TABLAS_BORRABLES, TABLAS_LISTA, type TablaLista } from '../registro/tablas';
import type { Documento, Registro } from '../registro/tipos';

export interface Fila {
  id: string;
  datos: Documento;
  antes?: Documento;
}

export type Operacion =
  { tabla: string; tipo: 'upsert'; filas: Fila[] } | { tabla: string; tipo: 'delete'; ids: string[] };

/** Every table the register holds: settings, shift, cuts and the lists (all but the log). */
export const TABLAS_REGISTRO = ['ajustes', 'turnos', 'cortes', ...TABLAS_LISTA] as const;

const BORRABLES = new Set<string>(TABLAS_BORRABLES);
const LISTAS = new Set<string>(TABLAS_LISTA);

type Listas = Record<string, Documento[] | undefined>;

function listaDe(r: Registro, tabla: string): Documento[] {
  const v = (r as unknown as Listas)[tabla];
  return Array.isArray(v) ? v : [];
}

export function calcularOps(antes: Registro, despues: Registro): Operacion[] {
  const ops: Operacion[] = [];
  for (const tabla of TABLAS_LISTA) {
    const viejas = (antes as unknown as Listas)[tabla];
    const nuevas = (despues as unknown as Listas)[tabla];
    if (viejas === nuevas) continue;
    const porId = new Map<string, { doc: Documento; json: string }>();
    for (const d of Array.isArray(viejas) ? viejas : []) porId.set(d.id, { doc: d, json: JSON.stringify(d) });
    const filas: Fila[] = [];
    const presentes = new Set<string>();
    for (const d of Array.isArray(nuevas) ? nuevas : []) {
      presentes.add(d.id);
      const vieja = porId.get(d.id);
      if (vieja && vieja.json === JSON.stringify(d)) continue;
      filas.push(vieja ? { id: d.id, datos: d, antes: vieja.doc } : { id: d.id, datos: d });
    }
    if (filas.length) ops.push({ tabla, tipo: 'upsert', filas });
    if (BORRABLES.has(tabla)) {
      const ids = [...porId.keys()].filter((id) => !presentes.has(id));
      if (ids.length) ops.push({ tabla, tipo: 'delete', ids });
    }
  }
  if (JSON.stringify(antes.ajustes) !== JSON.stringify(despues.ajustes)) {
    ops.push({
      tabla: 'ajustes',
      tipo: 'upsert',
      filas: [{ id: 'unico', datos: despues.ajustes, antes: antes.ajustes }],
    });
  }
  const t = despues.turno;
  if (t && JSON.stringify(t) !== JSON.stringify(antes.turno)) {
    const fila: Fila =
      antes.turno && antes.turno.id === t.id ? { id: t.id, datos: t, antes: antes.turno } : { id: t.id, datos: t };
    ops.push({ tabla: 'turnos', tipo: 'upsert', filas: [fila] });
  }
  return ops;
}

const porOrden = (a: Documento, b: Documento) => Number(a.orden ?? 0) - Number(b.orden ?? 0);

/** The register from the documents of each table; null while the server holds no settings. */
export function armarRegistro(docs: Record<string, Documento[] | undefined>): Registro | null {
  const ajustes = docs.ajustes?.[0];
  if (!ajustes) return null;
  const l = (t: string) => [...(docs[t] ?? [])];
  const r: Record<string, unknown> = { rev: 1, ajustes };
  for (const t of TABLAS_LISTA) {
    if (t === 'cuentas') r.turno = docs.turnos?.[0] ?? null;
    if (t === 'facturas') {
      r.cortes = l('cortes').sort((a, b) => textoDe(b.fecha).localeCompare(textoDe(a.fecha)));
    }
    r[t] = t === 'mesas' ? l(t).sort(porOrden) : l(t);
  }
  return r as unknown as Registro;
}

/** A new register with the operations applied; only the members they touch are new objects. */
export function aplicarOps(registro: Registro, ops: readonly Operacion[]): Registro {
  const r = { ...registro } as unknown as Record<string, unknown>;
  const copiadas = new Set<string>();
  const propia = (tabla: string): Documento[] => {
    if (!copiadas.has(tabla)) {
      r[tabla] = [...listaDe(r as unknown as Registro, tabla)];
      copiadas.add(tabla);
    }
    return r[tabla] as Documento[];
  };
  for (const op of ops) {
    if (LISTAS.has(op.tabla)) {
      const l = propia(op.tabla as TablaLista);
      if (op.tipo === 'upsert') {
        for (const f of op.filas) {
          const i = l.findIndex((d) => d.id === f.id);
          if (i >= 0) l[i] = f.datos;
          else l.push(f.datos);
        }
        if (op.tabla === 'mesas') l.sort(porOrden);
      } else {
        const fuera = new Set(op.ids);
        r[op.tabla] = l.filter((d) => !fuera.has(d.id));
      }
    } else if (op.tabla === 'ajustes') {
      if (op.tipo === 'upsert' && op.filas.length) r.ajustes = op.filas[op.filas.length - 1]!.datos;
    } else if (op.tabla === 'turnos') {
      if (op.tipo === 'upsert') {
        if (op.filas.length) r.turno = op.filas[op.filas.length - 1]!.datos;
      } else r.turno = null;
    } else if (op.tabla === 'cortes' && op.tipo === 'upsert') {
      for (const f of op.filas) {
        const l = propia('cortes');
        if (!l.some((c) => c.id === f.id)) l.unshift(f.datos);
      }
    }
  }
  return r as unknown as Registro;
}

/** Rows an operation carries: its rows, or its ids. */
export function filasDe(op: Operacion): number {
  return op.tipo === 'upsert' ? op.filas.length : op.ids.length;
}
