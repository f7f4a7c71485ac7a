// The staff and dining-room tabs driven as the owner would on a demo register.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import type { Registro } from '../../src/registro/tipos';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { PantallaAdminPersonal } from '../../src/personal/PantallaAdminPersonal';
import { registroVacio } from '../soporte';

function poner(cambios: Partial<Registro> = {}): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' } },
      empleados: [
        { id: 'emp-dueno', nombre: 'Dueño', codigo: 'x', zonas: [], esDueno: true, activo: true },
        { id: 'emp-ana', nombre: 'Ana', codigo: '1111', zonas: ['comedor', 'admin'], activo: true },
      ],
      ...cambios,
    }),
    modo: 'demo',
  });
  useSesion.setState({ empleado: { id: 'emp-dueno', nombre: 'Dueño', esDueno: true } });
}

afterEach(() => useRegistro.setState({ r: null }));

const pintar = (nodo: React.ReactNode) =>
  render(
    <>
      {nodo}
      <ContenedorAvisos />
    </>,
  );

describe('Personal', () => {
  it('la lista: nunca muestra el código, el dueño sin "Desactivar", desactivar y activar con su aviso', () => {
    poner();
    pintar(<PantallaAdminPersonal />);
    expect(document.body.textContent).not.toContain('1111');
    expect(screen.getAllByText('· código ••••')).toHaveLength(2);
    expect(screen.getByText('Acceso total (dueño)')).toBeTruthy();
    expect(screen.getByText('🤵 Comedor · 🔐 Administración')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: 'Desactivar' })).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Desactivar' }));
    expect(useRegistro.getState().r!.empleados[1]!.activo).toBe(false);
    expect(screen.getByText('Ana desactivado: su código ya no entra')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Activar' }));
    expect(useRegistro.getState().r!.empleados[1]!.activo).toBe(true);
  });

  it('alta desde el editor: descarta lo que no son dígitos, guarda protegido y cierra; sin código se queda abierto', async () => {
    poner();
    pintar(<PantallaAdminPersonal />);
    fireEvent.click(screen.getByRole('button', { name: '＋ Empleado' }));
    const dialogo = screen.getByRole('dialog', { name: 'Nuevo empleado' });
    fireEvent.change(within(dialogo).getByLabelText('Nombre'), { target: { value: ' Beto ' } });
    await act(async () => fireEvent.click(within(dialogo).getByRole('button', { name: 'Guardar' })));
    expect(screen.getByText('El código debe ser de 4 a 6 dígitos')).toBeTruthy();
    expect(screen.getByRole('dialog', { name: 'Nuevo empleado' })).toBeTruthy();
    const campo = within(dialogo).getByLabelText('Código único (4 a 6 dígitos)') as HTMLInputElement;
    fireEvent.change(campo, { target: { value: '48a2-1x99' } });
    expect(campo.value).toBe('482199');
    fireEvent.click(within(dialogo).getByRole('button', { name: '🔐 Administración' }));
    await act(async () => fireEvent.click(within(dialogo).getByRole('button', { name: 'Guardar' })));
    await act(async () => {
      for (let i = 0; i < 50 && screen.queryByRole('dialog'); i++) await new Promise((ok) => setTimeout(ok, 20));
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    const beto = useRegistro.getState().r!.empleados[2]!;
    expect(beto).toMatchObject({ nombre: 'Beto', zonas: ['comedor', 'admin'], activo: true });
    expect(String(beto.codigo)).not.toContain('482199');
    expect(screen.getByText('Guardado')).toBeTruthy();
  });

  it('el editor del dueño no ofrece zonas sino la nota del dueño', () => {
    poner();
    pintar(<PantallaAdminPersonal />);
    fireEvent.click(screen.getByRole('button', { name: 'Editar a Dueño' }));
    const dialogo = screen.getByRole('dialog', { name: 'Editar a Dueño' });
    expect(within(dialogo).queryByRole('group', { name: 'Zonas de acceso (combinables)' })).toBeNull();
    expect(within(dialogo).getByText(/Es el dueño: entra a todas las zonas/)).toBeTruthy();
    expect((within(dialogo).getByLabelText('Código único (4 a 6 dígitos)') as HTMLInputElement).placeholder).toBe('•••• (déjalo vacío para no cambiarlo)');
  });
});
