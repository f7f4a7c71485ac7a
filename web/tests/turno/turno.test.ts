// Opening and closing the shift: the count's arithmetic, and the close in front of a fake hub that
// seals what it takes, refuses, or takes the close and loses the answer.
import { afterEach, describe, expect, it } from 'vitest';
import type { Corte } from '../../src/cuentas/corte';
import type { Registro } from '../../src/registro/tipos';
import {
  conDeclaracion,
  cuadre,
  cambioEnPesos,
  diferenciaCentavos,
  metodosDelCierre,
  type CorteGuardado,
  type Tecleado,
} from '../../src/turno/cierre';
import { cerrar, fixture, hubFalso, montar, type Pagina } from '../acciones/montaje';
import { cuenta, linea } from '../soporte';

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
});

const previo = (c: Partial<CorteGuardado> = {}): CorteGuardado => ({
  id: 'k1',
  fecha: '2025-03-01T23:00:00.000Z',
  ventaTotal: 120,
  efectivoEsperado: 530,
  cobradoPorMetodo: [
    { metodo: 'Efectivo', monto: 50 },
    { metodo: 'Tarjeta', monto: 70 },
  ],
  ...c,
});
const tecleo = (t: Partial<Tecleado> = {}): Tecleado => ({
  metodos: { Efectivo: '50', Tarjeta: '70' },
  efectivo: '530',
  dolares: '',
  nota: '',
  ...t,
});

describe('el cuadre del cierre', () => {
  it.each([
    [0.004, 0, 0],
    [0.005, 0, 0.01],
    [0, 0.005, -0.01],
    [100.004, 100, 0],
    [0.1 + 0.2, 0.3, 0],
    [-3.4, 0, -3.4],
  ])('%s − %s en centavos = %s', (a, b, d) => {
    expect(diferenciaCentavos(a, b)).toBe(d);
  });

  const usd = previo({
    ventaTotal: 140,
    cobradoPorMetodo: [
      { metodo: 'Efectivo', monto: 50 },
      { metodo: 'Tarjeta', monto: 70 },
      { metodo: 'Dólares', monto: 20 },
    ],
    cobradoPorMoneda: [{ moneda: 'USD', montoMoneda: 1.5, enPesos: 27 }],
  });
  const todos = ['Efectivo', 'Tarjeta', 'Dólares'];
  const base = tecleo({ metodos: { Efectivo: '50', Tarjeta: '70', Dólares: '20' }, dolares: '1.5' });
  it.each([
    ['ventas 0.004', { metodos: { Efectivo: '50.004', Tarjeta: '70', Dólares: '20' } }, [0, 0, 0], true],
    ['ventas 0.005', { metodos: { Efectivo: '50.005', Tarjeta: '70', Dólares: '20' } }, [0.01, 0, 0], false],
    ['caja 0.004', { efectivo: '529.996' }, [0, 0, 0], true],
    ['caja 0.005', { efectivo: '529.995' }, [0, -0.01, 0], false],
    ['dólares 0.004', { dolares: '1.504' }, [0, 0, 0], true],
    ['dólares 0.005', { dolares: '1.505' }, [0, 0, 0.01], false],
  ])('%s', (_n, cambio, [N, C, E], cuadra) => {
    const c = cuadre(todos, usd, { ...base, ...cambio });
    expect([c.N, c.C, c.E]).toEqual([N, C, E]);
    expect(c.cuadra).toBe(cuadra);
  });

  it('la declaración: cada método en orden (ilegible = 0), total en centavos, nota recortada, dólares solo con dólares', () => {
    const sin = cuadre(
      ['Efectivo', 'Tarjeta', 'Transferencia'],
      previo(),
      tecleo({ metodos: { Efectivo: '50.333', Tarjeta: 'abc' }, nota: '  faltó hielo ' }),
    );
    expect(sin.declarado).toEqual({
      porMetodo: [
        { metodo: 'Efectivo', monto: 50.333 },
        { metodo: 'Tarjeta', monto: 0 },
        { metodo: 'Transferencia', monto: 0 },
      ],
      efectivoEnCaja: 530,
      total: 50.33,
      nota: 'faltó hielo',
    });
    expect(cuadre(todos, usd, base).declarado.dolaresEnCaja).toBe(1.5);
    expect(cuadre(todos, previo(), tecleo({ efectivo: '-1' })).negativo).toBe(true);
  });

  it('los métodos: los de ajustes en su orden, luego los cobrados que ya no están', () => {
    const r = fixture();
    expect(metodosDelCierre(r, usd)).toEqual(['Efectivo', 'Tarjeta', 'Transferencia', 'Dólares']);
    expect(metodosDelCierre(r, previo())).toEqual(['Efectivo', 'Tarjeta', 'Transferencia']);
  });

  it.each([
    ['sin dólares', previo(), 0],
    [
      'dólares que pagaron justo',
      previo({
        cobradoPorMetodo: [{ metodo: 'Dólares', monto: 27 }],
        cobradoPorMoneda: [{ moneda: 'USD', montoMoneda: 1.5, enPesos: 27 }],
      }),
      0,
    ],
    ['con cambio en pesos', usd, 7],
  ])('cambio en pesos %s', (_n, k, esperado) => {
    expect(cambioEnPesos(k)).toBe(esperado);
  });

  it('conDeclaracion mezcla la declaración tardía sin tocar el corte; sin ella lo deja igual', () => {
    const r = fixture({
      declaraciones: [
        {
          id: 'd1',
          corteId: 'k1',
          declarado: { total: 100, efectivoEnCaja: 500, porMetodo: [], nota: '' },
          diferencia: -20,
          diferenciaEfectivo: -30,
        },
      ],
    });
    const k = previo({ automatico: true });
    expect(conDeclaracion(r, k)).toMatchObject({ declarado: { total: 100 }, diferencia: -20, diferenciaEfectivo: -30 });
    expect(k.declarado).toBeUndefined();
    expect(conDeclaracion(r, previo({ id: 'otro' }))).toEqual(previo({ id: 'otro' }));
  });
});

