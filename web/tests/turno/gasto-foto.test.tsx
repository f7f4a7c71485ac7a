// The receipt photo of an expense: picked, prepared as a "gastos" picture, kept with the expense; a
// picture that cannot be prepared is said and the expense still saves without it.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { useRegistro } from '../../src/sincro/registro';
import { DialogoGasto } from '../../src/turno/DialogoGasto';
import { registroVacio, turno } from '../soporte';

const foto = vi.hoisted(() => ({ respuesta: null as string | null, tipos: [] as string[] }));
vi.mock('../../src/sincro/imagenes', () => ({
  prepararImagen: async (_archivo: Blob, tipo: string) => {
    foto.tipos.push(tipo);
    return foto.respuesta;
  },
}));

afterEach(() => useRegistro.setState({ r: null }));

describe('comprobante del gasto', () => {
  it.each([
    ['preparada', 'data:image/jpeg;base64,AAAA', 'Comprobante adjuntado', '📎 Comprobante adjuntado ✓ (cambiar)'],
    ['ilegible', null, 'No se pudo subir el comprobante', '📎 Adjuntar foto del comprobante'],
  ])('foto %s', async (_caso, respuesta, aviso, boton) => {
    foto.respuesta = respuesta;
    foto.tipos = [];
    useRegistro.setState({
      r: registroVacio({ turno: turno(), ajustes: { id: 'unico', operacion: { metodosPago: ['Efectivo'] } } }),
      modo: 'demo',
    });
    const cerrar = vi.fn();
    render(
      <>
        <DialogoGasto cerrar={cerrar} />
        <ContenedorAvisos />
      </>,
    );
    fireEvent.change(screen.getByLabelText('Concepto'), { target: { value: 'Hielo' } });
    fireEvent.change(screen.getByLabelText('Monto'), { target: { value: '20' } });
    const selector = screen.getByLabelText('Foto del comprobante') as HTMLInputElement;
    expect(selector.accept).toBe('image/*');
    await act(async () => {
      fireEvent.change(selector, { target: { files: [new File(['x'], 'ticket.jpg', { type: 'image/jpeg' })] } });
    });
    expect(foto.tipos).toEqual(['gastos']);
    expect(screen.getByText(aviso)).toBeTruthy();
    expect(screen.getByRole('button', { name: boton })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Guardar gasto' }));
    expect(useRegistro.getState().r!.gastos).toMatchObject([
      { concepto: 'Hielo', monto: 20, turnoId: 't1', fotoUrl: respuesta },
    ]);
    expect(cerrar).toHaveBeenCalled();
  });
});
