// The promotions tab, its editor and the product picker on the real store (demo).
import 'fake-indexeddb/auto';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { AdminPromos } from '../../src/catalogo/AdminPromos';
import { ContenedorAvisos } from '../../src/marco/avisos';
import type { Promo, Registro } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import { fixture } from '../acciones/montaje';

afterEach(() => {
  cleanup();
  useRegistro.setState({ r: null });
});

const promo = (c: Partial<Promo> = {}): Promo => ({
  id: 'promo-1',
  nombre: 'Chelas',
  precio: 70,
  activa: true,
  autopromo: true,
  dias: [3],
  requisitos: [
    { cantidad: 2, productoIds: ['p-cerveza', 'p-borrado'] },
    { cantidad: 1, productoIds: ['p-papas'] },
  ],
  ...c,
});

function montar(r: Registro) {
  r.categorias = [{ id: 'cat-beb', nombre: 'Bebidas', padreId: null }];
  r.productos.find((p) => p.id === 'p-cerveza')!.categoriaId = 'cat-beb';
  r.productos.find((p) => p.id === 'p-agua')!.categoriaId = 'cat-beb';
  r.productos.find((p) => p.id === 'p-hamb')!.activo = false;
  useRegistro.setState({ r, modo: 'demo' });
  render(
    <>
      <AdminPromos />
      <ContenedorAvisos />
    </>,
  );
}
const boton = (n: string | RegExp) => screen.getByRole('button', { name: n });
const promos = () => useRegistro.getState().r!.promos;

describe('la pestaña Promociones', () => {
  it('sin promociones, el estado vacío', () => {
    montar(fixture());
    expect(screen.getByText('Crea tu primera promo, por ejemplo «2 caguamas por $150»')).toBeTruthy();
  });

  it('la tarjeta: requisitos con «¿?», días, autopromo; pausar la atenúa y lo dice', () => {
    montar(fixture({ promos: [promo({ autopromo: false })] }));
    const t = () => within(screen.getByRole('article', { name: 'Chelas' }));
    expect(t().getByText('2× (Cerveza o ¿?) + 1× (Papas)')).toBeTruthy();
    expect(t().getByText('📅 Solo los miércoles')).toBeTruthy();
    expect(t().getByText('Autopromo apagada')).toBeTruthy();
    fireEvent.click(t().getByRole('button', { name: 'Pausar' }));
    expect(promos()[0]!.activa).toBe(false);
    expect(t().getByText('⏸ Pausada — no se aplica, pero aquí queda guardada')).toBeTruthy();
    fireEvent.click(t().getByRole('button', { name: 'Eliminar' }));
    fireEvent.click(boton('Sí, eliminar'));
    expect(promos()).toEqual([]);
  });

  it('una promoción nueva: cada revisión en orden, días uno por uno hasta todos, y lo que se guarda', () => {
    montar(fixture());
    fireEvent.click(boton('＋ Promoción'));
    const avisoTras = (texto: string) => {
      fireEvent.click(boton('Guardar promoción'));
      expect(screen.getAllByText(texto).length).toBeGreaterThan(0);
    };
    avisoTras('Ponle nombre a la promo');
    fireEvent.change(screen.getByPlaceholderText('2 caguamas por $150'), { target: { value: ' 2 chelas ' } });
    expect(screen.getByText(/El ticket del cliente muestra «2 chelas»/)).toBeTruthy();
    avisoTras('Ponle el precio de la promo');
    fireEvent.change(screen.getByLabelText('Precio de la promo'), { target: { value: '75' } });
    expect(screen.queryByRole('button', { name: 'Quitar requisito' })).toBeNull();
    avisoTras('Cada requisito necesita al menos un producto elegible');
    const req1 = within(screen.getByRole('group', { name: 'Requisito 1' }));
    expect(req1.queryByRole('button', { name: 'Hamburguesa' })).toBeNull();
    fireEvent.click(req1.getByRole('button', { name: /Bebidas/ }));
    fireEvent.click(req1.getByRole('button', { name: 'Cerveza' }));
    fireEvent.click(req1.getByRole('button', { name: 'Agua' }));
    fireEvent.click(req1.getByRole('button', { name: 'Agua ✕' }));
    fireEvent.click(boton('＋ Otro requisito (ej. + 1 orden de alitas)'));
    expect(screen.getAllByRole('button', { name: 'Quitar requisito' })).toHaveLength(2);
    const req2 = within(screen.getByRole('group', { name: 'Requisito 2' }));
    fireEvent.change(req2.getByPlaceholderText('🔎 Buscar producto…'), { target: { value: 'pap' } });
    fireEvent.click(req2.getByRole('button', { name: 'Papas' }));
    const dias = within(screen.getByRole('group', { name: 'Días' }));
    for (const d of ['Lun', 'Mar', 'Mié', 'Jue', 'Vie', 'Sáb', 'Dom'])
      fireEvent.click(dias.getByRole('button', { name: d }));
    fireEvent.click(screen.getByRole('switch', { name: /^Autopromo/ }));
    fireEvent.click(boton('Guardar promoción'));
    expect(promos()).toMatchObject([
      {
        nombre: '2 chelas',
        precio: 75,
        activa: true,
        autopromo: false,
        dias: [1, 2, 3, 4, 5, 6, 0],
        requisitos: [
          { cantidad: 2, productoIds: ['p-cerveza'] },
          { cantidad: 1, productoIds: ['p-papas'] },
        ],
      },
    ]);
    expect(promos()[0]!.id).toMatch(/^promo-/);
    expect(within(screen.getByRole('article', { name: '2 chelas' })).getByText('📅 Todos los días')).toBeTruthy();
  });

  it('el buscador del selector sin resultados lo dice', () => {
    montar(fixture({ promos: [promo()] }));
    fireEvent.click(within(screen.getByRole('article', { name: 'Chelas' })).getByRole('button', { name: 'Editar' }));
    expect(screen.getByText('Editar promoción')).toBeTruthy();
    const req1 = within(screen.getByRole('group', { name: 'Requisito 1' }));
    expect(req1.getByRole('button', { name: '¿? ✕' })).toBeTruthy();
    fireEvent.change(req1.getByPlaceholderText('🔎 Buscar producto…'), { target: { value: 'zzz' } });
    expect(req1.getByText('Sin productos con esa búsqueda.')).toBeTruthy();
  });
});
