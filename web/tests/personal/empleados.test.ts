// The employee editor's checks and the code it stores, without a hub (hashed here) and with one (typed,
// or empty to keep the hub's); the worked-hours sums.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Registro } from '../../src/registro/tipos';
import { cerrar, fixture, hubFalso, montar, type Pagina } from '../acciones/montaje';
import { turno } from '../soporte';

// Not about hashing: the codes these cases hash and check come precomputed.
vi.mock(import('../../src/comun/cripto'), async (importar) =>
  (await import('../codigos_precalculados')).conCodigosPrecalculados(await importar()),
);

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
});

async function preparar(r: Registro, conHub = false) {
  let hub: ReturnType<typeof hubFalso> | undefined;
  if (conHub) {
    hub = hubFalso(r);
    const base = hub.transporte.bind(hub);
    hub.transporte = () => ({ ...base(), verificar: async () => ({}) });
  }
  p = await montar(r, hub);
  const codigos = await import('../../src/acceso/codigos');
  const emp = await import('../../src/personal/empleados');
  return { p, codigos, emp };
}

async function registroConCodigos(): Promise<Registro> {
  const { hashSecreto } = await import('../../src/comun/cripto');
  return fixture({
    ajustes: { id: 'unico', codigoRecuperacion: 'tmp-hash' },
    empleados: [
      { id: 'emp-dueno', nombre: 'Dueño', codigo: await hashSecreto('9999'), zonas: [], esDueno: true, activo: true },
      { id: 'emp-ana', nombre: 'Ana', codigo: await hashSecreto('1111'), zonas: ['comedor'], activo: true },
    ],
  });
}

describe('guardar desde el editor de empleado (sin hub)', () => {
  it.each([
    ['nombre vacío', null, '   ', '2222', 'Ponle nombre'],
    ['nuevo sin código', null, 'Beto', '', 'El código debe ser de 4 a 6 dígitos'],
    ['código de 3', null, 'Beto', '123', 'El código debe ser de 4 a 6 dígitos'],
    ['código de 7', null, 'Beto', '1234567', 'El código debe ser de 4 a 6 dígitos'],
    ['código de otra persona', null, 'Beto', '1111', 'Ese código ya lo usa alguien más'],
    ['código del dueño para Ana', 'emp-ana', 'Ana', '9999', 'Ese código ya lo usa alguien más'],
    ['nuevo sin zonas', null, 'Beto', '2222', 'Elige al menos una zona', [] as string[]],
    ['Ana sin zonas', 'emp-ana', 'Ana', '', 'Elige al menos una zona', [] as string[]],
  ])('%s: rechazado', async (_n, id, nombre, codigo, error, zonas: string[] = ['comedor']) => {
    const r = await registroConCodigos();
    const { emp } = await preparar(r);
    const inicial = id ? (r.empleados.find((e) => e.id === id) as never) : null;
    expect(await emp.prepararEmpleado(r, inicial, nombre, codigo, zonas)).toEqual({ error });
  });

  it('alta: nombre recortado, código guardado como secreto (nunca en claro) que abre con lo tecleado', async () => {
    const r = await registroConCodigos();
    const { emp, codigos } = await preparar(r);
    const res = await emp.prepararEmpleado(r, null, '  Beto ', '4821', ['comedor', 'est-cocina']);
    if ('error' in res) throw new Error(res.error);
    expect(res.empleado).toMatchObject({ nombre: 'Beto', zonas: ['comedor', 'est-cocina'], activo: true });
    expect(res.empleado.id).toMatch(/^emp-./);
    expect(res.empleado.codigo).not.toContain('4821');
    expect(await codigos.codigoCoincide(res.empleado.codigo, '4821')).toBe(true);
    expect(res.limpiarRecuperacion).toBe(false);
  });

  it('edición con el código vacío conserva el guardado; su propio código no cuenta como repetido', async () => {
    const r = await registroConCodigos();
    const { emp } = await preparar(r);
    const ana = r.empleados[1] as never as { codigo: string };
    const igual = await emp.prepararEmpleado(r, ana as never, 'Ana', '', ['admin']);
    expect(igual).toMatchObject({ empleado: { codigo: ana.codigo, zonas: ['admin'] } });
    expect(await emp.prepararEmpleado(r, ana as never, 'Ana', '1111', ['admin'])).not.toHaveProperty('error');
  });

  it('el dueño: sus zonas no cambian; un código nuevo gasta el código temporal, conservarlo no', async () => {
    const r = await registroConCodigos();
    const { emp } = await preparar(r);
    const dueno = r.empleados[0] as never;
    expect(await emp.prepararEmpleado(r, dueno, 'Dueño', '5678', ['comedor'])).toMatchObject({
      empleado: { zonas: [], esDueno: true },
      limpiarRecuperacion: true,
    });
    expect(await emp.prepararEmpleado(r, dueno, 'Dueño', '', ['comedor'])).toMatchObject({
      limpiarRecuperacion: false,
    });
  });
});

