// The page root applies the effective theme whenever the settings that shape it change, on any device.
import 'fake-indexeddb/auto';
import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Aplicacion, type Descriptor } from '../../src/marco/Aplicacion';
import type { Ajustes } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import { registroVacio } from '../soporte';

vi.mock('../../src/sincro/entorno', () => ({ iniciar: async () => {} }));

const Vacia = () => <main>pantalla</main>;
const pantallas = new Proxy({}, { get: () => Vacia }) as Descriptor;
const raiz = document.documentElement;

afterEach(() => {
  useRegistro.setState({ r: null, listo: false });
  raiz.removeAttribute('style');
  document.title = '';
});

const poner = (ajustes: Partial<Ajustes>) =>
  act(() =>
    useRegistro.setState({
      r: registroVacio({ ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' }, ...ajustes } }),
      listo: true,
      conectado: true,
      modoNube: false,
    }),
  );

describe('la raíz y el tema', () => {
  it('aplica el tema al llegar el registro y a cada cambio de plantilla, colores o fondo; el título lleva el nombre', () => {
    render(<Aplicacion pantallas={pantallas} enlace={Vacia} />);
    poner({ plantillaId: 'no-existe' });
    expect(raiz.getAttribute('data-plantilla')).toBe('marfil');
    expect(raiz.getAttribute('data-claro')).toBe('1');
    expect(document.title).toBe('La Fonda · Velantro');
    poner({ plantillaId: 'estadio' });
    expect(raiz.getAttribute('data-plantilla')).toBe('estadio');
    expect(raiz.style.getPropertyValue('--fondo-foto')).toBe('url("/fondos/humo.svg")');
    poner({ plantillaId: 'estadio', colores: { p1: '#000000' }, fondo: { fotoUrl: null } });
    expect(raiz.style.getPropertyValue('--p1')).toBe('0 0 0');
    expect(raiz.getAttribute('data-foto')).toBe('0');
    expect(raiz.style.getPropertyValue('--fondo-foto')).toBe('none');
  });
});
