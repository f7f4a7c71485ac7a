// The stations tab: cards with their outputs, the editor's defaults and checks, delete with what it drags.
import 'fake-indexeddb/auto';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { AdminEstaciones } from '../../src/catalogo/AdminEstaciones';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { useRegistro } from '../../src/sincro/registro';
import { fixture } from '../acciones/montaje';

afterEach(() => {
  cleanup();
  useRegistro.setState({ r: null });
});

function montar() {
  const r = fixture();
  r.estaciones[0]!.impresoraActiva = true;
  r.estaciones[1]!.kdsActiva = false;
  r.ajustes.impresoras = [{ id: 'i1', estacionId: 'est-barra' }];
  useRegistro.setState({ r, modo: 'demo' });
  render(
    <>
      <AdminEstaciones />
      <ContenedorAvisos />
    </>,
  );
}
const estaciones = () => useRegistro.getState().r!.estaciones;
const boton = (n: string | RegExp) => screen.getByRole('button', { name: n });

describe('la pestaña Estaciones', () => {
  it('cada tarjeta dice sus salidas', () => {
    montar();
    expect(
      within(screen.getByRole('article', { name: 'Cocina' })).getByText('📟 Pantalla KDS + 🖨️ Impresora'),
    ).toBeTruthy();
    expect(within(screen.getByRole('article', { name: 'Barra' })).getByText('⚠️ Sin salida activa')).toBeTruthy();
  });

  it('una estación nueva: sin nombre se avisa; con nombre toma lo elegido, también ambas salidas apagadas', () => {
    montar();
    fireEvent.click(boton('＋ Estación'));
    expect(screen.getByText('Nueva estación')).toBeTruthy();
    expect(boton('🍳').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(boton('Guardar estación'));
    expect(screen.getByText('Ponle nombre a la estación')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Ej. Postres'), { target: { value: '  Postres ' } });
    fireEvent.click(boton('🍰'));
    fireEvent.click(boton('#f472b6'));
    fireEvent.click(boton('📟 Pantalla KDS ON'));
    expect(boton('📟 Pantalla KDS OFF')).toBeTruthy();
    fireEvent.click(boton('Guardar estación'));
    expect(estaciones()[2]).toMatchObject({
      nombre: 'Postres',
      icono: '🍰',
      color: '#f472b6',
      kdsActiva: false,
      impresoraActiva: false,
      activa: true,
    });
    expect(estaciones()[2]!.id).toMatch(/^est-/);
    expect(screen.getByText('Estación guardada')).toBeTruthy();
    expect(within(screen.getByRole('article', { name: 'Postres' })).getByText('⚠️ Sin salida activa')).toBeTruthy();
  });

  it('editar conserva el id; borrar pide confirmación y se lleva sus impresoras y la estación de sus productos', () => {
    montar();
    fireEvent.click(within(screen.getByRole('article', { name: 'Barra' })).getByRole('button', { name: 'Editar' }));
    expect(screen.getByText('Editar Barra')).toBeTruthy();
    fireEvent.click(boton('🖨️ Impresora OFF'));
    fireEvent.click(boton('Guardar estación'));
    expect(estaciones()[1]).toMatchObject({ id: 'est-barra', impresoraActiva: true });
    fireEvent.click(within(screen.getByRole('article', { name: 'Barra' })).getByRole('button', { name: 'Eliminar' }));
    expect(
      screen.getByText('"Barra" se quitará. Sus productos quedarán sin estación hasta que les asignes otra.'),
    ).toBeTruthy();
    fireEvent.click(boton('Sí, eliminar'));
    const r = useRegistro.getState().r!;
    expect(r.estaciones.map((e) => e.id)).toEqual(['est-cocina']);
    expect(r.ajustes.impresoras).toEqual([]);
    expect(r.productos.find((p) => p.id === 'p-cerveza')!.estacionId).toBeNull();
  });
});
