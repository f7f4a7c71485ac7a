// The staff and dining-room tabs driven as the owner would on a demo register.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import type { Registro } from '../../src/registro/tipos';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { DialogoHoras } from '../../src/personal/DialogoHoras';
import { PantallaAdminComedor } from '../../src/personal/PantallaAdminComedor';
import { PantallaAdminPersonal } from '../../src/personal/PantallaAdminPersonal';
import { cuenta, registroVacio, turno } from '../soporte';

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

  it('alta: empieza con Comedor elegido; sin ninguna zona no se guarda y lo dice', async () => {
    poner();
    pintar(<PantallaAdminPersonal />);
    fireEvent.click(screen.getByRole('button', { name: '＋ Empleado' }));
    const dialogo = screen.getByRole('dialog', { name: 'Nuevo empleado' });
    const comedor = within(dialogo).getByRole('button', { name: '🤵 Comedor (meseros)' });
    expect(comedor.getAttribute('aria-pressed')).toBe('true');
    fireEvent.change(within(dialogo).getByLabelText('Nombre'), { target: { value: 'Beto' } });
    fireEvent.change(within(dialogo).getByLabelText('Código único (4 a 6 dígitos)'), { target: { value: '4821' } });
    fireEvent.click(comedor);
    expect(comedor.getAttribute('aria-pressed')).toBe('false');
    await act(async () => fireEvent.click(within(dialogo).getByRole('button', { name: 'Guardar' })));
    expect(screen.getByText('Elige al menos una zona')).toBeTruthy();
    expect(screen.getByRole('dialog', { name: 'Nuevo empleado' })).toBeTruthy();
    expect(useRegistro.getState().r!.empleados).toHaveLength(2);
  });

  it('el editor del dueño no ofrece zonas sino la nota del dueño', () => {
    poner();
    pintar(<PantallaAdminPersonal />);
    fireEvent.click(screen.getByRole('button', { name: 'Editar a Dueño' }));
    const dialogo = screen.getByRole('dialog', { name: 'Editar a Dueño' });
    expect(within(dialogo).queryByRole('group', { name: 'Zonas de acceso (combinables)' })).toBeNull();
    expect(within(dialogo).getByText(/Es el dueño: entra a todas las zonas/)).toBeTruthy();
    expect((within(dialogo).getByLabelText('Código único (4 a 6 dígitos)') as HTMLInputElement).placeholder).toBe(
      '•••• (déjalo vacío para no cambiarlo)',
    );
  });
});

const mesa = (id: string, nombre: string, orden: number, extra: Record<string, unknown> = {}) => ({
  id,
  nombre,
  orden,
  seccionId: null,
  pos: null,
  abiertaPor: null,
  guardada: true,
  ...extra,
});
const r = () => useRegistro.getState().r!;

