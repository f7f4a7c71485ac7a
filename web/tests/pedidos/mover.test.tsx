// Split, merge and move from the account screen: where the lines go, which account survives, which
// tables are offered, and the one PIN pad when a discount rides along.
import 'fake-indexeddb/auto';
import {
  act,
  fireEvent,
  render,
  screen,
  waitFor,
  within,
  type BoundFunctions,
  type queries,
} from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { PantallaCuenta } from '../../src/pedidos/PantallaCuenta';
import type { Cuenta, Registro } from '../../src/registro/tipos';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { cuenta, linea, registroVacio, teclearEnPad, turno } from '../soporte';

const DUENO = '4444';

function poner(
  ajustes: Record<string, unknown> = {},
  luis: Partial<Cuenta> = {},
  cambios: Partial<Registro> = {},
): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: { id: 'unico', operacion: { metodosPago: ['Efectivo'] }, ...ajustes },
      empleados: [{ id: 'e-dueno', nombre: 'Dueño', codigo: DUENO, zonas: [], esDueno: true, activo: true }],
      turno: turno({ ordenSiguiente: 20 }),
      mesas: [
        { id: 'mesa-a', nombre: '4', orden: 1 },
        { id: 'mesa-b', nombre: '7', orden: 2 },
        { id: 'mesa-c', nombre: '9', orden: 3 },
        { id: 'mesa-mostrador', nombre: 'Mostrador', orden: 4, especial: 'mostrador' },
      ],
      cuentas: [
        cuenta('c1', { nombre: 'Luis', orden: 12, ...luis }),
        cuenta('c2', { nombre: 'Ana', mesaId: 'mesa-b', orden: 13 }),
      ],
      lineas: [
        linea('c1', 'Tacos', 200, { id: 'tacos', movimiento: 1 }),
        linea('c1', 'Agua', 40, { id: 'agua', movimiento: 2 }),
        linea('c2', 'Flan', 60, { id: 'flan', movimiento: 3 }),
      ],
      ...cambios,
    }),
    modo: 'demo',
  });
  render(
    <>
      <PantallaCuenta />
      <ContenedorAvisos />
    </>,
  );
}
const r = () => useRegistro.getState().r!;
const boton = (d: BoundFunctions<typeof queries>, nombre: string | RegExp) =>
  d.getByRole('button', { name: nombre }) as HTMLButtonElement;

beforeEach(() => {
  localStorage.clear();
  useSesion.setState({
    pantalla: { n: 'cuenta', mesaId: 'mesa-a', cuentaId: 'c1' },
    empleado: { id: 'e1', nombre: 'Beto' },
    carrito: [],
  });
});

function abrir(boton: string, titulo: string) {
  fireEvent.click(screen.getByRole('button', { name: boton }));
  return within(screen.getByRole('dialog', { name: titulo }));
}

