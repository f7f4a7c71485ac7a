// The kitchen's screens driven as staff would on a demo register: a station's cards, bulk steps and
// history, the ready-orders panel, the delivery dialog and panel, the driver's list, table time.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EditorTarifaTiempo } from '../../src/cocina/EditorTarifaTiempo';
import { NuevoDomicilio } from '../../src/cocina/NuevoDomicilio';
import { PanelDomicilio } from '../../src/cocina/PanelDomicilio';
import { PanelPendientes } from '../../src/cocina/PanelPendientes';
import { PanelTiempo } from '../../src/cocina/PanelTiempo';
import { PantallaEntregas } from '../../src/cocina/PantallaEntregas';
import { PantallaEstacion } from '../../src/cocina/PantallaEstacion';
import { destinoPedido, tintaSobre } from '../../src/cocina/TarjetaPedido';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { PantallaComedor } from '../../src/piso/PantallaComedor';
import type { Cuenta, Documento, Estacion, Mesa, Registro } from '../../src/registro/tipos';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { cuenta, linea, pedido, registroVacio, turno } from '../soporte';
import css from '../../src/cocina/cocina.module.css';

const est = (id: string, nombre: string, icono: string, color: string): Estacion => ({
  id,
  nombre,
  icono,
  color,
  kdsActiva: true,
  impresoraActiva: false,
  activa: true,
});
const chuy: Documento = { id: 'e-chuy', nombre: 'Chuy', zonas: ['est-cocina'], activo: true };
const ana: Documento = { id: 'e-ana', nombre: 'Ana', zonas: ['comedor'], activo: true };
const beto: Documento = { id: 'e-beto', nombre: 'Beto', zonas: ['repartidor'], activo: true };
const rita: Documento = { id: 'e-rita', nombre: 'Rita', zonas: ['repartidor'], activo: true };

function poner(cambios: Partial<Registro> = {}, ajustes: Record<string, unknown> = {}): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: {
        id: 'unico',
        operacion: { cuentasPorMesaMax: 3, metodosPago: ['Efectivo'] },
        domicilio: { envio: 35 },
        ...ajustes,
      },
      estaciones: [est('est-cocina', 'Cocina', '🍳', '#f97316'), est('est-barra', 'Barra', '🍹', '#38bdf8')],
      empleados: [chuy, ana, beto, rita],
      turno: turno(),
      mesas: [{ id: 'mesa-a', nombre: '4', orden: 1 }],
      cuentas: [cuenta('c1', { nombre: 'Luis' })],
      ...cambios,
    }),
    modo: 'demo',
  });
}
const r = () => useRegistro.getState().r!;
const pedidoDe = (id: string) => r().pedidos.find((p) => p.id === id)!;
const aviso = () => screen.getByRole('status').textContent;

function montar(pantalla: JSX.Element) {
  return render(
    <>
      {pantalla}
      <ContenedorAvisos />
    </>,
  );
}

const ahora = (min = 0) => new Date(Date.now() - min * 60_000).toISOString();

