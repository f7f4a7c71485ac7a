// The keyboard layer: key names, the arrow choice, shortcuts in and out of fields, and dialogs that
// keep the arrows and Escape to themselves.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { EncabezadoPantalla, Modal } from '../../src/marco/controles';
import { NavegacionTeclado } from '../../src/marco/NavegacionTeclado';
import { nombreTecla, siguienteFoco, type Caja, type Direccion } from '../../src/marco/teclado';
import type { Documento } from '../../src/registro/tipos';
import { cerrarPestana, useRegistro, useSesion } from '../../src/sincro/registro';
import { guardarSesion } from '../../src/sincro/sesiones';
import { registroVacio } from '../soporte';

describe('nombreTecla', () => {
  it.each([
    [{ key: 'F2' }, 'F2'],
    [{ key: 'k', ctrlKey: true }, 'Ctrl+K'],
    [{ key: 'F1', shiftKey: true }, 'Shift+F1'],
    [{ key: 'A', shiftKey: true }, 'A'], // Shift is already in the character
    [{ key: ' ' }, 'Espacio'],
    [{ key: 'ñ', altKey: true, ctrlKey: true }, 'Ctrl+Alt+Ñ'],
    [{ key: 'Control', ctrlKey: true }, null],
    [{ key: 'Shift', shiftKey: true }, null],
  ])('%o → %s', (tecla, nombre) => expect(nombreTecla(tecla)).toBe(nombre));
});

describe('siguienteFoco', () => {
  // A 3 × 2 grid of 100 × 50 buttons, 20 px apart; we stand on the middle of the top row.
  const celda = (col: number, fila: number): Caja => ({ left: col * 120, top: fila * 70, width: 100, height: 50 });
  const rejilla = [celda(0, 0), celda(2, 0), celda(0, 1), celda(1, 1), celda(2, 1)];
  it.each([
    ['derecha', 1],
    ['izquierda', 0],
    ['abajo', 3],
    ['arriba', -1],
  ] as [Direccion, number][])('%s', (dir, i) => expect(siguienteFoco(celda(1, 0), rejilla, dir)).toBe(i));

  it('lo que está a menos de 4 px adelante no cuenta; el lado pesa 2.5 veces', () => {
    const aqui: Caja = { left: 0, top: 0, width: 10, height: 10 };
    expect(siguienteFoco(aqui, [{ ...aqui, top: 3 }], 'abajo')).toBe(-1);
    // 100 down and 30 aside (175) loses to 160 straight down (160).
    expect(
      siguienteFoco(
        aqui,
        [
          { ...aqui, top: 100, left: 30 },
          { ...aqui, top: 160 },
        ],
        'abajo',
      ),
    ).toBe(1);
  });
});

/** happy-dom lays nothing out: each element's box comes from its data-caja "left,top". */
function conCajas(): void {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const [left, top] = (this.dataset.caja ?? '0,0').split(',').map(Number) as [number, number];
    const w = this.dataset.caja ? 80 : 0;
    return {
      left,
      top,
      width: w,
      height: w ? 40 : 0,
      right: left + w,
      bottom: top + 40,
      x: left,
      y: top,
      toJSON: () => ({}),
    } as DOMRect;
  });
}

const ana: Documento = { id: 'e-ana', nombre: 'Ana', zonas: ['comedor'], activo: true };

function registro(ajustes: Record<string, unknown> = {}, checadas: Documento[] = []) {
  return registroVacio({
    ajustes: {
      id: 'unico',
      atajos: [
        { tecla: 'F2', accion: 'comedor' },
        { tecla: 'F1', accion: 'inicio' },
        { tecla: 'F9', accion: 'checador' },
      ],
      ...ajustes,
    },
    empleados: [ana],
    checadas,
  });
}

