// The floor screens driven as staff would, on a demo register (no hub): the home screen's logins,
// the service door, the sales panel, the time clock's verification, and the dining room's bar and
// placing chooser, the table screen's account limit.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { PantallaChecador } from '../../src/piso/PantallaChecador';
import { PantallaComedor } from '../../src/piso/PantallaComedor';
import { PantallaInicio } from '../../src/piso/PantallaInicio';
import { PantallaMesa } from '../../src/piso/PantallaMesa';
import type { Documento, Mesa, Registro } from '../../src/registro/tipos';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { guardarSesion } from '../../src/sincro/sesiones';
import { cuenta, registroVacio, turno } from '../soporte';

const ana: Documento = { id: 'e-ana', nombre: 'Ana', codigo: '1111', zonas: ['comedor'], activo: true };
const beto: Documento = { id: 'e-beto', nombre: 'Beto', codigo: '2222', zonas: ['comedor'], activo: true };
const cocina: Documento = { id: 'e-coc', nombre: 'Chuy', codigo: '3333', zonas: ['est-cocina'], activo: true };
const dueno: Documento = { id: 'e-dueno', nombre: 'Dueño', codigo: '4444', zonas: [], esDueno: true, activo: true };
const gerente: Documento = { id: 'e-fer', nombre: 'Fer', codigo: '5555', zonas: ['admin'], activo: true };

const mesa = (id: string, nombre: string, extra: Partial<Mesa> = {}): Mesa => ({
  id,
  nombre,
  orden: 1,
  guardada: true,
  abiertaPor: null,
  ...extra,
});

function poner(cambios: Partial<Registro> = {}, ajustes: Record<string, unknown> = {}): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: {
        id: 'unico',
        negocio: { nombreComercial: 'La Fonda' },
        codigoPanelVentas: '7777',
        operacion: { cuentasPorMesaMax: 2, metodosPago: ['Efectivo', 'Tarjeta'] },
        ...ajustes,
      },
      empleados: [ana, beto, cocina, dueno, gerente],
      ...cambios,
    }),
    modo: 'demo',
  });
}

function teclear(codigo: string): void {
  const pad = screen.getAllByRole('dialog').at(-1)!;
  for (const d of codigo) fireEvent.click(within(pad).getByRole('button', { name: d }));
  fireEvent.click(within(pad).getByRole('button', { name: 'Aceptar' }));
}

async function errorDelPad(texto: string) {
  expect((await screen.findByRole('alert')).textContent).toBe(texto);
}

function montar(pantalla: JSX.Element) {
  return render(
    <>
      {pantalla}
      <ContenedorAvisos />
    </>,
  );
}

beforeEach(() => {
  localStorage.clear();
  useSesion.setState({ pantalla: { n: 'inicio' }, empleado: null, zonaActiva: null });
});
afterEach(() => {
  vi.useRealTimers();
  history.replaceState(null, '', '/');
  act(() => useRegistro.setState({ r: null }));
});

