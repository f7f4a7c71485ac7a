// The kitchen's reading of the tickets: groups, the traffic light, the steps, the drivers' list, the
// floating button's place, and what the forms make of bad input.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { entregasDeRepartidor, enlaceTelefono, leerMonto } from '../../src/cocina/entregas';
import { leerCampoTarifa } from '../../src/cocina/EditorTarifaTiempo';
import {
  ANTERIOR,
  agruparPedidos,
  indiceCocina,
  ladosEstacion,
  lecturaReloj,
  SIGUIENTE,
  vistaDe,
} from '../../src/cocina/indice';
import {
  acotar,
  CLAVE_POSICION,
  empezarArrastre,
  guardarPosicion,
  leerPosicion,
  moverArrastre,
  posicionPorDefecto,
} from '../../src/cocina/posicion';
import type { Cuenta, Pedido } from '../../src/registro/tipos';
import { cuenta, pedido, registroVacio } from '../soporte';

const HORA = '2025-03-01T16:00:00.000Z';
const T0 = Date.parse(HORA);

describe('grupos de pedidos', () => {
  it.each([
    [
      'dos rondas iguales de una cuenta → una tarjeta ×2',
      [pedido(), pedido({ horaCaptura: '2025-03-01T16:10:00.000Z' })],
      [2],
    ],
    [
      'el mismo platillo en dos cuentas de una mesa → dos tarjetas',
      [pedido(), pedido({ cuentaId: 'c2', cuentaNombre: 'Eva' })],
      [1, 1],
    ],
    [
      'otros detalles, u otro orden de detalles, no se juntan',
      [
        pedido({ detalles: ['sin cebolla', 'nota: bien dorado'] }),
        pedido({ detalles: ['nota: bien dorado', 'sin cebolla'] }),
      ],
      [1, 1],
    ],
    ['otro estado no se junta', [pedido(), pedido({ estado: 'preparando' })], [1, 1]],
    ['un cancelado no cuenta', [pedido(), pedido({ cancelado: true })], [1]],
    ['cantidades se suman', [pedido({ cantidad: 0.5 }), pedido({ cantidad: 2 })], [2.5]],
  ])('%s', (_n, pedidos, cantidades) => {
    expect(agruparPedidos(pedidos).map((g) => g.cantidad)).toEqual(cantidades);
  });

  it('un grupo lleva todos sus ids, la captura más temprana y el primer paquete no vacío', () => {
    const a = pedido({ horaCaptura: '2025-03-01T16:10:00.000Z' });
    const b = pedido({ horaCaptura: '2025-03-01T16:02:00.000Z', dePaquete: 'Combo' });
    const [g] = agruparPedidos([a, b]);
    expect(g).toMatchObject({
      ids: [a.id, b.id],
      horaCaptura: '2025-03-01T16:02:00.000Z',
      dePaquete: 'Combo',
      recuperado: 0,
    });
  });

  it('el índice separa estaciones y estados, cuenta documentos y unidades, y ordena los lados', () => {
    const pedidos = [
      pedido({ horaCaptura: '2025-03-01T16:20:00.000Z', productoNombre: 'Flan' }),
      pedido({ horaCaptura: '2025-03-01T16:05:00.000Z', estado: 'listo', cantidad: 2 }),
      pedido({ estado: 'entregado', horaEntrega: '2025-03-01T16:30:00.000Z', productoNombre: 'Sopa' }),
      pedido({ estado: 'entregado', horaEntrega: '2025-03-01T16:40:00.000Z', productoNombre: 'Arroz' }),
      pedido({ estacionId: 'est-barra', productoNombre: 'Cerveza', estado: 'listo', cantidad: 3 }),
      pedido({ estacionId: 'est-barra', productoNombre: 'Cerveza', estado: 'listo' }),
    ];
    const r = registroVacio({ pedidos });
    const cocina = vistaDe(r, 'est-cocina');
    const { enCurso, historial } = ladosEstacion(cocina);
    expect(enCurso.map((g) => g.productoNombre)).toEqual(['Tacos', 'Flan']);
    expect(historial.map((g) => g.productoNombre)).toEqual(['Arroz', 'Sopa']);
    expect(vistaDe(r, null).unidades.listo).toBe(6);
    expect(vistaDe(r, 'est-barra').documentos.listo).toBe(2);
    expect(vistaDe(r, 'est-barra').grupos.listo).toHaveLength(1);
    expect(vistaDe(r, 'est-nada').grupos.pendiente).toEqual([]);
    // built once per list of tickets
    expect(indiceCocina(r)).toBe(indiceCocina({ ...r }));
  });

  it('tras un cambio en otro pedido, el grupo que no cambió es el mismo objeto (su tarjeta no se redibuja)', () => {
    const a = pedido({ productoNombre: 'Tacos' });
    const b = pedido({ productoNombre: 'Flan' });
    const antes = vistaDe(registroVacio({ pedidos: [a, b] }), 'est-cocina').grupos.pendiente;
    const copia = JSON.parse(JSON.stringify([a, { ...b, estado: 'preparando' }])) as Pedido[];
    const despues = vistaDe(registroVacio({ pedidos: copia }), 'est-cocina');
    expect(despues.grupos.pendiente[0]).toBe(antes[0]);
    expect(despues.grupos.preparando[0]).not.toBe(antes[1]);
  });
});

