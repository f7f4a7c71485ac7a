// The ticket dialog as the cashier uses it: opened from the account screen or a table's account card,
// sent to the printer, or handed to the browser's print dialog when there is no printer to reach.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { PantallaCuenta } from '../../src/pedidos/PantallaCuenta';
import { PantallaMesa } from '../../src/piso/PantallaMesa';
import { ticketDeFabrica } from '../../src/registro/ajustes';
import type { Registro } from '../../src/registro/tipos';
import { cerrarPestana, iniciarCon, useRegistro, useSesion, type Transporte } from '../../src/sincro/registro';
import { cajaFalsa } from '../acceso/transportes';
import { cuenta, linea, registroVacio, turno } from '../soporte';
import css from '../../src/impresion/impresion.module.css';

const CAJA = {
  id: 'i1',
  nombre: 'Caja',
  ip: '10.0.0.9',
  ancho: '80',
  marca: 'generica',
  puerto: 9100,
  estacionId: null,
  activa: true,
};

function registro(impresoras: unknown[]): Registro {
  return registroVacio({
    ajustes: {
      id: 'unico',
      negocio: { nombreComercial: 'La Cantina', domicilio: 'Av. Juárez 10' },
      ticket: ticketDeFabrica(),
      impresoras,
    },
    turno: turno(),
    mesas: [{ id: 'mesa-a', nombre: 'Mesa 4', orden: 1, guardada: true, abiertaPor: 'Ana' }],
    cuentas: [cuenta('c1', { nombre: 'Luis', orden: 12 })],
    lineas: [
      linea('c1', 'Tacos', 95, { extras: [{ nombre: 'Queso', monto: 15 }], precio: 110 }),
      linea('c1', 'Agua', 35),
    ],
  });
}

let impreso: Uint8Array[];
let imprimirNavegador: ReturnType<typeof vi.fn>;

/** The register on a hub whose printing relay answers as told (or when the test lets it). */
async function enCaja(r: Registro, acepta: boolean | Promise<boolean>): Promise<void> {
  const t: Transporte = {
    ...cajaFalsa(r).t,
    imprimir: async (_ip, _puerto, bytes) => {
      impreso.push(bytes);
      return acepta;
    },
  };
  await iniciarCon('caja', t);
  useRegistro.setState({ r });
}

beforeEach(() => {
  impreso = [];
  imprimirNavegador = vi.fn();
  vi.stubGlobal('print', imprimirNavegador);
  useSesion.setState({
    pantalla: { n: 'cuenta', mesaId: 'mesa-a', cuentaId: 'c1' },
    empleado: { id: 'e-ana', nombre: 'Ana' },
    carrito: [],
  });
});

afterEach(() => {
  act(() => cerrarPestana());
  vi.unstubAllGlobals();
});

function abrirDesdeLaCuenta() {
  render(
    <>
      <PantallaCuenta />
      <ContenedorAvisos />
    </>,
  );
  fireEvent.click(screen.getByRole('button', { name: 'Imprimir' }));
  return screen.getByRole('dialog', { name: 'Ticket de la cuenta' });
}

describe('DialogoTicket', () => {
  it('la vista previa es el papel: encabezado, renglones con su detalle, total y leyendas', async () => {
    await enCaja(registro([CAJA]), true);
    const d = abrirDesdeLaCuenta();
    const papel = d.querySelector('#zona-impresion') as HTMLElement;
    expect(papel).toBeTruthy();
    const p = within(papel);
    expect(p.getByText('La Cantina').className).toBe(css.papelTitulo);
    expect(p.getByText('1× Tacos')).toBeTruthy();
    expect(p.getByText('extra: Queso (+$15.00)')).toBeTruthy();
    expect(p.getByText('Mesa: Mesa 4 — Luis')).toBeTruthy();
    expect(within(papel.querySelector(`.${css.papelTotal}`) as HTMLElement).getByText('$145.00')).toBeTruthy();
    expect(p.getByText('¡Gracias por su visita!')).toBeTruthy();
    expect(p.queryByText(/^Folio/)).toBeNull();
  });

  it('una impresora que lo toma: aviso con su nombre, el diálogo sigue abierto y el navegador no imprime', async () => {
    await enCaja(registro([CAJA]), true);
    const d = abrirDesdeLaCuenta();
    fireEvent.click(within(d).getByRole('button', { name: '🖨️ Imprimir' }));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('🖨️ Enviado a Caja'));
    expect(impreso).toHaveLength(1);
    expect(String.fromCharCode(...impreso[0]!)).toContain('TOTAL');
    expect(screen.getByRole('dialog', { name: 'Ticket de la cuenta' })).toBeTruthy();
    expect(imprimirNavegador).not.toHaveBeenCalled();
  });

  it('mientras se intenta la impresora el botón espera: un segundo toque no imprime otro ticket', async () => {
    let contestar!: (v: boolean) => void;
    await enCaja(registro([CAJA]), new Promise<boolean>((ok) => (contestar = ok)));
    const d = abrirDesdeLaCuenta();
    fireEvent.click(within(d).getByRole('button', { name: '🖨️ Imprimir' }));
    const boton = await within(d).findByRole('button', { name: 'Enviando…' });
    fireEvent.click(boton);
    expect(impreso).toHaveLength(1);
    await act(async () => contestar(true));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('🖨️ Enviado a Caja'));
    expect(within(d).getByRole('button', { name: '🖨️ Imprimir' })).toBeTruthy();
  });

  it('la impresora no contesta: avisa y abre la impresión del navegador una vez', async () => {
    await enCaja(registro([CAJA]), false);
    const d = abrirDesdeLaCuenta();
    fireEvent.click(within(d).getByRole('button', { name: '🖨️ Imprimir' }));
    await waitFor(() => expect(imprimirNavegador).toHaveBeenCalledTimes(1));
    expect(screen.getByRole('status').textContent).toBe(
      'No se alcanzó la impresora: se abre la impresión del navegador',
    );
  });

  it('sin impresora de caja: la impresión del navegador en seguida, sin pasar por la caja', async () => {
    await enCaja(registro([{ ...CAJA, estacionId: 'est-cocina' }]), true);
    const d = abrirDesdeLaCuenta();
    fireEvent.click(within(d).getByRole('button', { name: '🖨️ Imprimir' }));
    expect(imprimirNavegador).toHaveBeenCalledTimes(1);
    expect(impreso).toHaveLength(0);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('la acción "🖨 Imprimir" de la tarjeta de la cuenta abre el mismo ticket', async () => {
    await enCaja(registro([CAJA]), true);
    useSesion.setState({ pantalla: { n: 'mesa', mesaId: 'mesa-a' } });
    render(<PantallaMesa />);
    fireEvent.click(screen.getByRole('button', { name: '🖨 Imprimir' }));
    const d = screen.getByRole('dialog', { name: 'Ticket de la cuenta' });
    expect(within(d).getByText('1× Agua')).toBeTruthy();
  });
});
