// Staff, zones and table layout through the real store: what each action writes, logs and refuses,
// in demo and in front of the fake hub.
import { afterEach, describe, expect, it } from 'vitest';
import type { Registro } from '../../src/registro/tipos';
import { cerrar, fixture, hubFalso, montar, type Pagina } from '../acciones/montaje';
import { cuenta, pedido } from '../soporte';

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
});

async function pagina(r: Registro, hub?: ReturnType<typeof hubFalso>) {
  p = await montar(r, hub);
  return { p, a: await import('../../src/personal/acciones') };
}

const dueno = { id: 'emp-dueno', nombre: 'Dueño', codigo: 'h-dueno', zonas: [], esDueno: true, activo: true };
const ana = { id: 'emp-ana', nombre: 'Ana', codigo: 'h-ana', zonas: ['comedor'], activo: true };

describe('guardarEmpleado', () => {
  it.each([
    ['alta', { id: 'emp-new', nombre: 'Beto', codigo: 'x', zonas: ['comedor'], activo: true }, 'Dio de alta a Beto', 3],
    ['desactivar', { ...ana, activo: false }, 'Desactivó a Ana', 2],
    ['activar de nuevo', { ...ana, activo: true }, 'Activó a Ana', 2],
    ['editar con nombre nuevo', { ...ana, nombre: 'Ana María', zonas: ['comedor', 'admin'] }, 'Editó a Ana María', 2],
  ])('%s', async (caso, emp, texto, n) => {
    const inicial = caso === 'activar de nuevo' ? [dueno, { ...ana, activo: false }] : [dueno, ana];
    const { p, a } = await pagina(fixture({ empleados: inicial }));
    a.guardarEmpleado(emp);
    await p.listo();
    expect(p.r.empleados).toHaveLength(n);
    expect(p.r.empleados.find((e) => e.id === emp.id)).toEqual(emp);
    expect((await p.log()).map((l) => `${l.tipo}: ${l.texto}`)).toEqual([`personal: ${texto}`]);
  });

  it('con el hub: la alta llega al servidor con su registro de bitácora, y un código repetido rechazado recarga', async () => {
    const hub = hubFalso(fixture({ empleados: [dueno, ana] }));
    const { p, a } = await pagina(hub.servidor, hub);
    a.guardarEmpleado({ id: 'emp-b', nombre: 'Beto', codigo: '1234', zonas: ['comedor'], activo: true });
    await p.listo();
    expect(hub.servidor.empleados.map((e) => e.id)).toEqual(['emp-dueno', 'emp-ana', 'emp-b']);
    expect(hub.bitacora.map((b) => b.texto)).toEqual(['Dio de alta a Beto']);

    hub.responder = (e) =>
      e.ops.some((o) => o.tabla === 'empleados')
        ? { estado: 'rechazo', error: 'Ese código ya lo usa alguien más' }
        : null;
    a.guardarEmpleado({ id: 'emp-c', nombre: 'Caro', codigo: '1234', zonas: ['comedor'], activo: true });
    await p.listo();
    expect(hub.servidor.empleados.map((e) => e.id)).not.toContain('emp-c');
    expect(p.r.empleados.map((e) => e.id)).not.toContain('emp-c');
  });
});

describe('zonas', () => {
  it('guardarSeccion: alta con piso 1 por omisión, edición por id, id desconocido sin cambio', async () => {
    const { p, a } = await pagina(fixture({ secciones: [{ id: 'sec-t', nombre: 'Techado', piso: 1 }] }));
    a.guardarSeccion(null, 'Terraza');
    a.guardarSeccion(null, 'Galería', 2);
    a.guardarSeccion('sec-t', 'Techo', 2);
    a.guardarSeccion('sec-x', 'Nada', 1);
    await p.listo();
    expect(p.r.secciones.map((s) => [s.nombre, s.piso])).toEqual([
      ['Techo', 2],
      ['Terraza', 1],
      ['Galería', 2],
    ]);
    expect(p.r.secciones.slice(1).every((s) => /^sec-./.test(s.id))).toBe(true);
  });

  it.each([
    ['con turno abierto', true, false],
    ['con turno cerrado', false, true],
  ])('eliminarSeccion %s', async (_n, abierto, esperado) => {
    const r = fixture({
      secciones: [
        { id: 'sec-t', nombre: 'Techado' },
        { id: 'sec-o', nombre: 'Otra' },
      ],
    });
    if (!abierto) r.turno = null;
    const { p, a } = await pagina(r);
    expect(a.eliminarSeccion('sec-t')).toBe(esperado);
    await p.listo();
    expect(p.r.secciones.map((s) => s.id)).toEqual(esperado ? ['sec-o'] : ['sec-t', 'sec-o']);
    expect(p.r.mesas.find((m) => m.id === 'mesa-a')!.seccionId).toBe(esperado ? null : 'sec-t');
  });
});

