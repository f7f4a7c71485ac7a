// The main register's overlays, machine room and vendor login as a person finds them: by role and label.
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AprobarAparato, AvisosCaja, ClavesPrimerArranque } from '../../src/aparatos/AvisosCaja';
import { PantallaCaja } from '../../src/maquina/PantallaCaja';
import { PantallaProveedor } from '../../src/maquina/PantallaProveedor';
import { useRegistro } from '../../src/sincro/registro';
import { registroVacio } from '../soporte';

const CONFIG = {
  nombre: 'Caja del local',
  asistenteHecho: false,
  claveLista: true,
  qr: 'http://192.168.1.20:8765/?invita=abc',
  lan: {
    enlace: '192.168.1.20',
    puerto: 8765,
    opciones: [{ ip: '192.168.1.20', adaptador: 'wlan0', tipo: 'ipv4' }],
    preferida: null,
    problema: null,
  },
  aparatos: 0,
  nube: null,
  carpetaRespaldo: null,
  carpetaDatos: '/datos',
  correo: { remitente: '', tieneLlave: false },
  tieneBanxico: false,
  tieneWhatsapp: false,
};

/** A hub answering by route; every request is kept. */
function hub(respuestas: Record<string, unknown>) {
  const pedidas: { ruta: string; cuerpo?: unknown }[] = [];
  const f = vi.fn(async (ruta: string, init?: RequestInit) => {
    pedidas.push({ ruta, ...(init?.body ? { cuerpo: JSON.parse(init.body as string) } : {}) });
    if (!(ruta in respuestas)) throw new TypeError('sin red');
    return new Response(JSON.stringify(respuestas[ruta]), {
      status: 200,
      headers: { 'content-type': 'application/json' },
    });
  });
  vi.stubGlobal('fetch', f);
  return pedidas;
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  useRegistro.setState({ r: null, modo: 'demo' });
});

