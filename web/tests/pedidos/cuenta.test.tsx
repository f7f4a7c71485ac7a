// The account screen and the payment dialog on a demo register: the two views, a dollar payment with
// change found by its labels, a split that does not add up, and leaving when the account is paid elsewhere.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { PantallaCuenta } from '../../src/pedidos/PantallaCuenta';
import type { Registro } from '../../src/registro/tipos';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { cuenta, linea, registroVacio, teclearEnPad, turno } from '../soporte';
import css from '../../src/pedidos/pedidos.module.css';

function poner(cambios: Partial<Registro> = {}, ajustes: Record<string, unknown> = {}): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: {
        id: 'unico',
        operacion: { metodosPago: ['Efectivo', 'Tarjeta'] },
        funciones: { tipoCambio: true },
        tipoCambio: { fuente: 'manual', manual: 17.2 },
        ...ajustes,
      },
      empleados: [{ id: 'e-dueno', nombre: 'Dueño', codigo: '4444', zonas: [], esDueno: true, activo: true }],
      turno: turno(),
      mesas: [{ id: 'mesa-a', nombre: 'Mesa 4', orden: 1 }],
      cuentas: [cuenta('c1', { nombre: 'Luis', orden: 12 })],
      lineas: [
        linea('c1', 'Tacos', 400, { movimiento: 1, hora: '2025-03-01T16:05:00.000Z' }),
        linea('c1', 'Agua', 35.5, { movimiento: 2, hora: '2025-03-01T16:20:00.000Z' }),
        linea('c1', 'Flan', 60, {
          movimiento: 2,
          hora: '2025-03-01T16:20:00.000Z',
          cancelada: { por: 'Ana', hora: '2025-03-01T16:25:00.000Z' } as never,
        }),
      ],
      eventos: [
        { id: 'ev1', cuentaId: 'c1', tipo: 'captura', texto: 'Mov. #1', por: 'Ana', hora: '2025-03-01T16:05:00.000Z' },
        {
          id: 'ev2',
          cuentaId: 'c1',
          tipo: 'cancelacion',
          texto: 'Canceló Flan',
          por: 'Ana',
          hora: '2025-03-01T16:25:00.000Z',
        },
      ],
      ...cambios,
    }),
    modo: 'demo',
  });
}
const r = () => useRegistro.getState().r!;

beforeEach(() => {
  localStorage.clear();
  useSesion.setState({
    pantalla: { n: 'cuenta', mesaId: 'mesa-a', cuentaId: 'c1' },
    empleado: { id: 'e1', nombre: 'Beto' },
    carrito: [],
  });
});

function montar() {
  return render(
    <>
      <PantallaCuenta />
      <ContenedorAvisos />
    </>,
  );
}

