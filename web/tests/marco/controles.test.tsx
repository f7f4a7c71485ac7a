// The shared controls as a waiter uses them: the PIN pad by taps and keys, dialogs by Escape and the
// backdrop, the switch and the ticket chip.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { avisar, ContenedorAvisos } from '../../src/marco/avisos';
import { Campo } from '../../src/marco/Campo';
import { ChipEstadoPedido, DialogoConfirmar, Interruptor, Modal, TecladoCodigo } from '../../src/marco/controles';

function puntos(): number {
  return document.querySelectorAll('.punto').length;
}

describe('TecladoCodigo', () => {
  it('hasta seis dígitos, con teclas y con el teclado físico; el texto devuelto se muestra y borra el código', async () => {
    let soltar: (t: string | null) => void = () => {};
    const alConfirmar = vi.fn((_c: string) => new Promise<string | null>((r) => (soltar = r)));
    render(<TecladoCodigo titulo="Entrar" alConfirmar={alConfirmar} cerrar={() => {}} />);
    expect(screen.getByText('Teclea tu código')).toBeTruthy();
    for (const d of '1234567') fireEvent.click(screen.getByRole('button', { name: d }));
    expect(puntos()).toBe(6);
    fireEvent.click(screen.getByRole('button', { name: 'Borrar' }));
    fireEvent.keyDown(window, { key: '9' });
    expect(puntos()).toBe(6);
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(alConfirmar).toHaveBeenCalledWith('123459');
    expect(screen.getByText('Revisando…')).toBeTruthy();

    // Keys do nothing while the check runs.
    fireEvent.keyDown(window, { key: '1' });
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(alConfirmar).toHaveBeenCalledTimes(1);
    await act(async () => soltar('Código incorrecto'));
    expect(screen.getByRole('alert').textContent).toBe('Código incorrecto');
    expect(screen.getByText('Teclea tu código')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '4' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('las teclas más rápidas que el pintado cuentan todas', () => {
    const alConfirmar = vi.fn(async () => null);
    render(<TecladoCodigo titulo="Entrar" alConfirmar={alConfirmar} cerrar={() => {}} />);
    // One act: React renders once at its end, as when a keyboard outruns the page.
    act(() => {
      for (const key of ['1', '3', '5', '7', 'Backspace', '9', 'Enter'])
        window.dispatchEvent(new KeyboardEvent('keydown', { key }));
    });
    expect(alConfirmar).toHaveBeenCalledWith('1359');
  });

  it('sin dígitos, aceptar no revisa nada', () => {
    const alConfirmar = vi.fn(async () => null);
    render(<TecladoCodigo titulo="Entrar" alConfirmar={alConfirmar} cerrar={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Aceptar' }));
    expect(alConfirmar).not.toHaveBeenCalled();
  });
});

describe('Modal y DialogoConfirmar', () => {
  it('Escape cierra solo el diálogo de arriba y no sigue; el fondo cierra, el contenido no', () => {
    const abajo = vi.fn();
    const arriba = vi.fn();
    const fuera = vi.fn();
    window.addEventListener('keydown', fuera);
    const { rerender } = render(
      <>
        <Modal abierto cerrar={abajo} titulo="Abajo" />
        <Modal abierto cerrar={arriba} titulo="Arriba">
          <p>contenido</p>
        </Modal>
      </>,
    );
    fireEvent.keyDown(window, { key: 'Escape' });
    expect([abajo.mock.calls.length, arriba.mock.calls.length, fuera.mock.calls.length]).toEqual([0, 1, 0]);
    fireEvent.mouseDown(screen.getByText('contenido'));
    expect(arriba).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(document.querySelectorAll('.capa-modal')[1]!);
    expect(arriba).toHaveBeenCalledTimes(2);
    rerender(<Modal abierto cerrar={abajo} titulo="Abajo" />);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(abajo).toHaveBeenCalledTimes(1);
    window.removeEventListener('keydown', fuera);
  });

  it('el sí tiene el foco; cancelar y cerrar dicen no', () => {
    const alSi = vi.fn();
    const alNo = vi.fn();
    render(<DialogoConfirmar abierto titulo="¿Seguro?" mensaje="Se borra." alSi={alSi} alNo={alNo} />);
    expect(document.activeElement?.textContent).toBe('Sí, continuar');
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cerrar' }));
    expect([alSi.mock.calls.length, alNo.mock.calls.length]).toEqual([0, 2]);
  });
});

describe('Interruptor y ChipEstadoPedido', () => {
  it.each([true, false])('activo %s: el clic pide el valor contrario', (activo) => {
    const alCambiar = vi.fn();
    render(<Interruptor activo={activo} nombre="Sonidos" nota="Campana" alCambiar={alCambiar} />);
    const s = screen.getByRole('switch', { name: /Sonidos/ });
    expect(s.getAttribute('aria-checked')).toBe(String(activo));
    fireEvent.click(s);
    expect(alCambiar).toHaveBeenCalledWith(!activo);
  });

  it.each([
    ['pendiente', 'Pendiente'],
    ['preparando', 'Preparando'],
    ['listo', 'Listo'],
    ['entregado', 'Entregado'],
  ])('%s', (estado, texto) => {
    render(<ChipEstadoPedido estado={estado} />);
    expect(screen.getByText(texto).className).toBe(`chip est-${estado}`);
  });
});

describe('avisar', () => {
  it('sin contenedor no hace nada; con él, el último texto 2,400 ms desde que llegó', () => {
    expect(() => avisar('nadie lo ve')).not.toThrow();
    vi.useFakeTimers();
    try {
      render(<ContenedorAvisos />);
      act(() => avisar('Mesa abierta'));
      act(() => {
        vi.advanceTimersByTime(2_000);
      });
      act(() => avisar('Pedido enviado'));
      expect(screen.getByRole('status').textContent).toBe('Pedido enviado');
      act(() => {
        vi.advanceTimersByTime(2_300);
      });
      expect(screen.getByRole('status').textContent).toBe('Pedido enviado');
      act(() => {
        vi.advanceTimersByTime(100);
      });
      expect(screen.queryByRole('status')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('Campo', () => {
  it('la etiqueta sola nombra su control; la pista y el error lo describen y el error lo marca inválido', () => {
    const { rerender } = render(
      <Campo etiqueta="Teléfono" pista="Diez dígitos">
        <input className="campo" aria-describedby="externo" />
      </Campo>,
    );
    const caja = screen.getByRole('textbox', { name: 'Teléfono' });
    const ids = (caja.getAttribute('aria-describedby') ?? '').split(' ');
    expect(ids[0]).toBe('externo');
    expect(document.getElementById(ids[1] ?? '')?.textContent).toBe('Diez dígitos');
    expect(caja.getAttribute('aria-invalid')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();

    rerender(
      <Campo etiqueta="Teléfono" pista="Diez dígitos" error="Faltan dígitos">
        <input className="campo" aria-describedby="externo" />
      </Campo>,
    );
    const descritos = (caja.getAttribute('aria-describedby') ?? '').split(' ');
    expect(descritos).toHaveLength(3);
    expect(document.getElementById(descritos[2] ?? '')).toBe(screen.getByRole('alert'));
    expect(screen.getByRole('alert').textContent).toBe('Faltan dígitos');
    expect(caja.getAttribute('aria-invalid')).toBe('true');
    expect(screen.getByRole('textbox', { name: 'Teléfono' })).toBe(caja);

    rerender(
      <Campo etiqueta="Teléfono" error="">
        <input className="campo" />
      </Campo>,
    );
    expect(caja.getAttribute('aria-invalid')).toBeNull();
    expect(caja.getAttribute('aria-describedby')).toBeNull();
  });
});
