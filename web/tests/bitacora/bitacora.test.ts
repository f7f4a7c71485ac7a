// The log in demo mode: the entry as stored, reading with filters, the rules with their overrides and
// the page's own anti-fraud check.
import { afterEach, describe, expect, it } from 'vitest';
import type { Registro } from '../../src/registro/tipos';
import { cerrar, fixture, montar, type Pagina } from '../acciones/montaje';
import { cuenta, linea } from '../soporte';

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
});

const conLineas = (cambios: Partial<Registro> = {}) =>
  fixture({
    cuentas: [cuenta('c1')],
    lineas: ['A', 'B', 'C', 'D'].map((n) => linea('c1', n, 25, { id: `l-${n}` })),
    ...cambios,
  });

describe('la entrada', () => {
  it('el texto se corta a 500 caracteres sin partir un emoji; sin sesión ni por, "Sistema"', async () => {
    p = await montar(conLineas());
    const e = p.bitacora.registrarBitacora('otro', 'x'.repeat(700));
    expect(e.texto).toHaveLength(500);
    expect(Object.keys(e)).toEqual(['id', 'hora', 'por', 'tipo', 'texto', 'turnoId']);
    expect(e).toMatchObject({ por: 'Sistema', tipo: 'otro', turnoId: 't1' });
    expect(e.id).toMatch(/^b-[0-9a-z]{8,}$/);
    // A family emoji (5 code points) that would straddle position 500 is left out whole.
    const familia = '👨‍👩‍👧';
    const t = p.bitacora.registrarBitacora('otro', 'y'.repeat(498) + familia + 'z').texto;
    expect(t).toBe('y'.repeat(498));
    expect(p.bitacora.registrarBitacora('otro', 'y'.repeat(499) + '🇲🇽').texto).toBe('y'.repeat(499));
    const entera = p.bitacora.registrarBitacora('otro', 'y'.repeat(496) + '🇲🇽' + 'z'.repeat(10)).texto;
    expect([...entera]).toHaveLength(500);
    expect(entera).toBe('y'.repeat(496) + '🇲🇽zz');
    expect(p.bitacora.cortarTexto('ñ'.repeat(10), 10)).toBe('ñ'.repeat(10));
  });

  it('quienEs: el empleado de la sesión; "entrada-admin" al entrar a Administración', async () => {
    p = await montar(conLineas());
    expect(p.bitacora.quienEs()).toBe('Sistema');
    p.store.entrar({ id: 'emp-ana', nombre: 'Ana', activo: true, zonas: ['comedor'] }, 'comedor');
    expect(p.bitacora.quienEs()).toBe('Ana');
    expect(p.bitacora.registrarBitacora('otro', 'sin por').por).toBe('Ana');
    p.store.entrar({ id: 'emp-dueno', nombre: 'Dueño', activo: true, esDueno: true }, 'admin');
    const log = await p.log();
    expect(log.map((e) => [e.tipo, e.por, e.texto])).toEqual([
      ['otro', 'Ana', 'sin por'],
      ['entrada-admin', 'Dueño', 'Dueño entró a Administración'],
    ]);
  });
});

describe('leerBitacora', () => {
  it('filtra por fechas, tipo, persona y texto; un tipo vacío lee todos; ordena de la más nueva', async () => {
    p = await montar(conLineas());
    const guardadas = [
      { id: 'b1', hora: '2025-03-01T10:00:00.000Z', por: 'Ana', tipo: 'pago', texto: 'Cobró A', turnoId: 't1' },
      {
        id: 'b2',
        hora: '2025-03-02T10:00:00.000Z',
        por: 'Luis',
        tipo: 'cancelacion',
        texto: 'Canceló Papas',
        turnoId: 't1',
      },
      {
        id: 'b3',
        hora: '2025-03-03T10:00:00.000Z',
        por: 'Ana',
        tipo: 'cancelacion',
        texto: 'Canceló Agua',
        turnoId: 't1',
      },
    ];
    localStorage.setItem(p.bitacora.CLAVE_BITACORA_DEMO, JSON.stringify(guardadas));
    const ids = async (f: Parameters<Pagina['bitacora']['leerBitacora']>[0]) =>
      (await p!.bitacora.leerBitacora(f)).map((e) => e.id);
    expect(await ids({ tipo: '' })).toEqual(['b3', 'b2', 'b1']);
    expect(await ids({ tipo: 'cancelacion' })).toEqual(['b3', 'b2']);
    expect(await ids({ desde: '2025-03-02T00:00:00.000Z', hasta: '2025-03-02T23:59:59.999Z' })).toEqual(['b2']);
    expect(await ids({ por: 'Ana' })).toEqual(['b3', 'b1']);
    expect(await ids({ texto: 'PAPAS' })).toEqual(['b2']);
    expect(await ids({ texto: 'luis' })).toEqual(['b2']);
    expect(await ids({ limite: 1 })).toEqual(['b3']);
    localStorage.setItem(p.bitacora.CLAVE_BITACORA_DEMO, '{no es json');
    expect(await ids({})).toEqual([]);
  });
});