describe('PantallaInicio', () => {
  it('una tarjeta sin sesión abre el teclado titulado con su nombre; quien no tiene la zona no entra; quien sí, entra', async () => {
    poner();
    montar(<PantallaInicio />);
    fireEvent.click(screen.getByRole('button', { name: /Comedor/ }));
    const pad = screen.getByRole('dialog', { name: 'Comedor' });
    expect(within(pad).getByText('Entra con tu código · queda abierto 12 horas en este aparato')).toBeTruthy();
    teclear('3333');
    await errorDelPad('Chuy no tiene acceso aquí');
    teclear('9999');
    await errorDelPad('Código no reconocido');
    teclear('1111');
    await waitFor(() => expect(useSesion.getState().pantalla).toEqual({ n: 'comedor' }));
    expect(useSesion.getState()).toMatchObject({ zonaActiva: 'comedor', empleado: { id: 'e-ana' } });
  });

  it('con el checador exigido, la sesión guardada de quien no checó abre el teclado con el aviso y su código no pasa; el dueño sí', async () => {
    poner({}, { checador: { activo: true, verificacion: 'ninguna', exigeParaCapturar: true } });
    guardarSesion('comedor', 'e-ana');
    montar(<PantallaInicio />);
    fireEvent.click(screen.getByRole('button', { name: /^Comedor/ }));
    expect(
      screen.getByText(
        '⛔ Ana no ha registrado su entrada. Teclea el código de quien va a capturar (el dueño siempre puede entrar).',
      ),
    ).toBeTruthy();
    teclear('1111');
    await errorDelPad(
      'Ana no ha registrado su entrada. Ve a «Registra tu entrada / salida» y márcala para poder capturar.',
    );
    expect(useSesion.getState().pantalla.n).toBe('inicio');
    teclear('4444');
    await waitFor(() => expect(useSesion.getState().pantalla.n).toBe('comedor'));
  });

  it('una sesión vigente entra sin código; la tarjeta del checador abre el checador', () => {
    poner({}, { checador: { activo: true, exigeParaCapturar: false } });
    guardarSesion('comedor', 'e-beto');
    montar(<PantallaInicio />);
    fireEvent.click(screen.getByRole('button', { name: /Registra tu entrada/ }));
    expect(useSesion.getState().pantalla.n).toBe('checador');
    fireEvent.click(screen.getByRole('button', { name: /^Comedor/ }));
    expect(useSesion.getState()).toMatchObject({ pantalla: { n: 'comedor' }, empleado: { id: 'e-beto' } });
  });

  it.each([
    ['la dirección termina en #ADMIN', () => history.replaceState(null, '', '/#ADMIN')],
    ['el logo se sostiene 3 s', null],
  ])('la puerta de servicio se abre cuando %s y al cerrarla se va el fragmento', async (_n, antes) => {
    poner();
    antes?.();
    vi.useFakeTimers();
    montar(<PantallaInicio />);
    if (!antes) {
      const logo = screen.getByTestId('logo-inicio');
      fireEvent.pointerDown(logo);
      act(() => {
        vi.advanceTimersByTime(2_000);
      });
      fireEvent.pointerUp(logo);
      act(() => {
        vi.advanceTimersByTime(2_000);
      });
      expect(screen.queryByRole('dialog', { name: '🔑 Puerta de servicio' })).toBeNull();
      fireEvent.pointerDown(logo);
      act(() => {
        vi.advanceTimersByTime(3_000);
      });
      expect(screen.getByRole('status').textContent).toBe('🔑 Puerta de servicio');
    }
    const puerta = screen.getByRole('dialog', { name: '🔑 Puerta de servicio' });
    expect(within(puerta).queryByRole('button', { name: /Caja principal/ })).toBeNull();
    fireEvent.click(within(puerta).getByRole('button', { name: 'Cerrar' }));
    expect(screen.queryByRole('dialog', { name: '🔑 Puerta de servicio' })).toBeNull();
    expect(window.location.hash).toBe('');
  });

  it('la puerta lleva a Administración aunque su tarjeta esté oculta', async () => {
    poner({}, { pantallaInicial: { forma: 'circulares', accesos: [{ id: 'admin', visible: false }] } });
    history.replaceState(null, '', '/#servicio');
    montar(<PantallaInicio />);
    expect(screen.queryByRole('button', { name: /^Administración/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '🔐 Entrar a Administración' }));
    expect(screen.getByRole('dialog', { name: 'Administración' })).toBeTruthy();
    teclear('1111');
    await errorDelPad('Ana no tiene acceso aquí');
    teclear('5555');
    await waitFor(() => expect(useSesion.getState().pantalla.n).toBe('admin'));
  });

  it('el panel de ventas pide el código cada vez y contesta "Código incorrecto"', async () => {
    poner({
      turno: turno(),
      cuentas: [cuenta('c1', { estatus: 'pagada', pagos: [{ metodo: 'Efectivo', monto: 120 }] })],
    });
    montar(<PantallaInicio />);
    const abrir = () => fireEvent.click(screen.getByRole('button', { name: 'Ventas del turno (con código)' }));
    abrir();
    expect(screen.getByText('Este panel pide el código cada vez')).toBeTruthy();
    teclear('1234');
    await errorDelPad('Código incorrecto');
    teclear('7777');
    const panel = await screen.findByRole('dialog', { name: '📈 Ventas del turno en curso' });
    expect(within(panel).getAllByText('$120.00').length).toBeGreaterThan(0);
    fireEvent.click(within(panel).getByRole('button', { name: 'Cerrar' }));
    abrir();
    expect(screen.getByRole('dialog', { name: 'Ventas del turno' })).toBeTruthy();
  });
});