describe('dividir', () => {
  it('a una cuenta nueva sin nombre: "Cuenta nueva" en la misma mesa, a nombre de la sesión', async () => {
    poner();
    const d = abrir('➗ Dividir', 'Dividir «Luis»');
    expect(boton(d, 'Dividir 0 producto(s)').disabled).toBe(true);
    fireEvent.click(d.getByRole('checkbox', { name: /Agua/ }));
    fireEvent.click(boton(d, 'Dividir 1 producto(s)'));
    await waitFor(() => expect(r().cuentas).toHaveLength(3));
    const nueva = r().cuentas[2]!;
    expect(nueva).toMatchObject({ nombre: 'Cuenta nueva', mesaId: 'mesa-a', creadaPor: 'Beto' });
    expect(r().lineas.find((l) => l.id === 'agua')!.cuentaId).toBe(nueva.id);
    expect(await screen.findByText('Cuenta dividida · si algo era promo, volvió a precio normal')).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a otra cuenta abierta de cualquier mesa', async () => {
    poner();
    const d = abrir('➗ Dividir', 'Dividir «Luis»');
    fireEvent.click(d.getByRole('checkbox', { name: /Tacos/ }));
    fireEvent.click(boton(d, 'Mesa 7 · Ana'));
    expect(d.queryByLabelText('Nombre de la cuenta nueva')).toBeNull();
    fireEvent.click(boton(d, 'Dividir 1 producto(s)'));
    await waitFor(() =>
      expect(r().lineas.find((l) => l.id === 'tacos')).toMatchObject({ cuentaId: 'c2', movimiento: 4 }),
    );
    expect(r().cuentas).toHaveLength(2);
  });

  it('con un 10 % en la cuenta y "dividir" libre: el código del descuento se pide una vez y las líneas llegan con su 10 %', async () => {
    poner(
      { seguridad: { pide: { descuento: true } } },
      { descuentos: [{ id: 'd1', tipo: 'porcentaje', valor: 10, por: 'Ana', hora: '2025-03-01T16:10:00.000Z' }] },
    );
    const d = abrir('➗ Dividir', 'Dividir «Luis»');
    fireEvent.click(d.getByRole('checkbox', { name: /Agua/ }));
    fireEvent.change(d.getByLabelText('Nombre de la cuenta nueva'), { target: { value: '  Mesa de niños ' } });
    fireEvent.click(boton(d, 'Dividir 1 producto(s)'));
    expect(screen.getByRole('dialog', { name: 'Dividir cuenta' })).toBeTruthy();
    teclearEnPad('1234');
    expect((await screen.findByRole('alert')).textContent).toBe('Código incorrecto');
    expect(r().cuentas).toHaveLength(2);
    teclearEnPad(DUENO);
    await waitFor(() => expect(r().cuentas.map((c) => c.nombre)).toEqual(['Luis', 'Ana', 'Mesa de niños']));
    expect(r().lineas.find((l) => l.id === 'agua')!.descuento).toMatchObject({ tipo: 'porcentaje', valor: 10 });
    expect(r().cuentas[0]!.descuentos).toHaveLength(1);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('sin descuento que llevar, "descuento" pedido no detiene la división', async () => {
    poner({ seguridad: { pide: { descuento: true } } });
    const d = abrir('➗ Dividir', 'Dividir «Luis»');
    fireEvent.click(d.getByRole('checkbox', { name: /Agua/ }));
    fireEvent.click(boton(d, 'Dividir 1 producto(s)'));
    await waitFor(() => expect(r().cuentas).toHaveLength(3));
  });
});

describe('juntar', () => {
  it('elegir otra cuenta borra a nombre de cuál; quedarse con la otra deja esta pantalla', async () => {
    poner();
    const d = abrir('🔗 Juntar/Mover', 'Juntar / mover · «Luis»');
    expect(boton(d, 'Juntar cuentas').disabled).toBe(true);
    fireEvent.click(boton(d, 'Mesa 7 · Ana · $60.00'));
    fireEvent.click(boton(d, '«Ana»'));
    expect(boton(d, 'Juntar cuentas').disabled).toBe(false);
    fireEvent.click(boton(d, 'Juntar cuentas'));
    await waitFor(() => expect(useSesion.getState().pantalla).toEqual({ n: 'comedor' }));
    expect(r().cuentas.map((c) => [c.nombre, c.estatus])).toEqual([
      ['Luis', 'fusionada'],
      ['Ana', 'abierta'],
    ]);
    expect(
      r()
        .lineas.filter((l) => l.cuentaId === 'c2')
        .map((l) => l.id),
    ).toEqual(['tacos', 'agua', 'flan']);
  });

  it('quedarse con esta: la otra se junta aquí y la pantalla sigue', async () => {
    poner();
    const d = abrir('🔗 Juntar/Mover', 'Juntar / mover · «Luis»');
    fireEvent.click(boton(d, /Ana/));
    fireEvent.click(boton(d, '«Luis»'));
    fireEvent.click(boton(d, 'Juntar cuentas'));
    await waitFor(() => expect(r().cuentas[1]!.estatus).toBe('fusionada'));
    expect(useSesion.getState().pantalla).toMatchObject({ n: 'cuenta', cuentaId: 'c1' });
    expect(screen.getByText('Total').nextSibling?.textContent).toBe('$300.00');
  });

  it('un descuento en monto del origen pide el código aunque "juntar" no lo pida', async () => {
    poner(
      { seguridad: { pide: { descuento: true } } },
      { descuentos: [{ id: 'd1', tipo: 'monto', valor: 20, por: 'Ana', hora: '2025-03-01T16:10:00.000Z' }] },
    );
    const d = abrir('🔗 Juntar/Mover', 'Juntar / mover · «Luis»');
    fireEvent.click(boton(d, /Ana/));
    fireEvent.click(boton(d, '«Ana»'));
    fireEvent.click(boton(d, 'Juntar cuentas'));
    teclearEnPad(DUENO);
    await waitFor(() =>
      expect(r().cuentas[1]!.descuentos).toEqual([expect.objectContaining({ tipo: 'monto', valor: 20 })]),
    );
  });

  it('sin otra cuenta abierta lo dice', () => {
    poner({}, {}, { cuentas: [cuenta('c1', { nombre: 'Luis' })] });
    const d = abrir('🔗 Juntar/Mover', 'Juntar / mover · «Luis»');
    expect(d.getByText('No hay otra cuenta abierta')).toBeTruthy();
  });
});

describe('mover de mesa', () => {
  it('ofrece solo mesas libres comunes; escribir suelta la elegida; con código pedido mueve a la escrita', async () => {
    poner({ seguridad: { pide: { transferir: true } } });
    const d = abrir('🔗 Juntar/Mover', 'Juntar / mover · «Luis»');
    fireEvent.click(boton(d, '➡ Mover a otra mesa'));
    const chips = within(d.getByRole('group', { name: '¿A qué mesa? (mesas libres del local)' })).getAllByRole(
      'button',
    );
    expect(chips.map((c) => c.textContent)).toEqual(['🪑 9']);
    expect(boton(d, 'Mover de mesa').disabled).toBe(true);
    fireEvent.click(chips[0]!);
    expect(chips[0]!.getAttribute('aria-pressed')).toBe('true');
    fireEvent.change(d.getByLabelText('…o escribe el nombre de una mesa nueva'), { target: { value: ' Terraza 3 ' } });
    expect(chips[0]!.getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(boton(d, 'Mover de mesa'));
    teclearEnPad(DUENO);
    await waitFor(() => expect(r().mesas.find((m) => m.nombre === 'Terraza 3')).toBeTruthy());
    expect(r().cuentas[0]!.mesaId).toBe(r().mesas.find((m) => m.nombre === 'Terraza 3')!.id);
    expect(await screen.findByText('Cuenta movida de mesa')).toBeTruthy();
  });

  it('elegir una mesa libre borra lo escrito y la cuenta se va a ella', async () => {
    poner();
    const d = abrir('🔗 Juntar/Mover', 'Juntar / mover · «Luis»');
    fireEvent.click(boton(d, '➡ Mover a otra mesa'));
    const campo = d.getByLabelText('…o escribe el nombre de una mesa nueva') as HTMLInputElement;
    fireEvent.change(campo, { target: { value: 'Barra' } });
    fireEvent.click(boton(d, '🪑 9'));
    expect(campo.value).toBe('');
    fireEvent.click(boton(d, 'Mover de mesa'));
    await waitFor(() => expect(r().cuentas[0]!.mesaId).toBe('mesa-c'));
  });
});

describe('la cuenta deja de estar abierta con el diálogo abierto', () => {
  it.each([
    ['➗ Dividir', 'Dividir «Luis»'],
    ['🔗 Juntar/Mover', 'Juntar / mover · «Luis»'],
  ])('%s se cierra sin hacer nada', async (b, titulo) => {
    poner();
    abrir(b, titulo);
    const antes = r();
    act(() =>
      useRegistro.setState({
        r: { ...antes, cuentas: antes.cuentas.map((c) => (c.id === 'c1' ? { ...c, estatus: 'pagada' as const } : c)) },
      }),
    );
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(r().lineas).toBe(antes.lineas);
  });
});