describe('reglas antifraude', () => {
  it('las de un registro llevan sus cambios: umbral bajo 1 cuenta como 1, minutos bajo 1 son el turno', async () => {
    p = await montar(conLineas());
    const r = conLineas();
    r.ajustes.antifraude = {
      reglas: [
        { tipo: 'cancelaciones', umbral: 0, minutos: -5 },
        { tipo: 'descuentos', activa: false, porcentajeMin: 50 },
        { tipo: 'cambiosPago', umbral: 'x' },
      ],
    };
    expect(p.bitacora.reglasAntifraude(r).map((x) => [x.tipo, x.activa, x.umbral, x.minutos, x.porcentajeMin])).toEqual(
      [
        ['cancelaciones', true, 1, 0, null],
        ['descuentos', false, 2, 0, 50],
        ['reaperturas', true, 1, 0, null],
        ['cambiosPago', true, 2, 0, null],
      ],
    );
  });

  it('un 15 % no cuenta para "Descuentos grandes"; un monto que vale el 25 % sí', async () => {
    p = await montar(conLineas());
    p.acciones.descuentoCuenta('c1', 'porcentaje', 15, 'Ana');
    p.acciones.descuentoCuenta('c1', 'monto', 85 * 0.25, 'Ana'); // 85 left of 100 after the 15 %
    const regla = p.bitacora.reglasAntifraude(p.r).find((x) => x.tipo === 'descuentos')!;
    const [quince, monto] = (await p.log()).filter((e) => e.tipo === 'descuento');
    expect([quince!.datos!.porcentaje, monto!.datos!.porcentaje]).toEqual([15, 25]);
    expect([p.bitacora.cuentaParaRegla(regla, quince!), p.bitacora.cuentaParaRegla(regla, monto!)]).toEqual([
      false,
      true,
    ]);
    expect(p.bitacora.cuentaParaRegla(regla, { tipo: 'descuento' })).toBe(false);
  });

  it('la tercera cancelación de la misma persona en 30 min escribe una alerta y avisa; la cuarta no', async () => {
    p = await montar(conLineas());
    p.acciones.cancelarLineas(['l-A'], 'Luis'); // another person does not add up
    for (const id of ['l-B', 'l-C']) p.acciones.cancelarLineas([id], 'Ana');
    expect(p.avisos).toEqual([]);
    p.acciones.cancelarLineas(['l-D'], 'Ana');
    expect(p.avisos).toEqual(['⚠ Antifraude: Cancelaciones del mismo usuario — Ana (3)']);
    const otra = conLineas().lineas.map((l) => ({ ...l, id: l.id + '2' }));
    p.store.useRegistro.setState({ r: { ...p.r, lineas: [...p.r.lineas, ...otra] } });
    p.acciones.cancelarLineas(['l-A2'], 'Ana');
    const alertas = (await p.log()).filter((e) => e.tipo === 'alerta');
    expect(alertas).toEqual([
      expect.objectContaining({
        por: 'Antifraude',
        texto: '⚠ Cancelaciones del mismo usuario: Ana lleva 3 en 30 min',
        datos: { regla: 'cancelaciones', de: 'Ana', n: 3 },
      }),
    ]);
    expect(p.avisos).toHaveLength(1);
  });

  it('umbral 0 actúa como 1; sin la función antifraude no hay alertas', async () => {
    const r = conLineas();
    r.ajustes.antifraude = { reglas: [{ tipo: 'cancelaciones', umbral: 0 }] };
    p = await montar(r);
    p.acciones.cancelarLineas(['l-A'], 'Ana');
    expect(p.avisos).toEqual(['⚠ Antifraude: Cancelaciones del mismo usuario — Ana (1)']);
    cerrar(p);
    const sin = conLineas();
    sin.ajustes.funciones = {};
    p = await montar(sin);
    for (const id of ['l-A', 'l-B', 'l-C']) p.acciones.cancelarLineas([id], 'Ana');
    expect(p.avisos).toEqual([]);
  });
});