describe('PantallaChecador', () => {
  it('con verificación de administrador, el código de un mesero no verifica; el de un administrador sí y queda a su nombre', async () => {
    poner({ turno: turno() }, { checador: { activo: true, verificacion: 'admin', codigo: '' } });
    montar(<PantallaChecador />);
    fireEvent.click(screen.getByRole('button', { name: 'Marcar entrada con mi código' }));
    teclear('2222');
    expect(await screen.findByRole('dialog', { name: 'Verificación de entrada · Beto' })).toBeTruthy();
    expect(screen.getByText('Un administrador confirma con su código')).toBeTruthy();
    teclear('1111');
    await errorDelPad('Ese código no es de un administrador');
    expect(useRegistro.getState().r!.checadas).toEqual([]);
    teclear('5555');
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('🌅 Entrada registrada: Beto'));
    expect(useRegistro.getState().r!.checadas).toMatchObject([
      { empleadoId: 'e-beto', tipo: 'entrada', verificadaPor: 'Fer' },
    ]);
    expect(screen.getByText(/Beto · desde/)).toBeTruthy();
    // A second check-in is refused inside the pad.
    fireEvent.click(screen.getByRole('button', { name: 'Marcar entrada con mi código' }));
    teclear('2222');
    await errorDelPad(
      `Beto ya tiene un turno laboral en curso (entró ${screen.getByText(/Beto · desde/).textContent!.split('desde ')[1]})`,
    );
  });

  it('una salida sin entrada se rechaza; sin verificación la entrada y la salida dejan una jornada', async () => {
    poner({ turno: turno() }, { checador: { activo: true, verificacion: 'ninguna' } });
    montar(<PantallaChecador />);
    fireEvent.click(screen.getByRole('button', { name: '🌙 Salida' }));
    expect(screen.getByText(/Todavía no hay salidas en este turno/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Marcar salida con mi código' }));
    teclear('1111');
    await errorDelPad('Ana no tiene una entrada registrada en este turno');
    fireEvent.click(screen.getByRole('button', { name: 'Cerrar' }));
    fireEvent.click(screen.getByRole('button', { name: '🌅 Entrada' }));
    fireEvent.click(screen.getByRole('button', { name: 'Marcar entrada con mi código' }));
    teclear('1111');
    await waitFor(() => expect(useRegistro.getState().r!.checadas).toHaveLength(1));
    fireEvent.click(screen.getByRole('button', { name: '🌙 Salida' }));
    fireEvent.click(screen.getByRole('button', { name: 'Marcar salida con mi código' }));
    teclear('1111');
    await waitFor(() => expect(useRegistro.getState().r!.jornadas).toHaveLength(1));
    expect(useRegistro.getState().r!.jornadas[0]).toMatchObject({
      id: `jor-${useRegistro.getState().r!.checadas[0]!.id}`,
      empleadoId: 'e-ana',
      cerradaAuto: false,
    });
  });
});

describe('PantallaComedor', () => {
  const mesas = [
    mesa('m1', '1', { abiertaPor: 'Ana', pos: { piso: 1, x: 0, y: 0 } }),
    mesa('m2', '2', { abiertaPor: 'Beto', pos: { piso: 1, x: 2, y: 0 } }),
  ];

  it('"💵 Pagar" con una sola cuenta abierta va directo a ella; con dos pregunta cuál; sin cuentas avisa', async () => {
    poner({ turno: turno(), mesas, cuentas: [cuenta('c1', { mesaId: 'm1', nombre: 'Familia Pérez' })] });
    useSesion.setState({ empleado: ana, zonaActiva: 'comedor' });
    montar(<PantallaComedor />);
    fireEvent.click(screen.getByRole('button', { name: '💵 Pagar' }));
    const pago = screen.getByRole('dialog', { name: '💵 Pagar' });
    expect(within(pago).getByText('1 · Familia Pérez')).toBeTruthy();
    fireEvent.click(within(pago).getByRole('button', { name: 'Cerrar' }));

    act(() =>
      poner({
        turno: turno(),
        mesas,
        cuentas: [cuenta('c1', { mesaId: 'm1' }), cuenta('c2', { mesaId: 'm2', nombre: 'Luis' })],
      }),
    );
    fireEvent.click(screen.getByRole('button', { name: '🔗 Juntar/Mover' }));
    const elegir = screen.getByRole('dialog', { name: 'Juntar/Mover: ¿a cuál cuenta?' });
    fireEvent.click(within(elegir).getByRole('button', { name: /2 · Luis/ }));
    expect(within(screen.getByRole('dialog', { name: '🔗 Juntar/Mover' })).getByText('2 · Luis')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cerrar' }));

    act(() => poner({ turno: turno(), mesas }));
    fireEvent.click(screen.getByRole('button', { name: '🖨 Imprimir' }));
    expect(screen.getByRole('status').textContent).toBe('No hay cuentas abiertas');
  });

  it.each([
    ['un mesero', ana, ['🪑 1', '🪑 2 🔒']],
    ['el dueño', dueno, ['🪑 1', '🪑 2']],
    ['quien tiene Administración', gerente, ['🪑 1', '🪑 2']],
  ])('el selector de acomodo bloquea las mesas ajenas para %s', (_n, empleado, chips) => {
    poner(
      { turno: turno(), mesas, cuentas: [cuenta('c1', { mesaId: 'm1' }), cuenta('c2', { mesaId: 'm2' })] },
      { mapaActivo: true },
    );
    useSesion.setState({ empleado, zonaActiva: 'comedor' });
    montar(<PantallaComedor />);
    fireEvent.click(screen.getByRole('button', { name: '🗺️ Mapa' }));
    fireEvent.click(screen.getByRole('button', { name: '📍 Acomodar / mover una mesa' }));
    const dialogo = screen.getByRole('dialog', { name: '¿Qué mesa quieres acomodar?' });
    const botones = within(dialogo).getAllByRole('button', { name: /🪑/ });
    expect(botones.map((b) => [b.textContent, (b as HTMLButtonElement).disabled])).toEqual(
      chips.map((c) => [c, c.endsWith('🔒')]),
    );
  });

  it('"＋ Abrir mesa" sin turno avisa; la lista muestra cuentas, total y quién abrió', () => {
    poner({
      mesas,
      cuentas: [
        cuenta('c1', { mesaId: 'm1', nombre: 'Ana' }),
        cuenta('c2', { mesaId: 'm1', nombre: 'Luis' }),
        cuenta('c3', { mesaId: 'm1', nombre: 'Sofi' }),
      ],
    });
    montar(<PantallaComedor />);
    expect(screen.getByText('⛔ No hay turno abierto. Se abre en Administración → Turno y Caja.')).toBeTruthy();
    const tarjeta = screen.getByRole('button', { name: 'Mesa 1' });
    expect(within(tarjeta).getByText('3 cuentas · $0.00')).toBeTruthy();
    expect(within(tarjeta).getByText('Ana · Luis +1')).toBeTruthy();
    expect(within(tarjeta).getByText('Abrió Ana')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '＋ Abrir mesa' }));
    expect(screen.getByRole('status').textContent).toBe('Primero abre el turno');
  });
});

