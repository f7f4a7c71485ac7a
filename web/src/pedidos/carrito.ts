// The cart's arithmetic: a piece's price and signature, its rows, the options dialog's state, and the
// two safeguards before a send (the repeated order and the table's holder).
import { formatoDinero } from '../comun/formatos';
import { nuevoId } from '../comun/ids';
import { esObjeto, listaDe, miembro, num, textoDe } from '../comun/numeros';
import type { ArticuloCarrito } from '../acciones/captura';
import { lista } from '../registro/tablas';
import type { Documento, Extra, Registro } from '../registro/tipos';
import { indicesDe } from '../piso/resumen';

export type { ArticuloCarrito };

export interface GrupoOpciones {
  id: string;
  nombre: string;
  opciones: { nombre: string; precio: number }[];
  max: number;
  obligatorio: boolean;
}

export interface GrupoCompuesto {
  id: string;
  nombre: string;
  cantidad: number;
  elegibles: { productoId: string; extra: number }[];
}

/** The product's option groups, read defensively (a catalogue row may lack members). */
export function gruposOpciones(p: Documento): GrupoOpciones[] {
  return listaDe(p.opciones)
    .filter(esObjeto)
    .map((g) => ({
      id: textoDe(g.id),
      nombre: textoDe(g.nombre),
      opciones: listaDe(g.opciones)
        .filter(esObjeto)
        .map((o) => ({ nombre: textoDe(o.nombre), precio: num(o.precio) })),
      max: Math.max(1, num(g.max) || 1),
      obligatorio: g.obligatorio === true,
    }));
}

export function gruposCompuesto(p: Documento): GrupoCompuesto[] {
  if (p.tipo !== 'compuesto') return [];
  return listaDe(p.grupos)
    .filter(esObjeto)
    .map((g) => ({
      id: textoDe(g.id),
      nombre: textoDe(g.nombre),
      cantidad: Math.max(0, Math.floor(num(g.cantidad))),
      elegibles: listaDe(g.elegibles)
        .filter(esObjeto)
        .map((e) => ({ productoId: textoDe(e.productoId), extra: num(e.extra) })),
    }));
}

export const extrasDe = (p: Documento) =>
  listaDe(p.extras)
    .filter(esObjeto)
    .map((e) => ({ nombre: textoDe(e.nombre), precio: num(e.precio) }));

export const ingredientesDe = (p: Documento) => listaDe(p.ingredientes).map(textoDe).filter(Boolean);

/** A tap on the card opens the options dialog for these; any other product goes straight in. */
export function pideOpciones(p: Documento): boolean {
  return (
    p.tipo === 'compuesto' || ingredientesDe(p).length > 0 || extrasDe(p).length > 0 || gruposOpciones(p).length > 0
  );
}

/** What the options dialog holds while a piece is being set up. */
export interface Seleccion {
  nota: string;
  sinIngredientes: string[];
  extras: string[];
  /** Option group name → chosen option names. */
  opciones: Record<string, string[]>;
  /** Composite group id → chosen product ids, one per unit. */
  eleccion: Record<string, string[]>;
}

export const seleccionVacia = (): Seleccion => ({
  nota: '',
  sinIngredientes: [],
  extras: [],
  opciones: {},
  eleccion: {},
});

