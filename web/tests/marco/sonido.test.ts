// The beep on a fake audio context: suspended until a gesture, then the two tones; and the
// notification only with permission.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { notificar, prepararAudio, reiniciarAudio, sonarAviso } from '../../src/marco/sonido';

/** An audio context that, like Chromium's, stays suspended until resumed from a gesture. */
function audioFalso() {
  const registro: string[] = [];
  const contextos: ContextoFalso[] = [];
  let hayGesto = false;
  class ContextoFalso {
    state: 'suspended' | 'running' = 'suspended';
    currentTime = 10;
    destination = {};
    constructor() {
      contextos.push(this);
    }
    resume() {
      registro.push('resume');
      if (hayGesto) this.state = 'running';
      return Promise.resolve();
    }
    createGain() {
      const param = (n: string) => ({
        setValueAtTime: (v: number, t: number) => registro.push(`${n}.set ${v} @${t}`),
        exponentialRampToValueAtTime: (v: number, t: number) => registro.push(`${n}.rampa ${v} @${+t.toFixed(2)}`),
      });
      return { gain: param('ganancia'), connect: () => {} };
    }
    createOscillator() {
      const o = {
        type: '',
        frequency: { value: 0 },
        connect: () => {},
        start: (t: number) => registro.push(`${o.type} ${o.frequency.value} Hz inicia @${+t.toFixed(2)}`),
        stop: (t: number) => registro.push(`para @${+t.toFixed(2)}`),
      };
      return o;
    }
  }
  return { ContextoFalso, registro, contextos, gesto: () => (hayGesto = true) };
}

afterEach(() => {
  reiniciarAudio();
  vi.unstubAllGlobals();
});

describe('sonarAviso', () => {
  it('callado mientras el audio está suspendido; después del primer toque suenan los dos tonos', () => {
    const a = audioFalso();
    vi.stubGlobal('AudioContext', a.ContextoFalso);
    prepararAudio();
    sonarAviso();
    expect(a.registro).toEqual(['resume']);
    expect(a.contextos[0]!.state).toBe('suspended');

    a.gesto();
    window.dispatchEvent(new Event('pointerdown'));
    expect(a.contextos).toHaveLength(1); // one shared context
    expect(a.contextos[0]!.state).toBe('running');
    a.registro.length = 0;
    sonarAviso();
    expect(a.registro).toEqual([
      'ganancia.set 0.0001 @10',
      'ganancia.rampa 0.28 @10.03',
      'ganancia.rampa 0.0001 @10.7',
      'sine 880 Hz inicia @10',
      'para @10.75',
      'ganancia.set 0.0001 @10.12',
      'ganancia.rampa 0.22 @10.15',
      'ganancia.rampa 0.0001 @10.82',
      'sine 1318 Hz inicia @10.12',
      'para @10.87',
    ]);
  });

  it('el primer gesto se escucha una sola vez, en la fase de captura', () => {
    const a = audioFalso();
    vi.stubGlobal('AudioContext', a.ContextoFalso);
    prepararAudio();
    prepararAudio();
    const boton = document.createElement('button');
    document.body.append(boton);
    // A handler that stops the event below the window still lets the capture listener run.
    boton.addEventListener('keydown', (e) => e.stopPropagation());
    boton.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true }));
    window.dispatchEvent(new Event('touchend'));
    expect(a.registro).toEqual(['resume']);
    boton.remove();
  });

  it('un navegador sin audio, o uno que falla, no rompe nada', () => {
    expect(() => sonarAviso()).not.toThrow();
    vi.stubGlobal(
      'AudioContext',
      class {
        constructor() {
          throw new Error('no permitido');
        }
      },
    );
    expect(() => sonarAviso()).not.toThrow();
  });
});

describe('notificar', () => {
  it.each([
    ['granted', 1],
    ['default', 0],
    ['denied', 0],
  ])('con permiso %s', (permiso, veces) => {
    const creadas: unknown[][] = [];
    vi.stubGlobal(
      'Notification',
      Object.assign(
        function (this: unknown, ...a: unknown[]) {
          creadas.push(a);
        },
        { permission: permiso },
      ),
    );
    notificar('Pedido listo 🛎️', '2× Tacos · Mesa 4 (Ana)');
    expect(creadas).toEqual(
      veces ? [['Pedido listo 🛎️', { body: '2× Tacos · Mesa 4 (Ana)', icon: '/icono.svg' }]] : [],
    );
  });
});
