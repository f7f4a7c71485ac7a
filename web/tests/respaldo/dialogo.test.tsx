// The restore card and dialog: a file over the hub's limit is refused unread, a backup of another business
// warns, the word arms the button, and the hub's refusal is shown as it comes with nothing reloaded.
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { TarjetaRestaurar } from '../../src/respaldo/DialogoRestaurar';
import { iniciarCon, useRegistro, type Transporte } from '../../src/sincro/registro';
import { registroVacio } from '../soporte';

afterEach(() => {
  cleanup();
  useRegistro.setState({ r: null });
});

const respaldo = (negocio: string) =>
  JSON.stringify({
    formato: 'velantro-respaldo',
    version: 1,
    negocio,
    fecha: '2025-03-07T15:15:00.000Z',
    resumen: { productos: 2, empleados: 0, mesas: 1 },
    registro: registroVacio({
      ajustes: { id: 'unico', negocio: { nombreComercial: negocio } },
      productos: [{ id: 'p1' }, { id: 'p2' }],
    }),
  });

function elegir(texto: string, tamano?: number): void {
  const archivo = new File([texto], 'respaldo.json', { type: 'application/json' });
  if (tamano !== undefined) Object.defineProperty(archivo, 'size', { value: tamano });
  const entrada = screen.getByLabelText('Archivo de respaldo') as HTMLInputElement;
  fireEvent.change(entrada, { target: { files: [archivo] } });
}

async function conCaja(restaurar: (r: unknown, alProgreso: (t: string) => void) => Promise<string | null>) {
  const cargar = vi.fn(async () =>
    registroVacio({ ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' } } }),
  );
  const t = {
    modo: 'caja',
    haySesion: async () => true,
    cargar,
    sembrar: async () => undefined,
    enviar: async () => ({ estado: 'ok', corregidas: [] }),
    suscribir: () => undefined,
    ping: async () => true,
    restaurar,
  } as unknown as Transporte;
  await iniciarCon('caja', t);
  useRegistro.setState({ r: registroVacio({ ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' } } }) });
  return cargar;
}

it('un archivo de más de 256 MiB se rechaza sin leerlo', async () => {
  useRegistro.setState({ r: registroVacio(), modo: 'demo' });
  render(
    <>
      <TarjetaRestaurar />
      <ContenedorAvisos />
    </>,
  );
  const leer = vi.spyOn(File.prototype, 'text');
  await act(async () => elegir('{}', 256 * 1024 * 1024 + 1));
  expect(screen.getByRole('status').textContent).toBe('⛔ El respaldo es más grande de lo que la caja acepta');
  expect(leer).not.toHaveBeenCalled();
  expect(screen.queryByRole('dialog')).toBeNull();
  leer.mockRestore();
});

it('un archivo que no es respaldo se avisa con su razón', async () => {
  useRegistro.setState({ r: registroVacio(), modo: 'demo' });
  render(
    <>
      <TarjetaRestaurar />
      <ContenedorAvisos />
    </>,
  );
  await act(async () => elegir('no es json'));
  expect((await screen.findByRole('status')).textContent).toBe(
    '⛔ El archivo no se puede leer: ¿seguro que es un respaldo de Velantro?',
  );
});

it('el respaldo de otro negocio avisa en rojo; la palabra arma el botón; la negativa de la caja se muestra tal cual', async () => {
  const pasos: string[] = [];
  const cargar = await conCaja(async (_r, alProgreso) => {
    pasos.push('restaurar');
    alProgreso('Enviando el respaldo a la caja principal…');
    return 'El respaldo trae filas con un identificador no válido';
  });
  cargar.mockClear();
  render(
    <>
      <TarjetaRestaurar />
      <ContenedorAvisos />
    </>,
  );
  await act(async () => elegir(respaldo('Tacos El Güero')));
  const dialogo = await screen.findByRole('dialog', { name: '¿Restaurar este respaldo?' });
  expect(dialogo.textContent).toContain(
    '⚠️ Ojo: ese respaldo es de «Tacos El Güero» y este sistema es de «La Fonda». Restaurarlo mezclaría la información de dos negocios.',
  );
  expect(
    within(dialogo)
      .getAllByText(/^(2 productos|1 mesas)$/)
      .map((c) => c.textContent),
  ).toEqual(['2 productos', '1 mesas']);
  const si = within(dialogo).getByRole('button', { name: 'Sí, restaurar' }) as HTMLButtonElement;
  expect(si.disabled).toBe(true);
  fireEvent.change(within(dialogo).getByPlaceholderText('RESTAURAR'), { target: { value: 'restaurar' } });
  expect((within(dialogo).getByPlaceholderText('RESTAURAR') as HTMLInputElement).value).toBe('RESTAURAR');
  expect(si.disabled).toBe(false);
  await act(async () => fireEvent.click(si));
  expect(pasos).toEqual(['restaurar']);
  expect(screen.getByRole('status').textContent).toBe(
    '⛔ No se pudo restaurar: El respaldo trae filas con un identificador no válido',
  );
  // Nothing restored: the register is not read again, and the dialog stays for another try.
  expect(cargar).not.toHaveBeenCalled();
  expect(screen.getByRole('dialog', { name: '¿Restaurar este respaldo?' })).toBeTruthy();
});
