// The backup card and its button as the owner sees them: the day thresholds, the counters, a download
// that stamps the settings, and a failure that says so.
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import type { Registro } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import { BotonRespaldo } from '../../src/respaldo/BotonRespaldo';
import { RespaldoRestaurar } from '../../src/respaldo/RespaldoRestaurar';
import { registroVacio } from '../soporte';
import css from '../../src/respaldo/respaldo.module.css';

const DIA = 86_400_000;

function poner(ultimoRespaldo: string | null, cambios: Partial<Registro> = {}): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' }, ultimoRespaldo },
      ...cambios,
    }),
    modo: 'demo',
  });
}

afterEach(() => {
  cleanup();
  useRegistro.setState({ r: null });
  vi.restoreAllMocks();
});

describe('RespaldoRestaurar', () => {
  it.each([
    ['nunca', null, '⚠️', 'Nunca se ha descargado un respaldo', css.respaldoAlerta!],
    ['0 días', 0, '✅', 'Respaldo descargado hoy', css.respaldoBien!],
    ['1 día', 1, '✅', 'Último respaldo hace 1 día', css.respaldoBien!],
    ['7 días', 7, '✅', 'Último respaldo hace 7 días', css.respaldoBien!],
    ['8 días', 8, '⚠️', 'Último respaldo hace 8 días — conviene bajar uno nuevo', css.respaldoAlerta!],
  ])('%s', (_n, dias, icono, texto, clase) => {
    poner(dias === null ? null : new Date(Date.now() - dias * DIA - 60_000).toISOString());
    render(<RespaldoRestaurar />);
    const tarjeta = screen.getByRole('group', { name: 'Respaldo' });
    expect(screen.getByText(texto)).toBeTruthy();
    expect(tarjeta.textContent).toContain(icono);
    expect(tarjeta.classList.contains(clase)).toBe(true);
    const explicacion = screen.queryByText('El respaldo guarda TODO en un archivo tuyo, independiente de la nube.');
    expect(explicacion === null).toBe(dias !== null);
  });

  it('seis contadores, el peso y el botón; conRestaurar agrega la tarjeta de restaurar y nada más', () => {
    poner(null, {
      productos: [{ id: 'a' }, { id: 'b' }, { id: 'c' }],
      empleados: [{ id: 'e' }],
      mesas: [
        { id: 'm', nombre: '1', orden: 1 },
        { id: 'n', nombre: '2', orden: 2 },
      ],
    });
    const { container, rerender } = render(<RespaldoRestaurar />);
    const contadores = [...container.querySelectorAll('dl > div')].map(
      (d) => `${d.querySelector('dt')!.textContent}=${d.querySelector('dd')!.textContent}`,
    );
    expect(contadores).toEqual(['Productos=3', 'Empleados=1', 'Cortes=0', 'Jornadas=0', 'Promos=0', 'Mesas=2']);
    expect(container.textContent).toMatch(/El archivo pesa unos \d+ B y trae catálogo/);
    expect(screen.getByRole('button', { name: '💾 Descargar respaldo ahora' })).toBeTruthy();
    const antes = container.innerHTML;
    expect(screen.queryByRole('group', { name: '♻️ Restaurar desde un respaldo' })).toBeNull();
    rerender(<RespaldoRestaurar conRestaurar />);
    expect(screen.getByRole('group', { name: 'Respaldo' }).outerHTML).toBe(antes);
    expect(screen.getByRole('button', { name: '📂 Elegir archivo de respaldo' })).toBeTruthy();
  });
});

describe('BotonRespaldo', () => {
  it('descarga, marca el respaldo y la tarjeta pasa a "hoy"', async () => {
    poner(null);
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:r');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const nombres: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      nombres.push(this.download);
    });
    render(
      <>
        <RespaldoRestaurar />
        <ContenedorAvisos />
      </>,
    );
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '💾 Descargar respaldo ahora' })));
    await screen.findByText('💾 Respaldo descargado — guárdalo en un lugar seguro');
    expect(nombres).toHaveLength(1);
    expect(nombres[0]).toMatch(/^respaldo-la-fonda-\d{4}-\d\d-\d\d-\d{4}\.json$/);
    expect(screen.getByText('Respaldo descargado hoy')).toBeTruthy();
    expect(typeof useRegistro.getState().r!.ajustes.ultimoRespaldo).toBe('string');
  });

  it('compacto tiene su propio texto; una descarga que falla no marca nada', async () => {
    poner(null);
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
      throw new Error('no');
    });
    render(
      <>
        <BotonRespaldo compacto />
        <ContenedorAvisos />
      </>,
    );
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '💾 Descargar respaldo' })));
    await screen.findByText('No se pudo generar el respaldo');
    expect(useRegistro.getState().r!.ajustes.ultimoRespaldo).toBeNull();
  });

  it('mientras genera dice "Generando…" y un segundo toque no baja otro archivo', async () => {
    poner(null);
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:r');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const clic = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    render(<BotonRespaldo />);
    const boton = screen.getByRole('button', { name: '💾 Descargar respaldo ahora' });
    fireEvent.click(boton);
    fireEvent.click(boton);
    expect(boton.textContent).toBe('Generando…');
    await screen.findByRole('button', { name: '💾 Descargar respaldo ahora' });
    expect(clic).toHaveBeenCalledOnce();
  });
});