describe('la cuenta', () => {
  it('movimientos en orden sin las capturas, el cancelado tachado; el ticket con su total', () => {
    poner();
    montar();
    expect(screen.getByText('Orden #12 · cuenta abierta')).toBeTruthy();
    const textos = Array.from(document.querySelectorAll(`.${css.movimiento}, .${css.filaEvento}`)).map(
      (e) => e.getAttribute('aria-label') ?? e.querySelector(`.${css.eventoTexto}`)?.textContent,
    );
    expect(textos).toEqual(['Mov. #1', 'Mov. #2', 'Canceló Flan']);
    expect(screen.getByText(/^Cancelado por Ana/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Ticket' }));
    expect(within(document.querySelector(`.${css.totalTicket}`) as HTMLElement).getByText('$435.50')).toBeTruthy();
  });

  it('el estado de cocina de cada línea sigue a sus comandas: la menos avanzada manda, sin comandas es entregado', () => {
    const comanda = (id: string, lineaId: string, estado: string, cancelado = false) =>
      ({
        id,
        lineaId,
        cuentaId: 'c1',
        estacionId: 'est',
        productoNombre: 'x',
        cantidad: 1,
        estado,
        cancelado,
      }) as never;
    const lineas = [
      linea('c1', 'Tacos', 100, { id: 'lt' }),
      linea('c1', 'Agua', 30, { id: 'la' }),
      linea('c1', 'Flan', 60, { id: 'lf' }),
    ];
    poner({
      lineas,
      pedidos: [
        comanda('k1', 'lt', 'listo'),
        comanda('k2', 'lt', 'preparando'),
        comanda('k3', 'la', 'pendiente', true),
      ],
    });
    montar();
    const estados = () =>
      Array.from(document.querySelectorAll(`.${css.movimiento} [class*="est-"]`)).map((e) => e.textContent);
    expect(estados()).toEqual(['Preparando', 'Entregado', 'Entregado']);
    act(() =>
      useRegistro.setState({
        r: { ...r(), pedidos: r().pedidos.map((k) => (k.id === 'k2' ? { ...k, estado: 'listo' as const } : k)) },
      }),
    );
    expect(estados()).toEqual(['Listo', 'Entregado', 'Entregado']);
  });

  it('cobra en dólares con cambio y sale al comedor', async () => {
    poner();
    montar();
    fireEvent.click(screen.getByRole('button', { name: '💵 Pagar' }));
    const d = within(screen.getByRole('dialog', { name: 'Pagar $435.50 · Luis' }));
    fireEvent.click(d.getByRole('button', { name: /Dólares/ }));
    expect(d.getByText('US$ 25.32')).toBeTruthy();
    fireEvent.change(d.getByLabelText('¿Cuántos dólares entregan?'), { target: { value: '25' } });
    expect(d.getByText('No alcanza: faltan $5.50')).toBeTruthy();
    expect((d.getByRole('button', { name: 'Confirmar pago · $435.50' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(d.getByLabelText('¿Cuántos dólares entregan?'), { target: { value: '30' } });
    expect(d.getByText('Cambio en pesos: $80.50')).toBeTruthy();
    expect(d.queryByLabelText('Propina en tarjeta (opcional)')).toBeNull();
    fireEvent.click(d.getByRole('button', { name: 'Confirmar pago · $435.50' }));
    await waitFor(() => expect(useSesion.getState().pantalla).toEqual({ n: 'comedor' }));
    const c = r().cuentas[0]!;
    expect(c.estatus).toBe('pagada');
    expect(c.pagos).toEqual([
      expect.objectContaining({ metodo: 'Dólares', monto: 435.5, montoMoneda: 30, cambio: 80.5 }),
    ]);
  });

  it('pago dividido con propina en tarjeta; las partes que no suman no se confirman', async () => {
    poner();
    montar();
    fireEvent.click(screen.getByRole('button', { name: '💵 Pagar' }));
    const d = within(screen.getByRole('dialog'));
    fireEvent.click(d.getByRole('button', { name: 'Pago dividido' }));
    fireEvent.change(d.getByLabelText(/^💵 Efectivo/), { target: { value: '100' } });
    fireEvent.change(d.getByLabelText(/Tarjeta/), { target: { value: '300' } });
    expect(d.getByText('Suman $400.00; deben sumar $435.50')).toBeTruthy();
    expect((d.getByRole('button', { name: /^Confirmar pago/ }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(d.getByLabelText(/Tarjeta/), { target: { value: '335.50' } });
    fireEvent.change(d.getByLabelText('Propina en tarjeta (opcional)'), { target: { value: '45' } });
    fireEvent.click(d.getByRole('button', { name: /^Confirmar pago/ }));
    await waitFor(() => expect(r().cuentas[0]!.estatus).toBe('pagada'));
    expect(r().cuentas[0]!.pagos.map((p) => [p.metodo, p.monto])).toEqual([
      ['Efectivo', 100],
      ['Tarjeta', 335.5],
    ]);
    expect(r().cuentas[0]!.propinaTarjeta).toBe(45);
  });

  it('cobrada en otro aparato: deja la pantalla', async () => {
    poner();
    montar();
    useRegistro.setState({ r: { ...r(), cuentas: [cuenta('c1', { estatus: 'pagada' })] } });
    await waitFor(() => expect(useSesion.getState().pantalla).toEqual({ n: 'comedor' }));
  });
});

describe('diálogos de la cuenta', () => {
  it('cancelar sin código ni mesero: cancela en el nombre de la sesión', async () => {
    poner();
    montar();
    fireEvent.click(screen.getByRole('button', { name: '🚫 Cancelar' }));
    const d = within(screen.getByRole('dialog', { name: 'Cancelar productos · «Luis»' }));
    expect(d.queryByRole('checkbox', { name: /Flan/ })).toBeNull();
    expect((d.getByRole('button', { name: 'Cancelar 0 producto(s)' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(d.getByRole('checkbox', { name: /Agua/ }));
    fireEvent.click(d.getByRole('button', { name: 'Cancelar 1 producto(s)' }));
    await waitFor(() =>
      expect(r().lineas.find((l) => l.nombreProducto === 'Agua')!.cancelada).toMatchObject({ por: 'Beto' }),
    );
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('descuento con código: uno mal deja el teclado, cerrarlo vuelve con lo elegido, el bueno lo aplica', async () => {
    poner({}, { seguridad: { pide: { descuento: true } } });
    montar();
    fireEvent.click(screen.getByRole('button', { name: '🏷 Descuento' }));
    const d = () => within(screen.getByRole('dialog', { name: 'Descuento · «Luis»' }));
    const aplicar = () => d().getByRole('button', { name: 'Aplicar descuento' }) as HTMLButtonElement;
    for (const [valor, listo] of [
      ['0', false],
      ['101', false],
      ['abc', false],
      ['10', true],
    ] as const) {
      fireEvent.change(d().getByLabelText('Valor del descuento'), { target: { value: valor } });
      expect(aplicar().disabled).toBe(!listo);
    }
    fireEvent.click(aplicar());
    teclearEnPad('1234');
    expect((await screen.findByRole('alert')).textContent).toBe('Código incorrecto');
    fireEvent.click(within(screen.getAllByRole('dialog').at(-1)!).getByRole('button', { name: 'Cerrar' }));
    expect((d().getByLabelText('Valor del descuento') as HTMLInputElement).value).toBe('10');
    expect(r().cuentas[0]!.descuentos).toEqual([]);
    fireEvent.click(aplicar());
    teclearEnPad('4444');
    await waitFor(() =>
      expect(r().cuentas[0]!.descuentos).toEqual([expect.objectContaining({ tipo: 'porcentaje', valor: 10 })]),
    );
  });

  it('a productos específicos no ofrece las líneas de una promoción', () => {
    poner({ lineas: [linea('c1', 'Tacos', 100, { promoGrupo: 'g1', promoNombre: '2x1' }), linea('c1', 'Agua', 30)] });
    montar();
    fireEvent.click(screen.getByRole('button', { name: '🏷 Descuento' }));
    const d = within(screen.getByRole('dialog'));
    fireEvent.click(d.getByRole('button', { name: 'A productos específicos' }));
    expect(d.getAllByRole('checkbox').map((c) => c.textContent)).toEqual([expect.stringContaining('Agua')]);
  });
});