describe('semáforo y minutos', () => {
  const VERDE = 'rgb(74 222 128)';
  const AMBAR = 'rgb(251 191 36)';
  const ROJO = 'rgb(248 113 113)';
  it.each([
    [9.4, 9, VERDE],
    [9.6, 10, AMBAR],
    [10, 10, AMBAR],
    [12, 12, AMBAR],
    [20, 20, ROJO],
  ])('con tiempos: %s min → %s min, borde y minutos %s', (min, m, color) => {
    expect(lecturaReloj({ estado: 'pendiente', horaCaptura: HORA }, true, T0 + min * 60_000)).toEqual({
      m,
      borde: color,
      colorMinutos: color,
    });
  });

  it.each([
    [
      'sin tiempos a los 12 min: sin borde, minutos normales',
      'pendiente',
      false,
      12,
      { borde: null, colorMinutos: null },
    ],
    ['sin tiempos a los 14 min: aún normales', 'preparando', false, 14, { borde: null, colorMinutos: null }],
    ['sin tiempos a los 15 min: minutos rojos', 'preparando', false, 15, { borde: null, colorMinutos: ROJO }],
    [
      'con tiempos a los 15 min (ámbar): el semáforo manda',
      'pendiente',
      true,
      15,
      { borde: AMBAR, colorMinutos: AMBAR },
    ],
    [
      'listo con tiempos a los 15 min: borde verde, minutos rojos',
      'listo',
      true,
      15,
      { borde: VERDE, colorMinutos: ROJO },
    ],
    ['listo a los 3 min: borde verde, minutos normales', 'listo', false, 3, { borde: VERDE, colorMinutos: null }],
  ] as const)('%s', (_n, estado, conTiempos, min, esperado) => {
    expect(lecturaReloj({ estado, horaCaptura: HORA }, conTiempos, T0 + min * 60_000)).toMatchObject(esperado);
  });

  it('una captura en el futuro (reloj de otra tableta adelantado) cuenta 0 min', () => {
    expect(lecturaReloj({ estado: 'pendiente', horaCaptura: HORA }, true, T0 - 5 * 60_000).m).toBe(0);
  });
});

describe('pasos', () => {
  it.each([
    ['pendiente', 'preparando', '▶ Iniciar', undefined],
    ['preparando', 'listo', '🛎️ Listo', 'pendiente'],
    ['listo', 'entregado', '✅ Entregado', 'preparando'],
    ['entregado', undefined, undefined, 'listo'],
  ] as const)('%s: siguiente %s (%s), anterior %s', (estado, sig, texto, ant) => {
    expect(SIGUIENTE[estado]?.estado).toBe(sig);
    expect(SIGUIENTE[estado]?.texto).toBe(texto);
    expect(ANTERIOR[estado]).toBe(ant);
  });
});

describe('lista del repartidor', () => {
  const entrega = (id: string, estatus: string, repartidor: string | null, extra: Partial<Cuenta> = {}) =>
    cuenta(id, { tipo: 'domicilio', domicilio: { nombre: id, direccion: 'Calle 1', estatus, repartidor }, ...extra });
  it('ve lo que se prepara, lo suyo en camino y lo libre; no lo de otro en camino, ni lo entregado ni lo fusionado', () => {
    const r = registroVacio({
      cuentas: [
        entrega('prep-libre', 'preparando', null),
        entrega('prep-de-otro', 'preparando', 'Beto'),
        entrega('camino-mio', 'en-camino', 'Ana'),
        entrega('camino-otro', 'en-camino', 'Beto'),
        entrega('entregado-mio', 'entregado', 'Ana'),
        entrega('fusionada', 'preparando', null, { estatus: 'fusionada' }),
        cuenta('mesa-normal'),
        cuenta('sin-registro', { tipo: 'domicilio' }),
      ],
    });
    expect(entregasDeRepartidor(r, 'Ana').map((c) => c.id)).toEqual(['prep-libre', 'prep-de-otro', 'camino-mio']);
    expect(entregasDeRepartidor(r, 'Beto').map((c) => c.id)).toEqual(['prep-libre', 'prep-de-otro', 'camino-otro']);
  });

  it.each([
    ['55 1234 5678', 'tel:5512345678'],
    ['+52 (55) 1234-5678', 'tel:+525512345678'],
    ['*51#', 'tel:*51#'],
    ['javascript:alert(1)', 'tel:1'],
    ['', null],
    ['sin teléfono', null],
  ])('enlace de %j → %j', (tel, enlace) => {
    expect(enlaceTelefono(tel)).toBe(enlace);
  });
});

