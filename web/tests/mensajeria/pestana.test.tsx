// The Mensajería tab and the automatic close's banner, found by role and label as a person finds them.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import type { Ajustes } from '../../src/registro/tipos';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { CLAVE_WHATSAPP_DEMO } from '../../src/turno/mensajeria/correo';
import { AvisoCorteAuto } from '../../src/turno/mensajeria/AvisoCorteAuto';
import { useAvisoCorte } from '../../src/turno/mensajeria/corteAuto';
import { GUARDAR_TEXTO_MS, PestanaMensajeria } from '../../src/turno/mensajeria/PestanaMensajeria';
import { registroVacio } from '../soporte';

function poner(ajustes: Partial<Ajustes> = {}): void {
  useRegistro.setState({
    r: registroVacio({ ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' }, ...ajustes } }),
    modo: 'demo',
  });
}
const ajustes = () => useRegistro.getState().r!.ajustes as Record<string, Record<string, unknown>>;
const whatsapp = () => (ajustes().mensajeria as { whatsapp: Record<string, unknown> }).whatsapp;

afterEach(() => {
  useRegistro.setState({ r: null });
  useAvisoCorte.setState({ aviso: null });
  useSesion.setState({ pantalla: { n: 'inicio' } });
  localStorage.clear();
  vi.useRealTimers();
});

function pintar(ir = vi.fn()) {
  render(
    <>
      <PestanaMensajeria ir={ir} />
      <ContenedorAvisos />
    </>,
  );
  return ir;
}

describe('el canal de correo', () => {
  it('agrega con Enter, niega lo inválido o repetido, y «Quitar» borra uno', () => {
    poner({ funciones: { correos: true } });
    pintar();
    const campo = screen.getByLabelText('¿A quién le llegan los cortes y avisos?');
    expect(screen.getByText('Sin destinatarios todavía.')).toBeTruthy();
    fireEvent.change(campo, { target: { value: ' Dueno@Fonda.mx ' } });
    fireEvent.keyDown(campo, { key: 'Enter' });
    fireEvent.change(campo, { target: { value: 'otra@fonda.mx' } });
    fireEvent.click(screen.getByRole('button', { name: 'Agregar' }));
    expect((campo as HTMLInputElement).value).toBe('');
    fireEvent.change(campo, { target: { value: 'DUENO@FONDA.MX' } });
    fireEvent.keyDown(campo, { key: 'Enter' });
    expect(screen.getByText('Ese correo ya está')).toBeTruthy();
    expect(ajustes().correos!.destinatarios).toEqual(['dueno@fonda.mx', 'otra@fonda.mx']);
    // The whole member is written, its defaults merged.
    expect(ajustes().correos).toMatchObject({ diario: true, semanal: true, mensual: true, adjuntarBitacora: true });
    fireEvent.click(screen.getByRole('button', { name: 'Quitar dueno@fonda.mx' }));
    expect(ajustes().correos!.destinatarios).toEqual(['otra@fonda.mx']);
  });

  it('con la función apagada: el aviso, «Encender en Funciones» abre esa pestaña y los interruptores no responden', () => {
    poner({ correos: { destinatarios: ['a@b.co'] } });
    const ir = pintar();
    expect(screen.getByText('Los cortes por correo están apagados.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Encender en Funciones' }));
    expect(ir).toHaveBeenCalledWith('funciones');
    const semanal = screen.getByRole('switch', { name: '📅 Resumen semanal' });
    expect(semanal).toHaveProperty('disabled', true);
    fireEvent.click(semanal);
    expect(ajustes().correos!.semanal).toBeUndefined();
  });

  it('con la función encendida los interruptores guardan; la prueba sin destinatarios avisa y con ellos se manda', async () => {
    poner({ funciones: { correos: true } });
    pintar();
    expect(screen.queryByText('Los cortes por correo están apagados.')).toBeNull();
    fireEvent.click(screen.getByRole('switch', { name: '📜 Adjuntar la bitácora del periodo' }));
    expect(ajustes().correos!.adjuntarBitacora).toBe(false);
    expect(screen.getByRole('button', { name: 'Mandar el último corte ahora' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: 'Mandar correo de prueba' }));
    expect(await screen.findByText('Agrega al menos un destinatario')).toBeTruthy();
    const campo = screen.getByLabelText('¿A quién le llegan los cortes y avisos?');
    fireEvent.change(campo, { target: { value: 'a@b.co' } });
    fireEvent.keyDown(campo, { key: 'Enter' });
    fireEvent.click(screen.getByRole('button', { name: 'Mandar correo de prueba' }));
    expect(await screen.findByText('✉️ Prueba enviada a 1 correo(s)')).toBeTruthy();
  });
});

describe('el canal de WhatsApp', () => {
  it('los interruptores por su nombre; la plantilla se limpia y se guarda 400 ms después de la última tecla', () => {
    poner();
    pintar();
    vi.useFakeTimers();
    fireEvent.click(screen.getByRole('switch', { name: 'Aviso Corte de caja' }));
    expect(whatsapp().avisos).toEqual({ corte: true });
    const plantilla = screen.getByLabelText('Plantilla de Corte de caja');
    fireEvent.change(plantilla, { target: { value: 'Corte-Diario 1' } });
    expect((plantilla as HTMLInputElement).value).toBe('cortediario1');
    act(() => {
      vi.advanceTimersByTime(GUARDAR_TEXTO_MS - 1);
    });
    expect((whatsapp().plantillas as Record<string, string>).corte).toBeUndefined();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(whatsapp().plantillas).toEqual({ corte: 'cortediario1' });
    const id = screen.getByLabelText('Phone number ID');
    fireEvent.change(id, { target: { value: '12a-34 56' } });
    fireEvent.blur(id);
    expect(whatsapp().phoneNumberId).toBe('123456');
  });

  it('«Enviar prueba» no responde con el canal apagado; encendido pide lada y manda', async () => {
    poner();
    pintar();
    const enviar = screen.getByRole('button', { name: 'Enviar prueba' });
    expect(enviar).toHaveProperty('disabled', true);
    expect(screen.getByText('Enciende el canal (arriba a la derecha) para mandar mensajes.')).toBeTruthy();
    fireEvent.click(screen.getByRole('switch', { name: 'WhatsApp encendido' }));
    expect(whatsapp().activo).toBe(true);
    expect(enviar).toHaveProperty('disabled', false);
    const numero = screen.getByLabelText('Mandar un mensaje de prueba a');
    fireEvent.change(numero, { target: { value: '55 1234 567' } });
    fireEvent.click(enviar);
    expect(await screen.findByText('Escribe el número con lada (10 dígitos o más)')).toBeTruthy();
    fireEvent.change(numero, { target: { value: '55 1234 5678' } });
    fireEvent.click(enviar);
    expect(await screen.findByText('💬 Mensaje de prueba enviado')).toBeTruthy();
    expect((JSON.parse(localStorage.getItem(CLAVE_WHATSAPP_DEMO)!) as unknown[])[0]).toMatchObject({
      tipo: 'prueba',
      plantilla: 'hello_world',
      para: '55 1234 5678',
    });
  });

  it('este mes: la cuenta de la demo sobre el límite, ∞ con límite 0', () => {
    localStorage.setItem(
      CLAVE_WHATSAPP_DEMO,
      JSON.stringify([{ hora: new Date().toISOString() }, { hora: new Date().toISOString() }]),
    );
    poner({ mensajeria: { whatsapp: { limiteMensual: 0, costoPorMensaje: 0.5 } } });
    pintar();
    expect(screen.getByText('2 / ∞')).toBeTruthy();
    expect(screen.getByText('≈ $1.00 estimado')).toBeTruthy();
  });
});

describe('el aviso del corte automático', () => {
  it.each([
    ['inicio', true],
    ['admin', false],
  ] as const)('en %s: «Cerrar yo ahora» %s', (pantalla, conBoton) => {
    poner({ funciones: { corteAutomatico: true } });
    useSesion.setState({ pantalla: { n: pantalla } });
    render(<AvisoCorteAuto />);
    expect(screen.queryByRole('status')).toBeNull();
    act(() => useAvisoCorte.setState({ aviso: { hora: '04:00', cuentasAbiertas: 2 } }));
    expect(screen.getByRole('status').textContent).toContain('El turno se cierra solo a las 04:00');
    expect(screen.getByText('Hay 2 cuenta(s) abiertas: el corte espera a que se cobren.')).toBeTruthy();
    expect(!!screen.queryByRole('button', { name: 'Cerrar yo ahora' })).toBe(conBoton);
    expect(screen.getByRole('button', { name: 'Posponer 1 h' })).toBeTruthy();
    act(() => useAvisoCorte.setState({ aviso: { hora: '04:00', cuentasAbiertas: 0 } }));
    expect(screen.getByText('Corte automático. El dinero contado se declara después.')).toBeTruthy();
  });
});
