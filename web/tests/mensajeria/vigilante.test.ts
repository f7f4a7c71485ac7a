// The background runner and its tasks walked on a controlled clock (Mexico City): the pass itself, the
// dollar rate, the automatic close with its warning and postponement, and the cut mails by period.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Registro } from '../../src/registro/tipos';
import { cerrar, montar, type Pagina } from '../acciones/montaje';
import { corteGuardado, cuenta, hubFalso, registroVacio, turno } from '../soporte';

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const local = (a: number, m: number, d: number, h = 0, min = 0, s = 0, ms = 0) => new Date(a, m - 1, d, h, min, s, ms);

function registro(ajustes: Record<string, unknown> = {}, cambios: Partial<Registro> = {}): Registro {
  return registroVacio({
    ajustes: {
      id: 'unico',
      negocio: { nombreComercial: 'La Fonda' },
      funciones: { correos: true, corteAutomatico: true, tipoCambio: true },
      correos: { destinatarios: ['a@b.co'] },
      ...ajustes,
    },
    ...cambios,
  });
}

interface Caja {
  correos: { asunto: string; adjuntos?: { nombre: string }[] }[];
  pedidas: string[];
  respuestaCorreo: Record<string, unknown>;
  tipoCambio: () => Promise<{ ok: boolean; status: number; json: Record<string, unknown> }>;
}

/** The page with the modules under test, in demo or in front of a hub that records mail and answers the rate. */
async function pagina(r: Registro, conCaja = false) {
  const caja: Caja = {
    correos: [],
    pedidas: [],
    respuestaCorreo: { ok: true },
    tipoCambio: async () => ({ ok: true, status: 200, json: { valor: 17.25, fecha: '01/03/2025' } }),
  };
  let h: ReturnType<typeof hubFalso> | undefined;
  if (conCaja) {
    const base = hubFalso(r);
    h = {
      ...base,
      transporte: () => ({
        ...base.transporte(),
        correo: async (cuerpo: unknown) => (caja.correos.push(cuerpo as Caja['correos'][number]), caja.respuestaCorreo),
        whatsapp: async () => ({ ok: true }),
        pedirCaja: async (ruta: string) => (caja.pedidas.push(ruta), caja.tipoCambio()),
      }),
    } as typeof base;
  }
  p = await montar(r, h);
  const vigilante = await import('../../src/turno/mensajeria/vigilante');
  const corteAuto = await import('../../src/turno/mensajeria/corteAuto');
  const reportes = await import('../../src/turno/mensajeria/reportes');
  const correo = await import('../../src/turno/mensajeria/correo');
  const demo = () => correo.leerDemo(correo.CLAVE_CORREOS_DEMO) as unknown as Caja['correos'];
  return { vigilante, corteAuto, reportes, caja, demo, pagina: p };
}

describe('el vigilante', () => {
  it('corre las tareas en orden, con el mismo ahora; un fallo se anota y sigue la siguiente', async () => {
    const { vigilante } = await pagina(registro());
    expect(vigilante.TAREAS_VIGILANTE.map((t) => t.nombre)).toEqual([
      'recordatorios',
      'tipo-cambio',
      'corte-automatico',
      'correos-cortes',
    ]);
    const errores = vi.spyOn(console, 'error').mockImplementation(() => {});
    const vistos: [string, number][] = [];
    const ahora = local(2025, 3, 1, 12);
    await vigilante.correrVigilante(ahora, [
      { nombre: 'a', tarea: async (t) => void vistos.push(['a', t.getTime()]) },
      { nombre: 'b', tarea: async () => Promise.reject(new Error('roto')) },
      { nombre: 'c', tarea: async (t) => void vistos.push(['c', t.getTime()]) },
    ]);
    expect(vistos).toEqual([
      ['a', ahora.getTime()],
      ['c', ahora.getTime()],
    ]);
    expect(errores).toHaveBeenCalledWith('[vigilante]', 'b', expect.any(Error));
  });

  it('una pasada mientras otra corre no hace nada; sin registro tampoco', async () => {
    const { vigilante, pagina: pg } = await pagina(registro());
    let soltar: () => void = () => {};
    let corridas = 0;
    const lenta = [{ nombre: 'lenta', tarea: () => (corridas++, new Promise<void>((r) => (soltar = r))) }];
    const primera = vigilante.correrVigilante(new Date(), lenta);
    await vigilante.correrVigilante(new Date(), lenta);
    expect(corridas).toBe(1);
    soltar();
    await primera;
    const tercera = vigilante.correrVigilante(new Date(), lenta);
    expect(corridas).toBe(2);
    soltar();
    await tercera;
    pg.store.useRegistro.setState({ r: null });
    await vigilante.correrVigilante(new Date(), lenta);
    expect(corridas).toBe(2);
  });

  it.each([
    ['demo', 'demo', false, true],
    ['caja con la ventana de escritorio', 'caja', true, true],
    ['caja en una pestaña suelta', 'caja', false, false],
    ['tableta en la red', 'lan', true, false],
    ['nube', 'nube', false, false],
  ] as const)('%s', async (_n, modo, escritorio, arranca) => {
    const { vigilante, pagina: pg } = await pagina(registro());
    pg.store.useRegistro.setState({ modo });
    if (escritorio) vi.stubGlobal('velantroEscritorio', { invocar: async () => null });
    vi.useFakeTimers();
    expect(vigilante.iniciarVigilante()).toBe(arranca);
    expect(vi.getTimerCount()).toBe(arranca ? 2 : 0);
    expect(vigilante.iniciarVigilante()).toBe(arranca);
    expect(vi.getTimerCount()).toBe(arranca ? 2 : 0);
  });
});

