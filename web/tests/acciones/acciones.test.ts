// The floor actions through the real store, over a small register: what each writes, its events and
// log entries, and what it refuses.
import { afterEach, describe, expect, it } from 'vitest';
import type { Pedido, Registro } from '../../src/registro/tipos';
import { cuenta, linea, pedido as ticket } from '../soporte';
import { cerrar, fixture, montar, pieza, type Pagina } from './montaje';

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
});

const pedido = (id: string, lineaId: string, cambios: Partial<Pedido> = {}): Pedido =>
  ticket({
    id,
    lineaId,
    mesaNombre: '1',
    cuentaNombre: 'Cuenta única',
    estacionId: 'est-barra',
    productoNombre: 'Cerveza',
    horaCaptura: '2025-03-01T16:05:00.000Z',
    ...cambios,
  });

/** c1 open at table 1 (held by Ana) with a burger and a beer of movement 1 and fries of movement 3;
 * c2 open at table 2; c3 paid at table 2 with folio 3; a delivered beer ticket. */
function servicio(cambios: Partial<Registro> = {}): Registro {
  const r = fixture({
    cuentas: [
      cuenta('c1'),
      cuenta('c2', { mesaId: 'mesa-b', nombre: 'Luis', orden: 2 }),
      cuenta('c3', {
        mesaId: 'mesa-b',
        nombre: 'Pagada',
        orden: 3,
        estatus: 'pagada',
        folio: 3,
        pagos: [{ metodo: 'Efectivo', monto: 40 }],
      }),
    ],
    lineas: [
      linea('c1', 'Hamburguesa', 100, { id: 'l-h', productoId: 'p-hamb' }),
      linea('c1', 'Cerveza', 40, { id: 'l-c', productoId: 'p-cerveza' }),
      linea('c1', 'Papas', 50, { id: 'l-p', productoId: 'p-papas', movimiento: 3 }),
      linea('c3', 'Cerveza', 40, { id: 'l-c3', productoId: 'p-cerveza' }),
    ],
    pedidos: [
      pedido('k-c', 'l-c', {
        estado: 'entregado',
        horaListo: '2025-03-01T16:10:00.000Z',
        horaEntrega: '2025-03-01T16:12:00.000Z',
      }),
    ],
    ...cambios,
  });
  r.mesas[0]!.abiertaPor = 'Ana';
  r.mesas[1]!.abiertaPor = 'Luis';
  return r;
}

const nuevosEventos = (antes: Registro, despues: Registro) =>
  despues.eventos.slice(antes.eventos.length).map((e) => [e.cuentaId, e.tipo, e.texto]);

