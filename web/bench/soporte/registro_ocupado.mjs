// @ts-check
// A busy shift for the benchmarks: 300 accounts of 10 lines each (3,000 lines, one kitchen ticket per
// line), 10 automatic promotions, 20 expenses; five accounts in six are paid.

const CUENTAS = 300;
const LINEAS_POR_CUENTA = 10;
const PRODUCTOS = 40;
export const PROMOS = 10;

/** @param {{ aplicarPromos: Function, totalesCuenta: Function }} m */
export function registroOcupado(m) {
  const turnoId = 't1';
  const inicio = Date.parse('2025-03-01T15:00:00.000Z');
  const iso = (ms) => new Date(ms).toISOString();
  const productos = Array.from({ length: PRODUCTOS }, (_, i) => ({
    id: `p-${i}`,
    nombre: `Producto ${i}`,
    precio: 30 + (i % 12) * 10,
  }));
  const promos = Array.from({ length: PROMOS }, (_, i) => ({
    id: `promo-${i}`,
    nombre: `Promo ${i}`,
    precio: 100 + i,
    activa: true,
    autopromo: true,
    dias: [],
    requisitos: [{ cantidad: 2, productoIds: [`p-${i}`, `p-${i + PROMOS}`] }],
  }));
  const r = {
    rev: 1,
    ajustes: { id: 'unico' },
    empleados: [],
    estaciones: [{ id: 'est-cocina', nombre: 'Cocina' }],
    categorias: [],
    productos,
    insumos: [],
    promos,
    secciones: [],
    mesas: Array.from({ length: 30 }, (_, i) => ({ id: `mesa-${i}`, nombre: String(i + 1), orden: i + 1 })),
    turno: {
      id: turnoId,
      abierto: true,
      cajaInicial: 1000,
      abiertoPor: 'Ana',
      horaApertura: iso(inicio),
      horaCierre: null,
      ordenSiguiente: 301,
      ordenRapidoSiguiente: 1,
      descontarGastos: true,
    },
    cuentas: [],
    lineas: [],
    pedidos: [],
    eventos: [],
    gastos: Array.from({ length: 20 }, (_, i) => ({
      id: `g-${i}`,
      turnoId,
      concepto: `Gasto ${i}`,
      monto: 50 + i,
      metodo: i % 3 ? 'Efectivo' : 'Tarjeta',
    })),
    checadas: [],
    jornadas: [],
    cortes: [],
  };
  let n = 0;
  for (let c = 0; c < CUENTAS; c++) {
    const id = `c${c}`;
    const cuenta = {
      id,
      mesaId: `mesa-${c % 30}`,
      turnoId,
      nombre: 'Cuenta única',
      orden: c + 1,
      folio: null,
      estatus: 'abierta',
      pagos: [],
      propinaTarjeta: c % 4 === 0 ? 20 : 0,
      descuentos: c % 10 === 0 ? [{ id: 'd', tipo: 'porcentaje', valor: 10, por: 'Ana', hora: iso(inicio) }] : [],
      creadaPor: 'Ana',
      hora: iso(inicio + c * 60_000),
      diaPromo: 6,
      ...(c % 7 === 0 ? { cargos: [{ nombre: 'Servicio', tipo: 'porcentaje', valor: 10 }] } : {}),
      ...(c % 9 === 0 ? { tipo: 'rapido', numeroOrden: c } : {}),
    };
    r.cuentas.push(cuenta);
    for (let k = 0; k < LINEAS_POR_CUENTA; k++) {
      // The first four lines pair up for promotion c mod 10: two groups per account.
      const p = productos[k < 4 ? (c % PROMOS) + (k % 2) * PROMOS : (c * 7 + k * 3) % PRODUCTOS];
      const lineaId = `l${n++}`;
      const hora = inicio + c * 60_000 + k * 1000;
      r.lineas.push({
        id: lineaId,
        cuentaId: id,
        movimiento: 1 + (k >> 2),
        productoId: p.id,
        nombreProducto: p.nombre,
        precio: p.precio,
        extras: k % 5 === 0 ? [{ nombre: 'Queso extra', monto: 10 }] : [],
        nota: k % 6 === 0 ? 'sin cebolla' : '',
        sinIngredientes: [],
        seleccion: [],
        elegidas: [],
        capturadoPor: 'Ana',
        hora: iso(hora),
        descuento: k === 9 ? { tipo: 'monto', valor: 5, por: 'Ana' } : null,
        cancelada: k === 8 && c % 5 === 0 ? { por: 'Ana', hora: iso(hora), alInventario: true } : null,
        promoGrupo: null,
        promoNombre: null,
        promoId: null,
        promoPrecio: null,
        consumo: [],
      });
      r.pedidos.push({
        id: `k${n}`,
        lineaId,
        cuentaId: id,
        mesaNombre: '1',
        cuentaNombre: 'Cuenta única',
        estacionId: 'est-cocina',
        productoNombre: p.nombre,
        cantidad: 1,
        dePaquete: null,
        detalles: [],
        capturadoPor: 'Ana',
        horaCaptura: iso(hora),
        estado: 'entregado',
        horaInicio: iso(hora + 60_000),
        horaListo: iso(hora + 600_000),
        horaEntrega: iso(hora + 700_000),
        cancelado: false,
      });
    }
    m.aplicarPromos(r, id);
    if (c % 6 !== 0) {
      const total = m.totalesCuenta(r, cuenta).total;
      cuenta.estatus = 'pagada';
      cuenta.pagos =
        c % 2
          ? [{ metodo: 'Efectivo', monto: total }]
          : [
              { metodo: 'Tarjeta', monto: total / 2 },
              { metodo: 'Efectivo', monto: total - total / 2 },
            ];
    }
  }
  return r;
}
