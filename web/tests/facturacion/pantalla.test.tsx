// The invoicing tab as the owner uses it: the starting view, looking a ticket up, the regimes offered
// by RFC length, the deadline card, the cancel dialog and the certificate upload's checks.
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PantallaAdminFacturacion, TarjetaFactura } from '../../src/facturacion/PantallaAdminFacturacion';
import { facturacionDeFabrica, type Factura } from '../../src/facturacion/modelo';
import { ContenedorAvisos } from '../../src/marco/avisos';
import type { Registro } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import { registroVacio } from '../soporte';

const LISTO = {
  ...facturacionDeFabrica(),
  activa: true,
  activaDesde: '2025-01-01',
  csdCargado: true,
  emisor: { rfc: 'ABCD010203AB1', nombre: 'LA FONDA', regimen: '612', cp: '06000' },
  servicio: { url: 'https://pac.example', token: 't' },
};

function corte(id: string, fecha: string, folios: number[]) {
  return {
    id,
    turnoId: `t-${id}`,
    fecha,
    ventaTotal: 0,
    tickets: folios.map((folio) => ({
      folio,
      total: 116,
      cuentaNombre: 'Cuenta',
      mesaNombre: 'Mesa 1',
      renglones: [],
      pagos: [],
    })),
  };
}

function poner(facturacion: Record<string, unknown> | null, cambios: Partial<Registro> = {}): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: {
        id: 'unico',
        negocio: { nombreComercial: 'Tacos' },
        operacion: { metodosPago: ['Efectivo'] },
        ...(facturacion ? { facturacion } : {}),
      },
      ...cambios,
    }),
    modo: 'demo',
  });
}

function mostrar() {
  render(
    <>
      <PantallaAdminFacturacion />
      <ContenedorAvisos />
    </>,
  );
}

