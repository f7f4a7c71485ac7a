// The customers tab, a customer card and the reservation book in English and French: no Spanish text of
// theirs is left but the stored names, phones, e-mails and dates.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import en from '../../src/marco/diccionarios/en';
import fr from '../../src/marco/diccionarios/fr';
import { ponerCargador, ponerIdioma } from '../../src/marco/idioma';
import { useRegistro } from '../../src/sincro/registro';
import { nuevoCliente } from '../../src/turno/clientes/modelo';
import { nuevaReservacion, PantallaReservaciones } from '../../src/turno/clientes/PantallaReservaciones';
import { PestanaClientes } from '../../src/turno/clientes/PestanaClientes';
import { fechaLocal } from '../../src/turno/cortes';
import { registroVacio, textosSinTraducir } from '../soporte';

afterEach(async () => {
  await act(() => ponerIdioma('es'));
  useRegistro.setState({ r: null });
});

const HOY = fechaLocal(new Date().toISOString());
// What the screens show as stored: names, contacts, the date field and dates in the page's locale.
// "⬇ Excel" and the programme's name read the same in every language.
const propio = (t: string) =>
  /Ana|Beto|5512345678|ana@x\.mx|^\d|^📝|^👥|^\$|^M$|^A$|^⬇ Excel$|Norvessa Rewards$/.test(t);

describe('clientes y reservaciones en otros idiomas', () => {
  it.each([
    ['en', en],
    ['fr', fr],
  ] as const)('%s', async (idioma, dic) => {
    ponerCargador(idioma, async () => dic);
    useRegistro.setState({
      r: registroVacio({
        ajustes: { id: 'unico', funciones: { clientes: true, reservaciones: true } },
        clientes: [
          nuevoCliente({ id: 'c1', nombre: 'Ana', telefono: '5512345678', correo: 'ana@x.mx' }),
          nuevoCliente({ id: 'c2', nombre: 'Beto' }),
        ],
        reservaciones: [
          { ...nuevaReservacion(HOY), nombre: 'Ana', clienteId: 'c1', correo: 'ana@x.mx' },
          { ...nuevaReservacion(HOY), nombre: 'Beto', estado: 'cancelada' },
        ],
      }),
      modo: 'demo',
    });
    render(
      <>
        <PestanaClientes />
        <PantallaReservaciones />
      </>,
    );
    fireEvent.click(screen.getByRole('button', { name: /Ana/ }));
    await act(() => ponerIdioma(idioma));
    expect(textosSinTraducir(propio)).toEqual([]);
  });
});
