// The floor actions in front of a hub: what reaches it, in which entries, with which permit, and what
// a refusal leaves on the page.
import { afterEach, describe, expect, it } from 'vitest';
import type { Registro } from '../../src/registro/tipos';
import { cuenta, linea } from '../soporte';
import { cerrar, fixture, hubFalso, montar, type Pagina } from './montaje';

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
});

function dos(cambios: Partial<Registro> = {}): Registro {
  const r = fixture({
    cuentas: [cuenta('c1'), cuenta('c2', { mesaId: 'mesa-b', nombre: 'Luis', orden: 2 })],
    lineas: [linea('c1', 'Hamburguesa', 100, { id: 'l-h' }), linea('c2', 'Cerveza', 40, { id: 'l-c' })],
    eventos: [
      {
        id: 'e1',
        cuentaId: 'c1',
        hora: '2025-03-01T16:05:00.000Z',
        por: 'Ana',
        tipo: 'captura',
        texto: 'Mov. #1: 1 artículo(s) — Hamburguesa',
      },
    ],
    ...cambios,
  });
  r.mesas[0]!.abiertaPor = 'Ana';
  return r;
}

async function conHub(r: Registro) {
  const hub = hubFalso(r);
  p = await montar(r, hub);
  const avisos: string[] = [];
  p.store.ponerAvisadorNube((t) => avisos.push(t));
  return { hub, p, avisos };
}

describe('juntar y dividir con la caja', () => {
  it('juntar llega entero: una entrada con mesas, cuentas, líneas y eventos en orden, y el origen "fusionada" en la caja', async () => {
    const { hub, p } = await conHub(dos());
    p.acciones.juntarCuentas('c1', 'c2', 'Ana');
    await p.listo();
    expect(hub.tablas()).toEqual([['mesas', 'cuentas', 'lineas', 'eventos']]);
    const s = hub.servidor;
    expect(s.cuentas.map((c) => c.estatus)).toEqual(['fusionada', 'abierta']);
    expect(s.lineas.map((l) => l.cuentaId)).toEqual(['c2', 'c2']);
    expect(s.eventos.every((e) => e.cuentaId === 'c2')).toBe(true);
    expect(hub.bitacora.map((e) => e.texto)).toEqual(['Juntó la cuenta «Cuenta única» en «Luis»']);
  });

  it.each([
    ['juntar', (p: Pagina) => p.acciones.juntarCuentas('c1', 'c2', 'Ana')],
    ['dividir', (p: Pagina) => p.acciones.dividirCuenta('c1', ['l-h'], { tipo: 'nueva', nombre: 'Eva' }, 'Ana')],
  ])(
    '%s con un descuento del 10 por ciento sin permiso no cambia nada; con permiso va en una entrada con él',
    async (_n, hacer) => {
      const r = dos();
      r.cuentas[0]!.descuentos = [
        { id: 'd1', tipo: 'porcentaje', valor: 10, por: 'Ana', hora: '2025-03-01T16:06:00.000Z' },
      ];
      const { hub, p } = await conHub(r);
      const antes = p.r;
      hacer(p);
      await p.listo();
      expect(p.avisos).toEqual(['⚠ El descuento necesita el código de autorización']);
      expect(p.r).toBe(antes);
      expect(hub.recibidas).toEqual([]);

      p.sesiones.guardarPermiso('permiso-1');
      hacer(p);
      await p.listo();
      const entradas = hub.recibidas.filter((e) => e.ops.some((o) => o.tabla !== 'bitacora'));
      expect(entradas).toHaveLength(1);
      expect(entradas[0]!.permiso).toBe('permiso-1');
      expect(hub.servidor.lineas.find((l) => l.id === 'l-h')!.descuento).toMatchObject({
        tipo: 'porcentaje',
        valor: 10,
      });
    },
  );

  it('la caja rechaza el juntar (el destino se cobró en otro aparato): origen y líneas como estaban y el aviso', async () => {
    const { hub, p, avisos } = await conHub(dos());
    hub.servidor = {
      ...hub.servidor,
      cuentas: hub.servidor.cuentas.map((c) => (c.id === 'c2' ? { ...c, estatus: 'pagada' as const } : c)),
    };
    hub.responder = (e) =>
      e.ops.some((o) => o.tabla === 'cuentas') ? { estado: 'rechazo', error: 'Esa cuenta ya está cobrada' } : null;
    p.acciones.juntarCuentas('c1', 'c2', 'Ana');
    expect(p.r.cuentas[0]!.estatus).toBe('fusionada');
    await p.listo();
    expect(avisos).toContain('⚠ Esa cuenta ya está cobrada');
    expect(p.r.cuentas.map((c) => c.estatus)).toEqual(['abierta', 'pagada']);
    expect(p.r.lineas.map((l) => l.cuentaId)).toEqual(['c1', 'c2']);
  });
});