describe('primer arranque', () => {
  it.each([
    [
      'la negativa de la caja, tal cual',
      { status: 400, json: { error: 'El código 1111 es demasiado fácil: elige otro' } },
      'El código 1111 es demasiado fácil: elige otro',
    ],
    ['sin texto de la caja', { status: 500, json: {} }, 'No se pudo guardar'],
    ['sin red', null, 'No se pudo guardar'],
  ])('%s', async (_caso, respuesta, texto) => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => {
        if (!respuesta) throw new TypeError('sin red');
        return new Response(JSON.stringify(respuesta.json), { status: respuesta.status });
      }),
    );
    const alTerminar = vi.fn();
    render(<ClavesPrimerArranque pendiente={['codigoDueno']} alTerminar={alTerminar} />);
    fireEvent.change(screen.getByLabelText(/^Código del dueño/), { target: { value: '1111' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Guardar y empezar' })));
    expect(screen.getByRole('alert').textContent).toBe(texto);
    expect(alTerminar).not.toHaveBeenCalled();
  });

  it('no se puede cerrar, y con las dos claves del local distintas no manda nada', () => {
    const pedidas = hub({});
    render(
      <ClavesPrimerArranque
        pendiente={['claveLocal', 'codigoDueno', 'codigoAutorizacion', 'codigoPanelVentas']}
        alTerminar={() => undefined}
      />,
    );
    const capa = screen.getByRole('dialog', { name: '🔒 Primer arranque · elige tus claves' });
    expect(within(capa).queryByRole('button', { name: 'Cerrar' })).toBeNull();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByRole('dialog', { name: '🔒 Primer arranque · elige tus claves' })).toBeTruthy();
    fireEvent.change(within(capa).getByLabelText(/^Clave del local/), { target: { value: 'una-clave-larga' } });
    fireEvent.change(within(capa).getByLabelText('Repite la clave'), { target: { value: 'otra-clave-larga' } });
    const dueno = within(capa).getByLabelText(/^Código del dueño/) as HTMLInputElement;
    fireEvent.change(dueno, { target: { value: '12a34b5678' } });
    expect(dueno.value).toBe('123456');
    fireEvent.click(within(capa).getByRole('button', { name: 'Guardar y empezar' }));
    expect(within(capa).getByRole('alert').textContent).toBe('Las dos claves del local no coinciden');
    expect(pedidas).toEqual([]);
  });

  it('solo los pendientes tienen campo, y los demás van vacíos', async () => {
    const pedidas = hub({ '/api/primer-arranque': { ok: true, seguridadPendiente: [] } });
    const alTerminar = vi.fn();
    render(<ClavesPrimerArranque pendiente={['codigoAutorizacion']} alTerminar={alTerminar} />);
    expect(screen.queryByLabelText(/^Clave del local/)).toBeNull();
    expect(screen.queryByLabelText(/^Código del dueño/)).toBeNull();
    fireEvent.change(screen.getByLabelText(/^Código de autorización/), { target: { value: '729461' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Guardar y empezar' })));
    expect(pedidas).toEqual([
      {
        ruta: '/api/primer-arranque',
        cuerpo: { claveLocal: '', codigoDueno: '', codigoAutorizacion: '729461', codigoPanelVentas: '' },
      },
    ]);
    expect(alTerminar).toHaveBeenCalledOnce();
  });
});

it('dos aparatos esperando: la tarjeta muestra el primero y "Hay 1 más esperando."', () => {
  render(
    <AprobarAparato
      lista={[
        { id: 'a1', nombre: 'Tableta terraza', aprobado: false, ip: '192.168.1.31', visto: 0 },
        { id: 'a2', nombre: 'Teléfono barra', aprobado: false, ip: '', visto: 0 },
      ]}
      alCambiar={() => undefined}
    />,
  );
  const tarjeta = screen.getByRole('alertdialog', { name: '📱 Un aparato quiere enlazarse' });
  expect(tarjeta.textContent).toContain(
    '«Tableta terraza» escribió la clave del local desde 192.168.1.31. Apruébalo solo si es de tu equipo.',
  );
  expect(tarjeta.textContent).not.toContain('Teléfono barra');
  expect(within(tarjeta).getByText('Hay 1 más esperando.')).toBeTruthy();
});

it('la sala de máquinas en una tableta solo dice que es de la caja principal', async () => {
  hub({});
  useRegistro.setState({ r: registroVacio(), modo: 'lan' });
  await act(async () => void render(<PantallaCaja />));
  expect(
    await screen.findByText(
      'Esta pantalla solo está disponible en la computadora donde está instalada la caja principal.',
    ),
  ).toBeTruthy();
  expect(screen.getByRole('heading', { name: '🖥️ Caja principal' })).toBeTruthy();
  expect(screen.queryByRole('region', { name: '1 · Clave del local' })).toBeNull();
});

it('una clave del local de 7 caracteres no se manda', async () => {
  const pedidas = hub({ '/api/config': CONFIG, '/api/info': {}, '/api/aparatos': { aparatos: [] } });
  useRegistro.setState({ r: registroVacio(), modo: 'caja' });
  await act(async () => void render(<PantallaCaja />));
  const tarjeta = await screen.findByRole('region', { name: '1 · Clave del local' });
  fireEvent.change(within(tarjeta).getByLabelText('Nueva clave del local (mínimo 8)'), {
    target: { value: '1234567' },
  });
  fireEvent.click(within(tarjeta).getByRole('button', { name: 'Cambiar' }));
  expect(pedidas.filter((p) => p.cuerpo !== undefined)).toEqual([]);
});

describe('los relojes', () => {
  it('la sala de máquinas pregunta cada 5, 6, 5 y 3 s mientras se ve, y al cerrarla no queda ninguno', async () => {
    vi.useFakeTimers();
    const pedidas = hub({
      '/api/config': CONFIG,
      '/api/info': { version: '3.0.1' },
      '/api/aparatos': { aparatos: [] },
      '/api/panel': { activo: false, tieneCodigo: false },
      '/api/actualizacion': { estado: 'al-dia', version: '3.0.1' },
    });
    useRegistro.setState({ r: registroVacio(), modo: 'caja' });
    const { unmount } = render(<PantallaCaja />);
    await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
    expect(screen.getByRole('region', { name: '6 · Actualizaciones del programa' })).toBeTruthy();
    const contar = (ruta: string) => pedidas.filter((p) => p.ruta === ruta).length;
    const antes = {
      info: contar('/api/info'),
      aparatos: contar('/api/aparatos'),
      panel: contar('/api/panel'),
      act: contar('/api/actualizacion'),
    };
    await act(async () => void (await vi.advanceTimersByTimeAsync(30_000)));
    expect(contar('/api/info') - antes.info).toBe(6);
    expect(contar('/api/aparatos') - antes.aparatos).toBe(5);
    expect(contar('/api/panel') - antes.panel).toBe(6);
    expect(contar('/api/actualizacion') - antes.act).toBe(10);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
    const total = pedidas.length;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(pedidas.length).toBe(total);
  });

  it('los avisos de la caja preguntan cada 4 s y paran al desmontarse; una respuesta fallida deja lo último', async () => {
    vi.useFakeTimers();
    let info: unknown = {
      seguridadPendiente: [],
      aparatosPorAprobar: [{ id: 'a1', nombre: 'Tableta', aprobado: false, ip: '', visto: 0 }],
    };
    const f = vi.fn(async () => {
      if (info === null) throw new TypeError('sin red');
      return new Response(JSON.stringify(info), { status: 200 });
    });
    vi.stubGlobal('fetch', f);
    const { unmount } = render(<AvisosCaja />);
    await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
    expect(screen.getByRole('alertdialog', { name: '📱 Un aparato quiere enlazarse' })).toBeTruthy();
    info = null;
    await act(async () => void (await vi.advanceTimersByTimeAsync(8_000)));
    expect(f).toHaveBeenCalledTimes(3);
    expect(screen.getByRole('alertdialog', { name: '📱 Un aparato quiere enlazarse' })).toBeTruthy();
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});

it('el acceso del proveedor en modo nube: la caja principal hace falta', async () => {
  hub({});
  useRegistro.setState({ r: registroVacio(), modo: 'nube' });
  await act(async () => void render(<PantallaProveedor />));
  fireEvent.change(screen.getByLabelText('Contraseña del proveedor (de esta instalación)'), {
    target: { value: 'una-contraseña' },
  });
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Entrar' })));
  expect(screen.getByRole('alert').textContent).toBe('El acceso del proveedor necesita la caja principal');
  expect(screen.getByRole('heading', { name: '🛡️ Velantro · Acceso del proveedor' })).toBeTruthy();
});

it('una contraseña nueva del proveedor de 9 caracteres no se manda', async () => {
  useRegistro.setState({
    r: registroVacio({
      ajustes: { id: 'unico', claveSuperAdmin: 'la-del-proveedor' },
      empleados: [{ id: 'd', nombre: 'Rosa', esDueno: true, activo: true }],
    }),
    modo: 'demo',
  });
  await act(async () => void render(<PantallaProveedor />));
  expect(screen.queryByText('Instalación:')).toBeNull();
  fireEvent.change(screen.getByLabelText('Contraseña del proveedor (de esta instalación)'), {
    target: { value: 'la-del-proveedor' },
  });
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Entrar' })));
  expect(screen.getByRole('heading', { name: '🛡️ Súper Admin · Velantro' })).toBeTruthy();
  expect(screen.getByRole('region', { name: '🔑 Recuperar acceso del dueño' }).textContent).toContain(
    'Si el dueño (Rosa) perdió su contraseña maestra',
  );
  fireEvent.change(screen.getByLabelText('Nueva contraseña'), { target: { value: '123456789' } });
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Cambiar' })));
  expect(useRegistro.getState().r!.ajustes.claveSuperAdmin).toBe('la-del-proveedor');
});

it('el proveedor sin caja: el código temporal se muestra una vez; al volver solo se dice que hay uno pendiente', async () => {
  useRegistro.setState({
    r: registroVacio({
      ajustes: { id: 'unico', claveSuperAdmin: 'la-del-proveedor', codigoRecuperacion: null },
      empleados: [{ id: 'd', nombre: 'Rosa', esDueno: true, activo: true }],
    }),
    modo: 'demo',
  });
  const entrar = async () => {
    fireEvent.change(screen.getByLabelText('Contraseña del proveedor (de esta instalación)'), {
      target: { value: 'la-del-proveedor' },
    });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Entrar' })));
  };
  const { unmount } = render(<PantallaProveedor />);
  await entrar();
  expect(screen.queryByText(/^Ya hay un código temporal pendiente/)).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Generar código temporal' }));
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Sí, generar' })));
  const codigo = within(screen.getByRole('status')).getByText(/^\d{6}$/).textContent!;
  expect(useRegistro.getState().r!.ajustes.codigoRecuperacion).not.toBe(codigo);
  unmount();
  // Leaving the screen asks again, and the code is not shown again.
  render(<PantallaProveedor />);
  expect(screen.getByLabelText('Contraseña del proveedor (de esta instalación)')).toBeTruthy();
  await entrar();
  expect(screen.queryByText(codigo)).toBeNull();
  expect(screen.getByText(/^Ya hay un código temporal pendiente/)).toBeTruthy();
});