/** A hub that seals the cut it takes; `respuesta` answers instead when set (the cut still stored when it says so). */
function hubConCierre(r: Registro) {
  const hub = hubFalso(r);
  const base = hub.transporte.bind(hub);
  const extra = Object.assign(hub, {
    recibidos: [] as { ruta: string; corte: Corte; sesion?: string }[],
    respuesta: null as null | { error: string; guardar?: boolean },
    /** Holds the answer until it settles. */
    espera: null as Promise<void> | null,
  });
  const tomar = (ruta: string) => async (corte: Corte, sesion?: string) => {
    extra.recibidos.push({ ruta, corte, sesion });
    if (extra.espera) await extra.espera;
    const resp = extra.respuesta;
    if (resp && !resp.guardar) return { error: resp.error };
    const sellado = { ...corte, hash: 'a'.repeat(64), hashAnterior: '' } as Corte;
    const s = hub.servidor;
    hub.servidor = {
      ...s,
      cortes: [sellado as unknown as Registro['cortes'][number], ...s.cortes],
      turno: null,
      cuentas: [],
      lineas: [],
      pedidos: [],
      eventos: [],
      checadas: [],
    };
    return resp ? { error: resp.error } : { corte: sellado };
  };
  hub.transporte = () => ({
    ...base(),
    cerrarTurno: tomar('cerrar-turno'),
    corteAutomatico: tomar('corte-automatico'),
  });
  return extra;
}

function turnoCobrado(): Registro {
  const r = fixture({
    cuentas: [
      cuenta('c1', {
        estatus: 'pagada',
        pagos: [
          { metodo: 'Efectivo', monto: 50 },
          { metodo: 'Tarjeta', monto: 70 },
        ] as never,
        folio: 1,
      }),
    ],
    lineas: [linea('c1', 'Hamburguesa', 120)],
    checadas: [
      {
        id: 'ch1',
        empleadoId: 'e-luis',
        nombre: 'Luis',
        tipo: 'entrada',
        hora: new Date(Date.now() - 7_200_000).toISOString(),
        verificadaPor: null,
      },
    ],
  });
  r.mesas.push({
    id: 'mesa-x',
    nombre: 'Terraza',
    orden: 4,
    seccionId: null,
    pos: null,
    abiertaPor: 'Ana',
    guardada: false,
  });
  r.mesas[0]!.abiertaPor = 'Ana';
  return r;
}

const declarado = {
  porMetodo: [
    { metodo: 'Efectivo', monto: 46.6 },
    { metodo: 'Tarjeta', monto: 70 },
  ],
  efectivoEnCaja: 526.6,
  total: 116.6,
  nota: '',
};