describe('el tipo de cambio', () => {
  const ahora = local(2025, 3, 1, 12);
  const oficial = (horas: number) => ({
    valor: 17,
    fecha: 'x',
    consultado: new Date(ahora.getTime() - horas * 3_600_000).toISOString(),
  });

  it.each([
    ['consultado hace 5 h 59 min', { oficial: oficial(5.99) }, { valor: 17.25 }, 17],
    ['consultado hace 6 h', { oficial: oficial(6) }, { valor: 17.25 }, 17.25],
    ['sin tipo guardado', {}, { valor: 17.25 }, 17.25],
    ['valor 0', {}, { valor: 0 }, undefined],
    ['valor negativo', {}, { valor: -3 }, undefined],
    ['valor en texto', {}, { valor: '17.25' }, undefined],
  ])('%s', async (_n, tipoCambio, json, esperado) => {
    const {
      vigilante,
      caja,
      pagina: pg,
    } = await pagina(registro({ tipoCambio: { fuente: 'oficial', manual: 18, ...tipoCambio } }), true);
    caja.tipoCambio = async () => ({ ok: true, status: 200, json });
    await vigilante.actualizarTipoCambio(ahora);
    const tc = pg.r.ajustes.tipoCambio as { manual: number; oficial?: { valor: number; consultado: string } | null };
    expect(tc.oficial?.valor).toBe(esperado);
    expect(tc.manual).toBe(18);
    if (esperado === 17.25) expect(tc.oficial?.consultado).toBe(ahora.toISOString());
  });

  it('un cambio de ajustes hecho mientras la respuesta tarda se conserva', async () => {
    const { vigilante, caja, pagina: pg } = await pagina(registro(), true);
    let responder: () => void = () => {};
    caja.tipoCambio = () =>
      new Promise((r) => (responder = () => r({ ok: true, status: 200, json: { valor: 17.25 } })));
    const tarea = vigilante.actualizarTipoCambio(ahora);
    await pg.store.aplicar((x) => {
      x.ajustes.colores = { p1: '#123456' };
    });
    responder();
    await tarea;
    expect(pg.r.ajustes.colores).toEqual({ p1: '#123456' });
    expect((pg.r.ajustes.tipoCambio as { oficial: { valor: number } }).oficial.valor).toBe(17.25);
  });

  it('sin tipoCambio guardado solo se escribe oficial', async () => {
    const { vigilante, pagina: pg } = await pagina(registro(), true);
    await vigilante.actualizarTipoCambio(ahora);
    expect(pg.r.ajustes.tipoCambio).toEqual({
      oficial: { valor: 17.25, fecha: '01/03/2025', consultado: ahora.toISOString() },
    });
  });

  it('en demo nunca pregunta', async () => {
    const { vigilante, pagina: pg } = await pagina(registro());
    const f = vi.fn();
    vi.stubGlobal('fetch', f);
    await vigilante.actualizarTipoCambio(ahora);
    expect(f).not.toHaveBeenCalled();
    expect(pg.r.ajustes.tipoCambio).toBeUndefined();
  });
});