beforeEach(() => {
  localStorage.clear();
  useSesion.setState({
    pantalla: { n: 'estacion', estacionId: 'est-cocina' },
    empleado: chuy,
    zonaActiva: 'est-cocina',
    carrito: [],
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  act(() => useRegistro.setState({ r: null }));
});

describe('el destino de la tarjeta', () => {
  it.each([
    ['una mesa', '12', 'Luis', { texto: '12', titulo: 'Mesa 12', nombraCuenta: false }],
    ['una mesa con nombre', 'Terraza', 'Luis', { texto: 'Terraza', titulo: 'Terraza', nombraCuenta: false }],
    ['una venta rápida', 'Orden #7', 'Orden #7 · Pepe', { texto: 'Orden #7', titulo: 'Orden #7', nombraCuenta: false }],
    [
      'un domicilio: el nombre del cliente',
      '🛵 Domicilio',
      '🛵 Marisol',
      { texto: '🛵 Marisol', titulo: 'A domicilio: Marisol', nombraCuenta: true },
    ],
    [
      'un domicilio sin nombre',
      '🛵 Domicilio',
      ' ',
      { texto: '🛵 Domicilio', titulo: '🛵 Domicilio', nombraCuenta: false },
    ],
  ])('%s', (_caso, mesaNombre, cuentaNombre, esperado) => {
    expect(destinoPedido({ mesaNombre, cuentaNombre })).toEqual(esperado);
  });

  it.each([
    ['#f97316', '#111'],
    ['#38bdf8', '#111'],
    ['#1e3a8a', '#fff'],
    ['#b00', '#fff'],
    ['naranja', '#111'],
  ])('la tinta sobre %s es %s', (color, tinta) => {
    expect(tintaSobre(color)).toBe(tinta);
  });

  it('en la cabecera, antes del producto; el domicilio no repite al cliente abajo', () => {
    poner({
      pedidos: [
        pedido({ id: 'm1', productoNombre: 'Tacos', mesaNombre: '5', cuentaNombre: 'Luis' }),
        pedido({
          id: 'd1',
          productoNombre: 'Sopa',
          mesaNombre: '🛵 Domicilio',
          cuentaNombre: '🛵 Marisol',
          capturadoPor: 'Ana',
        }),
      ],
    });
    montar(<PantallaEstacion />);
    const mesa = screen.getByRole('article', { name: '1× Tacos' });
    const cabeza = mesa.querySelector(`.${css.tarjetaPedidoCabeza}`)!;
    expect([...cabeza.children].map((n) => n.textContent)).toEqual(['5', '1× Tacos']);
    expect(within(mesa).getByTitle('Mesa 5')).toBeTruthy();
    expect(mesa.textContent).toContain('Luis · Ana');
    const envio = screen.getByRole('article', { name: '1× Sopa' });
    expect(within(envio).getByTitle('A domicilio: Marisol').textContent).toBe('🛵 Marisol');
    expect(envio.textContent!.match(/Marisol/g)).toHaveLength(1);
  });
});

describe('PantallaEstacion', () => {
  it('solo los de su estación: una tarjeta ×2 por dos rondas iguales; los pasos y "↩" mueven todo el grupo', () => {
    poner({
      pedidos: [
        pedido({ id: 'a1', horaCaptura: ahora(3), detalles: ['sin cebolla'] }),
        pedido({ id: 'a2', horaCaptura: ahora(2), detalles: ['sin cebolla'] }),
        pedido({ id: 'b1', horaCaptura: ahora(1), productoNombre: 'Sopa', cuentaId: 'c2', cuentaNombre: 'Eva' }),
        pedido({ id: 'x1', estacionId: 'est-barra', productoNombre: 'Cerveza' }),
        pedido({ id: 'k1', productoNombre: 'Flan', cancelado: true }),
      ],
    });
    montar(<PantallaEstacion />);
    expect(screen.getByRole('heading', { name: '🍳 Cocina' })).toBeTruthy();
    expect(screen.getByText('Chuy · solo se muestran los productos de esta estación')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'En curso · 2' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.queryByText(/Cerveza/)).toBeNull();
    expect(screen.queryByText(/Flan/)).toBeNull();
    const tacos = screen.getByRole('article', { name: '2× Tacos' });
    expect(within(tacos).getByText('sin cebolla')).toBeTruthy();
    expect(within(tacos).queryByRole('button', { name: 'Regresar al estado anterior' })).toBeNull();

    fireEvent.click(within(tacos).getByRole('button', { name: '▶ Iniciar' }));
    expect([pedidoDe('a1').estado, pedidoDe('a2').estado, pedidoDe('b1').estado]).toEqual([
      'preparando',
      'preparando',
      'pendiente',
    ]);
    const enMarcha = screen.getByRole('article', { name: '2× Tacos' });
    expect(within(enMarcha).getByText('Preparando')).toBeTruthy();
    fireEvent.click(within(enMarcha).getByRole('button', { name: 'Regresar al estado anterior' }));
    expect(pedidoDe('a1')).toMatchObject({ estado: 'pendiente', horaInicio: null });
  });

  it('sin turno lo avisa; sin pedidos, todo al día; una estación que no existe no muestra nada', () => {
    poner({ turno: null });
    const { unmount } = montar(<PantallaEstacion />);
    expect(screen.getByText('⛔ Sin turno abierto: no llegarán pedidos.')).toBeTruthy();
    expect(screen.getByText('Sin pedidos en curso — todo al día')).toBeTruthy();
    unmount();
    act(() => useSesion.setState({ pantalla: { n: 'estacion', estacionId: 'est-borrada' } }));
    const otro = montar(<PantallaEstacion />);
    expect(otro.container.querySelector('main')).toBeNull();
  });

  it('"✅ Entregar todos" con grupos de 2, 1 y 1 entrega 4 productos', () => {
    poner({
      pedidos: [
        pedido({ id: 'a', cantidad: 2 }),
        pedido({ id: 'b', productoNombre: 'Sopa' }),
        pedido({ id: 'c', productoNombre: 'Arroz', estado: 'listo' }),
      ],
    });
    montar(<PantallaEstacion />);
    fireEvent.click(screen.getByRole('button', { name: '✅ Entregar todos (4)' }));
    expect(aviso()).toBe('✅ 4 producto(s) entregados');
    expect(r().pedidos.map((p) => p.estado)).toEqual(['entregado', 'entregado', 'entregado']);
    expect(screen.getByText('Sin pedidos en curso — todo al día')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Historial · 3' })).toBeTruthy();
  });

  it('seleccionando: tocar alterna, los botones de la tarjeta se apagan, "Todos" y "🛎️ Listos" marcan y salen', () => {
    poner({
      pedidos: [
        pedido({ id: 'a', cantidad: 2 }),
        pedido({ id: 'b', productoNombre: 'Sopa' }),
        pedido({ id: 'c', productoNombre: 'Arroz', horaCaptura: ahora(1) }),
      ],
    });
    montar(<PantallaEstacion />);
    fireEvent.click(screen.getByRole('button', { name: '☑ Seleccionar productos' }));
    expect(screen.getByText('Toca las tarjetas que quieras marcar')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '✅ Entregar' }));
    expect(aviso()).toBe('No hay nada seleccionado');

    const sopa = screen.getByRole('article', { name: '1× Sopa' });
    expect((within(sopa).getByRole('button', { name: '▶ Iniciar' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(sopa);
    expect((within(sopa).getByRole('checkbox') as HTMLInputElement).checked).toBe(true);
    expect(screen.getByText('1 producto(s) seleccionados')).toBeTruthy();
    fireEvent.click(sopa);
    expect(screen.getByText('Toca las tarjetas que quieras marcar')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Todos' }));
    expect(screen.getByText('4 producto(s) seleccionados')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '🛎️ Listos' }));
    expect(aviso()).toBe('🛎️ 4 producto(s) marcados como listos');
    expect(r().pedidos.map((p) => p.estado)).toEqual(['listo', 'listo', 'listo']);
    expect(screen.getByRole('button', { name: '☑ Seleccionar productos' })).toBeTruthy();
    expect(screen.getAllByRole('button', { name: '✅ Entregado' })).toHaveLength(3);
  });

  it('historial con tiempos de producción: "salió en", "⟲ Recuperar" regresa la orden y la cuenta', () => {
    const entregado = {
      estado: 'entregado' as const,
      horaCaptura: ahora(30),
      horaInicio: ahora(28),
      horaListo: ahora(18),
      horaEntrega: ahora(15),
    };
    poner(
      { pedidos: [pedido({ id: 'a', ...entregado, dePaquete: 'Combo' })] },
      { funciones: { tiemposProduccion: true } },
    );
    montar(<PantallaEstacion />);
    fireEvent.click(screen.getByRole('button', { name: 'Historial · 1' }));
    const fila = screen.getByRole('listitem', { name: '1× Tacos' });
    expect(within(fila).getByText('1× Tacos · 🧩 Combo')).toBeTruthy();
    expect(within(fila).getByText(/^Mesa 4 \(Luis\) · Ana · capturó .* · entregó .* · salió en 12 min$/)).toBeTruthy();
    expect(within(fila).queryByRole('button', { name: 'Regresar a Listo' })).toBeNull();
    fireEvent.click(within(fila).getByRole('button', { name: '⟲ Recuperar' }));
    expect(aviso()).toBe('⟲ Tacos regresó a la pantalla');
    expect(pedidoDe('a')).toMatchObject({ estado: 'preparando', recuperado: 1, horaEntrega: null, horaListo: null });
    const tarjeta = screen.getByRole('article', { name: '1× Tacos' });
    expect(within(tarjeta).getByText('⟲ ORDEN RECUPERADA')).toBeTruthy();
    expect(within(tarjeta).getByText(/· en preparación 0 min$/)).toBeTruthy();

    act(() => useRegistro.setState({ r: { ...r(), pedidos: r().pedidos.map((p) => ({ ...p, recuperado: 2 })) } }));
    expect(screen.getByText('⟲ ORDEN RECUPERADA (2 veces)')).toBeTruthy();
  });

  it('historial sin tiempos: "↩" la regresa a Listo; vacío, lo explica', () => {
    poner({ pedidos: [pedido({ id: 'a', estado: 'entregado', horaListo: ahora(5), horaEntrega: ahora(4) })] });
    montar(<PantallaEstacion />);
    fireEvent.click(screen.getByRole('button', { name: 'Historial · 1' }));
    expect(screen.queryByRole('button', { name: '⟲ Recuperar' })).toBeNull();
    expect(screen.queryByText(/salió en/)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Regresar a Listo' }));
    expect(pedidoDe('a')).toMatchObject({ estado: 'listo', horaEntrega: null });
    expect(screen.getByText('Aún no hay entregados este turno. El historial se limpia al cerrar turno.')).toBeTruthy();
  });

  it('cada 30 s avanzan los minutos y el semáforo', () => {
    vi.useFakeTimers({ now: Date.parse('2025-03-01T16:09:20.000Z') });
    poner({ pedidos: [pedido({ id: 'a' })] }, { funciones: { tiemposProduccion: true } });
    montar(<PantallaEstacion />);
    const tarjeta = screen.getByRole('article', { name: '1× Tacos' });
    const minutos = () => tarjeta.querySelector('.minutos')!;
    expect(minutos().textContent).toBe('9 min');
    expect(tarjeta.style.borderLeft).toContain('rgb(74 222 128)');
    act(() => {
      vi.advanceTimersByTime(29_000);
    });
    expect(minutos().textContent).toBe('9 min');
    act(() => {
      vi.advanceTimersByTime(1_000);
    });
    expect(minutos().textContent).toBe('10 min');
    expect(tarjeta.style.borderLeft).toContain('rgb(251 191 36)');
  });
});

describe('PanelPendientes', () => {
  const abrir = () => {
    const b = screen.getByRole('button', { name: /Panel de pendientes/ });
    fireEvent.pointerDown(b, { clientX: 10, clientY: 10, pointerId: 1 });
    fireEvent.pointerUp(b, { clientX: 11, clientY: 12, pointerId: 1 });
  };

  it('sin turno no hay botón, pero pide permiso de avisos si aún no se decidió', () => {
    const pedir = vi.fn(async () => 'denied');
    vi.stubGlobal('Notification', { permission: 'default', requestPermission: pedir });
    poner({ turno: null });
    montar(<PanelPendientes />);
    expect(screen.queryByRole('button', { name: /Panel de pendientes/ })).toBeNull();
    expect(pedir).toHaveBeenCalledTimes(1);
  });

  it('la insignia cuenta unidades listas; abre en "Listos", cuenta documentos por estado y busca', () => {
    vi.stubGlobal('Notification', { permission: 'granted', requestPermission: vi.fn() });
    poner({
      pedidos: [
        pedido({ estado: 'listo', cantidad: 2, mesaNombre: 'Terraza', capturadoPor: 'Ana' }),
        pedido({
          estado: 'listo',
          estacionId: 'est-barra',
          productoNombre: 'Cerveza',
          mesaNombre: '7',
          capturadoPor: 'Beto',
        }),
        pedido({ estado: 'pendiente', productoNombre: 'Sopa' }),
        pedido({ estado: 'listo', productoNombre: 'Flan', cancelado: true }),
      ],
    });
    montar(<PanelPendientes />);
    expect(screen.getByLabelText('3 listos').textContent).toBe('3');
    abrir();
    const panel = within(screen.getByRole('dialog', { name: 'Panel de pendientes' }));
    expect(panel.getByRole('tab', { name: '🛎️ Listos' }).getAttribute('aria-selected')).toBe('true');
    expect(panel.getByRole('tab', { name: '🛎️ Listos' }).textContent).toContain('2');
    expect(panel.getByRole('tab', { name: '⏳ Pendientes' }).textContent).toContain('1');
    expect(panel.getByText('2× Tacos')).toBeTruthy();
    expect(panel.getByText('1× Cerveza')).toBeTruthy();

    fireEvent.change(panel.getByPlaceholderText('🔎 Buscar por mesa, producto o mesero…'), {
      target: { value: 'terr' },
    });
    expect(panel.queryByText('1× Cerveza')).toBeNull();
    expect(panel.getByText('2× Tacos')).toBeTruthy();
    fireEvent.change(panel.getByPlaceholderText('🔎 Buscar por mesa, producto o mesero…'), {
      target: { value: 'BETO' },
    });
    expect(panel.getByText('1× Cerveza')).toBeTruthy();
    expect(panel.getByRole('tab', { name: '🛎️ Listos' }).textContent).toContain('2');

    fireEvent.click(panel.getByRole('button', { name: '🍳 Cocina' }));
    expect(panel.getByText('Nada listo por ahora')).toBeTruthy();
    fireEvent.click(panel.getByRole('tab', { name: '⏳ Pendientes' }));
    expect(panel.getByText('Nada pendiente por ahora')).toBeTruthy();
    fireEvent.click(panel.getByRole('tab', { name: '🔥 En preparación' }));
    expect(panel.getByText('Nada preparando por ahora')).toBeTruthy();

    fireEvent.click(panel.getByRole('button', { name: 'Cerrar panel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('arrastrar más de 4 px mueve y guarda el lugar sin abrir', () => {
    vi.stubGlobal('Notification', undefined);
    poner();
    montar(<PanelPendientes />);
    const b = screen.getByRole('button', { name: /Panel de pendientes/ });
    const x0 = parseFloat(b.style.left);
    const y0 = parseFloat(b.style.top);
    fireEvent.pointerDown(b, { clientX: 100, clientY: 100, pointerId: 1 });
    fireEvent.pointerMove(b, { clientX: 60, clientY: 50, pointerId: 1 });
    fireEvent.pointerUp(b, { clientX: 60, clientY: 50, pointerId: 1 });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(JSON.parse(localStorage.getItem('velantro-panel-pos')!)).toEqual({ x: x0 - 40, y: y0 - 50 });
    expect(b.style.left).toBe(`${x0 - 40}px`);
  });
});

describe('venta rápida y domicilio desde el comedor', () => {
  it('la venta rápida abre "Orden #n" y va a capturar; sin turno lo pide', () => {
    useSesion.setState({ pantalla: { n: 'comedor' }, empleado: ana });
    poner({ turno: null }, { funciones: { servicioRapido: true } });
    montar(<PantallaComedor />);
    fireEvent.click(screen.getByRole('button', { name: '🧾 Venta rápida' }));
    expect(aviso()).toBe('Primero abre el turno');
    act(() => useRegistro.setState({ r: { ...r(), turno: turno({ ordenRapidoSiguiente: 4 }) } }));
    fireEvent.click(screen.getByRole('button', { name: '🧾 Venta rápida' }));
    const nueva = r().cuentas.find((c) => c.tipo === 'rapido')!;
    expect(nueva).toMatchObject({ nombre: 'Orden #4', creadaPor: 'Ana', mesaId: 'mesa-mostrador' });
    expect(useSesion.getState().pantalla).toEqual({ n: 'selector', mesaId: 'mesa-mostrador', cuentaId: nueva.id });
  });

  it('NuevoDomicilio pide nombre y dirección, y abre con el envío de los ajustes y "Paga con" vacío nulo', () => {
    useSesion.setState({ empleado: ana });
    poner();
    const alAbrir = vi.fn();
    montar(<NuevoDomicilio cerrar={() => {}} alAbrir={alAbrir} />);
    const d = within(screen.getByRole('dialog', { name: '🛵 Pedido a domicilio' }));
    const confirmar = () => fireEvent.click(d.getByRole('button', { name: 'Abrir pedido y capturar' }));
    expect((d.getByLabelText('Cargo de envío') as HTMLInputElement).value).toBe('35');
    confirmar();
    expect(aviso()).toBe('¿A nombre de quién?');
    fireEvent.change(d.getByLabelText('Nombre'), { target: { value: '  Marta ' } });
    fireEvent.change(d.getByLabelText('Dirección'), { target: { value: '   ' } });
    confirmar();
    expect(aviso()).toBe('Escribe la dirección de entrega');
    fireEvent.change(d.getByLabelText('Dirección'), { target: { value: 'Roble 12, Centro ' } });
    fireEvent.change(d.getByPlaceholderText('Entre calles, color de la casa…'), { target: { value: 'Casa azul' } });
    fireEvent.change(d.getByLabelText('Teléfono'), { target: { value: '55 1234 5678' } });
    confirmar();
    const c = r().cuentas.find((x) => x.tipo === 'domicilio')!;
    expect(alAbrir).toHaveBeenCalledWith('mesa-domicilio', c.id);
    expect(c.nombre).toBe('🛵 Marta');
    expect(c.domicilio).toMatchObject({
      nombre: 'Marta',
      direccion: 'Roble 12, Centro',
      referencias: 'Casa azul',
      envio: 35,
      pagaCon: null,
      repartidor: null,
      estatus: 'preparando',
    });
    expect(r().lineas.find((l) => l.cuentaId === c.id)).toMatchObject({ productoId: '__envio', precio: 35 });
  });

  it('NuevoDomicilio: un envío negativo es 0 y sin turno no abre', () => {
    poner({ turno: null });
    montar(<NuevoDomicilio cerrar={() => {}} alAbrir={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Abrir pedido y capturar' }));
    expect(aviso()).toBe('Primero abre el turno');
    act(() => useRegistro.setState({ r: { ...r(), turno: turno() } }));
    fireEvent.change(screen.getByLabelText('Nombre'), { target: { value: 'Marta' } });
    fireEvent.change(screen.getByLabelText('Dirección'), { target: { value: 'Roble 12' } });
    fireEvent.change(screen.getByLabelText('Cargo de envío'), { target: { value: '-20' } });
    fireEvent.change(screen.getByLabelText('Paga con (para el cambio)'), { target: { value: '500' } });
    fireEvent.click(screen.getByRole('button', { name: 'Abrir pedido y capturar' }));
    const c = r().cuentas.find((x) => x.tipo === 'domicilio')!;
    expect(c.domicilio).toMatchObject({ envio: 0, pagaCon: 500 });
    expect(r().lineas.filter((l) => l.cuentaId === c.id)).toEqual([]);
  });
});

const domicilio = (d: Record<string, unknown>): Partial<Registro> => ({
  mesas: [{ id: 'mesa-domicilio', nombre: 'Domicilio', orden: 1, especial: 'domicilio' }],
  cuentas: [
    cuenta('d1', {
      mesaId: 'mesa-domicilio',
      nombre: '🛵 Marta',
      tipo: 'domicilio',
      domicilio: {
        nombre: 'Marta',
        telefono: '55 1234 5678',
        direccion: 'Roble 12',
        referencias: 'Casa azul',
        envio: 0,
        pagaCon: 500,
        repartidor: null,
        estatus: 'preparando',
        horaSalida: null,
        horaEntrega: null,
        ...d,
      },
    }),
  ],
  lineas: [linea('d1', 'Pizza', 320)],
});

function CuentaViva(p: { id: string; children: (c: Cuenta) => JSX.Element }) {
  const c = useRegistro((s) => s.r?.cuentas.find((x) => x.id === p.id));
  return c ? p.children(c) : null;
}

describe('PanelDomicilio', () => {
  it('preparando → en camino con el repartidor elegido → entregado', () => {
    useSesion.setState({ empleado: ana });
    poner(domicilio({}));
    montar(<CuentaViva id="d1">{(c) => <PanelDomicilio cuenta={c} />}</CuentaViva>);
    expect(screen.getByText('📍 Roble 12')).toBeTruthy();
    expect(screen.getByText('📞 55 1234 5678 · paga con $500.00 → cambio $180.00')).toBeTruthy();
    expect(screen.getByText('🍳 Preparando')).toBeTruthy();
    const selector = screen.getByLabelText('Repartidor') as HTMLSelectElement;
    expect([...selector.options].map((o) => o.text)).toEqual(['¿Quién lo lleva?', 'Beto', 'Rita', 'Ana']);
    expect(selector.value).toBe('Beto');

    fireEvent.change(selector, { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: '🛵 Salió a entregar' }));
    expect(aviso()).toBe('Elige quién lo lleva');
    expect(r().cuentas[0]!.domicilio!.estatus).toBe('preparando');

    fireEvent.change(selector, { target: { value: 'Rita' } });
    fireEvent.click(screen.getByRole('button', { name: '🛵 Salió a entregar' }));
    expect(r().cuentas[0]!.domicilio).toMatchObject({ estatus: 'en-camino', repartidor: 'Rita' });
    expect(screen.getByText(/^Lo lleva Rita · salió \d\d:\d\d/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '✅ Entregado' }));
    expect(screen.getByText(/^Entregado a las .* por Rita\. Cóbralo contra entrega con «Pagar»\.$/)).toBeTruthy();
  });

  it('el repartidor ya guardado queda preseleccionado; sin "paga con" no hay cambio', () => {
    poner(domicilio({ repartidor: 'Rita', pagaCon: null, telefono: '' }));
    montar(<CuentaViva id="d1">{(c) => <PanelDomicilio cuenta={c} />}</CuentaViva>);
    expect((screen.getByLabelText('Repartidor') as HTMLSelectElement).value).toBe('Rita');
    expect(screen.getByText('📞 —')).toBeTruthy();
  });
});

describe('PantallaEntregas', () => {
  it('"🛵 Me lo llevo" lo hace suyo; otro repartidor deja de verlo; "📞 Llamar" marca solo los dígitos', () => {
    useSesion.setState({ pantalla: { n: 'entregas' }, empleado: beto });
    poner(domicilio({}));
    const { unmount } = montar(<PantallaEntregas />);
    const tarjeta = within(screen.getByRole('article', { name: 'Marta' }));
    expect(tarjeta.getByText('📞 55 1234 5678 · cobrar $320.00 · paga con $500.00')).toBeTruthy();
    expect(tarjeta.getByRole('link', { name: '📞 Llamar' }).getAttribute('href')).toBe('tel:5512345678');
    fireEvent.click(tarjeta.getByRole('button', { name: '🛵 Me lo llevo' }));
    expect(r().cuentas[0]!.domicilio).toMatchObject({ estatus: 'en-camino', repartidor: 'Beto' });
    expect(tarjeta.getByText('🛵 En camino')).toBeTruthy();
    unmount();

    act(() => useSesion.setState({ empleado: rita }));
    const otra = montar(<PantallaEntregas />);
    expect(screen.getByText('No hay pedidos por entregar')).toBeTruthy();
    otra.unmount();

    act(() => useSesion.setState({ empleado: beto }));
    montar(<PantallaEntregas />);
    fireEvent.click(screen.getByRole('button', { name: '✅ Entregado' }));
    expect(r().cuentas[0]!.domicilio!.estatus).toBe('entregado');
    expect(screen.getByText('No hay pedidos por entregar')).toBeTruthy();
  });
});

describe('PanelTiempo', () => {
  const billar: Mesa = {
    id: 'mesa-b',
    nombre: 'Billar',
    orden: 2,
    tarifaTiempo: { porHora: 100, redondeoMin: 15, minimoMin: 30 },
  };

  it('tarifa 100/15/30: 10 min cobran $50.00, 31 $75.00, 61 ("1 h 1 min") $125.00; la pausa detiene', () => {
    vi.useFakeTimers({ now: Date.parse('2025-03-01T20:00:00.000Z') });
    useSesion.setState({ empleado: ana });
    poner({ mesas: [billar], cuentas: [cuenta('c1', { mesaId: 'mesa-b' })] });
    montar(<CuentaViva id="c1">{(c) => <PanelTiempo cuenta={c} mesa={billar} />}</CuentaViva>);
    expect(screen.getByText('⏱ Mesa de juego · $100.00 por hora')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '▶ Iniciar tiempo' }));
    const panel = screen.getByRole('region', { name: 'Tiempo de mesa' });
    const cobro = () => panel.querySelector('.nota')!.textContent;
    expect(panel.textContent).toContain('0 min · corriendo');

    act(() => {
      vi.advanceTimersByTime(10 * 60_000);
    });
    expect(cobro()).toBe('Se cobra 30 min = $50.00 (mínimo 30 min, bloques de 15 min)');
    act(() => {
      vi.advanceTimersByTime(21 * 60_000);
    });
    expect(cobro()).toBe('Se cobra 45 min = $75.00 (mínimo 30 min, bloques de 15 min)');
    act(() => {
      vi.advanceTimersByTime(30 * 60_000);
    });
    expect(panel.textContent).toContain('1 h 1 min · corriendo');
    expect(cobro()).toBe('Se cobra 1 h 15 min = $125.00 (mínimo 30 min, bloques de 15 min)');

    fireEvent.click(screen.getByRole('button', { name: '⏸ Pausar' }));
    act(() => {
      vi.advanceTimersByTime(20 * 60_000);
    });
    expect(panel.textContent).toContain('1 h 1 min · en pausa');
    fireEvent.click(screen.getByRole('button', { name: '⏹ Terminar' }));
    expect(aviso()).toBe('Tiempo cobrado: $125.00');
    expect(panel.textContent).toContain('1 h 1 min · terminado');
    expect(screen.queryByRole('button', { name: '▶ Reanudar' })).toBeNull();
    expect(r().lineas.find((l) => l.productoId === '__tiempo')).toMatchObject({
      nombreProducto: 'Tiempo de mesa (1 h 15 min)',
      precio: 125,
    });
  });

  it('una mesa sin tarifa rechaza el inicio con un aviso', () => {
    poner({ mesas: [{ id: 'mesa-a', nombre: '4', orden: 1 }] });
    montar(<CuentaViva id="c1">{(c) => <PanelTiempo cuenta={c} mesa={billar} />}</CuentaViva>);
    fireEvent.click(screen.getByRole('button', { name: '▶ Iniciar tiempo' }));
    expect(aviso()).toBe('Esta mesa no cobra por tiempo');
  });
});

describe('EditorTarifaTiempo', () => {
  it('encendido pone la actual o la de fábrica; apagado null; lo ilegible es el mínimo permitido', () => {
    const poner = vi.fn();
    const { rerender } = render(<EditorTarifaTiempo valor={null} poner={poner} />);
    expect(screen.queryByLabelText('$ por hora')).toBeNull();
    fireEvent.click(screen.getByRole('switch', { name: /Mesa de juego \(cobro por tiempo\)/ }));
    expect(poner).toHaveBeenLastCalledWith({ porHora: 100, redondeoMin: 15, minimoMin: 30 });

    rerender(<EditorTarifaTiempo valor={{ porHora: 80, redondeoMin: 10, minimoMin: 20 }} poner={poner} />);
    fireEvent.change(screen.getByLabelText('$ por hora'), { target: { value: '-4' } });
    expect(poner).toHaveBeenLastCalledWith({ porHora: 0, redondeoMin: 10, minimoMin: 20 });
    fireEvent.change(screen.getByLabelText('Bloques (min)'), { target: { value: '' } });
    expect(poner).toHaveBeenLastCalledWith({ porHora: 80, redondeoMin: 1, minimoMin: 20 });
    fireEvent.change(screen.getByLabelText('Mínimo (min)'), { target: { value: '12.7' } });
    expect(poner).toHaveBeenLastCalledWith({ porHora: 80, redondeoMin: 10, minimoMin: 12 });
    fireEvent.click(screen.getByRole('switch'));
    expect(poner).toHaveBeenLastCalledWith(null);
  });
});