/** The piece a selection makes of the product, priced from the product as it is now. */
export function armarPieza(
  producto: Documento,
  productos: readonly Documento[],
  s: Seleccion,
  uid = nuevoId(),
): ArticuloCarrito {
  const porId = new Map(productos.map((p) => [p.id, p]));
  const extras: Extra[] = [];
  const eleccion: Record<string, string[]> = {};
  for (const g of gruposCompuesto(producto)) {
    const elegidos = s.eleccion[g.id] ?? [];
    if (!elegidos.length) continue;
    eleccion[g.id] = [...elegidos];
    for (const id of elegidos) {
      const extra = g.elegibles.find((e) => e.productoId === id)?.extra ?? 0;
      if (extra > 0) extras.push({ nombre: textoDe(porId.get(id)?.nombre) || id, monto: extra });
    }
  }
  const opcionesElegidas: ArticuloCarrito['opcionesElegidas'] = [];
  for (const g of gruposOpciones(producto)) {
    for (const nombre of s.opciones[g.nombre] ?? []) {
      const o = g.opciones.find((x) => x.nombre === nombre);
      if (!o) continue;
      opcionesElegidas.push({ grupo: g.nombre, opcion: o.nombre, precio: o.precio > 0 ? o.precio : 0 });
      if (o.precio > 0) extras.push({ nombre: o.nombre, monto: o.precio });
    }
  }
  const ofrecidos = extrasDe(producto);
  const extrasElegidos = ofrecidos.filter((e) => s.extras.includes(e.nombre));
  for (const e of extrasElegidos) extras.push({ nombre: e.nombre, monto: e.precio });
  const precioFinal = num(producto.precio) + extras.reduce((t, e) => t + e.monto, 0);
  return {
    uid,
    producto,
    nota: s.nota.trim(),
    sinIngredientes: ingredientesDe(producto).filter((i) => s.sinIngredientes.includes(i)),
    extrasElegidos,
    opcionesElegidas,
    eleccion,
    precioFinal,
    extras,
  };
}

/** A plain piece: no options, the product's price. */
export function piezaSimple(producto: Documento): ArticuloCarrito {
  return {
    uid: nuevoId(),
    producto,
    nota: '',
    sinIngredientes: [],
    extrasElegidos: [],
    opcionesElegidas: [],
    eleccion: {},
    precioFinal: num(producto.precio),
    extras: [],
  };
}

/** Every composite group full and every required option group answered. */
export function estadoSeleccion(producto: Documento, s: Seleccion): { completa: boolean; obligatoriasListas: boolean } {
  const obligatoriasListas = gruposOpciones(producto).every(
    (g) => !g.obligatorio || (s.opciones[g.nombre] ?? []).length > 0,
  );
  const compuestosListos = gruposCompuesto(producto).every((g) => (s.eleccion[g.id] ?? []).length === g.cantidad);
  return { completa: obligatoriasListas && compuestosListos, obligatoriasListas };
}

/** Editing starts from the piece, keeping only what the product still offers. */
export function seleccionDesde(pieza: ArticuloCarrito, producto: Documento): Seleccion {
  const ingredientes = ingredientesDe(producto);
  const extras = extrasDe(producto).map((e) => e.nombre);
  const eleccion: Record<string, string[]> = {};
  for (const g of gruposCompuesto(producto)) {
    const elegibles = new Set(g.elegibles.map((e) => e.productoId));
    const v = listaDe(pieza.eleccion?.[g.id])
      .map(textoDe)
      .filter((id) => elegibles.has(id))
      .slice(0, g.cantidad);
    if (v.length) eleccion[g.id] = v;
  }
  const opciones: Record<string, string[]> = {};
  for (const g of gruposOpciones(producto)) {
    const ofrecidas = new Set(g.opciones.map((o) => o.nombre));
    const v = listaDe(pieza.opcionesElegidas)
      .filter((o) => esObjeto(o) && o.grupo === g.nombre && ofrecidas.has(textoDe(o.opcion)))
      .map((o) => textoDe(miembro(o, 'opcion')))
      .slice(0, g.max);
    if (v.length) opciones[g.nombre] = v;
  }
  return {
    nota: textoDe(pieza.nota),
    sinIngredientes: listaDe(pieza.sinIngredientes)
      .map(textoDe)
      .filter((i) => ingredientes.includes(i)),
    extras: listaDe(pieza.extrasElegidos)
      .map((e) => textoDe(miembro(e, 'nombre')))
      .filter((n) => extras.includes(n)),
    opciones,
    eleccion,
  };
}

const firmas = new WeakMap<ArticuloCarrito, string>();
const ordenado = (xs: readonly string[]) => [...xs].sort();