describe('la hora del corte automático', () => {
  it.each([
    ['abierto 03:30 → al día siguiente', local(2025, 3, 1, 3, 30), '04:00', null, local(2025, 3, 2, 4)],
    ['abierto 03:00 → el mismo día', local(2025, 3, 1, 3), '04:00', null, local(2025, 3, 1, 4)],
    ['abierto 22:00 → al día siguiente', local(2025, 3, 1, 22), '04:00', null, local(2025, 3, 2, 4)],
    ['pospuesto después gana', local(2025, 3, 1, 22), '04:00', local(2025, 3, 2, 5, 20), local(2025, 3, 2, 5, 20)],
    ['pospuesto antes no cuenta', local(2025, 3, 1, 22), '04:00', local(2025, 3, 2, 3), local(2025, 3, 2, 4)],
    ['"25:00" no se lee', local(2025, 3, 1, 22), '25:00', null, null],
    ['"4" no se lee', local(2025, 3, 1, 22), '4', null, null],
    ['"04:60" no se lee', local(2025, 3, 1, 22), '04:60', null, null],
  ])('%s', async (_n, apertura, hora, pospuesto, esperado) => {
    const r = registro(
      { corteAuto: { hora, avisoMin: 30 } },
      { turno: turno({ horaApertura: apertura.toISOString() }) },
    );
    const { corteAuto } = await pagina(r);
    if (pospuesto)
      localStorage.setItem(
        corteAuto.CLAVE_CORTE_AUTO,
        JSON.stringify({
          turnoId: 't1',
          avisado: null,
          posponerHasta: pospuesto.toISOString(),
          ultimoAvisoAbiertas: null,
        }),
      );
    expect(corteAuto.horaCorteAutomatico()?.getTime() ?? null).toBe(esperado?.getTime() ?? null);
  });

  it('sin la función o sin turno abierto: ninguna', async () => {
    const { corteAuto, pagina: pg } = await pagina(
      registro({ funciones: { corteAutomatico: false } }, { turno: turno() }),
    );
    expect(corteAuto.horaCorteAutomatico()).toBeNull();
    pg.store.useRegistro.setState({
      r: { ...pg.r, turno: null, ajustes: { ...pg.r.ajustes, funciones: { corteAutomatico: true } } },
    });
    expect(corteAuto.horaCorteAutomatico()).toBeNull();
  });
});