describe('guardar desde el editor de empleado (con hub)', () => {
  it('el código tecleado va tal cual para que el hub lo proteja; vacío conserva el del hub; la revisión de repetidos la hace el hub', async () => {
    const r = fixture({ empleados: [{ id: 'emp-ana', nombre: 'Ana', zonas: ['comedor'], activo: true }] });
    const { emp } = await preparar(r, true);
    expect(await emp.prepararEmpleado(r, null, 'Beto', '4821', ['comedor'])).toMatchObject({
      empleado: { codigo: '4821' },
    });
    expect(await emp.prepararEmpleado(r, r.empleados[0] as never, 'Ana', '', ['comedor'])).toMatchObject({
      empleado: { codigo: '' },
    });
  });
});

describe('zonas del personal', () => {
  it('etiquetas de la lista y opciones del editor (repartidor solo con domicilio o si ya la tiene)', async () => {
    const r = fixture();
    r.estaciones[0]!.icono = '🍳';
    r.estaciones[1]!.activa = false;
    const { emp } = await preparar(r);
    const e = {
      id: 'e',
      nombre: 'X',
      codigo: '',
      activo: true,
      zonas: ['comedor', 'repartidor', 'est-cocina', 'est-barra', 'raro'],
    };
    expect(emp.lineaZonas(r, e)).toBe('🤵 Comedor · 🛵 Repartidor · 🍳 Cocina · Barra · raro');
    expect(emp.lineaZonas(r, { ...e, zonas: [] })).toBe('Sin zonas asignadas');
    expect(emp.lineaZonas(r, { ...e, esDueno: true })).toBe('Acceso total (dueño)');
    expect(emp.opcionesZona(r, []).map((o) => o.id)).toEqual(['comedor', 'admin', 'est-cocina']);
    expect(emp.opcionesZona(r, ['repartidor']).map((o) => o.id)).toEqual([
      'comedor',
      'admin',
      'repartidor',
      'est-cocina',
    ]);
    r.ajustes.funciones = { domicilio: true };
    expect(emp.opcionesZona(r, []).map((o) => o.texto)).toContain('🛵 Repartidor (entregas a domicilio)');
  });
});

describe('horas trabajadas', () => {
  const j = (id: string, fecha: string, entrada: string, minutos: number, turnoId: string | null) => ({
    id,
    empleadoId: 'emp-ana',
    fecha,
    entrada,
    salida: entrada,
    minutos,
    turnoId,
    cerradaAuto: false,
  });
  const r = fixture({
    turno: turno({ id: 't3', horaApertura: '2025-03-05T15:00:00.000Z' }),
    jornadas: [
      j('a', '2025-03-01', '2025-03-01T15:00:00.000Z', 125, 't1'),
      j('b', '2025-03-01', '2025-03-01T20:00:00.000Z', 60, 't1'),
      j('c', '2025-03-03', '2025-03-03T15:00:00.000Z', 480, 't2'),
      { ...j('x', '2025-03-03', '2025-03-03T15:00:00.000Z', 999, 't2'), empleadoId: 'emp-otro' },
    ],
  });

  it('por fechas y por turnos: total, días distintos, más reciente primero; "Desde" después de "Hasta" no da nada', async () => {
    const h = await import('../../src/personal/horas');
    const todas = h.jornadasDe(r, 'emp-ana');
    const todo = h.resumir(todas, { modo: 'fechas', desde: '2025-03-01', hasta: '2025-03-03' });
    expect([todo.total, todo.jornadas.map((x) => x.id), todo.dias]).toEqual([
      665,
      ['c', 'b', 'a'],
      [
        { fecha: '2025-03-03', minutos: 480 },
        { fecha: '2025-03-01', minutos: 185 },
      ],
    ]);
    expect(h.duracion(185)).toBe('3 h 5 min');
    const alReves = h.resumir(todas, { modo: 'fechas', desde: '2025-03-04', hasta: '2025-03-01' });
    expect([alReves.total, alReves.jornadas.length, h.duracion(alReves.total)]).toEqual([0, 0, '0 h 0 min']);
    expect(h.resumir(todas, { modo: 'turnos', turnos: ['t1'] }).total).toBe(185);
  });

  it('los turnos: el abierto "en curso" primero, luego del más nuevo al más viejo numerados desde el más viejo', async () => {
    const h = await import('../../src/personal/horas');
    const chips = h.turnosDe(r, h.jornadasDe(r, 'emp-ana'));
    expect(chips.map((c) => c.id)).toEqual(['t3', 't2', 't1']);
    expect(chips[0]!.texto).toBe('● en curso');
    expect(chips[1]!.texto).toMatch(/^Turno 2 · /);
    expect(chips[2]!.texto).toMatch(/^Turno 1 · /);
    expect(h.archivoHoras('Ana  María Pérez', { modo: 'fechas', desde: '2025-03-01', hasta: '2025-03-03' })).toBe(
      'horas-ana-maría-pérez-2025-03-01_2025-03-03',
    );
    expect(h.archivoHoras('Ana', { modo: 'turnos', turnos: [] })).toBe('horas-ana-turnos');
  });
});