async function conTurno(r: Registro) {
  const hub = hubConCierre(r);
  p = await montar(r, hub);
  const turno = await import('../../src/turno/turno');
  return { hub, p, turno };
}

describe('abrir el turno', () => {
  it('abre con el fondo, anota en la bitácora; con uno abierto o fondo negativo no hace nada', async () => {
    const r = fixture({ turno: null });
    p = await montar(r);
    const turno = await import('../../src/turno/turno');
    expect(turno.abrirTurno(0, 'Ana')).toBe(true);
    expect(p.r.turno).toMatchObject({
      abierto: true,
      cajaInicial: 0,
      abiertoPor: 'Ana',
      ordenSiguiente: 1,
      descontarGastos: true,
      horaCierre: null,
    });
    const id = p.r.turno!.id;
    expect(turno.abrirTurno(500, 'Luis')).toBe(false);
    expect(p.avisos).toEqual(['Ya hay un turno abierto']);
    expect(p.r.turno!.id).toBe(id);
    await p.listo();
    expect((await p.log()).map((e) => [e.tipo, e.texto, e.por, e.datos])).toEqual([
      ['turno', 'Abrió el turno con fondo de caja de $0.00', 'Ana', { fondo: 0 }],
    ]);

    p.store.useRegistro.setState({ r: { ...p.r, turno: null } });
    expect(turno.abrirTurno(-1, 'Ana')).toBe(false);
    expect(p.avisos).toContain('El fondo de caja no puede ser negativo');
    expect(p.r.turno).toBeNull();
  });
});

describe('cerrar el turno con la caja', () => {
  it('con éxito: el corte sellado de la caja va primero, las listas se vacían, la mesa temporal se va y la jornada abierta se cierra', async () => {
    const { hub, p, turno } = await conTurno(turnoCobrado());
    const corte = await turno.cerrarTurno('Ana', declarado);
    expect(corte).toMatchObject({
      hash: 'a'.repeat(64),
      ventaTotal: 120,
      diferencia: -3.4,
      diferenciaEfectivo: -23.4,
      declarado,
    });
    expect(hub.recibidos.map((x) => x.ruta)).toEqual(['cerrar-turno']);
    expect(p.r.cortes[0]).toEqual(corte);
    expect(p.r.turno).toBeNull();
    expect([p.r.cuentas, p.r.lineas, p.r.pedidos, p.r.eventos, p.r.checadas]).toEqual([[], [], [], [], []]);
    expect(p.r.mesas.map((m) => [m.id, m.abiertaPor])).toEqual([
      ['mesa-a', null],
      ['mesa-b', null],
      ['mesa-c', null],
    ]);
    expect(p.r.jornadas).toEqual([expect.objectContaining({ id: 'jor-ch1', cerradaAuto: true, turnoId: 't1' })]);
    await p.listo();
    expect(hub.servidor.jornadas.map((j) => j.id)).toEqual(['jor-ch1']);
    // The local clear is not sent: the hub did it itself.
    expect(hub.tablas().flat()).toEqual(['jornadas']);
    const log = (await p.log()).filter((e) => e.tipo === 'turno');
    expect(log.map((e) => [e.texto, e.datos])).toEqual([
      [
        'Cerró el turno · venta $120.00 · declarado $116.60 (diferencia $-3.40)',
        { corteId: corte!.id, venta: 120, diferencia: -3.4 },
      ],
    ]);
    expect(hub.bitacora.find((e) => e.tipo === 'turno')!.turnoId).toBe('t1');
  });

  it('automático: va al corte automático de la caja y la bitácora lo dice', async () => {
    const { hub, p, turno } = await conTurno(turnoCobrado());
    const corte = await turno.cerrarTurno('Sistema', undefined, { automatico: true });
    expect(corte).toMatchObject({ automatico: true });
    expect(hub.recibidos.map((x) => x.ruta)).toEqual(['corte-automatico']);
    await p.listo();
    expect((await p.log()).find((e) => e.tipo === 'turno')!.texto).toBe(
      'Cerró el turno · venta $120.00 · corte automático',
    );
  });

  it('un rechazo: su texto tras el prefijo y nada local cambia, ni la jornada de quien sigue checado', async () => {
    const { hub, p, turno } = await conTurno(turnoCobrado());
    hub.respuesta = { error: 'La fecha del corte va adelantada: 2025-03-01T23:10:00Z' };
    const antes = p.r;
    expect(await turno.cerrarTurno('Ana', declarado)).toBeNull();
    expect(p.avisos).toEqual(['⚠ No se pudo cerrar el turno: La fecha del corte va adelantada: 2025-03-01T23:10:00Z']);
    expect(p.r).toBe(antes);
    await p.listo();
    expect(hub.servidor.jornadas).toEqual([]);
    expect((await p.log()).filter((e) => e.tipo === 'turno')).toEqual([]);
  });

  it('con una cuenta abierta responde null sin aviso y no llama a la caja', async () => {
    const r = turnoCobrado();
    r.cuentas.push(cuenta('c2', { orden: 2 }));
    const { hub, p, turno } = await conTurno(r);
    expect(await turno.cerrarTurno('Ana')).toBeNull();
    expect(p.avisos).toEqual([]);
    expect(hub.recibidos).toEqual([]);
  });

  it('sin conexión: el aviso de la caja principal, nada enviado', async () => {
    const { hub, p, turno } = await conTurno(turnoCobrado());
    p.store.useConexion.setState({ enLinea: false });
    expect(await turno.cerrarTurno('Ana')).toBeNull();
    expect(p.avisos).toEqual([
      '⚠ No se puede cerrar el turno sin conexión con la caja principal. Espera a que vuelva y a que suban los cambios pendientes — no se pierde nada.',
    ]);
    expect(hub.recibidos).toEqual([]);
    expect(p.r.turno).not.toBeNull();
  });

  it('la respuesta se perdió pero la caja cerró: al recargar se anota una sola vez y se muestra el corte', async () => {
    const { hub, p, turno } = await conTurno(turnoCobrado());
    hub.respuesta = { error: 'No se alcanza la caja principal', guardar: true };
    expect(await turno.cerrarTurno('Ana', declarado)).toBeNull();
    expect(p.avisos).toEqual(['⚠ No se pudo cerrar el turno: No se alcanza la caja principal']);
    await p.listo();
    await p.store.recargarRegistro();
    await p.listo();
    const enviado = hub.recibidos[0]!.corte;
    expect(turno.useCorteVisto.getState().corte).toMatchObject({ id: enviado.id, hash: 'a'.repeat(64) });
    expect(p.r.turno).toBeNull();
    await p.store.recargarRegistro();
    await p.listo();
    const log = (await p.log()).filter((e) => e.tipo === 'turno');
    expect(log.map((e) => e.texto)).toEqual(['Cerró el turno · venta $120.00 · declarado $116.60 (diferencia $-3.40)']);
    expect(hub.servidor.jornadas.map((j) => j.id)).toEqual(['jor-ch1']);
  });
});

