// The map control under a finger: taps, placing, dragging onto free and taken cells, floors and
// sections, and no React render while a pan or pinch runs.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MapaMesas, type PropsMapa } from '../../src/piso/MapaMesas';
import { useRegistro } from '../../src/sincro/registro';
import type { Mesa } from '../../src/registro/tipos';
import { registroVacio } from '../soporte';

const mesa = (id: string, nombre: string, pos: Mesa['pos'], extra: Partial<Mesa> = {}): Mesa => ({
  id,
  nombre,
  orden: 1,
  pos,
  ...extra,
});

// Cells are 46 px and the grid starts 12 px from the frame's corner (happy-dom puts the frame at 0, 0).
const centro = (x: number, y: number) => ({ clientX: 12 + x * 46 + 23, clientY: 12 + y * 46 + 23 });

function poner(
  mesas: Mesa[],
  ajustes: Record<string, unknown> = {},
  secciones: { id: string; nombre: string; piso?: number }[] = [],
) {
  useRegistro.setState({ r: registroVacio({ ajustes: { id: 'unico', ...ajustes }, mesas, secciones }) });
}

function marco() {
  return screen.getByTestId('mapa-marco');
}

function tocar(x: number, y: number, id = 1) {
  fireEvent.pointerDown(marco(), { pointerId: id, ...centro(x, y) });
  fireEvent.pointerUp(marco(), { pointerId: id, ...centro(x, y) });
}

function arrastrar(de: [number, number], a: [number, number]) {
  const ini = centro(...de);
  const fin = centro(...a);
  fireEvent.pointerDown(marco(), { pointerId: 1, ...ini });
  for (let i = 1; i <= 4; i++) {
    fireEvent.pointerMove(marco(), {
      pointerId: 1,
      clientX: ini.clientX + ((fin.clientX - ini.clientX) * i) / 4,
      clientY: ini.clientY + ((fin.clientY - ini.clientY) * i) / 4,
    });
  }
  fireEvent.pointerUp(marco(), { pointerId: 1, ...fin });
}

function montar(props: Partial<PropsMapa> = {}) {
  const alTocarMesa = vi.fn();
  const alColocar = vi.fn();
  render(<MapaMesas alTocarMesa={alTocarMesa} alColocar={alColocar} {...props} />);
  return { alTocarMesa, alColocar };
}

const MESAS = [
  mesa('m5', '5', { piso: 1, x: 1, y: 1 }),
  mesa('m6', 'Terraza 10', { piso: 1, x: 4, y: 2 }),
  mesa('m7', '7', { piso: 2, x: 1, y: 1 }),
];

beforeEach(() => poner(MESAS, { operacion: { mapa: { ancho: 10, alto: 8, pisos: 2 } } }));
afterEach(() => useRegistro.setState({ r: null }));

