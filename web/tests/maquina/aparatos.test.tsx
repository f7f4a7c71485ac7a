// The device list's rename field and the service keys' inert saves, found by role and label.
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { ListaAparatos } from '../../src/aparatos/Conectar';
import type { ConfigCaja } from '../../src/aparatos/caja';
import { ServiciosCaja } from '../../src/maquina/Servicios';

const APARATO = { id: 'a1', nombre: 'Tableta', aprobado: true, ip: '192.168.1.31', visto: 0 };

function hubDeAparatos() {
  const enviados: unknown[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (_ruta: string, init?: RequestInit) => {
      if (init?.body) enviados.push(JSON.parse(init.body as string));
      return new Response(JSON.stringify({ aparatos: [APARATO] }), { status: 200 });
    }),
  );
  return enviados;
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

async function editar(): Promise<HTMLInputElement> {
  const lista = await screen.findByRole('list', { name: 'Aparatos enlazados' });
  fireEvent.click(within(lista).getByRole('button', { name: 'Nombre' }));
  return within(lista).getByLabelText('Nombre del aparato') as HTMLInputElement;
}

it.each([
  [
    'Enter con un nombre largo: se corta a 40',
    (c: HTMLInputElement) => (
      fireEvent.change(c, { target: { value: `  ${'x'.repeat(45)}  ` } }),
      fireEvent.keyDown(c, { key: 'Enter' })
    ),
    [{ accion: 'renombrar', id: 'a1', nombre: 'x'.repeat(40) }],
  ],
  [
    'salir del campo con otro nombre',
    (c: HTMLInputElement) => (fireEvent.change(c, { target: { value: 'Barra' } }), fireEvent.blur(c)),
    [{ accion: 'renombrar', id: 'a1', nombre: 'Barra' }],
  ],
  ['salir del campo sin cambiarlo', (c: HTMLInputElement) => fireEvent.blur(c), []],
  [
    'Escape cancela',
    (c: HTMLInputElement) => (
      fireEvent.change(c, { target: { value: 'Barra' } }),
      fireEvent.keyDown(c, { key: 'Escape' })
    ),
    [],
  ],
  [
    'Enter con el nombre vacío',
    (c: HTMLInputElement) => (
      fireEvent.change(c, { target: { value: '   ' } }),
      fireEvent.keyDown(c, { key: 'Enter' })
    ),
    [],
  ],
] as const)('renombrar: %s', async (_caso, hacer, esperado) => {
  const enviados = hubDeAparatos();
  await act(async () => void render(<ListaAparatos />));
  const campo = await editar();
  await act(async () => void hacer(campo));
  expect(enviados).toEqual(esperado);
  expect(screen.queryByLabelText('Nombre del aparato')).toBeNull();
});

it('las llaves en blanco no se mandan; una guardada solo se dice, nunca se muestra', () => {
  const guardar = vi.fn(async () => true);
  const cfg = {
    correo: { remitente: 'La Fonda <cortes@lafonda.mx>', tieneLlave: true },
    tieneBanxico: true,
    tieneWhatsapp: false,
  } as ConfigCaja;
  render(<ServiciosCaja cfg={cfg} guardar={guardar} />);
  const banxico = screen.getByLabelText('Token de Banxico (tipo de cambio oficial del día)') as HTMLInputElement;
  expect(banxico.value).toBe('');
  expect(banxico.placeholder).toBe('Guardado · vacío = no cambiar');
  expect((screen.getByLabelText('Llave del servicio de correo') as HTMLInputElement).placeholder).toBe(
    'Llave de Resend (guardada · vacío = no cambiar)',
  );
  fireEvent.change(banxico, { target: { value: '   ' } });
  for (const b of screen.getAllByRole('button', { name: 'Guardar token' })) fireEvent.click(b);
  expect(guardar).not.toHaveBeenCalled();
  fireEvent.change(banxico, { target: { value: ' token-banxico ' } });
  fireEvent.click(screen.getAllByRole('button', { name: 'Guardar token' })[0]!);
  expect(guardar).toHaveBeenCalledWith({ banxicoToken: 'token-banxico' }, 'Token de Banxico guardado');
});