describe('PantallaMesa', () => {
  it('"＋ Abrir otra cuenta" abre hasta el máximo; después avisa "Se llegó al máximo de cuentas por mesa"', async () => {
    poner({
      turno: turno({ ordenSiguiente: 5 }),
      mesas: [mesa('m1', '1', { abiertaPor: 'Ana' })],
      cuentas: [cuenta('c1', { mesaId: 'm1' })],
    });
    useSesion.setState({ empleado: ana, zonaActiva: 'comedor', pantalla: { n: 'mesa', mesaId: 'm1' } });
    montar(<PantallaMesa />);
    expect(screen.getByText('1 cuenta abierta · abrió Ana')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '＋ Abrir otra cuenta en esta mesa' }));
    fireEvent.keyDown(screen.getByLabelText('¿A nombre de quién?'), { key: 'Enter' });
    const pantalla = useSesion.getState().pantalla;
    expect(pantalla).toMatchObject({ n: 'selector', mesaId: 'm1' });
    expect(useRegistro.getState().r!.cuentas.at(-1)).toMatchObject({ nombre: 'Cuenta 2', orden: 5, creadaPor: 'Ana' });

    act(() => useSesion.setState({ pantalla: { n: 'mesa', mesaId: 'm1' } }));
    fireEvent.click(screen.getByRole('button', { name: '＋ Abrir otra cuenta en esta mesa' }));
    fireEvent.change(screen.getByLabelText('¿A nombre de quién?'), { target: { value: 'Luis' } });
    fireEvent.click(screen.getByRole('button', { name: 'Abrir cuenta' }));
    expect(screen.getByRole('status').textContent).toBe('Se llegó al máximo de cuentas por mesa');
    expect(useRegistro.getState().r!.cuentas).toHaveLength(2);
  });
});

