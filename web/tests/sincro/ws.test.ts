// The hub's websocket client with a fake socket and fake timers.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { crearTransporteCaja, LATIDO_MS, RECONEXION_MS } from '../../src/sincro/caja';

class SocketFalso {
  static abiertos: SocketFalso[] = [];
  readyState = 0;
  enviados: string[] = [];
  onopen: (() => void) | null = null;
  onclose: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onmessage: ((e: { data: string }) => void) | null = null;
  constructor(public url: string) {
    SocketFalso.abiertos.push(this);
  }
  send(t: string) {
    this.enviados.push(t);
  }
  abrir() {
    this.readyState = 1;
    this.onopen?.();
  }
  close() {
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.onclose?.();
  }
}

beforeEach(() => {
  vi.useFakeTimers();
  SocketFalso.abiertos = [];
});
afterEach(() => vi.useRealTimers());

describe('websocket de la caja', () => {
  it('una recarga por reapertura, un solo temporizador, latido cada 25 s, sus propios ops ignorados', () => {
    const t = crearTransporteCaja({ base: 'http://127.0.0.1:9', de: 'ap:t1', WebSocket: SocketFalso as never });
    const ops: unknown[] = [];
    const estados: unknown[] = [];
    let recargas = 0;
    t.avisarZona('comedor');
    t.suscribir(
      (o) => ops.push(o),
      (e) => estados.push(e),
      () => recargas++,
    );
    const s1 = SocketFalso.abiertos[0]!;
    expect(s1.url).toMatch(/^ws:\/\/127\.0\.0\.1:9\/ws\?enlace=&aparato=[0-9a-z]{8}&zona=comedor&sesion=$/);
    s1.abrir();
    expect(recargas).toBe(0);
    vi.advanceTimersByTime(LATIDO_MS * 2);
    expect(s1.enviados).toEqual(['{"t":"latido"}', '{"t":"latido"}']);
    s1.onmessage!({ data: JSON.stringify({ t: 'ops', de: 'ap:t1', ops: [1] }) });
    s1.onmessage!({ data: JSON.stringify({ t: 'ops', de: 'ap:t2', ops: [2] }) });
    s1.onmessage!({ data: 'no es json' });
    expect(ops).toEqual([[2]]);
    s1.close();
    s1.onerror!();
    window.dispatchEvent(new Event('online'));
    expect(SocketFalso.abiertos).toHaveLength(2); // the "online" event reconnects at once; no second timer
    vi.advanceTimersByTime(RECONEXION_MS * 3);
    expect(SocketFalso.abiertos).toHaveLength(2);
    SocketFalso.abiertos[1]!.abrir();
    expect(recargas).toBe(1);
    vi.advanceTimersByTime(LATIDO_MS);
    expect(s1.enviados).toHaveLength(2);
    expect(SocketFalso.abiertos[1]!.enviados).toEqual(['{"t":"latido"}']);
    expect(estados).toEqual([{ enLinea: true }, { enLinea: false }, { enLinea: true }]);
  });
});
