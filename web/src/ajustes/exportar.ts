// The business's data as tables for a spreadsheet (Excel or CSV) and the complete backup file.
// Everything is read from the register; nothing is written back.
import { centavos, esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import type { Documento, Registro } from '../registro/tipos';
import { costeador } from '../cuentas/inventario';
import { descargarArchivo } from '../marco/archivo';
import { armarRespaldo, marcaLocal, nombreRespaldo, partesRespaldo } from '../respaldo/respaldo';

export type TipoExportacion =
  | 'cortes'
  | 'productos'
  | 'cuentas'
  | 'gastos'
  | 'compras'
  | 'horas'
  | 'catalogo'
  | 'inventario'
  | 'facturas'
  | 'respaldo';

export const TIPOS_EXPORTACION: readonly { id: TipoExportacion; nombre: string; nota: string }[] = Object.freeze([
  {
    id: 'cortes',
    nombre: 'Cortes de caja',
    nota: 'Un renglón por turno cerrado: ventas, métodos, gastos, balance y lo declarado',
  },
  { id: 'productos', nombre: 'Ventas por producto', nota: 'Cantidad e importe de cada producto en el periodo' },
  { id: 'cuentas', nombre: 'Cuentas (tickets)', nota: 'Cada cuenta cobrada con su folio, mesa, total y forma de pago' },
  { id: 'gastos', nombre: 'Gastos', nota: 'Todos los gastos del periodo, con origen del dinero' },
  {
    id: 'compras',
    nombre: 'Compras a proveedores',
    nota: 'Cada renglón comprado: proveedor, insumo, cantidad, precio y folio de factura',
  },
  { id: 'horas', nombre: 'Horas del personal', nota: 'Jornadas trabajadas por persona' },
  { id: 'catalogo', nombre: 'Catálogo', nota: 'Productos, precios, categorías y estaciones (estado actual)' },
  { id: 'inventario', nombre: 'Inventario', nota: 'Existencias actuales y mínimos' },
  { id: 'facturas', nombre: 'Facturas', nota: 'Facturas emitidas en el periodo (folio fiscal, receptor, totales)' },
  {
    id: 'respaldo',
    nombre: 'Respaldo completo',
    nota: 'TODA la información en un archivo .json que se puede restaurar',
  },
]);

/** Each kind's table name, in the order tables are written. */
const TABLA_DE: Readonly<Record<Exclude<TipoExportacion, 'respaldo'>, string>> = {
  cortes: 'Cortes',
  productos: 'Ventas por producto',
  cuentas: 'Cuentas',
  gastos: 'Gastos',
  compras: 'Compras',
  horas: 'Horas del personal',
  catalogo: 'Catálogo',
  inventario: 'Inventario',
  facturas: 'Facturas',
};
const ORDEN = Object.keys(TABLA_DE) as (keyof typeof TABLA_DE)[];

export interface Rango {
  desde: string;
  hasta: string;
}

export type Celda = string | number;
export type Fila = Record<string, Celda>;
export type Tablas = Record<string, Fila[]>;

const dos = (n: number) => String(n).padStart(2, '0');
const fechaLocal = (d: Date) => `${d.getFullYear()}-${dos(d.getMonth() + 1)}-${dos(d.getDate())}`;

/** Local dates of a period: today, this week from Monday, this month, this year, or everything. */
export function rangoDePeriodo(periodo: string, ahora: Date = new Date()): Rango {
  const hoy = fechaLocal(ahora);
  const y = ahora.getFullYear();
  const m = ahora.getMonth();
  switch (periodo) {
    case 'hoy':
      return { desde: hoy, hasta: hoy };
    case 'semana':
      return { desde: fechaLocal(new Date(y, m, ahora.getDate() - ((ahora.getDay() + 6) % 7))), hasta: hoy };
    case 'anio':
      return { desde: `${y}-01-01`, hasta: hoy };
    case 'todo':
      return { desde: '2000-01-01', hasta: '2999-12-31' };
    default:
      return { desde: fechaLocal(new Date(y, m, 1)), hasta: hoy };
  }
}

/** The local date and time as year-month-day-hourminute, for file names. */
export function marcaDeTiempoArchivo(ahora: Date = new Date()): string {
  return marcaLocal(ahora);
}

const PELIGROSO = /^[=+\-@\t\r]/;

/** A text a spreadsheet would run as a formula gets an apostrophe in front; anything else as it is. */
export function protegerCelda<T>(valor: T): T | string {
  return typeof valor === 'string' && PELIGROSO.test(valor) ? `'${valor}` : valor;
}

const monto = (v: unknown) => centavos(num(v));
const FECHA_HORA = new Intl.DateTimeFormat('es-MX', { dateStyle: 'short', timeStyle: 'short' });
function fechaHora(v: unknown): string {
  const t = textoDe(v);
  const d = new Date(t);
  return t && !Number.isNaN(d.getTime()) ? FECHA_HORA.format(d) : t;
}
const siNo = (b: boolean) => (b ? 'Sí' : 'No');

/** A record is in range by the UTC date of its time text (its first ten characters); no time, never. */
function enRango(v: unknown, rango: Rango): boolean {
  const t = textoDe(v);
  if (!t) return false;
  const dia = t.slice(0, 10);
  return dia >= rango.desde && dia <= rango.hasta;
}

/** The tables the card's row counts read. */
export type TablasConteo = Pick<
  Registro,
  'cortes' | 'gastos' | 'compras' | 'jornadas' | 'productos' | 'insumos' | 'facturas'
>;

const docs = (r: Partial<Registro>, tabla: string): Documento[] =>
  listaDe((r as unknown as Record<string, unknown>)[tabla]).filter(esObjeto) as Documento[];
const obj = (v: unknown): Record<string, unknown> => (esObjeto(v) ? v : {});

function cortesEnRango(r: Pick<Registro, 'cortes'>, rango: Rango): Documento[] {
  return docs(r, 'cortes').filter((c) => enRango(c.fecha, rango));
}

function filasCortes(r: Registro, rango: Rango): Fila[] {
  const cortes = cortesEnRango(r, rango);
  const metodos: string[] = [];
  for (const c of cortes)
    for (const m of listaDe(c.cobradoPorMetodo)) {
      const nombre = textoDe(obj(m).metodo);
      if (!metodos.includes(nombre)) metodos.push(nombre);
    }
  const tardes = new Map(docs(r, 'declaraciones').map((d) => [textoDe(d.corteId), d] as const));
  return cortes.map((c) => {
    const fila: Fila = {
      Fecha: fechaHora(c.fecha),
      Cerró: textoDe(c.cerradoPor),
      Fondo: monto(c.cajaInicial),
      'Venta total': monto(c.ventaTotal),
    };
    const cobrado = new Map<string, number>();
    for (const m of listaDe(c.cobradoPorMetodo))
      cobrado.set(textoDe(obj(m).metodo), (cobrado.get(textoDe(obj(m).metodo)) ?? 0) + num(obj(m).monto));
    // Every cut carries every method column, so the columns line up in the order methods first appear.
    for (const m of metodos) fila[`Cobrado ${m}`] = monto(cobrado.get(m) ?? 0);
    const declarado = esObjeto(c.declarado) ? c.declarado : null;
    const dolares = listaDe(c.cobradoPorMoneda).reduce<number>(
      (s, x) => s + (obj(x).moneda === 'USD' ? num(obj(x).montoMoneda) : 0),
      0,
    );
    Object.assign(fila, {
      'Propinas tarjeta': monto(c.propinasTarjeta),
      Descuentos: monto(c.descuentosTotal),
      'Gastos efectivo': monto(c.gastosEfectivo),
      'Gastos otros': monto(c.gastosOtros),
      'Gastos fuera del corte': monto(c.gastosFuera),
      'Efectivo esperado': monto(c.efectivoEsperado),
      'Cuentas pagadas': num(c.cuentasPagadas),
      'Ticket promedio': monto(c.ticketPromedio),
      'Declarado total': declarado ? monto(declarado.total) : '',
      'Declarado efectivo en caja': declarado ? monto(declarado.efectivoEnCaja) : '',
      Diferencia: monto(c.diferencia),
      Nota: declarado ? textoDe(declarado.nota) : '',
      'Recibido en dólares (US$)': monto(dolares),
      'Cargos por área': monto(c.cargosArea),
      'Envíos a domicilio': monto(c.envios),
      'Corte automático': siNo(c.automatico === true),
    });
    const tarde = tardes.get(textoDe(c.id));
    if (tarde) {
      fila['Declarado después (total)'] = monto(obj(tarde.declarado).total);
      fila['Diferencia declarada después'] = monto(tarde.diferencia);
    }
    return fila;
  });
}

function vendidos(cortes: readonly Documento[]): Map<string, { cantidad: number; importe: number }> {
  const porNombre = new Map<string, { cantidad: number; importe: number }>();
  for (const c of cortes)
    for (const p of listaDe(c.productosVendidos)) {
      const nombre = textoDe(obj(p).nombre);
      const v = porNombre.get(nombre) ?? { cantidad: 0, importe: 0 };
      v.cantidad += num(obj(p).cantidad);
      v.importe += num(obj(p).importe);
      porNombre.set(nombre, v);
    }
  return porNombre;
}

function filasProductos(r: Registro, rango: Rango): Fila[] {
  return [...vendidos(cortesEnRango(r, rango))]
    .sort((a, b) => b[1].importe - a[1].importe)
    .map(([nombre, v]) => ({ Producto: nombre, Cantidad: monto(v.cantidad), Importe: monto(v.importe) }));
}

function filasCuentas(r: Registro, rango: Rango): Fila[] {
  return cortesEnRango(r, rango).flatMap((c) => {
    const fecha = fechaHora(c.fecha);
    return listaDe(c.tickets)
      .filter(esObjeto)
      .map((t) => ({
        'Fecha del corte': fecha,
        Folio: typeof t.folio === 'number' || (typeof t.folio === 'string' && t.folio) ? (t.folio as Celda) : '',
        Mesa: textoDe(t.mesaNombre),
        Cuenta: textoDe(t.cuentaNombre),
        Descuentos: monto(t.descuentos),
        Total: monto(t.total),
        Pagos: listaDe(t.pagos)
          .map((p) => `${textoDe(obj(p).metodo)} ${monto(obj(p).monto)}`)
          .join(' + '),
        'Propina tarjeta': monto(t.propinaTarjeta),
        Productos: listaDe(t.renglones)
          .map((x) => textoDe(obj(x).texto))
          .join(' · '),
      }));
  });
}

function filasGastos(r: Registro, rango: Rango): Fila[] {
  return docs(r, 'gastos')
    .filter((g) => enRango(g.hora, rango))
    .map((g) => ({
      Fecha: fechaHora(g.hora),
      Concepto: textoDe(g.concepto),
      Monto: monto(g.monto),
      Método: textoDe(g.metodo),
      Origen: g.afectaCaja === false ? 'Dinero de fuera' : 'De la caja',
      Comprobante: siNo(!!textoDe(g.fotoUrl)),
    }));
}

function filasCompras(r: Registro, rango: Rango): Fila[] {
  const proveedores = new Map(docs(r, 'proveedores').map((p) => [textoDe(p.id), p] as const));
  const insumos = new Map(docs(r, 'insumos').map((i) => [textoDe(i.id), i] as const));
  return docs(r, 'compras')
    .filter((c) => enRango(c.fecha, rango))
    .flatMap((c) => {
      const prov = proveedores.get(textoDe(c.proveedorId));
      const xml = obj(c.xml);
      return listaDe(c.renglones)
        .filter(esObjeto)
        .map((l) => ({
          Fecha: fechaHora(c.fecha),
          Proveedor: textoDe(prov?.nombre) || textoDe(xml.nombreEmisor),
          RFC: textoDe(prov?.rfc) || textoDe(xml.rfcEmisor),
          'Folio / factura': textoDe(c.folio),
          'Folio fiscal (UUID)': textoDe(xml.uuid),
          Insumo: textoDe(insumos.get(textoDe(l.insumoId))?.nombre) || textoDe(l.concepto),
          Cantidad: num(l.cantidad),
          Unidad: textoDe(l.unidad),
          'Precio unitario': monto(l.precioUnitario),
          Importe: monto(l.importe),
          'Total de la compra': monto(c.total),
          Recibió: textoDe(c.recibio),
          Estatus: esObjeto(c.cancelada) ? 'Cancelada' : 'Vigente',
        }));
    });
}

function filasHoras(r: Registro, rango: Rango): Fila[] {
  // A worked day has its own local date: matched by it, not by the UTC date of its times.
  return docs(r, 'jornadas')
    .filter((j) => {
      const f = textoDe(j.fecha);
      return !!f && f >= rango.desde && f <= rango.hasta;
    })
    .map((j) => ({
      Fecha: textoDe(j.fecha),
      Persona: textoDe(j.nombre),
      Entrada: fechaHora(j.entrada),
      Salida: fechaHora(j.salida),
      Horas: monto(num(j.minutos) / 60),
      'Cerrada automáticamente': siNo(j.cerradaAuto === true),
    }));
}

function filasCatalogo(r: Registro): Fila[] {
  const categorias = new Map(docs(r, 'categorias').map((c) => [textoDe(c.id), textoDe(c.nombre)] as const));
  const estaciones = new Map(docs(r, 'estaciones').map((e) => [textoDe(e.id), textoDe(e.nombre)] as const));
  return docs(r, 'productos').map((p) => ({
    Producto: textoDe(p.nombre),
    Clave: textoDe(p.clave),
    Precio: monto(p.precio),
    Tipo: p.tipo === 'compuesto' ? 'Compuesto' : 'Único',
    Categoría: categorias.get(textoDe(p.categoriaId)) ?? '',
    Estación: estaciones.get(textoDe(p.estacionId)) ?? '',
    Activo: siNo(p.activo !== false),
    Descripción: textoDe(p.descripcion),
  }));
}

function filasInventario(r: Registro): Fila[] {
  const secciones = new Map(docs(r, 'seccionesInventario').map((s) => [textoDe(s.id), textoDe(s.nombre)] as const));
  const costo = costeador(r);
  return docs(r, 'insumos').map((i) => {
    const unitario = costo(textoDe(i.id));
    const minimo = typeof i.stockMinimo === 'number' && Number.isFinite(i.stockMinimo) ? i.stockMinimo : '';
    return {
      Insumo: textoDe(i.nombre),
      Existencia: num(i.existencia),
      Unidad: textoDe(i.unidadNombre),
      Modo: textoDe(i.modo),
      Mínimo: minimo,
      'Costo por unidad': unitario ?? '',
      'Valor del inventario': monto(Math.max(0, num(i.existencia)) * (unitario ?? 0)),
      Secciones: listaDe(i.secciones)
        .map((s) => secciones.get(textoDe(s)))
        .filter((n): n is string => !!n)
        .join(', '),
    };
  });
}

function filasFacturas(r: Registro, rango: Rango): Fila[] {
  return docs(r, 'facturas')
    .filter((f) => enRango(f.fecha, rango))
    .map((f) => ({
      Fecha: fechaHora(f.fecha),
      Tipo: textoDe(f.tipo),
      'Serie-Folio': `${textoDe(f.serie)}${textoDe(f.folio)}`,
      'Folio fiscal (UUID)': textoDe(f.uuid),
      'RFC receptor': textoDe(obj(f.receptor).rfc),
      Receptor: textoDe(obj(f.receptor).nombre),
      Subtotal: monto(f.subtotal),
      IVA: monto(f.iva),
      Total: monto(f.total),
      Estatus: textoDe(f.estatus),
      Tickets: listaDe(f.tickets)
        .map((t) => obj(t).folioTicket)
        .filter((x) => x !== undefined && x !== null && x !== '')
        .join(', '),
    }));
}

const FILAS: Readonly<Record<keyof typeof TABLA_DE, (r: Registro, rango: Rango) => Fila[]>> = {
  cortes: filasCortes,
  productos: filasProductos,
  cuentas: filasCuentas,
  gastos: filasGastos,
  compras: filasCompras,
  horas: filasHoras,
  catalogo: filasCatalogo,
  inventario: filasInventario,
  facturas: filasFacturas,
};

const elegidos = (tipos: readonly string[]) => ORDEN.filter((t) => tipos.includes(t));

/** The tables of the chosen kinds (the backup is a file of its own), in the fixed order; an empty one too. */
export function tablasExportacion(r: Registro, tipos: readonly string[], rango: Rango): Tablas {
  const tablas: Tablas = {};
  for (const t of elegidos(tipos)) tablas[TABLA_DE[t]] = FILAS[t](r, rango);
  return tablas;
}

/** Only the number of rows of each chosen table: the card's summary line builds no table. */
export function filasPorTabla(r: TablasConteo, tipos: readonly string[], rango: Rango): [string, number][] {
  const contar = (t: keyof typeof TABLA_DE): number => {
    switch (t) {
      case 'cortes':
        return cortesEnRango(r, rango).length;
      case 'productos':
        return vendidos(cortesEnRango(r, rango)).size;
      case 'cuentas':
        return cortesEnRango(r, rango).reduce((s, c) => s + listaDe(c.tickets).filter(esObjeto).length, 0);
      case 'gastos':
        return docs(r, 'gastos').filter((g) => enRango(g.hora, rango)).length;
      case 'compras':
        return docs(r, 'compras')
          .filter((c) => enRango(c.fecha, rango))
          .reduce((s, c) => s + listaDe(c.renglones).filter(esObjeto).length, 0);
      case 'horas':
        return docs(r, 'jornadas').filter((j) => {
          const f = textoDe(j.fecha);
          return !!f && f >= rango.desde && f <= rango.hasta;
        }).length;
      case 'catalogo':
        return docs(r, 'productos').length;
      case 'inventario':
        return docs(r, 'insumos').length;
      case 'facturas':
        return docs(r, 'facturas').filter((f) => enRango(f.fecha, rango)).length;
    }
  };
  return elegidos(tipos).map((t) => [TABLA_DE[t], contar(t)]);
}

/** Every member of every row, in the order first seen. */
export function columnasDe(filas: readonly Fila[]): string[] {
  const vistas = new Set<string>();
  for (const f of filas) for (const k of Object.keys(f)) vistas.add(k);
  return [...vistas];
}

export const SIN_DATOS = '(sin datos en el periodo)';
const TIPO_XLSX = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

/** The workbook's bytes: one sheet per table; text stays text (string cells, never formulas). */
export async function libroExcel(tablas: Tablas): Promise<Uint8Array> {
  // Loaded on the first export: the library stays out of the page's first load.
  const { utils, write } = await import('xlsx');
  const libro = utils.book_new();
  for (const [nombre, filas] of Object.entries(tablas)) {
    const hoja = filas.length
      ? utils.json_to_sheet(filas, { header: columnasDe(filas) })
      : utils.json_to_sheet([{ [SIN_DATOS]: '' }]);
    utils.book_append_sheet(libro, hoja, nombre.slice(0, 31));
  }
  return new Uint8Array(write(libro, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer);
}

function campoCsv(v: Celda | undefined): string {
  if (v === undefined) return '';
  if (typeof v === 'number') return Number.isFinite(v) ? String(v) : '';
  const t = String(protegerCelda(v));
  return /[",\r\n]/.test(t) ? `"${t.replace(/"/g, '""')}"` : t;
}

/** One table as CSV: the byte-order mark, a heading line and the rows, CRLF; an empty table is the mark alone. */
export function textoCsv(filas: readonly Fila[]): string {
  if (!filas.length) return '\uFEFF';
  const columnas = columnasDe(filas);
  const lineas = [columnas.map(campoCsv).join(','), ...filas.map((f) => columnas.map((c) => campoCsv(f[c])).join(','))];
  return `\uFEFF${lineas.join('\r\n')}\r\n`;
}

export function nombreCsv(tabla: string, marca: string): string {
  return `velantro-${tabla.toLowerCase().replace(/\s+/g, '-')}-${marca}.csv`;
}

export async function exportarExcel(r: Registro, tipos: readonly string[], rango: Rango): Promise<string | null> {
  const bytes = await libroExcel(tablasExportacion(r, tipos, rango));
  return descargarArchivo(
    `velantro-${marcaDeTiempoArchivo()}.xlsx`,
    new Blob([bytes as BlobPart], { type: TIPO_XLSX }),
  );
}

/** One file per table; the answer is the last file's saved path. */
export async function exportarCsv(r: Registro, tipos: readonly string[], rango: Rango): Promise<string | null> {
  const marca = marcaDeTiempoArchivo();
  let ruta: string | null = null;
  for (const [tabla, filas] of Object.entries(tablasExportacion(r, tipos, rango))) {
    ruta = await descargarArchivo(
      nombreCsv(tabla, marca),
      new Blob([textoCsv(filas)], { type: 'text/csv;charset=utf-8' }),
    );
  }
  return ruta;
}

export async function exportarRespaldo(r: Registro): Promise<string | null> {
  const ahora = new Date();
  return descargarArchivo(
    nombreRespaldo(r, ahora),
    new Blob(partesRespaldo(armarRespaldo(r, ahora)), { type: 'application/json' }),
  );
}
