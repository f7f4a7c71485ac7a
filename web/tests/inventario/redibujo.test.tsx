// An incoming change draws again only the item cards it touched: cards are counted by the stock line
// each one writes in words on every draw.
import { Profiler } from 'react';
import { act, cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AdminInventario } from '../../src/inventario/AdminInventario';
import * as letras from '../../src/comun/letras';
import type { Documento } from '../../src/registro/tipos';
import { aplicarOps, type Operacion } from '../../src/sincro/ops';
import { useRegistro } from '../../src/sincro/registro';
import { fixture } from '../acciones/montaje';

vi.mock('../../src/comun/letras', async (original) => {
  const m = await original<typeof letras>();
  return { ...m, cantidadEnPalabras: vi.fn(m.cantidadEnPalabras) };
});
const dibujos = vi.mocked(letras.cantidadEnPalabras);

const insumo = (id: string, nombre: string, existencia: number): Documento => ({
  id,
  nombre,
  propio: true,
  modo: 'unidad',
  unidadNombre: 'pieza',
  existencia,
  stockMinimo: null,
  secciones: ['sinv-1'],
});

beforeEach(() => {
  dibujos.mockClear();
  const r = fixture({
    insumos: [insumo('ins-pan', 'Pan', 10), insumo('ins-queso', 'Queso', 20), insumo('ins-carne', 'Carne', 30)],
    seccionesInventario: [{ id: 'sinv-1', nombre: 'Cocina', orden: 1 }],
  });
  r.ajustes = { ...r.ajustes, inventarioActivo: true, funciones: { inventarioGeneral: true } };
  r.productos.find((p) => p.id === 'p-hamb')!.descuenta = [{ id: 'ins-pan', cantidad: 1 }];
  useRegistro.setState({ r, modo: 'demo' });
});
afterEach(() => {
  cleanup();
  useRegistro.setState({ r: null });
});

describe('redibujo de la pestaña', () => {
  it.each<[string, Operacion, number[], number]>([
    [
      'una venta en otro equipo toma una pieza de Queso: solo su tarjeta',
      {
        tabla: 'insumos',
        tipo: 'upsert',
        filas: [{ id: 'ins-queso', datos: { ...insumo('ins-queso', 'Queso', 20), existencia: 19 } }],
      },
      [19],
      1,
    ],
    [
      'un cambio de otra tabla: ninguna',
      { tabla: 'gastos', tipo: 'upsert', filas: [{ id: 'g-1', datos: { id: 'g-1', concepto: 'Gas', monto: 300 } }] },
      [],
      0,
    ],
  ])('%s', (_, op, redibujadas, pasadas) => {
    // The Profiler reports each commit that drew anything under the tab.
    const alDibujar = vi.fn();
    render(
      <Profiler id="inventario" onRender={alDibujar}>
        <AdminInventario />
      </Profiler>,
    );
    expect(dibujos.mock.calls.map((c) => c[0]).sort()).toEqual([10, 20, 30]);
    dibujos.mockClear();
    alDibujar.mockClear();
    act(() => {
      const r = useRegistro.getState().r!;
      useRegistro.setState({ r: { ...aplicarOps(r, [op]), rev: r.rev + 1 } });
    });
    expect(dibujos.mock.calls.map((c) => c[0])).toEqual(redibujadas);
    expect(alDibujar).toHaveBeenCalledTimes(pasadas);
    const queso = within(screen.getByRole('article', { name: 'Queso' }));
    expect(queso.getByText(letras.cantidadEnPalabras(redibujadas[0] ?? 20, 'pieza'))).toBeTruthy();
    expect(within(screen.getByRole('article', { name: 'Pan' })).getByText('🔗 Lo descuenta: Hamburguesa')).toBeTruthy();
  });
});