/** The grouping key of a piece; pieces are never changed in place, so it is kept per piece. */
export function firma(a: ArticuloCarrito): string {
  let f = firmas.get(a);
  if (f !== undefined) return f;
  const eleccion = Object.entries(esObjeto(a.eleccion) ? a.eleccion : {})
    .map(([g, ids]) => [g, ordenado(listaDe(ids).map(textoDe))] as const)
    .sort(([x], [y]) => (x < y ? -1 : x > y ? 1 : 0));
  f = JSON.stringify([
    a.producto.id,
    textoDe(a.nota).trim(),
    ordenado(listaDe(a.sinIngredientes).map(textoDe)),
    ordenado(listaDe(a.extrasElegidos).map((e) => textoDe(miembro(e, 'nombre')))),
    ordenado(
      listaDe(a.opcionesElegidas).map((o) => `${textoDe(miembro(o, 'grupo'))}·${textoDe(miembro(o, 'opcion'))}`),
    ),
    eleccion,
    num(a.precioFinal),
  ]);
  firmas.set(a, f);
  return f;
}

export interface Fila {
  firma: string;
  piezas: ArticuloCarrito[];
}

/** Rows in the order their first piece entered the cart. */
export function filasDe(carrito: readonly ArticuloCarrito[]): Fila[] {
  const porFirma = new Map<string, Fila>();
  for (const a of carrito) {
    const f = firma(a);
    const fila = porFirma.get(f);
    if (fila) fila.piezas.push(a);
    else porFirma.set(f, { firma: f, piezas: [a] });
  }
  return [...porFirma.values()];
}

export const totalCarrito = (carrito: readonly ArticuloCarrito[]) =>
  carrito.reduce((t, a) => t + num(a.precioFinal), 0);

/** Every piece of the row replaced, at the row's place, by copies of the edited one (the first keeps its uid). */
export function reemplazarFila(
  carrito: readonly ArticuloCarrito[],
  firmaFila: string,
  editada: ArticuloCarrito,
): ArticuloCarrito[] {
  const k = carrito.filter((a) => firma(a) === firmaFila).length;
  const salida: ArticuloCarrito[] = [];
  let puesta = false;
  for (const a of carrito) {
    if (firma(a) !== firmaFila) salida.push(a);
    else if (!puesta) {
      puesta = true;
      salida.push(editada, ...Array.from({ length: k - 1 }, () => ({ ...editada, uid: nuevoId() })));
    }
  }
  return salida;
}

/** Without the row's last piece. */
export function quitarUno(carrito: readonly ArticuloCarrito[], firmaFila: string): ArticuloCarrito[] {
  let i = -1;
  carrito.forEach((a, j) => firma(a) === firmaFila && (i = j));
  return i < 0 ? [...carrito] : [...carrito.slice(0, i), ...carrito.slice(i + 1)];
}

export const agregarCopia = (carrito: readonly ArticuloCarrito[], pieza: ArticuloCarrito) => [
  ...carrito,
  { ...pieza, uid: nuevoId() },
];

/** The cart's details of a row, as the cart dialog lists them. */
export function detallesDe(a: ArticuloCarrito, productos: readonly Documento[]): string[] {
  const porId = new Map(productos.map((p) => [p.id, p]));
  const salida: string[] = [];
  for (const g of gruposCompuesto(a.producto)) {
    const cuentas = new Map<string, number>();
    for (const id of listaDe(a.eleccion?.[g.id]).map(textoDe)) cuentas.set(id, (cuentas.get(id) ?? 0) + 1);
    for (const [id, n] of cuentas) salida.push(`${n}× ${textoDe(porId.get(id)?.nombre) || id}`);
  }
  for (const o of listaDe(a.opcionesElegidas).filter(esObjeto))
    salida.push(textoDe(o.opcion) + (num(o.precio) > 0 ? ` (+${formatoDinero(num(o.precio))})` : ''));
  for (const i of listaDe(a.sinIngredientes)) salida.push(`sin ${textoDe(i)}`);
  for (const e of listaDe(a.extrasElegidos).filter(esObjeto))
    salida.push(`+ ${textoDe(e.nombre)} (${formatoDinero(num(e.precio))})`);
  if (a.nota) salida.push(`📝 ${a.nota}`);
  return salida;
}

