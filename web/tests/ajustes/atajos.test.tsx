// The shortcut editor: keys captured from the page, refused combinations, and targets that are gone.
import 'fake-indexeddb/auto';
import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { useRegistro } from '../../src/sincro/registro';
import { EditorAtajos } from '../../src/ajustes/EditorAtajos';
import { registroVacio } from '../soporte';

afterEach(() => useRegistro.setState({ r: null }));

const atajos = () => useRegistro.getState().r!.ajustes.atajos;

function pintar() {
  useRegistro.setState({
    r: registroVacio({
      ajustes: {
        id: 'unico',
        negocio: { nombreComercial: 'X' },
        atajos: [
          { tecla: 'F2', accion: 'comedor' },
          { tecla: '', accion: 'est-vieja' },
        ],
      },
      estaciones: [
        {
          id: 'est-vieja',
          nombre: 'Vieja',
          icono: '🔥',
          color: '',
          kdsActiva: true,
          impresoraActiva: false,
          activa: false,
        },
      ],
    }),
    modo: 'demo',
  });
  render(
    <>
      <EditorAtajos />
      <ContenedorAvisos />
    </>,
  );
}

describe('EditorAtajos', () => {
  it('una estación desactivada sigue listada por su id', () => {
    pintar();
    const lista = screen.getByLabelText('Zona del atajo 2') as HTMLSelectElement;
    expect(lista.value).toBe('est-vieja');
    expect([...lista.options].map((o) => o.text)).toEqual([
      '🏠 Pantalla de inicio',
      '🤵 Comedor',
      '🔐 Administración',
      'est-vieja',
    ]);
  });

  it.each([
    ['Ctrl+1', { key: '1', ctrlKey: true }, 'Esa combinación la usa el navegador: prueba con F2–F12 o Alt+letra'],
    ['ctrl+t', { key: 't', ctrlKey: true }, 'Esa combinación la usa el navegador: prueba con F2–F12 o Alt+letra'],
    ['F2 ya usada', { key: 'F2' }, 'Esa tecla ya está usada en otro atajo'],
  ])('%s: rechazada y la captura sigue', (_n, tecla, aviso) => {
    pintar();
    fireEvent.click(screen.getByRole('button', { name: 'Elegir tecla' }));
    fireEvent.keyDown(window, tecla);
    expect(screen.getByText(aviso)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Presiona una tecla…' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('button', { name: 'Presiona una tecla…' })).toBeNull();
    expect(atajos()).toEqual([
      { tecla: 'F2', accion: 'comedor' },
      { tecla: '', accion: 'est-vieja' },
    ]);
  });

  it.each([
    [{ key: 'k', altKey: true }, 'Alt+K'],
    [{ key: 'F5', shiftKey: true }, 'Shift+F5'],
  ])('%o se guarda como %s; quitar y agregar guardan la lista', (tecla, nombre) => {
    pintar();
    fireEvent.click(screen.getByRole('button', { name: 'Elegir tecla' }));
    fireEvent.keyDown(window, { key: 'Shift', shiftKey: true });
    fireEvent.keyDown(window, tecla);
    expect(atajos()).toEqual([
      { tecla: 'F2', accion: 'comedor' },
      { tecla: nombre, accion: 'est-vieja' },
    ]);
    fireEvent.click(screen.getAllByTitle('Quitar atajo')[0]!);
    fireEvent.click(screen.getByRole('button', { name: '＋ Agregar atajo' }));
    expect(atajos()).toEqual([
      { tecla: nombre, accion: 'est-vieja' },
      { tecla: '', accion: 'inicio' },
    ]);
  });
});