describe('DialogoAbrirMesa', () => {
  const guardadas = [mesa('m5', '5', { seccionId: 's1' }), mesa('m6', 'Terraza 2'), mesa('m7', '7')];
  const secciones = [
    { id: 's1', nombre: 'Salón' },
    { id: 's2', nombre: 'Patio' },
  ];

  function abrirDialogo(cambios: Partial<Registro> = {}, ajustes: Record<string, unknown> = {}) {
    poner(
      { turno: turno(), mesas: guardadas, secciones, cuentas: [cuenta('c7', { mesaId: 'm7' })], ...cambios },
      { seccionesActivas: true, ...ajustes },
    );
    useSesion.setState({ empleado: ana, zonaActiva: 'comedor' });
    montar(<PantallaComedor />);
    fireEvent.click(screen.getByRole('button', { name: '＋ Abrir mesa' }));
    return screen.getByRole('dialog', { name: 'Abrir mesa' });
  }

  it('una mesa abierta no se elige; cuentas separadas en blanco no abren nada', () => {
    const d = abrirDialogo();
    const siete = within(d).getByRole('button', { name: '🪑 7 · abierta' }) as HTMLButtonElement;
    expect(siete.disabled).toBe(true);
    expect(siete.title).toBe('Ya está abierta');
    expect((within(d).getByRole('button', { name: 'Abrir mesa' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(d).getByRole('button', { name: '🪑 5' }));
    expect(within(d).getByText('📍 Esta mesa ya vive en Salón — no hay que elegir nada.')).toBeTruthy();
    fireEvent.click(within(d).getByRole('button', { name: /Cuentas separadas/ }));
    fireEvent.change(within(d).getByLabelText('Cuenta 1'), { target: { value: '   ' } });
    fireEvent.click(within(d).getByRole('button', { name: 'Abrir 5' }));
    expect(screen.getByRole('status').textContent).toBe('Ponle nombre al menos a una cuenta');
    expect(useRegistro.getState().r!.cuentas).toHaveLength(1);
  });

  it('abre "5" con dos cuentas y, con el mapa en uso, se pone a acomodarla', () => {
    const d = abrirDialogo({}, { mapaActivo: true });
    fireEvent.click(within(d).getByRole('button', { name: '🪑 5' }));
    fireEvent.click(within(d).getByRole('button', { name: /Cuentas separadas/ }));
    fireEvent.change(within(d).getByLabelText('Cuenta 1'), { target: { value: ' Ana ' } });
    fireEvent.change(within(d).getByLabelText('Cuenta 2'), { target: { value: 'Luis' } });
    fireEvent.click(within(d).getByRole('button', { name: 'Abrir 5' }));
    expect(screen.getByRole('status').textContent).toBe('5 abierta');
    const r = useRegistro.getState().r!;
    expect(r.cuentas.filter((c) => c.mesaId === 'm5').map((c) => [c.nombre, c.creadaPor])).toEqual([
      ['Ana', 'Ana'],
      ['Luis', 'Ana'],
    ]);
    expect(r.mesas.find((m) => m.id === 'm5')).toMatchObject({ abiertaPor: 'Ana', seccionId: 's1' });
    expect(screen.getByText(/Toca una casilla libre para colocar «5»/)).toBeTruthy();
  });

  it('un nombre tecleado de una mesa guardada en otras letras la reutiliza y va a su pantalla; la zona elegida se guarda', () => {
    const d = abrirDialogo();
    fireEvent.change(within(d).getByPlaceholderText('Ej. 5, Terraza 2, Barra A…'), {
      target: { value: '  terraza 2 ' },
    });
    fireEvent.click(within(d).getByRole('button', { name: 'Patio' }));
    fireEvent.click(within(d).getByRole('button', { name: 'Abrir terraza 2' }));
    expect(useSesion.getState().pantalla).toEqual({ n: 'mesa', mesaId: 'm6' });
    const r = useRegistro.getState().r!;
    expect(r.mesas).toHaveLength(3);
    expect(r.mesas.find((m) => m.id === 'm6')).toMatchObject({ seccionId: 's2', abiertaPor: 'Ana' });
    expect(r.cuentas.find((c) => c.mesaId === 'm6')?.nombre).toBe('Cuenta única');
  });
});