describe('MapaMesas', () => {
  it('dibuja solo las mesas del piso con lugar, abiertas o cerradas según infoMesa, y toca una', () => {
    const { alTocarMesa } = montar({
      infoMesa: (id) => ({ abierta: id === 'm5', texto: id === 'm5' ? '2 cuentas · $0.00' : 'Cerrada' }),
    });
    expect(screen.getByTitle('2 cuentas · $0.00').className).toContain('abierta');
    expect(screen.getByTitle('Cerrada').textContent).toBe('Terra');
    expect(screen.getByTitle('Cerrada').style.fontSize).toBe('10px');
    expect(screen.queryByText('7')).toBeNull();
    expect(screen.getByText('10×8 · piso 1 · rueda o pellizco para zoom')).toBeTruthy();
    tocar(1, 1);
    expect(alTocarMesa).toHaveBeenCalledWith('m5');
    tocar(2, 2);
    expect(alTocarMesa).toHaveBeenCalledTimes(1);
  });

  it('cambia de piso con sus chips', () => {
    montar();
    fireEvent.click(screen.getByRole('button', { name: 'Piso 2' }));
    expect(screen.getByText('7')).toBeTruthy();
    expect(screen.queryByText('5')).toBeNull();
  });

  it('un movimiento de más de 3 px entre dos eventos ya no es toque', () => {
    const { alTocarMesa } = montar();
    const c = centro(1, 1);
    fireEvent.pointerDown(marco(), { pointerId: 1, ...c });
    fireEvent.pointerMove(marco(), { pointerId: 1, clientX: c.clientX + 2, clientY: c.clientY + 1 });
    fireEvent.pointerUp(marco(), { pointerId: 1, clientX: c.clientX + 2, clientY: c.clientY + 1 });
    expect(alTocarMesa).toHaveBeenCalledTimes(1);
    fireEvent.pointerDown(marco(), { pointerId: 1, ...c });
    fireEvent.pointerMove(marco(), { pointerId: 1, clientX: c.clientX + 3, clientY: c.clientY + 1 });
    fireEvent.pointerUp(marco(), { pointerId: 1, clientX: c.clientX + 3, clientY: c.clientY + 1 });
    expect(alTocarMesa).toHaveBeenCalledTimes(1);
  });

  it('colocando: una casilla libre la coloca, la propia la levanta, una ocupada por una mesa no dibujada no hace nada', () => {
    const { alColocar } = montar({ colocando: 'm5', mesasVisibles: ['m5'] });
    expect(
      screen.getByText(/Toca una casilla libre del piso 1 para colocar «5» · tócala a ella para levantarla/),
    ).toBeTruthy();
    tocar(4, 2);
    expect(alColocar).not.toHaveBeenCalled();
    tocar(6, 6);
    expect(alColocar).toHaveBeenLastCalledWith('m5', { piso: 1, x: 6, y: 6 });
    tocar(1, 1);
    expect(alColocar).toHaveBeenLastCalledWith('m5', null);
    tocar(40, 1);
    expect(alColocar).toHaveBeenCalledTimes(2);
  });

  it('arrastra a una casilla libre; a la de una mesa cerrada no; quien no puede mover la mesa arrastra el mapa', () => {
    const { alColocar, alTocarMesa } = montar({
      arrastrable: true,
      mesasVisibles: ['m5'],
      puedeMover: (m) => m.id !== 'm6',
    });
    arrastrar([1, 1], [4, 2]);
    expect(alColocar).not.toHaveBeenCalled();
    arrastrar([1, 1], [3, 5]);
    expect(alColocar).toHaveBeenCalledWith('m5', { piso: 1, x: 3, y: 5 });
    // Back on its own cell: a tap.
    arrastrar([1, 1], [1, 1]);
    expect(alTocarMesa).toHaveBeenCalledWith('m5');

    cleanup();
    const otro = montar({
      arrastrable: true,
      infoMesa: () => ({ abierta: true, texto: 'x' }),
      puedeMover: () => false,
    });
    arrastrar([1, 1], [3, 5]);
    expect(otro.alColocar).not.toHaveBeenCalled();
  });

  it('con secciones activas filtra por sección del piso', () => {
    poner(
      [
        mesa('a', 'A', { piso: 1, x: 0, y: 0 }, { seccionId: 's1' }),
        mesa('b', 'B', { piso: 1, x: 2, y: 0 }, { seccionId: 's2' }),
      ],
      { seccionesActivas: true },
      [
        { id: 's1', nombre: 'Terraza' },
        { id: 's2', nombre: 'Salón' },
        { id: 's3', nombre: 'Arriba', piso: 2 },
      ],
    );
    montar();
    expect(screen.queryByRole('button', { name: '📍 Arriba' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '📍 Terraza' }));
    expect(screen.queryByText('B')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '📍 Terraza' }));
    expect(screen.getByText('B')).toBeTruthy();
  });

  it('pellizco y arrastre del mapa no vuelven a pintar con React; el zoom se escribe en un cuadro', async () => {
    let renders = 0;
    const Contado = () => {
      renders++;
      return <MapaMesas />;
    };
    render(<Contado />);
    const lienzo = marco().firstElementChild as HTMLElement;
    const antes = renders;
    fireEvent.pointerDown(marco(), { pointerId: 1, clientX: 100, clientY: 100 });
    fireEvent.pointerDown(marco(), { pointerId: 2, clientX: 200, clientY: 100 });
    fireEvent.pointerMove(marco(), { pointerId: 2, clientX: 300, clientY: 100 });
    fireEvent.pointerUp(marco(), { pointerId: 2, clientX: 300, clientY: 100 });
    fireEvent.pointerUp(marco(), { pointerId: 1, clientX: 100, clientY: 100 });
    await act(() => new Promise((r) => requestAnimationFrame(() => r(undefined))));
    expect(renders).toBe(antes);
    // Distance 100 → 200: zoom 2 about the old midpoint (150, 100), then along with the midpoint's 50 px.
    expect(lienzo.style.transform).toBe('translate(-76px, -76px) scale(2)');
    expect(screen.getByText('200%')).toBeTruthy();
  });
});
