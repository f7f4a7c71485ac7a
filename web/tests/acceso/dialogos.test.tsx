// The two "who is doing this" dialogs and the link screen, driven as a waiter would: taps and keys.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { EntrarComedor } from '../../src/acceso/EntrarComedor';
import { PantallaEnlace } from '../../src/acceso/PantallaEnlace';
import { pasosAutorizacion, PedirAutorizacion } from '../../src/acceso/PedirAutorizacion';
import { ajustesDeFabrica } from '../../src/registro/ajustes';
import { FABRICA } from '../../src/registro/fabrica';
import type { Ajustes, Documento, Registro } from '../../src/registro/tipos';
import { cerrarPestana, iniciarCon, useRegistro, useSesion, type Transporte } from '../../src/sincro/registro';
import { registroVacio } from '../soporte';

const ana: Documento = { id: 'e-ana', nombre: 'Ana', codigo: '1111', zonas: ['comedor'], activo: true };
const beto: Documento = { id: 'e-beto', nombre: 'Beto', codigo: '2222', zonas: ['comedor'], activo: true };
const cocina: Documento = { id: 'e-coc', nombre: 'Cocinero', codigo: '3333', zonas: ['est-cocina'], activo: true };
const dueno: Documento = { id: 'e-dueno', nombre: 'Dueño', codigo: '4444', zonas: [], esDueno: true, activo: true };
const entradaDeAna = {
  id: 'c1',
  empleadoId: 'e-ana',
  nombre: 'Ana',
  tipo: 'entrada',
  hora: '2025-03-01T15:00:00.000Z',
  verificadaPor: null,
};

let fabrica: Ajustes;
beforeAll(async () => {
  fabrica = await ajustesDeFabrica('La Fonda');
});

function poner(ajustes: Partial<Ajustes>, cambios: Partial<Registro> = {}, sesion: Documento | null = null): void {
  useRegistro.setState({
    r: registroVacio({ ajustes: { ...fabrica, ...ajustes }, empleados: [ana, beto, cocina, dueno], ...cambios }),
  });
  useSesion.setState({ empleado: sesion });
}

function teclear(codigo: string): void {
  for (const d of codigo) fireEvent.click(screen.getByRole('button', { name: d }));
  fireEvent.click(screen.getByRole('button', { name: 'Aceptar' }));
}

afterEach(() => {
  act(() => {
    useRegistro.setState({ r: null });
    useSesion.setState({ empleado: null });
  });
});

describe('EntrarComedor', () => {
  it.each([
    ['con alguien en la sesión', ana, 'Ana'],
    ['sin nadie', null, '—'],
  ])('sin la pregunta al mesero contesta de inmediato %s, una sola vez', (_caso, sesion, nombre) => {
    poner({}, {}, sesion);
    const alElegir = vi.fn();
    const { container } = render(
      <StrictMode>
        <EntrarComedor titulo="Capturar" alElegir={alElegir} cerrar={() => {}} />
      </StrictMode>,
    );
    expect(alElegir.mock.calls).toEqual([[nombre]]);
    expect(container.innerHTML).toBe('');
  });

  it.each([
    ['un código desconocido', '9999', [], 'Código no reconocido'],
    ['alguien sin el comedor', '3333', [], 'Ese código no tiene acceso al comedor'],
    [
      'alguien sin su entrada',
      '2222',
      [],
      'Beto no ha registrado su entrada. Ve a «Registra tu entrada / salida» y márcala para poder capturar.',
    ],
  ])('con código: %s se queda en el teclado con su texto', async (_caso, codigo, checadas, texto) => {
    poner(
      { capturaMesero: { activo: true, pideCodigo: true }, checador: { activo: true, exigeParaCapturar: true } },
      { checadas },
    );
    const alElegir = vi.fn();
    render(<EntrarComedor titulo="Capturar" alElegir={alElegir} cerrar={() => {}} />);
    expect(screen.getByText('Teclea tu código para que quede registrado')).toBeTruthy();
    teclear(codigo);
    expect((await screen.findByRole('alert')).textContent).toBe(texto);
    expect(alElegir).not.toHaveBeenCalled();
  });

  it('con código: quien tiene su entrada queda registrado', async () => {
    poner(
      { capturaMesero: { activo: true, pideCodigo: true }, checador: { activo: true, exigeParaCapturar: true } },
      { checadas: [entradaDeAna] },
    );
    const alElegir = vi.fn();
    render(<EntrarComedor titulo="Capturar" nota="Mesa 4" alElegir={alElegir} cerrar={() => {}} />);
    expect(screen.getByText('Mesa 4')).toBeTruthy();
    teclear('1111');
    await waitFor(() => expect(alElegir).toHaveBeenCalledWith('Ana'));
  });

  it('sin código: un botón por quien entra al comedor; sin entrada marcada no se puede tocar', () => {
    poner(
      { capturaMesero: { activo: true, pideCodigo: false }, checador: { activo: true, exigeParaCapturar: true } },
      { checadas: [entradaDeAna] },
    );
    const alElegir = vi.fn();
    render(<EntrarComedor titulo="Capturar" alElegir={alElegir} cerrar={() => {}} />);
    const dialogo = screen.getByRole('dialog', { name: 'Capturar' });
    const botones = within(dialogo)
      .getAllByRole('button')
      .filter((b) => b.getAttribute('aria-label') !== 'Cerrar');
    expect(botones.map((b) => [b.textContent, (b as HTMLButtonElement).disabled])).toEqual([
      ['🧑‍💼Ana', false],
      ['🔒BetoSin entrada marcada', true],
      ['👑Dueño', false],
    ]);
    expect(
      within(dialogo).getByText('🔒 Quien no haya registrado su entrada en el checador no puede capturar.'),
    ).toBeTruthy();
    fireEvent.click(botones[1]!);
    fireEvent.click(botones[2]!);
    expect(alElegir.mock.calls).toEqual([['Dueño']]);
  });

  it('sin código y sin nadie con acceso lo dice', () => {
    poner({ capturaMesero: { activo: true, pideCodigo: false } }, { empleados: [cocina] });
    render(<EntrarComedor titulo="Capturar" alElegir={() => {}} cerrar={() => {}} />);
    expect(
      screen.getByText('Nadie tiene acceso al comedor todavía — agrégalo en Administración → Personal.'),
    ).toBeTruthy();
    expect(screen.queryByText(/checador/)).toBeNull();
  });
});