describe('cobro con la caja', () => {
  it('cuenta, mesa y evento salen en una entrada antes que los ajustes; el folio de la caja vuelve en corregidas', async () => {
    const { hub, p } = await conHub(dos());
    hub.responder = (e) => {
      const op = e.ops.find((o) => o.tabla === 'cuentas');
      if (op?.tipo !== 'upsert') return null;
      const fila = op.filas[0]!;
      const corregida = { ...fila.datos, folio: 12 };
      hub.servidor = {
        ...hub.servidor,
        cuentas: hub.servidor.cuentas.map((c) => (c.id === fila.id ? (corregida as never) : c)),
      };
      hub.recibidas.push(e);
      return {
        estado: 'ok',
        corregidas: [{ tabla: 'cuentas', tipo: 'upsert', filas: [{ id: fila.id, datos: corregida }] }],
      };
    };
    expect(p.acciones.pagarCuenta('c1', [{ metodo: 'Efectivo', monto: 100 }], 0, 'Ana')).toBe(true);
    expect(p.r.cuentas[0]!.folio).toBe(7);
    await p.listo();
    expect(hub.tablas()).toEqual([['mesas', 'cuentas', 'eventos'], ['ajustes']]);
    expect(p.r.cuentas[0]!.folio).toBe(12);
  });

  it('un rechazo del cobro por la caja se muestra, no libera la mesa ni deja el evento, y el registro vuelve a lo que la caja guardó', async () => {
    const { hub, p, avisos } = await conHub(dos());
    const eventosAntes = hub.servidor.eventos.length;
    hub.responder = (e) =>
      e.ops.some((o) => o.tabla === 'cuentas')
        ? {
            estado: 'rechazo',
            error: 'El pago ($100.00) no cubre el total de la cuenta en la caja ($140.00). Se recarga la información.',
          }
        : null;
    p.acciones.pagarCuenta('c1', [{ metodo: 'Efectivo', monto: 100 }], 0, 'Ana');
    await p.listo();
    expect(avisos[0]).toMatch(/^⚠ El pago \(\$100\.00\) no cubre/);
    expect(p.r.cuentas[0]!.estatus).toBe('abierta');
    expect(hub.servidor.mesas[0]!.abiertaPor).toBe('Ana');
    expect(hub.servidor.eventos).toHaveLength(eventosAntes);
    expect(p.r.mesas[0]!.abiertaPor).toBe('Ana');
  });
});

describe('mover la cuenta con la caja', () => {
  it('cuenta y mesas van en una entrada: un rechazo deja ambas mesas como estaban en la caja', async () => {
    const { hub, p, avisos } = await conHub(dos());
    hub.responder = (e) =>
      e.ops.some((o) => o.tabla === 'cuentas')
        ? { estado: 'rechazo', error: 'Mover la cuenta necesita el código de autorización' }
        : null;
    p.acciones.moverCuentaDeMesa('c1', { mesaId: 'mesa-c' }, 'Ana');
    await p.listo();
    expect(avisos).toContain('⚠ Mover la cuenta necesita el código de autorización');
    const mesas = Object.fromEntries(hub.servidor.mesas.map((m) => [m.id, m.abiertaPor ?? null]));
    expect(mesas).toMatchObject({ 'mesa-a': 'Ana', 'mesa-c': null });
    expect(p.r.cuentas[0]!.mesaId).toBe('mesa-a');
  });
});

describe('bitácora con la caja', () => {
  it('cada entrada va sola y sin "antes"; sin respuesta de la caja se leen las de esta página', async () => {
    const { hub, p } = await conHub(dos());
    p.acciones.cancelarLineas(['l-h'], 'Ana');
    await p.listo();
    const [entrada] = hub.recibidas.filter((e) => e.ops[0]!.tabla === 'bitacora');
    expect(entrada!.ops).toEqual([
      {
        tabla: 'bitacora',
        tipo: 'upsert',
        filas: [
          {
            id: expect.stringMatching(/^b-/) as unknown,
            datos: expect.objectContaining({ tipo: 'cancelacion' }) as unknown,
          },
        ],
      },
    ]);
    hub.bitacora.push({
      id: 'b-caja-1',
      hora: '2099-01-01T00:00:00.000Z',
      por: 'Ana',
      tipo: 'cancelacion',
      texto: 'Cancelación anotada por la caja',
      turnoId: 't1',
    });
    p.bitacora.registrarBitacora('otro', 'Solo en esta página');
    expect((await p.bitacora.leerBitacora({})).map((e) => e.texto)).toEqual([
      'Cancelación anotada por la caja',
      'Solo en esta página',
      'Canceló Hamburguesa (merma)',
    ]);
    hub.caida = true;
    expect((await p.bitacora.leerBitacora({})).map((e) => e.texto)).toEqual([
      'Solo en esta página',
      'Canceló Hamburguesa (merma)',
    ]);
  });

  it('la memoria de la página guarda las últimas 500', async () => {
    const { hub, p } = await conHub(dos());
    hub.responder = () => ({ estado: 'red' });
    for (let i = 0; i < 520; i++) p.bitacora.registrarBitacora('otro', `n${i}`);
    hub.caida = true;
    const leidas = await p.bitacora.leerBitacora({ limite: 10_000 });
    expect(leidas).toHaveLength(500);
    expect(p.bitacora.memoriaDeLaPagina()[0]!.texto).toBe('n519');
    expect(p.bitacora.memoriaDeLaPagina()[499]!.texto).toBe('n20');
  });
});
