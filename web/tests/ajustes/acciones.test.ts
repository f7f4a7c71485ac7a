// The settings writer: which changes leave a log entry, and that members a screen does not show survive.
import { afterEach, describe, expect, it } from 'vitest';
import type { Ajustes } from '../../src/registro/tipos';
import { cerrar, fixture, montar, type Pagina } from '../acciones/montaje';

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
});

const SEG = 'Cambió la seguridad (código de autorización o qué acciones lo piden)';
const base = (extra: Partial<Ajustes> = {}) =>
  fixture({
    ajustes: {
      id: 'unico',
      negocio: { nombreComercial: 'Prueba' },
      inventarioActivo: false,
      seguridad: { codigoAutorizacion: 'x', pide: { cancelar: true, descuento: true } },
      ...extra,
    },
  });

describe('guardarAjustes', () => {
  it.each<[string, Partial<Ajustes>, (a: Ajustes) => void, [string, string][]]>([
    ['nada que registrar', {}, (a) => (a.negocio = { nombreComercial: 'Otro' }), []],
    ['enciende el inventario', {}, (a) => (a.inventarioActivo = true), [['inventario', 'Encendió el inventario']]],
    [
      'apaga el inventario',
      { inventarioActivo: true },
      (a) => (a.inventarioActivo = false),
      [['inventario', 'APAGÓ el inventario']],
    ],
    [
      'sin funciones guardadas, una nueva',
      {},
      (a) => (a.funciones = { clientes: true }),
      [['ajustes', 'Encendió la función «clientes»']],
    ],
    ['el valor de fábrica escrito no cuenta', {}, (a) => (a.funciones = { tipoCambio: true }), []],
    [
      'apaga una que viene encendida de fábrica',
      {},
      (a) => (a.funciones = { tipoCambio: false }),
      [['ajustes', 'Apagó la función «tipoCambio»']],
    ],
    [
      'varias en el orden de fábrica, luego las propias',
      { funciones: { rara: true } },
      (a) => (a.funciones = { metas: true, clientes: true, rara: false }),
      [
        ['ajustes', 'Encendió la función «clientes»'],
        ['ajustes', 'Encendió la función «metas»'],
        ['ajustes', 'Apagó la función «rara»'],
      ],
    ],
    [
      'una acción protegida',
      {},
      (a) => ((a.seguridad as { pide: Record<string, boolean> }).pide.dividir = true),
      [['ajustes', SEG]],
    ],
    [
      'otro código de autorización',
      {},
      (a) => ((a.seguridad as Record<string, unknown>).codigoAutorizacion = 'y'),
      [['ajustes', SEG]],
    ],
    [
      'todo a la vez, en orden',
      {},
      (a) => {
        a.seguridad = {};
        a.funciones = { antifraude: true };
        a.inventarioActivo = true;
      },
      [
        ['inventario', 'Encendió el inventario'],
        ['ajustes', 'Encendió la función «antifraude»'],
        ['ajustes', SEG],
      ],
    ],
  ])('%s', async (_n, extra, cambio, esperado) => {
    p = await montar(base(extra));
    const { cambiarAjustes } = await import('../../src/ajustes/acciones');
    cambiarAjustes(cambio);
    await p.listo();
    expect((await p.log()).map((e) => [e.tipo, e.texto])).toEqual(esperado);
  });

  it('reemplaza el documento entero y conserva lo que la pantalla no toca', async () => {
    p = await montar(base({ ticket: { folioSiguiente: 9 }, atajos: [{ tecla: 'F2', accion: 'comedor' }] }));
    const { guardarAjustes } = await import('../../src/ajustes/acciones');
    const nuevos = { ...p.r.ajustes, negocio: { nombreComercial: 'Nuevo' } };
    guardarAjustes(nuevos);
    nuevos.negocio = { nombreComercial: 'mutado después' };
    await p.listo();
    expect(p.r.ajustes).toMatchObject({
      negocio: { nombreComercial: 'Nuevo' },
      ticket: { folioSiguiente: 9 },
      atajos: [{ tecla: 'F2', accion: 'comedor' }],
    });
    const { ponerInterruptor } = await import('../../src/personal/comedor');
    ponerInterruptor('mapaActivo', true);
    await p.listo();
    expect(p.r.ajustes).toMatchObject({
      mapaActivo: true,
      negocio: { nombreComercial: 'Nuevo' },
      ticket: { folioSiguiente: 9 },
    });
  });

  it('con la caja, sube el documento completo como la fila «unico»', async () => {
    const { hubFalso } = await import('../acciones/montaje');
    const hub = hubFalso(base());
    p = await montar(base(), hub);
    const { cambiarAjustes } = await import('../../src/ajustes/acciones');
    cambiarAjustes((a) => (a.capturaMesero = { activo: true, pideCodigo: false }));
    await p.listo();
    const op = hub.recibidas.flatMap((e) => e.ops).find((o) => o.tabla === 'ajustes' && o.tipo === 'upsert');
    expect(op && 'filas' in op ? op.filas.map((f) => f.id) : null).toEqual(['unico']);
    expect(hub.servidor.ajustes).toMatchObject({
      capturaMesero: { activo: true },
      negocio: { nombreComercial: 'Prueba' },
      seguridad: { pide: { cancelar: true } },
    });
  });
});
