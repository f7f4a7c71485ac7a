// A year of nightly cuts, each of 200 paid accounts, for the cuts benchmarks (page and Node).
const PRODUCTOS = Array.from({ length: 40 }, (_, i) => `Producto ${i + 1}`);

export function corteDe(dia: number, tickets: number): Record<string, unknown> {
  const fecha = new Date(Date.UTC(2025, 0, 1, 4, 30) + dia * 86_400_000).toISOString();
  const venta = tickets * 120;
  return {
    id: `k${dia}`,
    turnoId: `t${dia}`,
    fecha,
    cajaInicial: 500,
    ventaTotal: venta,
    cobradoPorMetodo: [
      { metodo: 'Efectivo', monto: venta * 0.4 },
      { metodo: 'Tarjeta', monto: venta * 0.6 },
    ],
    propinasTarjeta: tickets * 5,
    descuentosTotal: 30,
    gastos: [
      { concepto: 'Hielo', monto: 80, metodo: 'Efectivo', fotoUrl: null },
      { concepto: 'Gas', monto: 300, metodo: 'Transferencia', fotoUrl: null },
    ],
    gastosEfectivo: 80,
    gastosOtros: 300,
    gastosFuera: 0,
    efectivoEsperado: 500 + venta * 0.4 - 80,
    cuentasPagadas: tickets,
    ticketPromedio: 120,
    productosVendidos: PRODUCTOS.map((nombre, i) => ({ nombre, cantidad: 10 + i, importe: (10 + i) * (40 + i) })),
    tickets: Array.from({ length: tickets }, (_, i) => ({
      cuentaNombre: `Cuenta ${i + 1}`,
      mesaNombre: String((i % 20) + 1),
      folio: dia * tickets + i + 1,
      renglones: [
        { texto: '2× Tacos al pastor', monto: 50 },
        { texto: '1× Agua de horchata', monto: 35 },
        { texto: '1× Flan', monto: 35 },
      ],
      descuentos: 0,
      total: 120,
      pagos: [{ metodo: 'Tarjeta', monto: 120 }],
      propinaTarjeta: 5,
    })),
    cerradoPor: 'Dueño',
    declarado: {
      porMetodo: [
        { metodo: 'Efectivo', monto: venta * 0.4 },
        { metodo: 'Tarjeta', monto: venta * 0.6 },
      ],
      efectivoEnCaja: 500 + venta * 0.4 - 80,
      total: venta,
      nota: '',
    },
    diferencia: 0,
    diferenciaEfectivo: 0,
  };
}

/** Newest first, as the register keeps them. */
export function unAnioDeCortes(): Record<string, unknown>[] {
  return Array.from({ length: 365 }, (_, i) => corteDe(364 - i, 200));
}