export interface Candados {
  avisoDuplicado: { activo: boolean; minutos: number; tambienMismaPersona: boolean };
  duenoDeMesa: { activo: boolean; modo: string };
}

/** The settings' safeguards, member by member over the defaults. */
export function candadosDe(r: Registro): Candados {
  const c = esObjeto(r.ajustes.candados) ? r.ajustes.candados : {};
  const a = esObjeto(c.avisoDuplicado) ? c.avisoDuplicado : {};
  const d = esObjeto(c.duenoDeMesa) ? c.duenoDeMesa : {};
  return {
    avisoDuplicado: {
      activo: typeof a.activo === 'boolean' ? a.activo : true,
      minutos: typeof a.minutos === 'number' && Number.isFinite(a.minutos) ? a.minutos : 3,
      tambienMismaPersona: typeof a.tambienMismaPersona === 'boolean' ? a.tambienMismaPersona : false,
    },
    duenoDeMesa: {
      activo: typeof d.activo === 'boolean' ? d.activo : false,
      modo: typeof d.modo === 'string' ? d.modo : 'registrar',
    },
  };
}

export interface Repetido {
  por: string;
  producto: string;
  cuenta: string;
  n: number;
  minutos: number;
}

/** Lines of this table's open accounts captured lately that the cart repeats. */
export function pedidosRepetidos(
  r: Registro,
  mesaId: string,
  carrito: readonly ArticuloCarrito[],
  por: string,
  ahora: number,
): Repetido[] {
  const aviso = candadosDe(r).avisoDuplicado;
  if (!aviso.activo) return [];
  const enCarrito = new Set(carrito.map((a) => a.producto.id));
  const ventana = aviso.minutos * 60_000;
  const ix = indicesDe(r);
  const grupos = new Map<string, Repetido & { ultima: number }>();
  for (const c of ix.abiertasPorMesa.get(mesaId) ?? []) {
    for (const l of ix.lineasVivas.get(c.id) ?? []) {
      if (!enCarrito.has(l.productoId)) continue;
      const hora = Date.parse(textoDe(l.hora));
      if (!Number.isFinite(hora) || ahora - hora > ventana) continue;
      const quien = textoDe(l.capturadoPor);
      if (!aviso.tambienMismaPersona && quien === por) continue;
      const k = JSON.stringify([l.nombreProducto, quien, c.nombre]);
      const g = grupos.get(k);
      if (g) {
        g.n += 1;
        g.ultima = Math.max(g.ultima, hora);
      } else
        grupos.set(k, {
          por: quien,
          producto: textoDe(l.nombreProducto),
          cuenta: textoDe(c.nombre),
          n: 1,
          minutos: 0,
          ultima: hora,
        });
    }
  }
  return [...grupos.values()].map(({ ultima, ...g }) => ({ ...g, minutos: Math.max(0, (ahora - ultima) / 60_000) }));
}

export function textoRepetido(g: Repetido): string {
  const hace = g.minutos < 1 ? 'menos de un minuto' : `${Math.round(g.minutos)} min`;
  return `${g.por} agregó ${g.n}× ${g.producto} (${g.cuenta}) hace ${hace}`;
}

/** What the holder rule asks of this send: nothing, the "tomar" question, or sending with `encargado`. */
export function reglaEncargado(
  r: Registro,
  mesaId: string,
  por: string,
): { tipo: 'nada' } | { tipo: 'tomar' | 'registrar'; encargado: string } {
  const regla = candadosDe(r).duenoDeMesa;
  if (!regla.activo) return { tipo: 'nada' };
  const encargado = textoDe(lista(r, 'mesas').find((m) => m.id === mesaId)?.abiertaPor);
  if (!encargado || encargado === por) return { tipo: 'nada' };
  if (r.empleados.some((e) => textoDe(e.nombre) === por && e.esDueno === true)) return { tipo: 'nada' };
  return { tipo: regla.modo === 'tomar' ? 'tomar' : 'registrar', encargado };
}