describe('textos de eventos y bitácora de cada acción', () => {
  type Caso = { accion: string; hacer: (p: Pagina) => unknown; eventos: unknown[][]; log: string[] };
  const casos: Caso[] = [
    {
      accion: 'abrirMesa',
      hacer: (p) => p.acciones.abrirMesa({ nombre: 'Patio', guardar: false }, ['Juan', 'Eva'], 'Ana'),
      eventos: [],
      log: [],
    },
    { accion: 'abrirCuenta', hacer: (p) => p.acciones.abrirCuenta('mesa-c', 'Juan', 'Ana'), eventos: [], log: [] },
    { accion: 'abrirVentaRapida', hacer: (p) => p.acciones.abrirVentaRapida('Ana', ' Pepe '), eventos: [], log: [] },
    {
      accion: 'abrirDomicilio',
      hacer: (p) => p.acciones.abrirDomicilio({ nombre: 'Rosa', direccion: 'Calle 1', envio: 30 }, 'Ana'),
      eventos: [],
      log: ['mesa: Pedido a domicilio de Rosa (Calle 1)'],
    },
    {
      accion: 'enviarPedido',
      hacer: (p) =>
        p.acciones.enviarPedido('c2', [pieza(p.r, 'p-hamb'), pieza(p.r, 'p-cerveza')], 'Luis', { encargado: 'Ana' }),
      eventos: [
        ['c2', 'captura', 'Mov. #1: 2 artículo(s) — Hamburguesa, Cerveza'],
        ['c2', 'captura-ajena', 'Luis capturó en la mesa que atiende Ana'],
      ],
      log: [],
    },
    {
      accion: 'tomarMesa',
      hacer: (p) => p.acciones.tomarMesa('mesa-a', 'Luis', 'c1'),
      eventos: [['c1', 'toma-mesa', 'Luis tomó la mesa (la atendía Ana)']],
      log: [],
    },
    {
      accion: 'recuperarPedidos',
      hacer: (p) => p.acciones.recuperarPedidos(['k-c'], 'Beto'),
      eventos: [],
      log: ['recall: Recuperó en Barra: 1× Cerveza (1)'],
    },
    {
      accion: 'descuentoCuenta',
      hacer: (p) => p.acciones.descuentoCuenta('c1', 'porcentaje', 10, 'Ana'),
      eventos: [['c1', 'descuento', 'Descuento a la cuenta: 10%']],
      log: ['descuento: Descuento a la cuenta «Cuenta única» (mesa 1): 10%'],
    },
    {
      accion: 'descuentoLinea',
      hacer: (p) => p.acciones.descuentoLinea('l-h', 'monto', 15, 'Ana'),
      eventos: [['c1', 'descuento', 'Descuento a Hamburguesa: $15']],
      log: ['descuento: Descuento a Hamburguesa: $15'],
    },
    {
      accion: 'quitarDescuentos',
      hacer: (p) => p.acciones.quitarDescuentos('c1', 'Ana'),
      eventos: [['c1', 'descuento', 'Se quitaron los descuentos']],
      log: ['descuento: Quitó los descuentos de la cuenta'],
    },
    {
      accion: 'cancelarLineas',
      hacer: (p) => p.acciones.cancelarLineas(['l-h', 'l-c', 'l-c3'], 'Ana', false),
      eventos: [['c1', 'cancelacion', 'Cancelado: Hamburguesa, Cerveza (merma)']],
      log: ['cancelacion: Canceló Hamburguesa, Cerveza (merma)'],
    },
    {
      accion: 'dividirCuenta',
      hacer: (p) => p.acciones.dividirCuenta('c1', ['l-h'], { tipo: 'nueva', nombre: 'Eva' }, 'Ana'),
      eventos: [
        ['c1', 'division', 'Se dividió: Hamburguesa → cuenta «Eva»'],
        ['*', 'division', 'Recibió de «Cuenta única»: Hamburguesa'],
      ],
      log: ['juntar-dividir: Dividió la cuenta: 1 producto(s) a la cuenta nueva «Eva»'],
    },
    {
      accion: 'juntarCuentas',
      hacer: (p) => p.acciones.juntarCuentas('c2', 'c1', 'Ana'),
      eventos: [['c1', 'union', 'Se juntó aquí la cuenta «Luis» (mesa 2)']],
      log: ['juntar-dividir: Juntó la cuenta «Luis» en «Cuenta única»'],
    },
    {
      accion: 'moverCuentaDeMesa',
      hacer: (p) => p.acciones.moverCuentaDeMesa('c1', { mesaId: 'mesa-c' }, 'Ana'),
      eventos: [['c1', 'cambio-mesa', 'La cuenta se movió de la mesa 1 a la mesa Billar']],
      log: ['mesa: Movió la cuenta «Cuenta única» de la mesa 1 a Billar'],
    },
    {
      accion: 'pagarCuenta',
      hacer: (p) =>
        p.acciones.pagarCuenta(
          'c1',
          [
            { metodo: 'Efectivo', monto: 100 },
            { metodo: 'Tarjeta', monto: 90 },
            { metodo: 'Transferencia', monto: 0 },
          ],
          10,
          'Ana',
        ),
      eventos: [
        ['c1', 'pago', 'Pagada: Efectivo $100.00 + Tarjeta $90.00 + Transferencia $0.00 · propina en tarjeta $10.00'],
      ],
      log: ['pago: Cobró la cuenta «Cuenta única» (folio nuevo): Efectivo $100.00 + Tarjeta $90.00'],
    },
    {
      accion: 'reabrirCuenta',
      hacer: (p) => p.acciones.reabrirCuenta('c3', 'Ana'),
      eventos: [['c3', 'reapertura', 'La cuenta se reabrió']],
      // One reopening is the rule's threshold: the demo check writes its alert right after.
      log: [
        'reapertura: Reabrió la cuenta cobrada «Pagada» (folio 3)',
        'alerta: ⚠ Cuentas reabiertas: Ana lleva 1 en el turno',
      ],
    },
    {
      accion: 'iniciarTiempo',
      hacer: (p) => (
        p.acciones.moverCuentaDeMesa('c2', { mesaId: 'mesa-c' }, 'Luis'),
        p.acciones.iniciarTiempo('c2', 'Luis')
      ),
      eventos: [
        ['c2', 'cambio-mesa', 'La cuenta se movió de la mesa 2 a la mesa Billar'],
        ['c2', 'captura', 'Empezó el tiempo de mesa ($60.00 por hora)'],
      ],
      log: ['mesa: Movió la cuenta «Luis» de la mesa 2 a Billar'],
    },
  ];

  it.each(casos)('$accion', async (c) => {
    p = await montar(servicio());
    const antes = p.r;
    await c.hacer(p);
    await p.listo();
    const eventos = nuevosEventos(antes, p.r).map(([id, ...resto]) => [
      c.eventos.some((e) => e[0] === '*') && id !== 'c1' ? '*' : id,
      ...resto,
    ]);
    expect(eventos).toEqual(c.eventos);
    expect((await p.log()).map((e) => `${e.tipo}: ${e.texto}`)).toEqual(c.log);
    expect((await p.log()).every((e) => ['Ana', 'Luis', 'Beto', 'Antifraude'].includes(e.por))).toBe(true);
  });

  it('las de reparto y tiempo', async () => {
    p = await montar(servicio());
    const dom = p.acciones.abrirDomicilio(
      { nombre: 'Rosa', direccion: 'Calle 1', envio: 30, repartidor: null },
      'Ana',
    )!;
    expect(p.acciones.estatusDomicilio(dom.cuentaId, 'en-camino', 'Ana', 'Beto')).toBeNull();
    expect(p.acciones.estatusDomicilio(dom.cuentaId, 'entregado', 'Ana')).toBeNull();
    expect(p.acciones.estatusDomicilio(dom.cuentaId, 'preparando', 'Ana')).toBeNull();
    const c = p.r.cuentas.find((x) => x.id === dom.cuentaId)!;
    expect(c).toMatchObject({ nombre: '🛵 Rosa', tipo: 'domicilio', mesaId: 'mesa-domicilio' });
    expect(c.domicilio).toMatchObject({ estatus: 'preparando', repartidor: 'Beto' });
    expect(
      p.r.lineas.filter((l) => l.cuentaId === dom.cuentaId).map((l) => [l.productoId, l.nombreProducto, l.precio]),
    ).toEqual([['__envio', 'Envío a domicilio', 30]]);
    expect(p.r.eventos.filter((e) => e.cuentaId === dom.cuentaId).map((e) => e.texto)).toEqual([
      'Salió a entregar con Beto',
      'Pedido entregado',
      'Pedido en preparación',
    ]);

    p.acciones.moverCuentaDeMesa('c2', { mesaId: 'mesa-c' }, 'Luis');
    expect(p.acciones.iniciarTiempo('c2', 'Luis')).toBeNull();
    expect(p.acciones.iniciarTiempo('c2', 'Luis')).toBe('El tiempo ya está corriendo');
    expect(p.acciones.iniciarTiempo('c1', 'Ana')).toBe('Esta mesa no cobra por tiempo');
    p.acciones.pausarTiempo('c2', 'Luis');
    p.acciones.pausarTiempo('c2', 'Luis');
    expect(p.acciones.terminarTiempo('c2', 'Luis')).toBe(30);
    expect(p.r.eventos.filter((e) => e.cuentaId === 'c2' && e.tipo === 'captura').map((e) => e.texto)).toEqual([
      'Empezó el tiempo de mesa ($60.00 por hora)',
      'Pausó el tiempo de mesa',
      'Reanudó el tiempo de mesa',
      'Terminó el tiempo: 30 min = $30.00',
    ]);
    expect(p.acciones.terminarTiempo('c2', 'Luis')).toBeNull();
  });
});