describe('el dueño sale de Administración mientras la caja cierra el turno', () => {
  it('la jornada y la bitácora del cierre van con su sesión y la caja las toma; la sesión se revoca después', async () => {
    const r = turnoCobrado();
    r.ajustes.pideCodigoSiempre = ['admin'];
    r.empleados = [{ id: 'e-dueno', nombre: 'Dueño', codigo: '', zonas: [], esDueno: true, activo: true }];
    const { hub, p, turno } = await conTurno(r);
    hub.sesiones = new Set(['s-dueno']);
    p.sesiones.guardarSesion('admin', 'e-dueno', 's-dueno', Date.now() + 3_600_000);
    p.store.entrar(r.empleados[0]!, 'admin');
    let contestar: () => void = () => {};
    hub.espera = new Promise((ok) => (contestar = ok));
    const cierre = turno.cerrarTurno('Dueño', declarado);
    for (let i = 0; i < 100 && !hub.recibidos.length; i++) await new Promise((ok) => setTimeout(ok, 10));
    await p.store.salir();
    expect(p.sesiones.leerSesiones().admin).toBeUndefined();
    expect(hub.revocadas).toEqual([]);
    contestar();
    expect(await cierre).toMatchObject({ hash: 'a'.repeat(64) });
    expect(hub.recibidos.map((x) => x.sesion)).toEqual(['s-dueno']);
    await p.listo();
    const tomadas = hub.recibidas.map((e) => [e.ops.map((o) => o.tabla).join(), e.sesion]);
    expect(tomadas).toEqual([
      ['bitacora', 's-dueno'],
      ['bitacora', 's-dueno'],
      ['jornadas', 's-dueno'],
    ]);
    expect(hub.bitacora.map((e) => e.tipo)).toEqual(['entrada-admin', 'turno']);
    expect(hub.servidor.jornadas.map((j) => j.id)).toEqual(['jor-ch1']);
    expect(hub.revocadas).toEqual(['s-dueno']);
    expect(p.avisos).toEqual([]);
  });
});