describe('Comedor', () => {
  const comedor = (cambios: Partial<Registro> = {}) => {
    poner({
      secciones: [{ id: 'sec-t', nombre: 'Techado', piso: 1 }],
      mesas: [mesa('mesa-a', 'Mesa 1', 1, { seccionId: 'sec-t' }), mesa('mesa-b', 'Barra', 2, { guardada: false })],
      ...cambios,
    });
    pintar(<PantallaAdminComedor />);
  };

  it('sin mesas: el estado vacío abre el editor de una mesa nueva', () => {
    comedor({ mesas: [] });
    expect(screen.getByText('Todavía no hay mesas')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '＋ Agregar la primera' }));
    expect(screen.getByRole('dialog', { name: '🪑 Nueva mesa' })).toBeTruthy();
  });

  it('la lista: conteo, zona, temporal y cuentas abiertas; una mesa ocupada no se elimina, una libre sí tras confirmar', () => {
    comedor({ turno: turno(), cuentas: [cuenta('c1', { mesaId: 'mesa-a' })] });
    expect(screen.getByText(/Mesas del local · 2 dadas de alta/)).toBeTruthy();
    expect(screen.getByText('📍 Techado · 1 cuenta abierta')).toBeTruthy();
    expect(screen.getByText('Sin zona · temporal de este turno')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Eliminar Mesa 1' }));
    expect(screen.getByText('Esta mesa tiene cuentas abiertas')).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Eliminar Barra' }));
    fireEvent.click(
      within(screen.getByRole('dialog', { name: '¿Eliminar la mesa "Barra"?' })).getByRole('button', {
        name: 'Sí, eliminar',
      }),
    );
    expect(r().mesas.map((m) => m.id)).toEqual(['mesa-a']);
    expect(screen.getByText('Mesa eliminada')).toBeTruthy();
  });

  it('el editor: nombre repetido sin importar mayúsculas se rechaza; guardar cambia la zona', () => {
    comedor();
    fireEvent.click(screen.getByRole('button', { name: 'Editar Barra' }));
    const d = screen.getByRole('dialog', { name: '✏️ Barra' });
    fireEvent.change(within(d).getByLabelText('Nombre de la mesa'), { target: { value: ' mesa 1 ' } });
    fireEvent.click(within(d).getByRole('button', { name: 'Guardar' }));
    expect(screen.getByText('Ya hay otra mesa con ese nombre')).toBeTruthy();
    fireEvent.change(within(d).getByLabelText('Nombre de la mesa'), { target: { value: ' Barra A ' } });
    fireEvent.click(within(d).getByRole('button', { name: '📍 Techado' }));
    fireEvent.click(within(d).getByRole('button', { name: 'Guardar' }));
    expect(r().mesas[1]).toMatchObject({ nombre: 'Barra A', seccionId: 'sec-t', guardada: false, orden: 2 });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('varias mesas: se salta la que ya existe, todas con la zona elegida y su orden seguido', () => {
    comedor();
    fireEvent.click(screen.getByRole('button', { name: '＋ Varias' }));
    const d = screen.getByRole('dialog', { name: '＋ Agregar varias mesas' });
    fireEvent.change(within(d).getByLabelText('A la'), { target: { value: '3' } });
    expect(within(d).getByText('1 ya existían y se van a saltar.')).toBeTruthy();
    fireEvent.click(within(d).getByRole('button', { name: '📍 Techado' }));
    fireEvent.click(within(d).getByRole('button', { name: 'Agregar 2' }));
    expect(r().mesas.map((m) => [m.nombre, m.orden, m.seccionId])).toEqual([
      ['Mesa 1', 1, 'sec-t'],
      ['Barra', 2, null],
      ['Mesa 2', 3, 'sec-t'],
      ['Mesa 3', 4, 'sec-t'],
    ]);
    expect(screen.getByText('2 mesas agregadas')).toBeTruthy();
  });

  it('zonas: con turno abierto no se eliminan; con un solo piso la nueva va al piso 1 aunque se hubiera elegido el 2', () => {
    comedor({
      turno: turno(),
      ajustes: { id: 'unico', mapaActivo: true, operacion: { mapa: { ancho: 10, alto: 8, pisos: 2 } } },
    });
    fireEvent.click(within(screen.getByLabelText('Zonas / secciones')).getByRole('button', { name: 'Piso 2' }));
    fireEvent.click(screen.getByRole('button', { name: 'Un solo piso' }));
    fireEvent.change(screen.getByLabelText('Nueva zona'), { target: { value: '  Terraza ' } });
    fireEvent.keyDown(screen.getByLabelText('Nueva zona'), { key: 'Enter' });
    expect(r().secciones.at(-1)).toMatchObject({ nombre: 'Terraza', piso: 1 });
    expect((screen.getByLabelText('Nueva zona') as HTMLInputElement).value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: 'Eliminar zona Techado' }));
    expect(screen.getByText('Las zonas solo se eliminan con el turno cerrado')).toBeTruthy();
    expect(r().secciones).toHaveLength(2);
  });

  it('el tamaño: un preajuste escribe ambas medidas y lo tecleado se limita a 3..30', () => {
    comedor({ ajustes: { id: 'unico', mapaActivo: true } });
    fireEvent.click(screen.getByRole('button', { name: /Extra grande/ }));
    expect(r().ajustes.operacion).toMatchObject({ mapa: { ancho: 20, alto: 20, pisos: 1 } });
    const ancho = screen.getByLabelText('Ancho (casillas a lo largo)');
    fireEvent.change(ancho, { target: { value: '45' } });
    fireEvent.blur(ancho);
    expect(r().ajustes.operacion).toMatchObject({ mapa: { ancho: 30, alto: 20 } });
    act(() => {
      fireEvent.click(screen.getByRole('switch', { name: /Mapa de mesas/ }));
    });
    expect(r().ajustes.mapaActivo).toBe(false);
    expect(screen.queryByLabelText('Tamaño del plano')).toBeNull();
  });
});