describe('casos límite de las acciones', () => {
  it('abrirCuenta no pasa del máximo de cuentas abiertas por mesa; abrirMesa con varios nombres no tiene límite', async () => {
    p = await montar(servicio());
    expect(typeof p.acciones.abrirCuenta('mesa-a', 'Segunda', 'Ana')).toBe('string');
    expect(p.acciones.abrirCuenta('mesa-a', 'Tercera', 'Ana')).toBeNull();
    expect(p.acciones.abrirMesa({ mesaId: 'mesa-a' }, ['x', 'y', 'z'], 'Ana')).toHaveLength(3);
    expect(p.r.cuentas.filter((c) => c.mesaId === 'mesa-a' && c.estatus === 'abierta')).toHaveLength(5);
  });

  it('abrir por nombre reutiliza la mesa sin importar mayúsculas; las especiales nunca', async () => {
    p = await montar(servicio());
    const [a] = p.acciones.abrirMesa({ nombre: '  billar ', guardar: true }, ['Eva'], 'Ana');
    expect(p.r.cuentas.find((c) => c.id === a)!.mesaId).toBe('mesa-c');
    p.acciones.abrirVentaRapida('Ana');
    const [b] = p.acciones.abrirMesa({ nombre: 'mostrador', guardar: false }, ['Eva'], 'Ana');
    const mesa = p.r.mesas.find((m) => m.id === p!.r.cuentas.find((c) => c.id === b)!.mesaId)!;
    expect(mesa).toMatchObject({ nombre: 'mostrador', guardada: false, abiertaPor: 'Ana', orden: 4 });
    expect(mesa.id).not.toBe('mesa-mostrador');
    expect(p.r.mesas.map((m) => m.orden)).toEqual([1, 2, 3, 4, 9998]);
  });

  it('un paquete con partes en dos estaciones da una comanda por parte, ambas de la misma línea', async () => {
    p = await montar(servicio());
    const combo = pieza(p.r, 'p-combo', { eleccion: { 'g-beb': ['p-cerveza', 'p-cerveza'] }, nota: 'rápido' });
    expect(await p.acciones.enviarPedido('c2', [combo], 'Luis')).toBe(true);
    const l = p.r.lineas.find((x) => x.cuentaId === 'c2')!;
    expect(l).toMatchObject({ esPaquete: true, seleccion: ['2× Cerveza'], precio: 200, movimiento: 1 });
    const k = p.r.pedidos
      .filter((x) => x.lineaId === l.id)
      .map((x) => [x.estacionId, x.productoNombre, x.cantidad, x.dePaquete, x.detalles, x.mesaNombre]);
    expect(k).toEqual([
      ['est-cocina', 'Papas', 0.5, 'Combo', ['nota: rápido'], '2'],
      ['est-barra', 'Cerveza', 2, 'Combo', ['nota: rápido'], '2'],
    ]);
    // A product without a station gives no ticket; the next send is the next movement.
    await p.acciones.enviarPedido('c2', [pieza(p.r, 'p-agua')], 'Luis');
    expect(p.r.lineas.filter((x) => x.cuentaId === 'c2').map((x) => x.movimiento)).toEqual([1, 2]);
    expect(p.r.pedidos.filter((x) => x.cuentaId === 'c2')).toHaveLength(2);
  });

  it('dividir renumera: movimientos 1, 1 y 3 a una cuenta cuyo último es 4 quedan 5, 5 y 6', async () => {
    const r = servicio();
    r.lineas.push(linea('c2', 'Agua', 20, { id: 'l-a', movimiento: 4 }));
    p = await montar(r);
    expect(
      p.acciones.dividirCuenta('c1', ['l-h', 'l-c', 'l-p', 'l-c3'], { tipo: 'existente', cuentaId: 'c2' }, 'Ana'),
    ).toBe('c2');
    expect(
      ['l-h', 'l-c', 'l-p', 'l-c3'].map((id) => [
        p!.r.lineas.find((l) => l.id === id)!.cuentaId,
        p!.r.lineas.find((l) => l.id === id)!.movimiento,
      ]),
    ).toEqual([
      ['c2', 5],
      ['c2', 5],
      ['c2', 6],
      ['c3', 1],
    ]);
    expect(p.r.pedidos.find((k) => k.id === 'k-c')).toMatchObject({
      cuentaId: 'c2',
      cuentaNombre: 'Luis',
      mesaNombre: '2',
    });
  });

  it('un 10 % de la cuenta antes de dividir: las líneas movidas lo llevan, la cuenta de origen lo conserva', async () => {
    p = await montar(servicio());
    p.acciones.descuentoCuenta('c1', 'porcentaje', 10, 'Ana');
    const nueva = p.acciones.dividirCuenta('c1', ['l-h'], { tipo: 'nueva', nombre: 'Eva' }, 'Ana')!;
    const c = p.r.cuentas.find((x) => x.id === nueva)!;
    expect(c).toMatchObject({ nombre: 'Eva', mesaId: 'mesa-a', diaPromo: 6, descuentos: [], orden: 1 });
    expect(p.r.lineas.find((l) => l.id === 'l-h')!.descuento).toEqual({ tipo: 'porcentaje', valor: 10, por: 'Ana' });
    expect(p.r.lineas.find((l) => l.id === 'l-c')!.descuento).toBeNull();
    expect(p.r.cuentas.find((x) => x.id === 'c1')!.descuentos.map((d) => d.valor)).toEqual([10]);
  });

  it('una venta rápida dividida sigue siendo venta rápida con su número para las estaciones', async () => {
    p = await montar(servicio());
    const v = p.acciones.abrirVentaRapida('Ana', 'Pepe')!;
    expect(p.r.cuentas.find((c) => c.id === v.cuentaId)).toMatchObject({
      nombre: 'Orden #1 · Pepe',
      tipo: 'rapido',
      numeroOrden: 1,
    });
    await p.acciones.enviarPedido(v.cuentaId, [pieza(p.r, 'p-hamb'), pieza(p.r, 'p-papas')], 'Ana');
    const linea = p.r.lineas.find((l) => l.cuentaId === v.cuentaId)!;
    const nueva = p.acciones.dividirCuenta(v.cuentaId, [linea.id], { tipo: 'nueva', nombre: 'Eva' }, 'Ana')!;
    expect(p.r.cuentas.find((c) => c.id === nueva)).toMatchObject({
      mesaId: 'mesa-mostrador',
      tipo: 'rapido',
      numeroOrden: 1,
    });
    expect(p.r.pedidos.filter((k) => k.cuentaId === nueva).map((k) => [k.mesaNombre, k.cuentaNombre])).toEqual([
      ['Orden #1', 'Eva'],
    ]);
  });

  it.each([
    [299.995, true],
    [299.99, false],
  ])('pagar %s por un total de 300: %s', async (monto, pasa) => {
    const r = servicio({ lineas: [linea('c1', 'Cubeta', 300, { id: 'l-x' })] });
    p = await montar(r);
    expect(p.acciones.pagarCuenta('c1', [{ metodo: 'Efectivo', monto }], 0, 'Ana')).toBe(pasa);
    expect(p.r.cuentas[0]!.estatus).toBe(pasa ? 'pagada' : 'abierta');
  });

  it('un área que solo toma efectivo rechaza tarjeta y acepta dólares', async () => {
    const r = servicio();
    r.ajustes.funciones = { cargosPorArea: true };
    r.ajustes.cargosArea = [{ seccionId: 'sec-t', cargo: null, metodos: ['Efectivo'] }];
    p = await montar(r);
    expect(p.metodosDeCuenta(p.r, p.r.cuentas[0]!)).toEqual(['Efectivo']);
    expect(p.acciones.pagarCuenta('c1', [{ metodo: 'Tarjeta', monto: 190 }], 0, 'Ana')).toBe(false);
    const usd = { metodo: 'Dólares', monto: 190, moneda: 'USD' as const, montoMoneda: 10, tipoCambio: 19, cambio: 0 };
    expect(p.acciones.pagarCuenta('c1', [usd], 0, 'Ana')).toBe(true);
  });

  it('un área cuya lista no comparte ningún método con los ajustes no ofrece ninguno', async () => {
    const r = servicio();
    r.ajustes.funciones = { cargosPorArea: true };
    r.ajustes.cargosArea = [{ seccionId: 'sec-t', metodos: ['Vales'] }];
    p = await montar(r);
    expect(p.metodosDeCuenta(p.r, p.r.cuentas[0]!)).toEqual([]);
    expect(p.metodosDeCuenta(p.r, p.r.cuentas[1]!)).toEqual(['Efectivo', 'Tarjeta', 'Transferencia']);
    expect(p.acciones.pagarCuenta('c1', [{ metodo: 'Efectivo', monto: 190 }], 0, 'Ana')).toBe(false);
  });

  it('reabrir y cobrar con otro método escribe pago y cambio de pago; con el mismo, solo pago; el folio se queda', async () => {
    p = await montar(servicio());
    expect(p.acciones.reabrirCuenta('c3', 'Ana')).toBe(true);
    expect(p.r.cuentas[2]).toMatchObject({
      estatus: 'abierta',
      pagos: [],
      pagosAnteriores: [{ metodo: 'Efectivo', monto: 40 }],
    });
    expect(p.acciones.pagarCuenta('c3', [{ metodo: 'Tarjeta', monto: 40 }], 0, 'Ana')).toBe(true);
    p.acciones.reabrirCuenta('c3', 'Ana');
    p.acciones.pagarCuenta('c3', [{ metodo: 'Tarjeta', monto: 40 }], 0, 'Ana');
    await p.listo();
    const log = (await p.log()).filter((e) => e.tipo !== 'reapertura' && e.tipo !== 'alerta');
    expect(log.map((e) => `${e.tipo}: ${e.texto}`)).toEqual([
      'pago: Cobró la cuenta «Pagada» (folio 3): Tarjeta $40.00',
      'cambio-pago: Cambió el método de pago de la cuenta «Pagada»: Efectivo → Tarjeta',
      'pago: Cobró la cuenta «Pagada» (folio 3): Tarjeta $40.00',
    ]);
    expect(p.r.cuentas[2]).toMatchObject({ folio: 3, estatus: 'pagada' });
    expect(p.r.cuentas[2]!.pagosAnteriores).toBeUndefined();
    expect((p.r.ajustes.ticket as { folioSiguiente: number }).folioSiguiente).toBe(7);
    // A first payment takes the next folio, once.
    p.acciones.pagarCuenta('c2', [], 0, 'Luis');
    expect(p.r.cuentas[1]!.folio).toBe(7);
    expect((p.r.ajustes.ticket as { folioSiguiente: number }).folioSiguiente).toBe(8);
  });

  it('"en-camino" sin repartidor ni uno guardado no cambia nada', async () => {
    p = await montar(servicio());
    const dom = p.acciones.abrirDomicilio({ nombre: 'Rosa', direccion: 'Calle 1', repartidor: null }, 'Ana')!;
    const antes = p.r;
    expect(p.acciones.estatusDomicilio(dom.cuentaId, 'en-camino', 'Ana')).toBe('Elige quién lo lleva');
    expect(p.acciones.estatusDomicilio('c1', 'entregado', 'Ana')).toBe('No es un pedido a domicilio');
    expect(p.r).toBe(antes);
  });

  it('terminar el tiempo con mínimo de 30 min tras 10 min cobra "Tiempo de mesa (30 min)"', async () => {
    const r = servicio();
    r.cuentas[1]!.mesaId = 'mesa-c';
    r.cuentas[1]!.tiempo = {
      porHora: 60,
      minimoMin: 30,
      redondeoMin: 15,
      terminado: false,
      tramos: [{ inicio: new Date(Date.now() - 600_000).toISOString(), fin: null }],
    };
    p = await montar(r);
    expect(p.acciones.pagarCuenta('c2', [], 0, 'Luis')).toBe(false);
    expect(p.avisos).toEqual(['⏱ La mesa sigue corriendo tiempo: termínalo para cobrarlo']);
    expect(p.acciones.terminarTiempo('c2', 'Luis')).toBe(30);
    const l = p.r.lineas.find((x) => x.productoId === '__tiempo')!;
    expect(l).toMatchObject({ nombreProducto: 'Tiempo de mesa (30 min)', precio: 30, cuentaId: 'c2', consumo: [] });
    expect(p.acciones.pagarCuenta('c2', [{ metodo: 'Efectivo', monto: 30 }], 0, 'Luis')).toBe(true);
  });
});

