// The cloud address a config.json may name (https anywhere, plain http only on this computer), and the
// page's mode check.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { direccionNubeAceptable } from '../../src/sincro/entorno';

describe('dirección de la nube', () => {
  it.each([
    ['https://abc.nube.example', true],
    ['https://192.168.1.5:8443', true],
    ['http://127.0.0.1:5432/e/s1', true],
    ['http://127.8.9.10', true],
    ['http://localhost:54321', true],
    ['http://[::1]:54321', true],
    ['http://abc.nube.example', false],
    ['http://192.168.1.5', false],
    ['http://127.0.0.1.nube.example', false],
    ['http://localhost.example', false],
    ['ws://127.0.0.1', false],
    ['no es una dirección', false],
  ])('%s → %s', (url, bien) => {
    expect(direccionNubeAceptable(url)).toBe(bien);
  });
});

// The mode check against a hub that answers late, one that is not there, and one that never answers.
describe('detectarEntorno', () => {
  type Paso = { tras: number; cuerpo: unknown } | 'rechazo' | 'nunca';
  // One step for every request of that address, or a list taken one per request.
  type Guion = Record<string, Paso | Paso[]>;
  const pedidas: string[] = [];

  function conGuion(guion: Guion) {
    vi.stubGlobal('fetch', (url: string, init?: { signal?: AbortSignal }) => {
      pedidas.push(url);
      const g = guion[url] ?? 'rechazo';
      const paso = Array.isArray(g) ? (g.shift() ?? 'rechazo') : g;
      if (paso === 'rechazo') return Promise.reject(new TypeError('Failed to fetch'));
      return new Promise<Response>((resolver, rechazar) => {
        init?.signal?.addEventListener('abort', () => rechazar(new DOMException('abortada', 'AbortError')));
        if (paso !== 'nunca') setTimeout(() => resolver(new Response(JSON.stringify(paso.cuerpo))), paso.tras);
      });
    });
  }

  async function detectar() {
    vi.resetModules();
    const m = await import('../../src/sincro/entorno');
    return { entorno: m.detectarEntorno(), espera: m.ESPERA_INFO_MS };
  }

  beforeEach(() => {
    vi.useFakeTimers();
    pedidas.length = 0;
    localStorage.clear();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    localStorage.clear();
  });

  it('una caja que tarda más de unos segundos en contestar sigue siendo la caja, no una demostración', async () => {
    conGuion({ '/api/info': { tras: 6_000, cuerpo: { velantro: true } } });
    const { entorno } = await detectar();
    await vi.advanceTimersByTimeAsync(6_000);
    await expect(entorno).resolves.toMatchObject({ modo: 'caja', nube: null });
    expect(pedidas).toEqual(['/api/info']);
    expect(JSON.parse(localStorage.getItem('velantro-entorno')!)).toMatchObject({ modo: 'caja' });
  });

  it('sin caja detrás (la petición falla de inmediato) es una demostración sin esperar', async () => {
    conGuion({});
    const { entorno } = await detectar();
    await vi.advanceTimersByTimeAsync(0);
    await expect(entorno).resolves.toMatchObject({ modo: 'demo' });
    expect(pedidas).toEqual(['/api/info', '/config.json']);
    expect(localStorage.getItem('velantro-entorno')).toBeNull();
  });

  it('una caja que nunca contesta: pasado el límite, el modo guardado del aparato', async () => {
    localStorage.setItem('velantro-entorno', JSON.stringify({ modo: 'lan', nube: null, esCaja: false }));
    conGuion({ '/api/info': 'nunca', '/config.json': 'nunca' });
    const { entorno, espera } = await detectar();
    let listo = false;
    void entorno.then(() => (listo = true));
    await vi.advanceTimersByTimeAsync(espera - 1);
    expect(listo).toBe(false);
    await vi.advanceTimersByTimeAsync(1 + 4_000);
    await expect(entorno).resolves.toMatchObject({ modo: 'lan' });
  });

  it('un aparato nuevo cuya caja no contesta a tiempo pregunta otra vez: la caja, nunca una demostración', async () => {
    conGuion({ '/api/info': ['nunca', 'nunca', { tras: 1_000, cuerpo: { velantro: true } }] });
    const { entorno, espera } = await detectar();
    let listo = false;
    void entorno.then(() => (listo = true));
    await vi.advanceTimersByTimeAsync(2 * espera);
    expect(listo).toBe(false);
    expect(pedidas).toEqual(['/api/info', '/api/info', '/api/info']);
    await vi.advanceTimersByTimeAsync(1_000);
    await expect(entorno).resolves.toMatchObject({ modo: 'caja' });
    expect(pedidas).not.toContain('/config.json');
  });
});
