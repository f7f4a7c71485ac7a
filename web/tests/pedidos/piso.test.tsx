// The floor's account actions open the real account dialogs (as the screen descriptor hands them in):
// from an account card and from the dining room's bar; a payment there returns to the dining room,
// and a dialog whose account is paid elsewhere closes without acting.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { DIALOGOS_CUENTA } from '../../src/pedidos/dialogos';
import { PantallaComedor } from '../../src/piso/PantallaComedor';
import { PantallaMesa } from '../../src/piso/PantallaMesa';
import { DialogosCuentaContexto } from '../../src/piso/Pendiente';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { cuenta, linea, registroVacio, turno } from '../soporte';

function poner(): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: { id: 'unico', operacion: { metodosPago: ['Efectivo', 'Tarjeta'] } },
      turno: turno(),
      mesas: [
        { id: 'm1', nombre: '1', orden: 1, abiertaPor: 'Ana' },
        { id: 'm2', nombre: '2', orden: 2, abiertaPor: 'Ana' },
      ],
      cuentas: [cuenta('c1', { mesaId: 'm1', nombre: 'Luis' }), cuenta('c2', { mesaId: 'm2', nombre: 'Ana' })],
      lineas: [linea('c1', 'Tacos', 120, { id: 'tacos' }), linea('c2', 'Flan', 60)],
    }),
    modo: 'demo',
  });
}
const r = () => useRegistro.getState().r!;

function montar(pantalla: JSX.Element) {
  render(
    <DialogosCuentaContexto.Provider value={DIALOGOS_CUENTA}>
      {pantalla}
      <ContenedorAvisos />
    </DialogosCuentaContexto.Provider>,
  );
}

beforeEach(() => {
  localStorage.clear();
  useSesion.setState({
    pantalla: { n: 'mesa', mesaId: 'm1' },
    empleado: { id: 'e1', nombre: 'Beto' },
    zonaActiva: 'comedor',
    carrito: [],
  });
  poner();
});

describe('acciones de la cuenta en el piso', () => {
  it.each([
    ['➗ Dividir', 'Dividir «Luis»'],
    ['🏷 Descuento', 'Descuento · «Luis»'],
    ['🚫 Cancelar', 'Cancelar productos · «Luis»'],
    ['🔗 Juntar/Mover', 'Juntar / mover · «Luis»'],
    ['💵 Pagar', 'Pagar $120.00 · Luis'],
  ])('la tarjeta de la cuenta: "%s" abre «%s»', (boton, titulo) => {
    montar(<PantallaMesa />);
    fireEvent.click(within(screen.getByRole('article', { name: 'Luis' })).getByRole('button', { name: boton }));
    expect(screen.getByRole('dialog', { name: titulo })).toBeTruthy();
  });

  it('pagar desde la tarjeta cobra y vuelve al comedor', async () => {
    montar(<PantallaMesa />);
    fireEvent.click(within(screen.getByRole('article', { name: 'Luis' })).getByRole('button', { name: '💵 Pagar' }));
    fireEvent.click(screen.getByRole('button', { name: 'Confirmar pago · $120.00' }));
    await waitFor(() => expect(useSesion.getState().pantalla).toEqual({ n: 'comedor' }));
    expect(r().cuentas[0]).toMatchObject({ estatus: 'pagada', pagos: [{ metodo: 'Efectivo', monto: 120 }] });
  });

  it('la barra del comedor pregunta la cuenta y abre su diálogo, que actúa sobre ella', async () => {
    useSesion.setState({ pantalla: { n: 'comedor' } });
    montar(<PantallaComedor />);
    fireEvent.click(
      within(screen.getByRole('navigation', { name: 'Servicio' })).getByRole('button', { name: '🚫 Cancelar' }),
    );
    fireEvent.click(
      within(screen.getByRole('dialog', { name: 'Cancelar: ¿a cuál cuenta?' })).getByRole('button', {
        name: /1 · Luis/,
      }),
    );
    const d = within(screen.getByRole('dialog', { name: 'Cancelar productos · «Luis»' }));
    fireEvent.click(d.getByRole('checkbox', { name: /Tacos/ }));
    fireEvent.click(d.getByRole('button', { name: 'Cancelar 1 producto(s)' }));
    await waitFor(() => expect(r().lineas.find((l) => l.id === 'tacos')!.cancelada).toMatchObject({ por: 'Beto' }));
  });

  it('cobrada en otro aparato con el diálogo abierto: se cierra sin cobrar', async () => {
    montar(<PantallaMesa />);
    fireEvent.click(within(screen.getByRole('article', { name: 'Luis' })).getByRole('button', { name: '💵 Pagar' }));
    act(() =>
      useRegistro.setState({
        r: {
          ...r(),
          cuentas: r().cuentas.map((c) =>
            c.id === 'c1' ? { ...c, estatus: 'pagada' as const, pagos: [{ metodo: 'Tarjeta', monto: 120 }] } : c,
          ),
        },
      }),
    );
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(r().cuentas[0]!.pagos).toEqual([{ metodo: 'Tarjeta', monto: 120 }]);
  });
});