afterEach(() => {
  cleanup();
  useRegistro.setState({ r: null, modo: 'demo' });
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const vistaActiva = () => screen.getAllByRole('button', { pressed: true })[0]!.textContent;

describe('vista inicial', () => {
  it.each<[string, Record<string, unknown> | null, string]>([
    ['sin ajustes', null, '🏛️ Datos fiscales'],
    ['activa sin CSD', { ...LISTO, csdCargado: false }, '🏛️ Datos fiscales'],
    ['con CSD sin activar', { ...LISTO, activa: false }, '🏛️ Datos fiscales'],
    ['activa y con CSD', LISTO, '🧾 Facturar un ticket'],
  ])('%s → %s', (_n, cfg, vista) => {
    poner(cfg);
    mostrar();
    expect(vistaActiva()).toBe(vista);
  });

  it('en la nube solo el aviso de la caja principal', () => {
    poner(LISTO);
    useRegistro.setState({ modo: 'nube' });
    mostrar();
    expect(
      screen.getByText('La facturación necesita la caja principal: el token del servicio no se guarda en la nube'),
    ).toBeTruthy();
    expect(screen.queryByLabelText('Token del local')).toBeNull();
  });
});

describe('facturar un ticket', () => {
  it('buscar: vacío, desconocido, ya facturado, y uno con factura cancelada se elige otra vez', () => {
    poner(LISTO, {
      cortes: [corte('k1', '2025-03-02T03:30:00.000Z', [5, 6])] as never,
      facturas: [
        { id: 'f1', estatus: 'vigente', tickets: [{ folioTicket: 5, corteId: 'k1', total: 116 }] },
        { id: 'f2', estatus: 'cancelada', tickets: [{ folioTicket: 6, corteId: 'k1', total: 116 }] },
      ],
    });
    mostrar();
    const campo = screen.getByLabelText('Folio del ticket');
    const buscar = screen.getByRole('button', { name: 'Buscar' });
    fireEvent.click(buscar);
    expect(screen.getByText('Escribe el folio del ticket')).toBeTruthy();
    fireEvent.change(campo, { target: { value: '9x9' } });
    expect((campo as HTMLInputElement).value).toBe('99');
    fireEvent.click(buscar);
    expect(screen.getByText('No hay ningún ticket con ese folio')).toBeTruthy();
    fireEvent.change(campo, { target: { value: '5' } });
    fireEvent.keyDown(campo, { key: 'Enter' });
    expect(screen.getByText('El ticket 5 ya tiene factura (ver Historial)')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Elige un ticket primero' }).hasAttribute('disabled')).toBe(true);
    fireEvent.change(campo, { target: { value: '6' } });
    fireEvent.click(buscar);
    expect(screen.getByText('Ticket 000006 · Mesa Mesa 1 · Cuenta')).toBeTruthy();
    expect(screen.getByText('IVA 16 %')).toBeTruthy();
    expect(screen.getByText('La propina no se incluye en la factura. Forma de pago: 01 · Efectivo')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Timbrar factura por $116.00' }).hasAttribute('disabled')).toBe(false);
  });

  it('regímenes según el largo del RFC; el elegido se queda al cambiar el RFC y validarReceptor lo detiene', () => {
    poner(LISTO, { cortes: [corte('k1', '2025-03-02T03:30:00.000Z', [6])] as never });
    mostrar();
    const rfc = screen.getByLabelText('RFC');
    const regimen = screen.getByLabelText('Régimen fiscal') as HTMLSelectElement;
    const claves = () => [...regimen.options].map((o) => o.value);
    fireEvent.change(rfc, { target: { value: 'abc010203ab1' } });
    expect((rfc as HTMLInputElement).value).toBe('ABC010203AB1');
    expect(claves()).toEqual(['612', '601', '603', '610', '620', '622', '623', '624', '626']); // the chosen 612 kept first, then companies
    fireEvent.change(regimen, { target: { value: '601' } });
    fireEvent.change(rfc, { target: { value: 'ABCD010203AB1' } });
    expect(regimen.value).toBe('601');
    expect(claves()).not.toContain('603');
    fireEvent.change(screen.getByLabelText('Nombre o razón social (tal como en su constancia, sin S.A. de C.V.)'), {
      target: { value: 'ana' },
    });
    fireEvent.change(screen.getByLabelText('Código postal fiscal'), { target: { value: '06000' } });
    fireEvent.click(screen.getByRole('button', { name: /000006/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Timbrar factura por $116.00' }));
    const fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
    fireEvent.click(screen.getByRole('button', { name: 'Sí, timbrar' }));
    expect(screen.getByText('⚠ Ese régimen no aplica a una persona física')).toBeTruthy();
    expect(fetch).not.toHaveBeenCalled();
  });

  it('sin datos completos, solo lo que falta', () => {
    poner({ ...LISTO, servicio: { url: '', token: '' } });
    mostrar();
    const aviso = screen.getByText(
      (_t, el) =>
        el?.tagName === 'P' &&
        el.textContent ===
          '⚠ Falta el servicio de timbrado (lo configura el proveedor). Ve a la pestaña Datos fiscales.',
    );
    expect(aviso).toBeTruthy();
    expect(screen.queryByLabelText('Folio del ticket')).toBeNull();
  });
});

describe('plazo de la factura global', () => {
  it.each([
    ['a 10 h del vencimiento', '2025-03-04T20:00:00.000Z', true],
    ['ya vencida', '2025-03-06T18:00:00.000Z', true],
    ['a dos días', '2025-03-03T06:30:00.000Z', false],
  ])('%s', (_n, ahora, tarjeta) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(ahora));
    // daily: 1 March, due 4 March 23:59:59 + ... = 5 March 05:59:59Z
    poner(
      { ...LISTO, periodicidadGlobal: '01' },
      { cortes: [corte('k1', '2025-03-02T03:30:00.000Z', [1, 2])] as never },
    );
    mostrar();
    expect(screen.getByRole('button', { name: '🌐 Factura global · 1' })).toBeTruthy();
    expect(screen.queryByText('Factura global por vencer:') !== null).toBe(tarjeta);
    if (!tarjeta) return;
    fireEvent.click(screen.getByRole('button', { name: 'Ir' }));
    expect(vistaActiva()).toBe('🌐 Factura global · 1');
    expect(screen.queryByText('Factura global por vencer:')).toBeNull();
    expect(screen.getByText(/^(plazo vencido hace \d+ h — emítela ya|vence en \d+ h)$/)).toBeTruthy();
  });
});

describe('tarjeta de la factura', () => {
  const f: Factura = {
    id: 'f1',
    tipo: 'individual',
    serie: 'A',
    folio: '1',
    fecha: '2025-03-02T18:00:00.000Z',
    uuid: 'U-1',
    idPac: 'p1',
    receptor: { rfc: 'ABC010203AB1', nombre: 'TACOS SA', regimen: '601', cp: '01000', usoCfdi: 'G03' },
    tickets: [{ folioTicket: 6, corteId: 'k1', total: 116 }],
    subtotal: 100,
    iva: 16,
    total: 116,
    estatus: 'vigente',
  };

  it('cancelar: el UUID sustituto solo con el motivo 01', () => {
    poner(LISTO, { facturas: [f] });
    render(<TarjetaFactura f={f} cfg={LISTO} />);
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    const dialogo = screen.getByRole('dialog');
    expect(within(dialogo).queryByLabelText('UUID de la factura que la sustituye')).toBeNull();
    fireEvent.change(within(dialogo).getByLabelText('Motivo (catálogo SAT)'), { target: { value: '01' } });
    expect(within(dialogo).getByLabelText('UUID de la factura que la sustituye')).toBeTruthy();
  });

  it('datos malos guardados: "—" y botones inertes', () => {
    const mala = { id: 'x', estatus: 'vigente' } as Factura;
    render(<TarjetaFactura f={mala} cfg={LISTO} />);
    expect(screen.getByText(/^Tickets: — · subtotal/)).toBeTruthy();
    expect(screen.getByText('— · — · —')).toBeTruthy();
    for (const b of ['📄 PDF', '🗎 XML', 'Cancelar'])
      expect(screen.getByRole('button', { name: b }).hasAttribute('disabled')).toBe(true);
  });
});

describe('datos fiscales', () => {
  it('el CSD pide los tres y luego un RFC válido; nada sale antes', async () => {
    poner({ ...LISTO, emisor: { ...LISTO.emisor, rfc: '' } });
    const fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
    mostrar();
    fireEvent.click(screen.getByRole('button', { name: '🏛️ Datos fiscales' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cargar en el PAC' }));
    expect(screen.getByText('Faltan el .cer, el .key y su contraseña')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Archivo .cer'), { target: { files: [new File(['c'], 'a.cer')] } });
    fireEvent.change(screen.getByLabelText('Archivo .key'), { target: { files: [new File(['k'], 'a.key')] } });
    fireEvent.change(screen.getByLabelText('Contraseña del .key'), { target: { value: 'x' } });
    expect(screen.getByText('📄 a.cer')).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Cargar en el PAC' }));
    });
    expect(screen.getByText('Primero escribe el RFC del negocio')).toBeTruthy();
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe('timbrar desde la pestaña (demo, el servicio falso de la prueba)', () => {
  const cfgDe = () => useRegistro.getState().r!.ajustes.facturacion as Record<string, unknown>;

  function elegirYLlenar() {
    fireEvent.click(screen.getByRole('button', { name: /000006/ }));
    fireEvent.change(screen.getByLabelText('RFC'), { target: { value: 'ABC010203AB1' } });
    fireEvent.change(screen.getByLabelText('Régimen fiscal'), { target: { value: '601' } });
    fireEvent.change(screen.getByLabelText('Nombre o razón social (tal como en su constancia, sin S.A. de C.V.)'), {
      target: { value: 'tacos' },
    });
    fireEvent.change(screen.getByLabelText('Código postal fiscal'), { target: { value: '01000' } });
  }

  async function timbrarElegido() {
    fireEvent.click(screen.getByRole('button', { name: 'Timbrar factura por $116.00' }));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Sí, timbrar' }));
    });
  }

  it('éxito: la factura queda guardada, el folio sube y el cliente se guarda', async () => {
    poner({ ...LISTO, folioSiguiente: 7 }, { cortes: [corte('k1', '2025-03-02T03:30:00.000Z', [6])] as never });
    const fetch = vi.fn(
      async () => new Response(JSON.stringify({ id: 'pac-9', uuid: 'U-9', folio: '7' }), { status: 200 }),
    );
    vi.stubGlobal('fetch', fetch);
    mostrar();
    elegirYLlenar();
    await timbrarElegido();
    expect(screen.getByText('✅ Factura timbrada')).toBeTruthy();
    const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('https://pac.example/timbrar');
    expect(JSON.parse(init.body as string)).toMatchObject({
      Serie: 'A',
      Folio: '7',
      Receiver: { Rfc: 'ABC010203AB1', Name: 'TACOS' },
    });
    const r = useRegistro.getState().r!;
    expect(r.facturas).toEqual([
      expect.objectContaining({
        uuid: 'U-9',
        idPac: 'pac-9',
        tipo: 'individual',
        serie: 'A',
        folio: '7',
        estatus: 'vigente',
        por: 'Administración',
        total: 116,
        subtotal: 100,
        iva: 16,
        formaPago: '01',
      }),
    ]);
    expect(cfgDe().folioSiguiente).toBe(8);
    expect(cfgDe().clientes).toEqual([expect.objectContaining({ rfc: 'ABC010203AB1', nombre: 'TACOS' })]);
    expect(screen.getByRole('article', { name: 'Factura «A7»' })).toBeTruthy();
  });

  it('la tarjeta de la factura recién timbrada muestra la factura como está: cancelada desde ahí, ya no se cancela otra vez', async () => {
    poner(LISTO, { cortes: [corte('k1', '2025-03-02T03:30:00.000Z', [6])] as never });
    const fetch = vi.fn(
      async (url: string) =>
        new Response(
          JSON.stringify(url.endsWith('/timbrar') ? { id: 'pac-9', uuid: 'U-9', folio: '1' } : { ok: true }),
          { status: 200 },
        ),
    );
    vi.stubGlobal('fetch', fetch);
    mostrar();
    elegirYLlenar();
    await timbrarElegido();
    const tarjeta = () => screen.getByRole('article', { name: 'Factura «A1»' });
    fireEvent.click(within(tarjeta()).getByRole('button', { name: 'Cancelar' }));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Solicitar cancelación' }));
    });
    expect(screen.getByText('Factura cancelada ante el SAT')).toBeTruthy();
    expect(within(tarjeta()).getByText('cancelada')).toBeTruthy();
    expect(within(tarjeta()).queryByRole('button', { name: 'Cancelar' })).toBeNull();
    expect(fetch.mock.calls.map(([u]) => u)).toEqual([
      'https://pac.example/timbrar',
      'https://pac.example/cancelar/pac-9',
    ]);
  });

  it('sin respuesta: el aviso de revisar el portal y el folio enviado ya no se vuelve a usar', async () => {
    poner({ ...LISTO, folioSiguiente: 7 }, { cortes: [corte('k1', '2025-03-02T03:30:00.000Z', [6])] as never });
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))),
    );
    mostrar();
    elegirYLlenar();
    await timbrarElegido();
    expect(
      screen.getByText(
        '⚠ No llegó la respuesta del PAC: revisa en su portal si la factura A7 quedó timbrada antes de timbrar otra vez.',
      ),
    ).toBeTruthy();
    expect(cfgDe().folioSiguiente).toBe(8);
    expect(useRegistro.getState().r!.facturas ?? []).toHaveLength(0);
  });

  it('un rechazo no gasta el folio', async () => {
    poner({ ...LISTO, folioSiguiente: 7 }, { cortes: [corte('k1', '2025-03-02T03:30:00.000Z', [6])] as never });
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(JSON.stringify({ error: 'CP del receptor no coincide' }), { status: 400 })),
    );
    mostrar();
    elegirYLlenar();
    await timbrarElegido();
    expect(screen.getByText('⚠ CP del receptor no coincide')).toBeTruthy();
    expect(cfgDe().folioSiguiente).toBe(7);
  });

  it('global: mientras un periodo timbra, el botón del otro no hace nada', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-03-10T18:00:00.000Z'));
    poner(
      { ...LISTO, periodicidadGlobal: '01' },
      { cortes: [corte('k1', '2025-03-02T03:30:00.000Z', [1]), corte('k2', '2025-03-03T20:00:00.000Z', [2])] as never },
    );
    let responder: (r: Response) => void = () => undefined;
    const fetch = vi.fn(() => new Promise<Response>((ok) => (responder = ok)));
    vi.stubGlobal('fetch', fetch);
    mostrar();
    fireEvent.click(screen.getByRole('button', { name: '🌐 Factura global · 2' }));
    const botones = () => screen.getAllByRole('button', { name: /^(Emitir factura global|Timbrando…)$/ });
    fireEvent.click(botones()[0]!);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Sí, timbrar' }));
    });
    expect(botones().map((b) => [b.textContent, b.hasAttribute('disabled')])).toEqual([
      ['Timbrando…', true],
      ['Emitir factura global', true],
    ]);
    fireEvent.click(botones()[1]!);
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(async () => {
      responder(new Response(JSON.stringify({ id: 'g1', uuid: 'UG', folio: '1' }), { status: 200 }));
    });
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(screen.getByText('✅ Factura global del 2025-03-01 al 2025-03-01 timbrada')).toBeTruthy();
    expect(cfgDe().folioGlobalSiguiente).toBe(2);
    expect(botones()).toHaveLength(1);
  });
});