describe('lo tecleado', () => {
  it.each([
    ['40', false, 40],
    ['-5', false, 0],
    ['abc', false, 0],
    ['', false, 0],
    ['', true, null],
    ['  ', true, null],
    ['-1', true, 0],
    ['500', true, 500],
  ])('monto %j (vacío nulo: %s) → %s', (texto, vacioNulo, esperado) => {
    expect(leerMonto(texto, vacioNulo)).toBe(esperado);
  });

  it.each([
    ['porHora', '120.5', 120.5],
    ['porHora', '-10', 0],
    ['porHora', 'x', 0],
    ['redondeoMin', '0', 1],
    ['redondeoMin', '', 1],
    ['redondeoMin', '7.8', 7],
    ['minimoMin', '-3', 0],
    ['minimoMin', 'abc', 0],
    ['minimoMin', '45', 45],
  ] as const)('tarifa %s %j → %s', (campo, texto, esperado) => {
    expect(leerCampoTarifa(campo, texto)).toBe(esperado);
  });
});

describe('lugar del botón de pendientes', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    localStorage.clear();
  });

  it('por defecto: ancho − 76, y al menos 90 desde arriba', () => {
    expect(posicionPorDefecto(1280, 800)).toEqual({ x: 1204, y: 564 });
    expect(posicionPorDefecto(390, 300)).toEqual({ x: 314, y: 90 });
    expect(leerPosicion(1280, 800)).toEqual({ x: 1204, y: 564 });
  });

  it.each([
    ['ilegible', 'no es json'],
    ['sin números', '{"x":"a","y":3}'],
    ['nulo', 'null'],
  ])('un valor guardado %s da el lugar por defecto', (_n, texto) => {
    localStorage.setItem(CLAVE_POSICION, texto);
    expect(leerPosicion(1280, 800)).toEqual({ x: 1204, y: 564 });
  });

  it('el lugar guardado se lee tal cual y se acota al dibujar, sin tocar lo guardado', () => {
    guardarPosicion({ x: 1800, y: 1000 });
    const guardado = leerPosicion(390, 844);
    expect(guardado).toEqual({ x: 1800, y: 1000 });
    expect(acotar(guardado, 390, 844)).toEqual({ x: 328, y: 782 });
    expect(acotar({ x: -40, y: 2 }, 390, 844)).toEqual({ x: 6, y: 6 });
    expect(JSON.parse(localStorage.getItem(CLAVE_POSICION)!)).toEqual({ x: 1800, y: 1000 });
  });

  it('un almacenamiento que falla no rompe nada', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('bloqueado');
      },
      setItem: () => {
        throw new Error('lleno');
      },
    });
    expect(() => guardarPosicion({ x: 1, y: 2 })).not.toThrow();
    expect(leerPosicion(1280, 800)).toEqual({ x: 1204, y: 564 });
  });

  it('no se mueve hasta pasar 4 px (|dx| + |dy|), luego sigue al dedo dentro de la ventana', () => {
    const a = empezarArrastre({ x: 100, y: 100 }, { x: 500, y: 400 });
    const quieto = moverArrastre(a, { x: 102, y: 102 }, 1280, 800);
    expect(quieto).toEqual({ arrastre: a, lugar: { x: 500, y: 400 } });
    const movido = moverArrastre(a, { x: 103, y: 102 }, 1280, 800);
    expect(movido.arrastre.movido).toBe(true);
    expect(movido.lugar).toEqual({ x: 503, y: 402 });
    // once moving, even a return to the start keeps moving (a release there does not open)
    expect(moverArrastre(movido.arrastre, { x: 100, y: 100 }, 1280, 800)).toMatchObject({
      arrastre: { movido: true },
      lugar: { x: 500, y: 400 },
    });
    expect(moverArrastre(movido.arrastre, { x: 2000, y: -500 }, 1280, 800).lugar).toEqual({ x: 1218, y: 6 });
  });
});
