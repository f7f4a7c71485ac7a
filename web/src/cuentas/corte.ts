// The cash-cut record of the open shift: sales by method, tips, discounts, expenses, the cash that
// should be in the till, products sold and one ticket per paid account.
import { ahoraIso, nuevoId } from '../comun/ids';
import { centavos, esObjeto, listaDe, miembro, num, textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Gasto, Linea, Registro } from '../registro/tipos';
import { tiemposDeEstacion, type TiempoProduccion } from './produccion';
import { ticketDe, type TicketCorte } from './tickets';
import { calcularTotales, repartirImportes } from './totales';

const EFECTIVO = 'Efectivo';

export interface Corte {
  id: string;
  turnoId: string;
  fecha: string;
  cajaInicial: number;
  ventaTotal: number;
  cobradoPorMetodo: { metodo: string; monto: number }[];
  propinasTarjeta: number;
  descuentosTotal: number;
  gastos: { concepto: string; monto: number; metodo: string; fotoUrl: string | null }[];
  gastosEfectivo: number;
  gastosOtros: number;
  gastosFuera: number;
  efectivoEsperado: number;
  cobradoPorMoneda?: { moneda: 'USD'; montoMoneda: number; enPesos: number }[];
  cargosArea?: number;
  tiempos?: TiempoProduccion[];
  envios?: number;
  porTipo?: { tipo: string; cuentas: number; venta: number }[];
  cuentasPagadas: number;
  ticketPromedio: number;
  productosVendidos: { nombre: string; cantidad: number; importe: number }[];
  tickets: TicketCorte[];
  cerradoPor: string;
  declarado: null;
  diferencia: number;
}

/** Only called with a shift open. */
export function armarCorte(r: Registro, cerradoPor: string): Corte {
  const turno = r.turno;
  const turnoId = esObjeto(turno) ? turno.id : '';
  const promos = lista(r, 'promos');
  const pagadas = lista(r, 'cuentas').filter((c) => c?.turnoId === turnoId && c.estatus === 'pagada');

  // Every line once, by account: no pass over all lines per account.
  const lineasDe = new Map<string, Linea[]>(pagadas.map((c) => [c.id, []]));
  for (const l of lista(r, 'lineas')) {
    if (esObjeto(l) && l.cancelada == null) lineasDe.get(l.cuentaId)?.push(l);
  }

  const porMetodo = new Map<string, number>();
  let propinas = 0;
  let descuentos = 0;
  let dolares = 0;
  let dolaresEnPesos = 0;
  let cambio = 0;
  let hayDolares = false;
  let cargosArea = 0;
  let envios = 0;
  const porTipo = new Map<string, { tipo: string; cuentas: number; venta: number }>();
  const vendidos = new Map<string, { nombre: string; cantidad: number; importe: number }>();
  const tickets: TicketCorte[] = [];

  for (const c of pagadas) {
    const lineas = lineasDe.get(c.id)!;
    const t = calcularTotales(c, lineas, promos);
    let pagado = 0;
    for (const p of listaDe(c.pagos)) {
      if (!esObjeto(p)) continue;
      const metodo = textoDe(p.metodo);
      porMetodo.set(metodo, centavos((porMetodo.get(metodo) ?? 0) + num(p.monto)));
      pagado += num(p.monto);
      if (p.moneda === 'USD') {
        hayDolares = true;
        dolares = centavos(dolares + num(p.montoMoneda));
        dolaresEnPesos = centavos(dolaresEnPesos + num(p.monto) + num(p.cambio));
        cambio = centavos(cambio + num(p.cambio));
      }
    }
    propinas = centavos(propinas + num(c.propinaTarjeta));
    descuentos = centavos(descuentos + t.descuentoLineas + t.descuentoCuenta);
    cargosArea = centavos(cargosArea + t.cargos);
    for (const l of lineas) if (l.productoId === '__envio') envios = centavos(envios + num(l.precio));

    const tipo = typeof c.tipo === 'string' && c.tipo ? c.tipo : 'mesa';
    const fila = porTipo.get(tipo) ?? { tipo, cuentas: 0, venta: 0 };
    fila.cuentas += 1;
    fila.venta = centavos(fila.venta + pagado);
    porTipo.set(tipo, fila);

    const importes = repartirImportes(c, lineas, promos);
    for (const l of lineas) {
      const nombre = textoDe(l.nombreProducto);
      const v = vendidos.get(nombre) ?? { nombre, cantidad: 0, importe: 0 };
      v.cantidad += 1;
      v.importe = centavos(v.importe + (importes[l.id] ?? num(l.precio)));
      vendidos.set(nombre, v);
    }
    tickets.push(ticketDe(r, c, lineas));
  }

  // With descontarGastos off no expense of the shift touches the till.
  const delTurno = lista(r, 'gastos').filter((g): g is Gasto => esObjeto(g) && g.turnoId === turnoId);
  const descuenta = miembro(turno, 'descontarGastos') !== false;
  const deCaja = delTurno.filter((g) => descuenta && g.afectaCaja !== false);
  const fuera = delTurno.filter((g) => !deCaja.includes(g));
  const suma = (gs: Gasto[]) => gs.reduce((s, g) => centavos(s + num(g.monto)), 0);
  const gastosEfectivo = suma(deCaja.filter((g) => g.metodo === EFECTIVO));
  const gastosOtros = suma(deCaja.filter((g) => g.metodo !== EFECTIVO));

  const cajaInicial = num(miembro(turno, 'cajaInicial'));
  const ventaTotal = centavos([...porMetodo.values()].reduce((s, x) => s + x, 0));
  const tipos = [...porTipo.values()];
  const conTiempos = lista(r, 'pedidos').some(
    (p) => esObjeto(p) && typeof p.horaListo === 'string' && p.horaListo !== '',
  );

  return {
    id: nuevoId(),
    turnoId,
    fecha: ahoraIso(),
    cajaInicial,
    ventaTotal,
    cobradoPorMetodo: [...porMetodo].map(([metodo, monto]) => ({ metodo, monto })),
    propinasTarjeta: propinas,
    descuentosTotal: descuentos,
    gastos: deCaja.map((g) => ({
      concepto: textoDe(g.concepto),
      monto: num(g.monto),
      metodo: textoDe(g.metodo),
      fotoUrl: typeof g.fotoUrl === 'string' ? g.fotoUrl : null,
    })),
    gastosEfectivo,
    gastosOtros,
    gastosFuera: suma(fuera),
    efectivoEsperado: centavos(cajaInicial + (porMetodo.get(EFECTIVO) ?? 0) - gastosEfectivo - cambio),
    ...(hayDolares
      ? { cobradoPorMoneda: [{ moneda: 'USD' as const, montoMoneda: dolares, enPesos: dolaresEnPesos }] }
      : {}),
    ...(cargosArea > 0 ? { cargosArea } : {}),
    ...(conTiempos ? { tiempos: tiemposDeEstacion(r) } : {}),
    ...(envios > 0 ? { envios } : {}),
    ...(tipos.length > 1 || porTipo.has('rapido') || porTipo.has('domicilio') ? { porTipo: tipos } : {}),
    cuentasPagadas: pagadas.length,
    ticketPromedio: pagadas.length ? centavos(ventaTotal / pagadas.length) : 0,
    productosVendidos: [...vendidos.values()].sort((a, b) => b.importe - a.importe),
    tickets,
    cerradoPor,
    declarado: null,
    diferencia: 0,
  };
}
