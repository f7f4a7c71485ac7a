// The customer and reservation screens, found by role and label as a person finds them.
import 'fake-indexeddb/auto';
import { fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import type { Documento } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import { EditorCliente, SelectorCliente } from '../../src/turno/clientes/EditorCliente';
import { nuevoCliente, type Cliente } from '../../src/turno/clientes/modelo';
import {
  EditorReservacion,
  nuevaReservacion,
  PantallaReservaciones,
} from '../../src/turno/clientes/PantallaReservaciones';
import { PestanaClientes } from '../../src/turno/clientes/PestanaClientes';
import { fechaLocal } from '../../src/turno/cortes';
import { registroVacio } from '../soporte';
import css from '../../src/turno/clientes/clientes.module.css';

const dos = (n: number) => String(n).padStart(2, '0');
const hoy = new Date();
const HOY = fechaLocal(hoy.toISOString());
const MANANA = fechaLocal(new Date(hoy.getFullYear(), hoy.getMonth(), hoy.getDate() + 1, 12).toISOString());
const CUMPLE_HOY = `${dos(hoy.getMonth() + 1)}-${dos(hoy.getDate())}`;

function poner(cambios: Parameters<typeof registroVacio>[0] = {}) {
  useRegistro.setState({
    r: registroVacio({ ajustes: { id: 'unico', funciones: { clientes: true, reservaciones: true } }, ...cambios }),
    modo: 'demo',
  });
}
const clientes = () => (useRegistro.getState().r!.clientes ?? []) as Cliente[];

afterEach(() => {
  useRegistro.setState({ r: null });
  localStorage.clear();
});

const ANA = nuevoCliente({
  id: 'cli-ana',
  nombre: 'Ana',
  telefono: '5512345678',
  correo: 'ana@x.mx',
  notas: 'Sin gluten',
});

describe('EditorCliente y el mismo cliente', () => {
  it.each([
    ['No, es otro', 'Cliente nuevo guardado', 2],
    ['Sí, es el mismo', 'Se unió al historial de Ana', 1],
  ])('«%s» → «%s»', (respuesta, aviso, cuantos) => {
    poner({ clientes: [ANA] });
    render(
      <>
        <EditorCliente inicial={nuevoCliente()} cerrar={() => {}} />
        <ContenedorAvisos />
      </>,
    );
    fireEvent.change(screen.getByLabelText('Nombre'), { target: { value: 'Ana María' } });
    fireEvent.change(screen.getByLabelText('Teléfono'), { target: { value: '+52 55 1234 5678' } });
    fireEvent.change(screen.getByLabelText('Notas'), { target: { value: 'Mesa 4' } });
    fireEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    const dialogo = screen.getByRole('dialog', { name: '¿Es el mismo cliente?' });
    expect(within(dialogo).getByText('Ya existe Ana con el mismo teléfono.')).toBeTruthy();
    fireEvent.click(within(dialogo).getByRole('button', { name: respuesta }));
    expect(screen.getByText(aviso)).toBeTruthy();
    expect(clientes()).toHaveLength(cuantos);
    if (cuantos === 1)
      expect(clientes()[0]).toMatchObject({ id: 'cli-ana', nombre: 'Ana', notas: 'Sin gluten · Mesa 4' });
  });

  it.each([
    ['', '', '', '', 'Escribe el nombre del cliente'],
    ['Ana', 'ana@x', '', '', 'El correo no es válido'],
    ['Ana', '', '05', '', 'Para el cumpleaños elige día y mes'],
  ])('revisa nombre %j, correo %j, día %j, mes %j', (nombre, correo, dia, mes, aviso) => {
    poner();
    render(
      <>
        <EditorCliente inicial={nuevoCliente()} cerrar={() => {}} />
        <ContenedorAvisos />
      </>,
    );
    fireEvent.change(screen.getByLabelText('Nombre'), { target: { value: nombre } });
    fireEvent.change(screen.getByLabelText('Correo'), { target: { value: correo } });
    fireEvent.change(screen.getByLabelText('Día'), { target: { value: dia } });
    fireEvent.change(screen.getByLabelText('Mes'), { target: { value: mes } });
    fireEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(screen.getByText(aviso)).toBeTruthy();
    expect(clientes()).toEqual([]);
  });
});

describe('PestanaClientes', () => {
  it.each([
    [['Ana'], '🎂 Hoy cumple: Ana'],
    [['Ana', 'Beto'], '🎂 Hoy cumplen: Ana, Beto'],
  ])('cumpleaños de hoy %j', (nombres, texto) => {
    poner({
      clientes: [
        ...nombres.map((n) => nuevoCliente({ nombre: n, cumpleanos: CUMPLE_HOY })),
        nuevoCliente({ nombre: 'Zoe', cumpleanos: '13-45' }),
      ],
    });
    render(<PestanaClientes />);
    expect(screen.getByRole('status').textContent).toBe(texto);
  });

  it('busca por nombre sin acentos, por dígitos del teléfono o por correo; sin coincidencias lo dice', () => {
    poner({ clientes: [ANA, nuevoCliente({ nombre: 'José Pérez', telefono: '222 333 4444' })] });
    render(<PestanaClientes />);
    const buscar = screen.getByLabelText('Buscar');
    for (const [t, quien] of [
      ['jose', 'José Pérez'],
      ['3334', 'José Pérez'],
      ['ANA@X', 'Ana'],
    ] as const) {
      fireEvent.change(buscar, { target: { value: t } });
      expect(screen.getAllByRole('listitem').map((li) => li.querySelector('b')!.textContent)).toEqual([quien]);
    }
    fireEvent.change(buscar, { target: { value: 'zzz' } });
    expect(screen.getByText('Nadie coincide con la búsqueda')).toBeTruthy();
  });
});

describe('SelectorCliente', () => {
  it('desde 2 letras lista a lo más 6; tocar uno lo elige', () => {
    poner({
      clientes: Array.from({ length: 8 }, (_, i) =>
        nuevoCliente({ id: `c${i}`, nombre: `Ana ${i}`, telefono: `55500000${i}` }),
      ),
    });
    let elegido: Cliente | null = null;
    render(<SelectorCliente valor={null} origen="domicilio" alElegir={(c) => (elegido = c)} />);
    const buscar = screen.getByLabelText('Buscar cliente');
    fireEvent.change(buscar, { target: { value: 'a' } });
    expect(screen.queryByRole('list')).toBeNull();
    fireEvent.change(buscar, { target: { value: 'an' } });
    expect(within(screen.getByRole('list')).getAllByRole('button')).toHaveLength(6);
    fireEvent.change(buscar, { target: { value: '000007' } });
    fireEvent.click(screen.getByRole('button', { name: 'Ana 7 555000007' }));
    expect(elegido).toMatchObject({ id: 'c7' });
  });
});

describe('PantallaReservaciones', () => {
  const res = (id: string, fecha: string, cambios: Record<string, unknown> = {}): Documento => ({
    ...nuevaReservacion(fecha),
    id,
    nombre: id,
    ...cambios,
  });

  it('el día vacío lo dice', () => {
    poner({ reservaciones: [res('Beto', MANANA)] });
    render(<PantallaReservaciones />);
    expect(screen.getByText('Sin reservaciones para hoy')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Siguiente' }));
    expect(screen.getByRole('article', { name: 'Beto' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Hoy' })).toBeTruthy();
  });

  it('el día por hora con sus estados; la semana con mañana; «Llegó» solo el día de la reservación', () => {
    poner({
      reservaciones: [
        res('Ana', HOY, { hora: '21:00', personas: 4 }),
        res('Sin hora', HOY, { hora: undefined }),
        res('Caro', HOY, { estado: 'cancelada', personas: 9 }),
        res('Dani', HOY, { estado: 'no-llego' }),
        res('Eva', HOY, { estado: 'raro' }),
        res('Beto', MANANA),
      ],
    });
    render(<PantallaReservaciones />);
    const tarjetas = screen.getAllByRole('article');
    expect(tarjetas.map((t) => t.getAttribute('aria-label'))).toEqual(['Sin hora', 'Caro', 'Dani', 'Eva', 'Ana']);
    expect(within(tarjetas[0]!).getByText('—')).toBeTruthy();
    expect(tarjetas.map((t) => t.querySelector(`.${css.chipReserva}`)!.textContent)).toEqual([
      'Confirmada',
      'Cancelada',
      'No llegó',
      'raro',
      'Confirmada',
    ]);
    expect(screen.getByText('4 reservación(es) · 10 personas')).toBeTruthy();
    expect(
      within(screen.getByRole('article', { name: 'Ana' })).getByRole('button', { name: '✅ Llegó · abrir mesa' }),
    ).toBeTruthy();
    expect(within(screen.getByRole('article', { name: 'Dani' })).queryByRole('button')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Semana' }));
    const beto = screen.getByRole('article', { name: 'Beto' });
    expect(within(beto).queryByRole('button', { name: '✅ Llegó · abrir mesa' })).toBeNull();
    expect(within(beto).getByRole('button', { name: 'Editar' })).toBeTruthy();
    expect(screen.getAllByRole('heading', { level: 3 })).toHaveLength(2);
  });

  it('«Cancelar» deja la tarjeta cancelada', () => {
    poner({ reservaciones: [res('Ana', HOY)] });
    render(<PantallaReservaciones />);
    fireEvent.click(within(screen.getByRole('article', { name: 'Ana' })).getByRole('button', { name: 'Cancelar' }));
    expect(screen.getByRole('article', { name: 'Ana' }).getAttribute('data-estado')).toBe('cancelada');
    expect(screen.getByText('0 reservación(es) · 0 personas')).toBeTruthy();
  });
});

describe('EditorReservacion', () => {
  const abrir = (inicial = nuevaReservacion(HOY)) =>
    render(
      <>
        <EditorReservacion inicial={inicial} cerrar={() => {}} />
        <ContenedorAvisos />
      </>,
    );

  it.each([
    ['', '20:00', HOY, '¿A nombre de quién?'],
    ['Ana', '25:00', HOY, 'Revisa la fecha y la hora'],
    ['Ana', '20:00', '2025-02-31', 'Revisa la fecha y la hora'],
  ])('revisa nombre %j, hora %j, fecha %j', (nombre, hora, fecha, aviso) => {
    poner();
    abrir();
    fireEvent.change(screen.getByLabelText('A nombre de'), { target: { value: nombre } });
    fireEvent.change(screen.getByLabelText('Hora'), { target: { value: hora } });
    fireEvent.change(screen.getByLabelText('Fecha'), { target: { value: fecha } });
    fireEvent.click(screen.getByRole('button', { name: 'Registrar' }));
    expect(screen.getByText(aviso)).toBeTruthy();
    expect(useRegistro.getState().r!.reservaciones ?? []).toEqual([]);
  });

  it('un teléfono ya guardado pregunta si es el mismo cliente; «Sí» liga la reservación y no duplica', async () => {
    poner({ clientes: [ANA] });
    abrir();
    fireEvent.change(screen.getByLabelText('A nombre de'), { target: { value: 'Anita' } });
    fireEvent.change(screen.getByLabelText('Teléfono'), { target: { value: '55 1234 5678' } });
    fireEvent.change(screen.getByLabelText('Personas'), { target: { value: '3.8' } });
    fireEvent.click(screen.getByRole('button', { name: 'Registrar' }));
    const dialogo = screen.getByRole('dialog', { name: '¿Es el mismo cliente?' });
    expect(within(dialogo).getByText('Ya existe Ana con el mismo teléfono (5512345678 · ana@x.mx).')).toBeTruthy();
    fireEvent.click(within(dialogo).getByRole('button', { name: 'Sí, es el mismo' }));
    expect(await screen.findByText('Reservación registrada')).toBeTruthy();
    expect(clientes()).toHaveLength(1);
    expect(useRegistro.getState().r!.reservaciones![0]).toMatchObject({
      clienteId: 'cli-ana',
      nombre: 'Anita',
      personas: 3,
      clavesCancelar: [expect.stringMatching(/^[0-9a-f]{64}$/)],
    });
  });
});