describe('reglas de la bitácora: nada se anota si el cambio no puede ocurrir', () => {
  const casos: [string, (p: Pagina) => unknown][] = [
    [
      'dividir de una cuenta pagada',
      (p) => p.acciones.dividirCuenta('c3', ['l-c3'], { tipo: 'nueva', nombre: 'X' }, 'Ana'),
    ],
    [
      'dividir hacia una cuenta pagada',
      (p) => p.acciones.dividirCuenta('c1', ['l-h'], { tipo: 'existente', cuentaId: 'c3' }, 'Ana'),
    ],
    [
      'dividir sin turno',
      (p) => (
        p.store.useRegistro.setState({ r: { ...p.r, turno: null } }),
        p.acciones.dividirCuenta('c1', ['l-h'], { tipo: 'nueva', nombre: 'X' }, 'Ana')
      ),
    ],
    ['juntar con una pagada', (p) => p.acciones.juntarCuentas('c1', 'c3', 'Ana')],
    ['juntar una cuenta consigo', (p) => p.acciones.juntarCuentas('c1', 'c1', 'Ana')],
    ['mover una cuenta pagada', (p) => p.acciones.moverCuentaDeMesa('c3', { mesaId: 'mesa-a' }, 'Ana')],
    ['mover a una mesa que no existe', (p) => p.acciones.moverCuentaDeMesa('c1', { mesaId: 'mesa-z' }, 'Ana')],
    ['reabrir una cuenta abierta', (p) => p.acciones.reabrirCuenta('c1', 'Ana')],
    [
      'reabrir una de otro turno',
      (p) => (
        p.store.useRegistro.setState({ r: { ...p.r, turno: { ...p.r.turno!, id: 't2' } } }),
        p.acciones.reabrirCuenta('c3', 'Ana')
      ),
    ],
    ['descuento no numérico', (p) => p.acciones.descuentoCuenta('c1', 'monto', Number('x'), 'Ana')],
    ['descuento de 101 %', (p) => p.acciones.descuentoCuenta('c1', 'porcentaje', 101, 'Ana')],
    ['descuento negativo a una línea', (p) => p.acciones.descuentoLinea('l-h', 'monto', -5, 'Ana')],
    ['descuento a una cuenta pagada', (p) => p.acciones.descuentoCuenta('c3', 'monto', 5, 'Ana')],
    ['cancelar líneas de una cuenta pagada', (p) => p.acciones.cancelarLineas(['l-c3'], 'Ana')],
    [
      'pago negativo',
      (p) =>
        p.acciones.pagarCuenta(
          'c1',
          [
            { metodo: 'Efectivo', monto: 300 },
            { metodo: 'Tarjeta', monto: -10 },
          ],
          0,
          'Ana',
        ),
    ],
    [
      'propina no numérica',
      (p) => p.acciones.pagarCuenta('c1', [{ metodo: 'Efectivo', monto: 300 }], 'x' as unknown as number, 'Ana'),
    ],
    [
      'dólares sin tipo de cambio',
      (p) =>
        p.acciones.pagarCuenta('c1', [{ metodo: 'Dólares', monto: 300, moneda: 'USD', montoMoneda: 20 }], 0, 'Ana'),
    ],
    [
      'dólares sin monto en moneda',
      (p) => p.acciones.pagarCuenta('c1', [{ metodo: 'Dólares', monto: 300, moneda: 'USD', tipoCambio: 18 }], 0, 'Ana'),
    ],
    ['recuperar comandas no entregadas', (p) => p.acciones.recuperarPedidos(['k-p'], 'Ana')],
    ['poner una mesa en una celda ocupada', (p) => p.acciones.ponerPosMesa('mesa-c', { piso: 1, x: 1, y: 0 })],
    ['enviar a una cuenta pagada', (p) => p.acciones.enviarPedido('c3', [pieza(p.r, 'p-hamb')], 'Ana')],
  ];
  it.each(casos)('%s', async (_n, hacer) => {
    p = await montar(servicio({ pedidos: [pedido('k-p', 'l-c', { estado: 'listo' })] }));
    const antes = p.r;
    const res = await hacer(p);
    await p.listo();
    expect(await p.log()).toEqual([]);
    expect(p.r.rev).toBe(antes.rev);
    expect([null, false, undefined]).toContain(res);
  });
});

