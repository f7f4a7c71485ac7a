// The three settings tabs in English and French: no Spanish text of theirs is left on screen.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import en from '../../src/marco/diccionarios/en';
import fr from '../../src/marco/diccionarios/fr';
import { ponerCargador, ponerIdioma } from '../../src/marco/idioma';
import type { Registro } from '../../src/registro/tipos';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { PantallaAdminApariencia } from '../../src/apariencia/PantallaAdminApariencia';
import { PantallaAdminImpresoras } from '../../src/apariencia/PantallaAdminImpresoras';
import { PantallaAdminTicket } from '../../src/apariencia/PantallaAdminTicket';
import { PantallaAdmin } from '../../src/turno/PantallaAdmin';
import { registroVacio, textosSinTraducir } from '../soporte';
import cssAdmin from '../../src/turno/admin.module.css';

/** What stays as typed or is the same in every language: names, codes, sizes. */
const IGUALES = new Set([
  'La Fonda',
  'Barra',
  'Caja',
  'Cocina',
  'Logo',
  'RFC',
  'Espresso',
  'Visible',
  'Activa',
  'Ticket',
  '#servicio',
  'logo',
  'Folio',
  'Aurora',
]);

afterEach(async () => {
  await act(() => ponerIdioma('es'));
  useRegistro.setState({ r: null });
});

function poner(cambios: Partial<Registro> = {}): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: {
        id: 'unico',
        negocio: { nombreComercial: 'La Fonda' },
        plantillaId: 'bosque',
        impresoras: [
          {
            id: 'i1',
            nombre: 'Caja',
            ip: '10.0.0.2',
            estacionId: 'est-barra',
            marca: 'generica',
            puerto: 9100,
            activa: false,
          },
        ],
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
      ...cambios,
    }),
    modo: 'demo',
  });
}

/** Station names in the printer's choice are the restaurant's own. */
const sinTraducir = () =>
  textosSinTraducir((t, n) => IGUALES.has(t) || (n.parentElement?.tagName === 'OPTION' && t.startsWith('Comandas de')));

describe('Ticket, Impresora y Apariencia en otros idiomas', () => {
  it.each([
    ['en', en],
    ['fr', fr],
  ] as const)('%s', async (idioma, dic) => {
    ponerCargador(idioma, async () => dic);
    poner();
    render(
      <>
        <PantallaAdminTicket />
        <PantallaAdminImpresoras />
        <PantallaAdminApariencia />
      </>,
    );
    await act(() => ponerIdioma(idioma));
    expect(sinTraducir()).toEqual([]);
  });
});

describe('las pestañas de Administración en otros idiomas, en sus tres acomodos', () => {
  // Only the tab row and the titles: each tab's own texts have their own cases.
  const fuera = (t: string, n: Node) =>
    IGUALES.has(t) || !(n.parentElement ?? (n as Element)).closest(`nav, h1, h2.${cssAdmin.adminTitulo}`);
  it.each([
    ['en', 'vertical'],
    ['fr', 'horizontal'],
    ['en', 'rejilla'],
  ] as const)('%s, %s', async (idioma, admin) => {
    const dic = idioma === 'en' ? en : fr;
    ponerCargador(idioma, async () => dic);
    poner();
    useRegistro.setState((s) => ({ r: { ...s.r!, ajustes: { ...s.r!.ajustes, acomodo: { admin } } } }));
    useSesion.setState({ empleado: { id: 'e-d', nombre: 'Dueño', esDueno: true } });
    render(<PantallaAdmin />);
    await act(() => ponerIdioma(idioma));
    expect(textosSinTraducir(fuera)).toEqual([]);
    // The side list's and the tiles' title of the chosen tab, drawn after the switch, comes out translated too.
    fireEvent.click(
      within(screen.getByRole('navigation')).getByRole('button', { name: new RegExp(dic['Turno y Caja']!) }),
    );
    if (admin !== 'horizontal')
      await waitFor(() =>
        expect(screen.getAllByRole('heading').map((h) => h.textContent)).toContain(`💵 ${dic['Turno y Caja']}`),
      );
    expect(textosSinTraducir(fuera)).toEqual([]);
  });
});
