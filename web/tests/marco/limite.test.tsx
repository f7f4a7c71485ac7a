// The error boundary: a screen or dialog that throws while drawing shows the way out, names itself in the
// console, and leaves the rest of the page and the register as they were.
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Modal } from '../../src/marco/controles';
import { LimiteError, useFalloProvocado } from '../../src/marco/LimiteError';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { registroVacio } from '../soporte';

function Rota(): never {
  throw new Error('mesa sin nombre');
}

afterEach(() => {
  vi.restoreAllMocks();
  useFalloProvocado.setState({ nombre: null });
  useSesion.setState({ pantalla: { n: 'inicio' } });
});

describe('LimiteError', () => {
  it('una pantalla que falla muestra sus dos salidas, se nombra en la consola y no toca lo demás', () => {
    const consola = vi.spyOn(console, 'error').mockImplementation(() => {});
    const r = registroVacio();
    useRegistro.setState({ r });
    useSesion.setState({ pantalla: { n: 'comedor' } });
    render(
      <>
        <LimiteError nombre="comedor">
          <Rota />
        </LimiteError>
        <p>barra de conexión</p>
      </>,
    );
    expect(screen.getByRole('alert').textContent).toContain('Algo falló en esta pantalla');
    expect(screen.getByRole('button', { name: 'Recargar' })).toBeTruthy();
    expect(screen.getByText('barra de conexión')).toBeTruthy();
    expect(
      consola.mock.calls.some(
        (c) => String(c[0]).includes('«comedor»') && c[1] instanceof Error && c[1].message === 'mesa sin nombre',
      ),
    ).toBe(true);
    expect(useRegistro.getState().r).toBe(r);

    fireEvent.click(screen.getByRole('button', { name: 'Volver al inicio' }));
    expect(useSesion.getState().pantalla).toEqual({ n: 'inicio' });
  });

  it('dentro de un diálogo: el diálogo sigue con su título, y volver al inicio lo cierra', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const cerrar = vi.fn();
    useSesion.setState({ pantalla: { n: 'cuenta', mesaId: 'm1', cuentaId: 'c1' } });
    render(
      <>
        <main>pantalla de la cuenta</main>
        <Modal abierto cerrar={cerrar} titulo="Cancelar productos">
          <Rota />
        </Modal>
      </>,
    );
    const dialogo = screen.getByRole('dialog', { name: 'Cancelar productos' });
    expect(within(dialogo).getByText('Algo falló en esta pantalla')).toBeTruthy();
    expect(screen.getByText('pantalla de la cuenta')).toBeTruthy();
    fireEvent.click(within(dialogo).getByRole('button', { name: 'Volver al inicio' }));
    expect(cerrar).toHaveBeenCalledOnce();
    expect(useSesion.getState().pantalla).toEqual({ n: 'inicio' });
  });

  it('el fallo provocado por la sonda rompe solo lo que nombra', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    render(
      <>
        <LimiteError nombre="comedor">
          <p>mesas</p>
        </LimiteError>
        <LimiteError nombre="admin">
          <p>turno y caja</p>
        </LimiteError>
      </>,
    );
    act(() => useFalloProvocado.setState({ nombre: 'comedor' }));
    expect(screen.queryByText('mesas')).toBeNull();
    expect(screen.getByText('turno y caja')).toBeTruthy();
    expect(screen.getAllByRole('alert')).toHaveLength(1);
  });
});