describe('NavegacionTeclado', () => {
  beforeEach(() => {
    conCajas();
    act(() => {
      useRegistro.setState({ r: registro() });
      useSesion.setState({ pantalla: { n: 'admin' }, empleado: null, zonaActiva: null });
    });
  });
  afterEach(() => {
    vi.restoreAllMocks();
    cerrarPestana();
    localStorage.clear();
  });

  it('las flechas no salen de un diálogo abierto', () => {
    render(
      <>
        <NavegacionTeclado />
        <button data-caja="0,0">Fuera arriba</button>
        <button data-caja="0,300">Fuera abajo</button>
        <Modal abierto cerrar={() => {}} titulo="Dialogo">
          <button data-caja="0,100">Uno</button>
          <button data-caja="0,160">Dos</button>
        </Modal>
      </>,
    );
    const cerrar = screen.getByRole('button', { name: 'Cerrar' }); // no box: not a candidate
    expect(cerrar).toBeTruthy();
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('Uno');
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('Dos');
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('Dos');
    fireEvent.keyDown(window, { key: 'ArrowUp' });
    fireEvent.keyDown(window, { key: 'ArrowUp' });
    expect(document.activeElement?.textContent).toBe('Uno');
  });

  it('Escape con un diálogo abierto cierra el diálogo, no la pantalla; sin diálogo, regresa', () => {
    const atras = vi.fn();
    const cerrar = vi.fn();
    const { rerender } = render(
      <>
        <NavegacionTeclado />
        <EncabezadoPantalla titulo="Admin" alAtras={atras} />
        <Modal abierto cerrar={cerrar} titulo="Dialogo" />
      </>,
    );
    fireEvent.keyDown(window, { key: 'Escape' });
    expect([cerrar.mock.calls.length, atras.mock.calls.length]).toEqual([1, 0]);
    rerender(
      <>
        <NavegacionTeclado />
        <EncabezadoPantalla titulo="Admin" alAtras={atras} />
      </>,
    );
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(atras).toHaveBeenCalledTimes(1);
  });

  it('F2 escribiendo en un campo no hace nada; fuera, sin sesión del comedor, va a inicio con el aviso', () => {
    render(
      <>
        <NavegacionTeclado />
        <input aria-label="Buscar" />
        <ContenedorAvisos />
      </>,
    );
    const campo = screen.getByLabelText('Buscar');
    campo.focus();
    expect(fireEvent.keyDown(campo, { key: 'F2' })).toBe(true);
    expect(useSesion.getState().pantalla).toEqual({ n: 'admin' });

    campo.blur();
    expect(fireEvent.keyDown(window, { key: 'F2' })).toBe(false); // default cancelled
    expect(useSesion.getState().pantalla).toEqual({ n: 'inicio' });
    expect(screen.getByRole('status').textContent).toBe('🔒 Esa zona pide código: entra desde la pantalla de inicio');
  });

  it.each([
    [
      'con su sesión entra al comedor',
      [{ id: 'c', empleadoId: 'e-ana', tipo: 'entrada', hora: 'x' }],
      { n: 'comedor' },
      null,
    ],
    [
      'sin su entrada marcada se queda en inicio',
      [],
      { n: 'inicio' },
      '⛔ Ana no ha registrado su entrada: toca Comedor y entra con otro código (el dueño siempre puede)',
    ],
  ])('F2 %s', (_caso, checadas, pantalla, aviso) => {
    act(() => useRegistro.setState({ r: registro({ checador: { activo: true, exigeParaCapturar: true } }, checadas) }));
    guardarSesion('comedor', 'e-ana');
    render(
      <>
        <NavegacionTeclado />
        <ContenedorAvisos />
      </>,
    );
    act(() => void fireEvent.keyDown(window, { key: 'F2' }));
    expect(useSesion.getState().pantalla).toEqual(pantalla);
    expect(useSesion.getState().zonaActiva).toBe(aviso ? null : 'comedor');
    expect(screen.queryByRole('status')?.textContent ?? null).toBe(aviso);
  });

  it('el checador solo cuando está activo; con tecladoNavega apagado las flechas no mueven', () => {
    render(
      <>
        <NavegacionTeclado />
        <button data-caja="0,0">Uno</button>
      </>,
    );
    fireEvent.keyDown(window, { key: 'F9' });
    expect(useSesion.getState().pantalla).toEqual({ n: 'admin' });
    act(() => useRegistro.setState({ r: registro({ checador: { activo: true }, tecladoNavega: false }) }));
    fireEvent.keyDown(window, { key: 'F9' });
    expect(useSesion.getState().pantalla).toEqual({ n: 'checador' });
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(document.body);
  });
});