describe('mesas', () => {
  it('guardarMesa: una nueva va tras la última propia (no tras las especiales) y la lista queda ordenada', async () => {
    const r = fixture();
    r.mesas.push({
      id: 'mesa-mostrador',
      nombre: 'Mostrador',
      orden: 9998,
      seccionId: null,
      pos: null,
      abiertaPor: null,
      guardada: false,
      especial: 'mostrador',
    });
    const { p, a } = await pagina(r);
    a.guardarMesa({
      id: 'mesa-n',
      nombre: 'Patio',
      orden: 0,
      seccionId: null,
      pos: null,
      abiertaPor: null,
      guardada: true,
    });
    a.guardarMesa({
      id: 'mesa-m',
      nombre: 'Barra',
      orden: 0,
      seccionId: null,
      pos: null,
      abiertaPor: null,
      guardada: true,
    });
    await p.listo();
    expect(p.r.mesas.map((m) => [m.nombre, m.orden])).toEqual([
      ['1', 1],
      ['2', 2],
      ['Billar', 3],
      ['Patio', 4],
      ['Barra', 5],
      ['Mostrador', 9998],
    ]);
  });

  it('guardarMesa: la primera mesa lleva orden 1', async () => {
    const { p, a } = await pagina(fixture({ mesas: [] }));
    a.guardarMesa({
      id: 'mesa-n',
      nombre: 'Uno',
      orden: 0,
      seccionId: null,
      pos: null,
      abiertaPor: null,
      guardada: true,
    });
    await p.listo();
    expect(p.r.mesas.map((m) => m.orden)).toEqual([1]);
  });

  it('renombrar una mesa renombra los pedidos de cocina de sus cuentas y solo esos', async () => {
    const { p, a } = await pagina(
      fixture({
        cuentas: [cuenta('c1'), cuenta('c2', { mesaId: 'mesa-b' })],
        pedidos: [
          pedido({ id: 'k1', cuentaId: 'c1', mesaNombre: '1' }),
          pedido({ id: 'k2', cuentaId: 'c2', mesaNombre: '2' }),
        ],
      }),
    );
    a.guardarMesa({ ...p.r.mesas[0]!, nombre: 'Terraza 1', seccionId: null });
    await p.listo();
    expect(p.r.mesas[0]).toMatchObject({ id: 'mesa-a', nombre: 'Terraza 1', orden: 1, seccionId: null });
    expect(p.r.pedidos.map((k) => k.mesaNombre)).toEqual(['Terraza 1', '2']);
  });

  it.each([
    ['con cuenta abierta', 'abierta', false],
    ['con la cuenta ya cobrada', 'pagada', true],
  ])('eliminarMesa %s', async (_n, estatus, esperado) => {
    const { p, a } = await pagina(fixture({ cuentas: [cuenta('c1', { estatus: estatus as 'abierta' })] }));
    expect(a.eliminarMesa('mesa-a')).toBe(esperado);
    expect(a.eliminarMesa('mesa-zz')).toBe(false);
    await p.listo();
    expect(p.r.mesas.some((m) => m.id === 'mesa-a')).toBe(!esperado);
  });

  it('asignarSeccion pone o quita la zona de una mesa; una mesa desconocida no cambia nada', async () => {
    const { p, a } = await pagina(fixture());
    a.asignarSeccion('mesa-b', 'sec-t');
    a.asignarSeccion('mesa-a', null);
    a.asignarSeccion('mesa-zz', 'sec-t');
    await p.listo();
    expect(p.r.mesas.map((m) => m.seccionId ?? null)).toEqual([null, 'sec-t', null]);
  });
});