describe('revisarCorteAutomatico', () => {
  const apertura = local(2025, 3, 1, 18);
  const conTurno = (cuentas: Registro['cuentas'] = []) =>
    registro({}, { turno: turno({ horaApertura: apertura.toISOString() }), cuentas });
  const textos = async (pg: Pagina) => (await pg.log()).filter((e) => e.tipo === 'corte-auto').map((e) => e.texto);

  it.each([
    ['con almacenamiento', false],
    ['sin almacenamiento', true],
  ])('el aviso desde las 03:30, anotado y mandado una vez (%s)', async (_n, sinAlmacen) => {
    const { corteAuto, caja, pagina: pg } = await pagina(conTurno(), true);
    if (sinAlmacen) {
      // eslint-disable-next-line @typescript-eslint/unbound-method -- called below with the storage as `this`
      const original = Storage.prototype.setItem;
      vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, k: string, v: string) {
        if (k === corteAuto.CLAVE_CORTE_AUTO) throw new Error('lleno');
        original.call(this, k, v);
      });
    }
    await corteAuto.revisarCorteAutomatico(local(2025, 3, 2, 3, 29, 59));
    expect(corteAuto.useAvisoCorte.getState().aviso).toBeNull();
    for (const m of [30, 31, 45, 59]) await corteAuto.revisarCorteAutomatico(local(2025, 3, 2, 3, m));
    expect(corteAuto.useAvisoCorte.getState().aviso).toEqual({ hora: '04:00', cuentasAbiertas: 0 });
    await pg.listo();
    expect(await textos(pg)).toEqual(['Aviso: el turno se cierra solo a las 04:00']);
    expect(caja.correos.map((c) => c.asunto)).toEqual(['⏰ El turno se cierra solo a las 04:00']);
  });

  it.each([
    ['a las 03:50 → 05:00', local(2025, 3, 2, 3, 50), '05:00'],
    ['a las 04:20 → 05:20', local(2025, 3, 2, 4, 20), '05:20'],
  ])('Posponer 1 h %s; el aviso vuelve antes de la nueva hora', async (_n, cuando, nueva) => {
    const { corteAuto, demo, pagina: pg } = await pagina(conTurno([cuenta('c1', { estatus: 'abierta' })]));
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(cuando);
    await corteAuto.revisarCorteAutomatico(cuando);
    corteAuto.posponerCorte(60, cuando);
    expect(corteAuto.useAvisoCorte.getState().aviso).toBeNull();
    expect(corteAuto.horaCorteAutomatico()).toEqual(
      new Date(`2025-03-02T${nueva}:00${cuando.toISOString().slice(-1)}`.replace('Z', '')),
    );
    const antesDeAvisar = new Date(corteAuto.horaCorteAutomatico()!.getTime() - 31 * 60_000);
    await corteAuto.revisarCorteAutomatico(antesDeAvisar);
    expect(corteAuto.useAvisoCorte.getState().aviso).toBeNull();
    await corteAuto.revisarCorteAutomatico(new Date(antesDeAvisar.getTime() + 60_000));
    expect(corteAuto.useAvisoCorte.getState().aviso?.hora).toBe(nueva);
    await pg.listo();
    const t = await textos(pg);
    expect(t.filter((x) => x.startsWith('Aviso:'))).toHaveLength(2);
    expect(t).toContain(`Pospuso el corte automático a las ${nueva}`);
    expect(demo().filter((c) => c.asunto.startsWith('⏰'))).toHaveLength(2);
  });

  it('con una cuenta abierta: no cierra, anota cada 15 min, y cierra en la primera pasada tras cobrarla', async () => {
    const { corteAuto, pagina: pg } = await pagina(conTurno([cuenta('c1', { estatus: 'abierta' })]));
    const minutos = [0, 5, 14, 15, 20, 29, 30];
    for (const m of minutos)
      await corteAuto.revisarCorteAutomatico(
        new Date(local(2025, 3, 2, 4).getTime() + m * 60_000 + (m === 14 ? 59_999 : 0)),
      );
    expect(pg.r.turno).not.toBeNull();
    await pg.listo();
    const reintentos = (await textos(pg)).filter((x) => x.startsWith('No se pudo hacer el corte automático'));
    expect(reintentos).toEqual(
      Array(3).fill('No se pudo hacer el corte automático: hay 1 cuenta(s) abiertas. Se vuelve a intentar.'),
    );
    expect(corteAuto.useAvisoCorte.getState().aviso).toEqual({ hora: '04:00', cuentasAbiertas: 1 });
    await pg.store.aplicar((x) => {
      x.cuentas = x.cuentas.map((c) => ({ ...c, estatus: 'pagada' }));
    });
    await corteAuto.revisarCorteAutomatico(local(2025, 3, 2, 4, 31));
    expect(pg.r.turno).toBeNull();
    expect(pg.r.cortes[0]).toMatchObject({ automatico: true, cerradoPor: 'Corte automático' });
    expect(corteAuto.useAvisoCorte.getState().aviso).toBeNull();
    expect(localStorage.getItem(corteAuto.CLAVE_CORTE_AUTO)).toBeNull();
  });
});

