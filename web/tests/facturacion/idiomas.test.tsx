// The invoicing tab's four views in English and French: no Spanish text of theirs is left on screen
// (the SAT catalogue names stay as the SAT publishes them).
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import en from '../../src/marco/diccionarios/en';
import fr from '../../src/marco/diccionarios/fr';
import { ponerCargador, ponerIdioma } from '../../src/marco/idioma';
import { facturacionDeFabrica } from '../../src/facturacion/modelo';
import { PantallaAdminFacturacion } from '../../src/facturacion/PantallaAdminFacturacion';
import { useRegistro } from '../../src/sincro/registro';
import { registroVacio, textosSinTraducir } from '../soporte';

/** Typed data, codes and amounts that read the same in every language. */
const IGUALES = new Set([
  'RFC',
  'CSD',
  'LA FONDA',
  'TACOS SA',
  'Tacos',
  'Efectivo',
  'Cuenta',
  'Mesa 1',
  '📄 PDF',
  '🗎 XML',
  'Total',
  'Subtotal',
  'ABC010203AB1 · TACOS SA',
  '1 ticket(s) · $116.00 ·',
  'XAXX010101000',
  'https://…',
]);
/** Dates come from the shared formatter, in the page's locale. */
const FECHA = /\d{4} · \d{2}:\d{2}/;

afterEach(async () => {
  await act(() => ponerIdioma('es'));
  cleanup();
  useRegistro.setState({ r: null });
});

const sinTraducir = () => textosSinTraducir((t) => IGUALES.has(t) || FECHA.test(t));

describe('Facturación en otros idiomas', () => {
  it.each([
    ['en', en],
    ['fr', fr],
  ] as const)('%s', async (idioma, dic) => {
    ponerCargador(idioma, async () => dic);
    useRegistro.setState({
      r: registroVacio({
        ajustes: {
          id: 'unico',
          negocio: { nombreComercial: 'Tacos' },
          operacion: { metodosPago: ['Efectivo'] },
          facturacion: {
            ...facturacionDeFabrica(),
            activa: true,
            activaDesde: '2020-01-01',
            csdCargado: true,
            emisor: { rfc: 'ABCD010203AB1', nombre: 'LA FONDA', regimen: '612', cp: '06000' },
            servicio: { url: 'https://pac.example', token: 't' },
            clientes: [{ rfc: 'ABC010203AB1', nombre: 'TACOS SA', regimen: '601', cp: '01000', usoCfdi: 'G03' }],
          },
        },
        cortes: [
          {
            id: 'k1',
            turnoId: 't0',
            fecha: '2021-03-02T03:30:00.000Z',
            ventaTotal: 0,
            tickets: [{ folio: 6, total: 116, cuentaNombre: 'Cuenta', mesaNombre: 'Mesa 1', renglones: [], pagos: [] }],
          },
        ] as never,
        facturas: [
          {
            id: 'f1',
            tipo: 'individual',
            serie: 'A',
            folio: '1',
            fecha: '2021-03-02T18:00:00.000Z',
            uuid: 'U',
            idPac: 'p',
            estatus: 'vigente',
            receptor: { rfc: 'ABC010203AB1', nombre: 'TACOS SA' },
            tickets: [{ folioTicket: 5 }],
            subtotal: 100,
            iva: 16,
            total: 116,
          },
        ],
      }),
      modo: 'demo',
    });
    render(<PantallaAdminFacturacion />);
    await act(() => ponerIdioma(idioma));
    const quedan: string[] = [];
    fireEvent.click(screen.getAllByRole('button', { name: /000006/ })[0]!);
    await act(async () => undefined);
    quedan.push(...sinTraducir());
    for (const vista of [
      /Factura global|Global invoice|Facture globale/,
      /Historial|History|Historique/,
      /Datos fiscales|Tax details|Données fiscales/,
    ]) {
      fireEvent.click(screen.getAllByRole('button', { name: vista })[0]!);
      await act(async () => undefined);
      quedan.push(...sinTraducir());
    }
    expect([...new Set(quedan)]).toEqual([]);
  });
});
