// The business tab: its number and list rules, the code field, and the writes an owner makes.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { codigoCoincide } from '../../src/acceso/codigos';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { FABRICA } from '../../src/registro/fabrica';
import type { Ajustes } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import { PantallaAdminNegocio } from '../../src/ajustes/PantallaAdminNegocio';
import { enteroEn, metodosDeTexto, rechazoDeCodigo } from '../../src/ajustes/negocio';
import { registroVacio } from '../soporte';

// Not about hashing: the codes these cases hash and check come precomputed.
vi.mock(import('../../src/comun/cripto'), async (importar) =>
  (await import('../codigos_precalculados')).conCodigosPrecalculados(await importar()),
);

describe('reglas', () => {
  it.each([
    ['0', 1],
    ['45', 30],
    ['', 1],
    ['abc', 1],
    ['7.6', 8],
  ])('cuentas por mesa "%s" → %s', (t, n) => expect(enteroEn(t, 1, 30)).toBe(n));

  it.each([
    [' Efectivo, ,Vales ', ['Efectivo', 'Vales']],
    [' , ,', null],
  ])('métodos "%s"', (t, esperado) => expect(metodosDeTexto(t)).toEqual(esperado));

  it.each([
    ['123', 'El código debe ser de 4 a 6 dígitos'],
    ['1234567', 'El código debe ser de 4 a 6 dígitos'],
    ['12a4', 'El código debe ser de 4 a 6 dígitos'],
    ['1111', 'Ese código es demasiado fácil: elige otro'],
    ['000000', 'Ese código es demasiado fácil: elige otro'],
    [FABRICA.codigoDueno, 'Ese código es demasiado fácil: elige otro'],
    [FABRICA.codigoAutorizacion, 'Ese código es demasiado fácil: elige otro'],
    ['482917', null],
  ])('código "%s"', (c, esperado) => expect(rechazoDeCodigo(c)).toBe(esperado));
});

function poner(ajustes: Partial<Ajustes> = {}): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: {
        id: 'unico',
        negocio: { nombreComercial: 'La Fonda', rfc: '' },
        seguridad: { codigoAutorizacion: 'secreto-guardado', pide: { cancelar: true } },
        operacion: { cuentasPorMesaMax: 10, metodosPago: ['Efectivo', 'Tarjeta'] },
        pideCodigoSiempre: ['admin'],
        ticket: { folioSiguiente: 4 },
        ...ajustes,
      },
      estaciones: [
        {
          id: 'est-barra',
          nombre: 'Barra',
          icono: '🍺',
          color: '',
          kdsActiva: true,
          impresoraActiva: false,
          activa: true,
        },
      ],
    }),
    modo: 'demo',
  });
}
const ajustes = () => useRegistro.getState().r!.ajustes;

afterEach(() => useRegistro.setState({ r: null }));

const pintar = () =>
  render(
    <>
      <PantallaAdminNegocio />
      <ContenedorAvisos />
    </>,
  );

describe('Negocio y seguridad', () => {
  it('el código de autorización: nunca en claro, refusa lo fácil y guarda protegido', async () => {
    poner();
    pintar();
    expect(document.body.textContent).not.toContain('secreto-guardado');
    const campo = screen.getByLabelText('Código de autorización') as HTMLInputElement;
    expect(campo.value).toBe('');
    expect(campo.placeholder).toBe('•••• guardado · escribe uno nuevo');
    const cambiar = campo.parentElement!.querySelector('button')!;
    fireEvent.change(campo, { target: { value: '4a8' } });
    expect(campo.value).toBe('48');
    expect(cambiar.disabled).toBe(true);
    fireEvent.change(campo, { target: { value: '1111' } });
    fireEvent.click(cambiar);
    expect(screen.getByText('Ese código es demasiado fácil: elige otro')).toBeTruthy();
    expect(campo.value).toBe('1111');
    fireEvent.change(campo, { target: { value: '482917' } });
    await act(async () => {
      fireEvent.click(cambiar);
      for (
        let i = 0;
        i < 50 && (ajustes().seguridad as Record<string, unknown>).codigoAutorizacion === 'secreto-guardado';
        i++
      )
        await new Promise((ok) => setTimeout(ok, 10));
    });
    expect(campo.value).toBe('');
    expect(screen.getByText('Código cambiado')).toBeTruthy();
    const seguridad = ajustes().seguridad as Record<string, unknown>;
    expect(seguridad.codigoAutorizacion).not.toBe('482917');
    expect(await codigoCoincide(seguridad.codigoAutorizacion, '482917')).toBe(true);
    expect(seguridad.pide).toEqual({ cancelar: true });
  });

  it('datos, acciones protegidas, bloqueo y operación escriben solo su miembro', () => {
    poner();
    pintar();
    fireEvent.change(screen.getByLabelText('RFC'), { target: { value: 'abc010101xy1' } });
    expect(ajustes().negocio).toEqual({ nombreComercial: 'La Fonda', rfc: 'ABC010101XY1' });
    fireEvent.click(screen.getByRole('switch', { name: 'Dividir cuenta' }));
    expect(ajustes().seguridad).toEqual({
      codigoAutorizacion: 'secreto-guardado',
      pide: { cancelar: true, dividir: true },
    });
    fireEvent.click(screen.getByRole('switch', { name: /🍺 Barra/ }));
    fireEvent.click(screen.getByRole('switch', { name: /🔐 Administración/ }));
    expect(ajustes().pideCodigoSiempre).toEqual(['est-barra']);
    const cuentas = screen.getByLabelText('Cuentas por mesa (máx)');
    fireEvent.change(cuentas, { target: { value: '45' } });
    fireEvent.blur(cuentas);
    expect(ajustes().operacion).toMatchObject({ cuentasPorMesaMax: 30, metodosPago: ['Efectivo', 'Tarjeta'] });
    expect(ajustes().ticket).toEqual({ folioSiguiente: 4 });
  });

  it('métodos de pago: se limpian al salir; vacío vuelve a lo guardado sin guardar', () => {
    poner();
    pintar();
    const campo = screen.getByLabelText('Métodos de pago') as HTMLInputElement;
    expect(campo.value).toBe('Efectivo, Tarjeta');
    fireEvent.change(campo, { target: { value: ' , ' } });
    fireEvent.blur(campo);
    expect(campo.value).toBe('Efectivo, Tarjeta');
    expect(screen.queryByText('Métodos de pago actualizados')).toBeNull();
    fireEvent.change(campo, { target: { value: ' Efectivo, ,Vales ' } });
    fireEvent.blur(campo);
    expect((ajustes().operacion as Record<string, unknown>).metodosPago).toEqual(['Efectivo', 'Vales']);
    expect(screen.getByText('Métodos de pago actualizados')).toBeTruthy();
  });

  it('candados: escribe el registro entero con sus valores de fábrica y acota los minutos', () => {
    poner();
    pintar();
    const minutos = screen.getByLabelText('Avisar si fue hace menos de');
    fireEvent.change(minutos, { target: { value: '90' } });
    fireEvent.blur(minutos);
    expect(ajustes().candados).toEqual({
      avisoDuplicado: { activo: true, minutos: 60, tambienMismaPersona: false },
      duenoDeMesa: { activo: false, modo: 'registrar' },
    });
    fireEvent.click(screen.getByRole('switch', { name: /Cada mesa tiene encargado/ }));
    fireEvent.click(screen.getByRole('radio', { name: /Debe tomar la mesa/ }));
    expect((ajustes().candados as Record<string, unknown>).duenoDeMesa).toEqual({ activo: true, modo: 'tomar' });
  });
});