describe('declarar tarde un corte automático', () => {
  const k = (id: string, c: Partial<CorteGuardado>) =>
    ({
      ...previo({ id, fecha: '2025-03-02T04:00:00.000Z' }),
      turnoId: 't0',
      ...c,
    }) as unknown as Registro['cortes'][number];
  const registro = () =>
    fixture({
      cortes: [
        k('auto', { automatico: true }),
        k('manual', {}),
        k('ya', { automatico: true, declarado: declarado as never }),
        k('otra', { automatico: true }),
      ],
      declaraciones: [{ id: 'd0', corteId: 'otra', declarado: {} }],
    });

  it.each([
    ['no existe', 'nada', 'Ese corte no existe'],
    ['no es automático', 'manual', 'Solo se declara después un corte automático'],
    ['ya trae declarado', 'ya', 'Solo se declara después un corte automático'],
    ['ya tiene declaración', 'otra', 'Ese corte ya tiene su dinero declarado'],
  ])('%s → %s', async (_n, id, texto) => {
    p = await montar(registro());
    const turno = await import('../../src/turno/turno');
    const antes = p.r;
    expect(turno.declararTarde(id, declarado, 'Ana')).toBe(texto);
    expect(p.r).toBe(antes);
  });

  it('guarda la declaración aparte (el corte no cambia) y la anota; una segunda vez se rechaza', async () => {
    p = await montar(registro());
    const turno = await import('../../src/turno/turno');
    expect(turno.declararTarde('auto', declarado, 'Ana')).toBeNull();
    expect(p.r.declaraciones!.at(-1)).toMatchObject({
      corteId: 'auto',
      por: 'Ana',
      declarado,
      diferencia: -3.4,
      diferenciaEfectivo: -3.4,
    });
    expect(p.r.cortes[0]).toEqual(registro().cortes[0]);
    expect(turno.declararTarde('auto', declarado, 'Ana')).toBe('Ese corte ya tiene su dinero declarado');
    await p.listo();
    const fecha = new Date('2025-03-02T04:00:00.000Z').toLocaleDateString('es-MX');
    expect((await p.log()).map((e) => [e.tipo, e.texto, e.datos])).toEqual([
      [
        'corte-auto',
        `Declaró el dinero contado del corte automático del ${fecha}: $116.60 (diferencia $-3.40)`,
        { corteId: 'auto', diferencia: -3.4 },
      ],
    ]);
  });
});

describe('gastos del turno', () => {
  it.each([
    ['', '20', 'Ponle el concepto del gasto'],
    ['Hielo', 'abc', 'Ponle el monto del gasto'],
    ['Hielo', '-5', 'Ponle el monto del gasto'],
    ['Hielo', '0', 'Ponle el monto del gasto'],
    ['Hielo', '', 'Ponle el monto del gasto'],
    ['Hielo', '20', null],
  ])('«%s» por «%s» → %s', async (concepto, monto, error) => {
    const { revisarGasto } = await import('../../src/turno/gastos');
    expect(revisarGasto(concepto, monto)).toBe(error);
  });

  it('registrar, corregir y borrar: el gasto lleva el turno y cada paso su texto en la bitácora', async () => {
    p = await montar(fixture());
    const g = await import('../../src/turno/gastos');
    const id = g.agregarGasto('Hielo', 20, 'Efectivo', null)!;
    g.agregarGasto('Flores', 30, 'Tarjeta', null, false);
    expect(p.r.gastos.map((x) => [x.concepto, x.turnoId, x.afectaCaja])).toEqual([
      ['Hielo', 't1', true],
      ['Flores', 't1', false],
    ]);
    g.editarGasto(id, { monto: 25 });
    g.eliminarGasto(id);
    g.eliminarGasto('nada');
    expect(p.r.gastos.map((x) => x.concepto)).toEqual(['Flores']);
    await p.listo();
    expect((await p.log()).map((e) => e.texto)).toEqual([
      'Gasto: Hielo $20.00 (Efectivo, de la caja)',
      'Gasto: Flores $30.00 (Tarjeta, dinero de fuera)',
      'Editó el gasto «Hielo» ($20.00) → $25.00',
      'Borró el gasto «Hielo» ($25.00)',
    ]);
  });
});