describe('mesas y cocina', () => {
  it('la mesa queda libre solo con su última cuenta abierta', async () => {
    p = await montar(servicio());
    p.acciones.abrirCuenta('mesa-b', 'Otra', 'Luis');
    const otra = p.r.cuentas[3]!.id;
    p.acciones.pagarCuenta('c2', [], 0, 'Luis');
    expect(p.r.mesas[1]!.abiertaPor).toBe('Luis');
    p.acciones.juntarCuentas(otra, 'c1', 'Luis');
    expect(p.r.mesas[1]!.abiertaPor).toBeNull();
    p.acciones.moverCuentaDeMesa('c1', { nombre: 'Patio' }, 'Eva');
    expect(p.r.mesas[0]!.abiertaPor).toBeNull();
    expect(p.r.mesas.find((m) => m.nombre === 'Patio')).toMatchObject({ abiertaPor: 'Eva', guardada: false });
  });

  it('juntar mueve líneas, comandas, eventos y descuentos de monto; el origen queda "fusionada"', async () => {
    p = await montar(servicio());
    p.acciones.descuentoCuenta('c1', 'monto', 20, 'Ana');
    p.acciones.descuentoCuenta('c1', 'porcentaje', 10, 'Ana');
    p.acciones.juntarCuentas('c1', 'c2', 'Luis');
    const [c1, c2] = p.r.cuentas;
    expect(c1!.estatus).toBe('fusionada');
    expect(c2!.descuentos.map((d) => [d.tipo, d.valor])).toEqual([['monto', 20]]);
    expect(p.r.lineas.filter((l) => l.cuentaId === 'c2').map((l) => [l.id, l.movimiento, l.descuento?.valor])).toEqual([
      ['l-h', 1, 10],
      ['l-c', 1, 10],
      ['l-p', 2, 10],
    ]);
    expect(p.r.eventos.every((e) => e.cuentaId === 'c2')).toBe(true);
    expect(p.r.pedidos[0]).toMatchObject({ cuentaId: 'c2', cuentaNombre: 'Luis', mesaNombre: '2' });
  });

  const A = '2025-03-01T16:06:00.000Z';
  const B = '2025-03-01T16:09:00.000Z';
  const C = '2025-03-01T16:11:00.000Z';
  type Horas = Pick<Pedido, 'estado'> & Partial<Pick<Pedido, 'horaInicio' | 'horaListo' | 'horaEntrega'>>;
  // "T": the time of the change.
  const transiciones: [Horas, Pedido['estado'], (string | null)[]][] = [
    [{ estado: 'pendiente' }, 'preparando', ['T', null, null]],
    [{ estado: 'preparando', horaInicio: A }, 'preparando', [A, null, null]],
    [{ estado: 'pendiente', horaInicio: A }, 'preparando', ['T', null, null]],
    [{ estado: 'listo', horaInicio: A, horaListo: B }, 'preparando', [A, null, null]],
    [{ estado: 'listo', horaInicio: A, horaListo: B }, 'pendiente', [null, null, null]],
    [{ estado: 'pendiente' }, 'listo', [null, 'T', null]],
    [{ estado: 'preparando', horaInicio: A }, 'listo', [A, 'T', null]],
    [{ estado: 'listo', horaInicio: A, horaListo: B }, 'entregado', [A, B, 'T']],
    [{ estado: 'preparando', horaInicio: A }, 'entregado', [A, 'T', 'T']],
    [{ estado: 'entregado', horaInicio: A, horaListo: B, horaEntrega: C }, 'listo', [A, B, null]],
    [{ estado: 'entregado', horaInicio: A, horaListo: B, horaEntrega: C }, 'pendiente', [null, null, null]],
  ];
  it.each(transiciones)('comanda %o → %s: horas de inicio, listo y entrega', async (desde, estado, esperado) => {
    const k = { ...pedido('k1', 'l-c'), ...desde } as Pedido;
    if (!('horaInicio' in desde)) delete (k as Partial<Pedido>).horaInicio;
    p = await montar(servicio({ pedidos: [k] }));
    const antes = new Date().toISOString();
    p.acciones.cambiarEstadoPedidos(['k1', 'k-otro'], estado);
    const q = p.r.pedidos[0]!;
    const t = [q.horaInicio, q.horaListo, q.horaEntrega].find((h) => h && h >= antes) ?? 'ninguna';
    expect([q.estado, q.horaInicio, q.horaListo, q.horaEntrega]).toEqual([
      estado,
      ...esperado.map((h) => (h === 'T' ? t : h)),
    ]);
  });

  it('una recuperación vuelve la comanda entregada a preparación y la cuenta', async () => {
    p = await montar(servicio());
    p.acciones.recuperarPedidos(['k-c'], 'Beto');
    p.acciones.cambiarEstadoPedidos(['k-c'], 'entregado');
    p.acciones.recuperarPedidos(['k-c'], 'Beto');
    const k = p.r.pedidos[0]!;
    expect(k).toMatchObject({ estado: 'preparando', horaListo: null, horaEntrega: null, recuperado: 2 });
    expect(k.horaInicio! > '2025-03-02').toBe(true);
  });

  it('renombrar lleva el nombre a las comandas; la celda ocupada se rechaza y null quita del mapa', async () => {
    p = await montar(servicio());
    p.acciones.renombrarMesa('mesa-a', '  Ventana ');
    expect([p.r.mesas[0]!.nombre, p.r.pedidos[0]!.mesaNombre]).toEqual(['Ventana', 'Ventana']);
    p.acciones.renombrarMesa('mesa-a', '  ');
    expect(p.r.mesas[0]!.nombre).toBe('Ventana');
    p.acciones.ponerPosMesa('mesa-a', { piso: 1, x: 1, y: 0 });
    expect(p.r.mesas[0]!.pos).toEqual({ piso: 1, x: 0, y: 0 });
    p.acciones.ponerPosMesa('mesa-a', { piso: 2, x: 1, y: 0 });
    expect(p.r.mesas[0]!.pos).toEqual({ piso: 2, x: 1, y: 0 });
    p.acciones.ponerPosMesa('mesa-a', null);
    expect(p.r.mesas[0]!.pos).toBeNull();
  });
});