describe('PedirAutorizacion', () => {
  it.each([
    // step, capturaMesero, seguridad.pide, the step carries a discount → who is asked, code asked
    ['dividir', false, {}, false, false, false],
    ['dividir', true, {}, false, true, false],
    ['dividir', false, { dividir: true }, false, false, true],
    ['dividir', false, { descuento: true }, false, false, false],
    ['dividir', false, { descuento: true }, true, false, true],
    ['juntar', true, { juntar: true, descuento: true }, true, true, true],
    ['juntar', false, { dividir: true }, true, false, false],
    ['cancelar', false, { descuento: 'si' }, true, false, false],
  ] as const)(
    '%s con capturaMesero %s, pide %j, lleva descuento %s → quién %s, código %s',
    (accion, mesero, pide, lleva, quien, codigo) => {
      const r = registroVacio({
        ajustes: {
          ...fabrica,
          capturaMesero: { activo: mesero, pideCodigo: false },
          seguridad: { ...(fabrica.seguridad as object), pide },
        },
      });
      expect(pasosAutorizacion(r, accion, lleva)).toEqual({ preguntaQuien: quien, pideCodigo: codigo });
    },
  );

  it('"descuento" de fábrica: solo el teclado a nombre de quien está en la sesión', async () => {
    poner({}, {}, beto);
    const alPasar = vi.fn();
    render(<PedirAutorizacion accion="descuento" titulo="Descuento" alPasar={alPasar} cerrar={() => {}} />);
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect(screen.getByRole('dialog', { name: 'Descuento' })).toBeTruthy();
    expect(screen.getByText('Autoriza el movimiento de Beto')).toBeTruthy();
    teclear('1111'); // a waiter's code does not authorise
    expect((await screen.findByRole('alert')).textContent).toBe('Código incorrecto');
    teclear(FABRICA.codigoAutorizacion);
    await waitFor(() => expect(alPasar).toHaveBeenCalledWith('Beto'));
  });

  it('lo que no pide código ni pregunta pasa de inmediato', () => {
    poner({}, {}, ana);
    const alPasar = vi.fn();
    render(
      <StrictMode>
        <PedirAutorizacion accion="juntar" titulo="Juntar" alPasar={alPasar} cerrar={() => {}} />
      </StrictMode>,
    );
    expect(alPasar.mock.calls).toEqual([['Ana']]);
  });

  it('con la pregunta al mesero: primero quién, luego la autorización a su nombre', async () => {
    poner({ capturaMesero: { activo: true, pideCodigo: false } }, {}, ana);
    const alPasar = vi.fn();
    render(<PedirAutorizacion accion="cancelar" titulo="Cancelar producto" alPasar={alPasar} cerrar={() => {}} />);
    const quien = screen.getByRole('dialog', { name: 'Cancelar producto · ¿quién lo hace?' });
    expect(within(quien).getByText('Queda guardado en el historial de la cuenta durante el turno.')).toBeTruthy();
    fireEvent.click(within(quien).getByRole('button', { name: /Beto/ }));
    expect(screen.getByText('Autoriza el movimiento de Beto')).toBeTruthy();
    teclear('4444'); // the owner's code authorises too
    await waitFor(() => expect(alPasar).toHaveBeenCalledWith('Beto'));
  });
});