describe('mandarCortesPorCorreo', () => {
  const corte = (id: string, fecha: Date) => corteGuardado({ id, fecha: fecha.toISOString() });

  it('la semana: el domingo 23:59 todavía no, el lunes 00:00:30 sí, con su PDF y su bitácora', async () => {
    const r = registro(
      {
        correos: { destinatarios: ['a@b.co'], diario: false, enviados: { semanal: '2025-02-24', mensual: '2025-02' } },
      },
      { cortes: [corte('k2', local(2025, 3, 5, 23)) as never] },
    );
    const { reportes, caja, pagina: pg } = await pagina(r, true);
    await reportes.mandarCortesPorCorreo(local(2025, 3, 9, 23, 59));
    expect(caja.correos).toHaveLength(0);
    await reportes.mandarCortesPorCorreo(local(2025, 3, 10, 0, 0, 30));
    expect(caja.correos.map((c) => c.asunto)).toEqual(['📅 Semana · venta $120.00 en 1 turno(s)']);
    expect(caja.correos[0]!.adjuntos!.map((a) => a.nombre)).toEqual([
      'semana-2025-03-03.pdf',
      'bitacora-semana-2025-03-03.csv',
    ]);
    expect((pg.r.ajustes.correos as { enviados: unknown }).enviados).toEqual({
      semanal: '2025-03-03',
      mensual: '2025-02',
    });
  });

  it('una semana y un mes sin cortes se marcan sin correo', async () => {
    const { reportes, caja, pagina: pg } = await pagina(registro({ correos: { destinatarios: ['a@b.co'] } }), true);
    await reportes.mandarCortesPorCorreo(local(2025, 3, 10, 9));
    expect(caja.correos).toHaveLength(0);
    // Only the marks are written: the hub refuses any other change of the settings from a page without a session.
    expect(pg.r.ajustes.correos).toEqual({
      destinatarios: ['a@b.co'],
      enviados: { semanal: '2025-03-03', mensual: '2025-02' },
    });
  });

  it.each([
    ['de hace 259,200,000 ms no se manda', 259_200_000, 0],
    ['1 ms más nuevo se manda', 259_199_999, 1],
  ])('un corte %s', async (_n, edad, n) => {
    const ahora = local(2025, 3, 12, 9);
    const r = registro(
      { correos: { destinatarios: ['a@b.co'], enviados: { semanal: '2025-03-03', mensual: '2025-02' } } },
      { cortes: [corte('k9', new Date(ahora.getTime() - edad)) as never] },
    );
    const { reportes, caja, pagina: pg } = await pagina(r, true);
    await reportes.mandarCortesPorCorreo(ahora);
    expect(caja.correos).toHaveLength(n);
    expect((pg.r.ajustes.correos as { enviados: { diario?: string } }).enviados.diario).toBe(n ? 'k9' : undefined);
    if (n) expect(caja.correos[0]!.asunto).toBe('🧾 Corte · venta $120.00');
  });

  it('un fallo no marca y espera 15, 30, 60 min… hasta 6 h; cambiar los correos borra la espera', async () => {
    const inicio = local(2025, 3, 12, 9);
    const r = registro(
      { correos: { destinatarios: ['a@b.co'], enviados: { semanal: '2025-03-03', mensual: '2025-02' } } },
      { cortes: [corte('k9', local(2025, 3, 12, 8)) as never] },
    );
    const { reportes, caja, pagina: pg } = await pagina(r, true);
    caja.respuestaCorreo = { error: 'El servicio de correo no responde' };
    let t = inicio.getTime();
    await reportes.mandarCortesPorCorreo(new Date(t));
    expect(caja.correos).toHaveLength(1);
    for (const espera of [15, 30, 60, 120, 240, 360, 360]) {
      await reportes.mandarCortesPorCorreo(new Date(t + espera * 60_000 - 1));
      expect(caja.correos, `antes de ${espera} min`).toHaveLength(1);
      // The daily window is 3 days: keep the cut inside it by moving the cut with the clock.
      t += espera * 60_000;
      caja.correos.length = 0;
      await pg.store.aplicar((x) => {
        (x.cortes[0] as { fecha: string }).fecha = new Date(t - 3_600_000).toISOString();
      });
      await reportes.mandarCortesPorCorreo(new Date(t));
      expect(caja.correos, `a los ${espera} min`).toHaveLength(1);
    }
    expect((pg.r.ajustes.correos as { enviados: { diario?: string } }).enviados.diario).toBeUndefined();
    expect(JSON.parse(localStorage.getItem(reportes.CLAVE_REINTENTO)!)).toMatchObject({
      'diario:k9': { espera: 21_600_000 },
    });
    caja.correos.length = 0;
    await pg.store.aplicar((x) => {
      (x.ajustes.correos as { destinatarios: string[] }).destinatarios.push('c@d.co');
    });
    caja.respuestaCorreo = { ok: true };
    await reportes.mandarCortesPorCorreo(new Date(t + 60_000));
    expect(caja.correos).toHaveLength(1);
    expect((pg.r.ajustes.correos as { enviados: { diario?: string } }).enviados.diario).toBe('k9');
  });
});
