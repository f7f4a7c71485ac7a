// The page root on a fake hub: the splash, the seed of an empty register, then the placeholder screen.
import 'fake-indexeddb/auto';
import { act, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Operacion } from '../../src/sincro/ops';
import type { Registro } from '../../src/registro/tipos';
import { MODOS_CRIPTO, registroVacio } from '../soporte';

// Not about hashing: the codes these cases hash and check come precomputed.
vi.mock(import('../../src/comun/cripto'), async (importar) =>
  (await import('../codigos_precalculados')).conCodigosPrecalculados(await importar()),
);

/** The hub's routes the start uses; the register is empty until the page seeds it. */
function hubFalso() {
  let servidor: Registro | null = null;
  const rutas: string[] = [];
  /** Requests with a time limit (the mode check's); the main register's notices poll /api/info without. */
  const conLimite: string[] = [];
  const fetch = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
    const ruta = new URL(url instanceof Request ? url.url : url, 'http://127.0.0.1').pathname;
    rutas.push(ruta);
    if (init?.signal) conLimite.push(ruta);
    const json = (v: unknown, status = 200) => new Response(JSON.stringify(v), { status });
    if (ruta === '/api/info') return json({ velantro: true });
    if (ruta === '/api/sesion') return json({ ok: true });
    if (ruta === '/api/registro') return json(servidor ?? {});
    if (ruta === '/api/sembrar') {
      const { ops } = JSON.parse(init?.body as string) as { ops: Operacion[] };
      const { aplicarOps } = await import('../../src/sincro/ops');
      servidor = aplicarOps(registroVacio(), ops);
      return json({ ok: true });
    }
    return json({ error: 'no' }, 404);
  });
  return {
    fetch,
    rutas,
    conLimite,
    get servidor() {
      return servidor;
    },
  };
}

afterEach(() => {
  vi.unstubAllGlobals();
  document.title = '';
});

describe('Aplicacion', () => {
  it('arranca una sola vez, siembra "Mi Restaurante" en una caja vacía y muestra su primera pantalla', async () => {
    const hub = hubFalso();
    vi.stubGlobal('fetch', hub.fetch);
    // The seed's codes are hashed with the browser's own PBKDF2 here: this case is about the start.
    MODOS_CRIPTO['con crypto.subtle']();
    vi.stubGlobal(
      'WebSocket',
      class {
        close() {}
        addEventListener() {}
      },
    );
    vi.resetModules();
    const { Raiz } = await import('../../src/pantallas');
    render(
      <StrictMode>
        <Raiz />
      </StrictMode>,
    );
    expect(screen.getByText('Abriendo el registro…')).toBeTruthy();
    expect(screen.getByRole('img', { name: 'Velantro' })).toBeTruthy();

    expect(await screen.findByRole('heading', { name: 'Mi Restaurante' }, { timeout: 10_000 })).toBeTruthy();
    // The first screen is the home screen, with its tiles.
    expect(screen.getByRole('button', { name: /^Comedor/ })).toBeTruthy();
    expect(screen.queryByText('Abriendo el registro…')).toBeNull();
    expect(hub.rutas.filter((r) => r === '/api/sembrar')).toHaveLength(1);
    // The mode is checked once; the main register's notices read /api/info on their own.
    expect(hub.conLimite.filter((r) => r === '/api/info')).toHaveLength(1);
    expect(document.title).toBe('Mi Restaurante · Velantro');

    // The descriptor's screens are drawn by their own components (the machine room, here refused by a
    // hub that does not answer its settings).
    const { ir } = await import('../../src/sincro/registro');
    act(() => ir({ n: 'caja' }));
    expect(await screen.findByRole('heading', { name: '🖥️ Caja principal' }, { timeout: 10_000 })).toBeTruthy();
    expect(
      await screen.findByText(
        'Esta pantalla solo está disponible en la computadora donde está instalada la caja principal.',
      ),
    ).toBeTruthy();
  });

  it('un QR ya usado deja la pantalla de enlace con el texto de la caja, y la dirección sin la invitación', async () => {
    const USADO = 'Ese código QR ya se usó o venció: pide uno nuevo en la caja';
    const rutas: string[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string | URL | Request) => {
        const ruta = new URL(url instanceof Request ? url.url : url, 'http://127.0.0.1').pathname;
        rutas.push(ruta);
        if (ruta === '/api/info') return new Response(JSON.stringify({ velantro: true }));
        if (ruta === '/api/enlazar') return new Response(JSON.stringify({ error: USADO }), { status: 401 });
        if (ruta === '/api/sesion')
          return new Response(JSON.stringify({ error: 'Este aparato no está enlazado con la caja' }), { status: 401 });
        return new Response('{}', { status: 404 });
      }),
    );
    history.replaceState(null, '', '/?invita=usado');
    vi.resetModules();
    const { Raiz } = await import('../../src/pantallas');
    render(<Raiz />);
    expect((await screen.findByRole('alert', {}, { timeout: 10_000 })).textContent).toBe(USADO);
    expect(screen.getByLabelText('Clave del local')).toBeTruthy();
    expect(location.search).toBe('');
    expect(rutas.filter((r) => r === '/api/enlazar')).toHaveLength(1);
    history.replaceState(null, '', '/');
  });
});