describe('el editor de mesa con dos pisos y el mapa', () => {
  const dosPisos = {
    ajustes: { id: 'unico', mapaActivo: true, operacion: { mapa: { ancho: 2, alto: 2, pisos: 2 } } },
    secciones: [
      { id: 'sec-t', nombre: 'Techado', piso: 1 },
      { id: 'sec-g', nombre: 'Galería', piso: 2 },
    ],
  };

  it('cambiar de piso quita una zona de otro piso y la mesa toma la primera casilla libre del piso nuevo', () => {
    poner({
      ...dosPisos,
      mesas: [
        mesa('mesa-a', 'Mesa 1', 1, { seccionId: 'sec-t', pos: { piso: 1, x: 0, y: 0 } }),
        mesa('mesa-b', 'Mesa 2', 2, { pos: { piso: 2, x: 0, y: 0 } }),
      ],
    });
    pintar(<PantallaAdminComedor />);
    fireEvent.click(screen.getByRole('button', { name: 'Editar Mesa 1' }));
    const d = screen.getByRole('dialog', { name: '✏️ Mesa 1' });
    expect(within(d).getByText('Colocada en la casilla 1,1 del piso 1')).toBeTruthy();
    expect(within(d).queryByRole('button', { name: '📍 Galería' })).toBeNull();
    fireEvent.click(within(d).getByRole('button', { name: 'Piso 2' }));
    expect(within(d).getByRole('button', { name: 'Sin zona' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(within(d).getByRole('button', { name: 'Guardar' }));
    expect(r().mesas[0]).toMatchObject({ seccionId: null, pos: { piso: 2, x: 1, y: 0 } });
  });

  it('"Colocar en el mapa" guarda, cierra y deja la mesa elegida para colocar', () => {
    poner({ ...dosPisos, mesas: [mesa('mesa-a', 'Mesa 1', 1)] });
    pintar(<PantallaAdminComedor />);
    fireEvent.click(screen.getByRole('button', { name: 'Editar Mesa 1' }));
    const d = screen.getByRole('dialog', { name: '✏️ Mesa 1' });
    fireEvent.change(within(d).getByLabelText('Nombre de la mesa'), { target: { value: 'Patio' } });
    fireEvent.click(within(d).getByRole('button', { name: '📍 Colocar en el mapa' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(r().mesas[0]!.nombre).toBe('Patio');
    expect(screen.getByRole('button', { name: '＋ Patio' }).getAttribute('aria-pressed')).toBe('true');
  });
});

describe('horas de una persona', () => {
  it('por fechas: total y detalle; "Desde" después de "Hasta" deja 0 h 0 min', () => {
    poner({
      jornadas: [
        {
          id: 'j1',
          empleadoId: 'emp-ana',
          fecha: '2025-03-01',
          entrada: '2025-03-01T15:00:00.000Z',
          salida: '2025-03-01T17:05:00.000Z',
          minutos: 125,
          turnoId: 't1',
          cerradaAuto: true,
        },
      ],
    });
    pintar(<DialogoHoras empleado={r().empleados[1] as never} cerrar={() => {}} />);
    const d = screen.getByRole('dialog', { name: '⏰ Horas de Ana' });
    fireEvent.change(within(d).getByLabelText('Desde'), { target: { value: '2025-02-01' } });
    fireEvent.change(within(d).getByLabelText('Hasta'), { target: { value: '2025-03-31' } });
    const total = within(d).getByLabelText('Total del periodo');
    expect(within(total).getByText('2 h 5 min')).toBeTruthy();
    expect(within(total).getByText('1 jornada(s) · 1 día(s) trabajados')).toBeTruthy();
    expect(within(d).getByTitle('Se cerró sola al cerrar el turno')).toBeTruthy();
    fireEvent.change(within(d).getByLabelText('Desde'), { target: { value: '2025-04-01' } });
    expect(within(total).getByText('0 h 0 min')).toBeTruthy();
    expect(within(d).getByText('Sin jornadas registradas en este filtro.')).toBeTruthy();
  });
});