describe('PantallaEnlace', () => {
  /** A hub whose key is "abierta" and whose approval arrives when `aprobar` is called. */
  function hubPorAprobar() {
    let aprobado = false;
    const conectar = vi.fn(async (clave: string, _nombre: string) => {
      await new Promise((r) => setTimeout(r, 20));
      return clave === 'abierta' ? 'PENDIENTE' : 'Clave del local incorrecta';
    });
    const t: Transporte = {
      modo: 'caja',
      haySesion: vi.fn(async () => aprobado),
      cargar: async () => registroVacio(),
      sembrar: async () => {},
      enviar: async () => ({ estado: 'red' }),
      suscribir: () => {},
      ping: async () => true,
      conectar,
    };
    return { t, conectar, aprobar: () => (aprobado = true) };
  }

  afterEach(() => {
    vi.useRealTimers();
    cerrarPestana();
    localStorage.clear();
    act(() => useRegistro.setState({ errorNube: null }));
  });

  it('sin clave no hace nada; una clave mala muestra el error; ocupado no manda dos veces', async () => {
    const hub = hubPorAprobar();
    await iniciarCon('lan', hub.t);
    render(<PantallaEnlace alAprobar={() => {}} />);
    const campo = screen.getByLabelText('Clave del local');
    expect(document.activeElement).toBe(campo);
    fireEvent.submit(campo);
    expect(hub.conectar).not.toHaveBeenCalled();

    fireEvent.change(campo, { target: { value: 'otra' } });
    fireEvent.submit(campo);
    fireEvent.submit(campo);
    expect(screen.getByRole('button', { name: 'Conectando…' })).toBeTruthy();
    expect((await screen.findByRole('alert')).textContent).toBe('Clave del local incorrecta');
    expect(hub.conectar).toHaveBeenCalledTimes(1);
    expect(hub.conectar.mock.calls[0]![1]).toMatch(/ · /); // the device label goes with the key
  });

  it('con la clave aceptada la tienda carga el registro; un error de reloj se reintenta y luego se dice', async () => {
    const r = registroVacio({ ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' } } });
    let sesion = false;
    let fallas = 0;
    const t: Transporte = {
      modo: 'caja',
      haySesion: async () => sesion,
      cargar: async () => {
        if (fallas > 0) {
          fallas--;
          throw new Error('JWT issued in the future');
        }
        return r;
      },
      sembrar: async () => {},
      enviar: async () => ({ estado: 'red' }),
      suscribir: () => {},
      ping: async () => true,
      conectar: async () => {
        sesion = true;
        return null;
      },
    };
    await iniciarCon('lan', t);
    expect(useRegistro.getState().conectado).toBe(false);
    vi.useFakeTimers();
    fallas = 1;
    const { conectar } = await import('../../src/sincro/registro');
    const listo = conectar('clave');
    await vi.advanceTimersByTimeAsync(2_600);
    expect(await listo).toBeNull();
    expect(useRegistro.getState()).toMatchObject({ conectado: true, errorNube: null });
    expect(useRegistro.getState().r?.ajustes.negocio).toEqual({ nombreComercial: 'La Fonda' });

    fallas = 9;
    const otra = conectar('clave');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await otra).toBe('Conectado, pero no se pudo leer el registro: JWT issued in the future');
  });

  it('muestra el texto de un QR ya usado sobre la pantalla', () => {
    useRegistro.setState({ errorNube: 'Ese código QR ya se usó o venció: pide uno nuevo en la caja' });
    render(<PantallaEnlace alAprobar={() => {}} />);
    expect(screen.getByRole('alert').textContent).toBe('Ese código QR ya se usó o venció: pide uno nuevo en la caja');
  });

  it('con la clave buena espera la aprobación y entra solo en cuanto la caja aprueba', async () => {
    const hub = hubPorAprobar();
    await iniciarCon('lan', hub.t);
    vi.useFakeTimers();
    const alAprobar = vi.fn();
    render(<PantallaEnlace alAprobar={alAprobar} />);
    fireEvent.change(screen.getByLabelText('Clave del local'), { target: { value: 'abierta' } });
    fireEvent.submit(screen.getByLabelText('Clave del local'));
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(screen.getByText('Falta aprobar este aparato')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(6_100));
    expect(alAprobar).not.toHaveBeenCalled();
    hub.aprobar();
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect(alAprobar).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(9_000));
    expect(alAprobar).toHaveBeenCalledTimes(1);
  });
});
