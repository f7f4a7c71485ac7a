// The three settings tabs in English and French: no Spanish text of theirs is left on screen.
import 'fake-indexeddb/auto';
import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import en from '../../src/marco/diccionarios/en';
import fr from '../../src/marco/diccionarios/fr';
import { ponerCargador, ponerIdioma } from '../../src/marco/idioma';
import type { Registro } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import { PantallaAdminApariencia } from '../../src/apariencia/PantallaAdminApariencia';
import { PantallaAdminImpresoras } from '../../src/apariencia/PantallaAdminImpresoras';
import { PantallaAdminTicket } from '../../src/apariencia/PantallaAdminTicket';
import { registroVacio } from '../soporte';

/** What stays as typed or is the same in every language: names, codes, sizes. */
const IGUALES = new Set(['La Fonda', 'Barra', 'Caja', 'Cocina', 'Logo', 'RFC', 'Espresso', 'Visible', 'Activa', 'Ticket', '#servicio', 'logo', 'Folio', 'Aurora']);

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
        impresoras: [{ id: 'i1', nombre: 'Caja', ip: '10.0.0.2', estacionId: 'est-barra', marca: 'generica', puerto: 9100, activa: false }],
      },
      estaciones: [{ id: 'est-barra', nombre: 'Barra', icono: '🍺', color: '', kdsActiva: true, impresoraActiva: false, activa: true }],
      ...cambios,
    }),
    modo: 'demo',
  });
}

/** Text nodes and labels outside the untranslated areas that are still Spanish. */
function sinTraducir(): string[] {
  const quedan: string[] = [];
  const recorrido = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = recorrido.nextNode(); n; n = recorrido.nextNode()) {
    const t = (n.textContent ?? '').trim();
    if (!/[a-záéíóúñ]{3}/i.test(t) || IGUALES.has(t) || n.parentElement?.closest('[data-sin-traducir]')) continue;
    if (n.parentElement?.tagName === 'OPTION' && t.startsWith('Comandas de')) continue;
    if (!(n as Text & { __trad?: string }).__trad) quedan.push(t);
  }
  for (const el of document.querySelectorAll('[aria-label]')) {
    const t = el.getAttribute('aria-label')!;
    if (IGUALES.has(t) || el.closest('[data-sin-traducir]')) continue;
    if (!(el as Element & Record<string, unknown>)['__tr_aria-label']) quedan.push(`aria-label ${t}`);
  }
  return quedan;
}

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
