// Mensajería and the automatic close's banner in English and French: no Spanish text of theirs is left.
import 'fake-indexeddb/auto';
import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import en from '../../src/marco/diccionarios/en';
import fr from '../../src/marco/diccionarios/fr';
import { ponerCargador, ponerIdioma } from '../../src/marco/idioma';
import { useRegistro } from '../../src/sincro/registro';
import { AvisoCorteAuto } from '../../src/turno/mensajeria/AvisoCorteAuto';
import { useAvisoCorte } from '../../src/turno/mensajeria/corteAuto';
import { PestanaMensajeria } from '../../src/turno/mensajeria/PestanaMensajeria';
import { registroVacio, textosSinTraducir } from '../soporte';

/** Meta's own field names and the typed address stay as they are. */
const IGUALES = new Set(['Phone number ID', 'WhatsApp Business Account ID', 'dueno@mirestaurante.com']);

afterEach(async () => {
  await act(() => ponerIdioma('es'));
  useRegistro.setState({ r: null });
  useAvisoCorte.setState({ aviso: null });
});

const sinTraducir = () => textosSinTraducir((t) => IGUALES.has(t));

describe('Mensajería en otros idiomas', () => {
  it.each([
    ['en', en],
    ['fr', fr],
  ] as const)('%s', async (idioma, dic) => {
    ponerCargador(idioma, async () => dic);
    useRegistro.setState({
      r: registroVacio({
        ajustes: {
          id: 'unico',
          negocio: { nombreComercial: 'La Fonda' },
          correos: { destinatarios: ['a@b.co'], enviados: { diario: 'k1' } },
        },
        cortes: [{ id: 'k1', turnoId: 't1', fecha: '2025-03-01T23:00:00.000Z', ventaTotal: 1 }],
      }),
      modo: 'demo',
    });
    useAvisoCorte.setState({ aviso: { hora: '04:00', cuentasAbiertas: 1 } });
    render(
      <>
        <PestanaMensajeria ir={() => {}} />
        <AvisoCorteAuto />
      </>,
    );
    await act(() => ponerIdioma(idioma));
    expect(sinTraducir()).toEqual([]);
    expect(document.body.textContent).toContain(
      idioma === 'en'
        ? 'Template variables — reservations: {{1}} name'
        : 'Variables des modèles — réservations : {{1}} nom',
    );
  });
});
