// The two-tone beep and the system notification. Browsers start an audio context suspended until the
// person touches the page, so the shared context is created or resumed in the first gesture; a beep
// that comes while it is still suspended is skipped rather than queued for later.

type ConstructorAudio = new () => AudioContext;

let contexto: AudioContext | null = null;

function crearContexto(): AudioContext | null {
  if (contexto) return contexto;
  const g = globalThis as { AudioContext?: ConstructorAudio; webkitAudioContext?: ConstructorAudio };
  const C = g.AudioContext ?? g.webkitAudioContext;
  if (!C) return null;
  try {
    contexto = new C();
  } catch {
    contexto = null;
  }
  return contexto;
}

function reanudar(c: AudioContext): void {
  if (c.state !== 'suspended') return;
  try {
    void c.resume().catch(() => undefined);
  } catch {
    // ignored: the next gesture or beep tries again
  }
}

const GESTOS = ['pointerdown', 'touchend', 'keydown'] as const;
let esperandoGesto = false;

function alPrimerGesto(): void {
  quitarEscuchas();
  const c = crearContexto();
  if (c) reanudar(c);
}

function quitarEscuchas(): void {
  esperandoGesto = false;
  for (const g of GESTOS) globalThis.removeEventListener?.(g, alPrimerGesto, true);
}

/** Installed once by the page root: the first gesture unlocks the audio. */
export function prepararAudio(): void {
  if (esperandoGesto || contexto?.state === 'running') return;
  esperandoGesto = true;
  for (const g of GESTOS) globalThis.addEventListener?.(g, alPrimerGesto, { capture: true, once: true });
}

function tono(c: AudioContext, frecuencia: number, inicio: number, pico: number): void {
  const osc = c.createOscillator();
  const gan = c.createGain();
  osc.type = 'sine';
  osc.frequency.value = frecuencia;
  gan.gain.setValueAtTime(0.0001, inicio);
  gan.gain.exponentialRampToValueAtTime(pico, inicio + 0.03);
  gan.gain.exponentialRampToValueAtTime(0.0001, inicio + 0.7);
  osc.connect(gan);
  gan.connect(c.destination);
  osc.start(inicio);
  osc.stop(inicio + 0.75);
}

/** Callers check `ajustes.sonidos`. */
export function sonarAviso(): void {
  try {
    const c = crearContexto();
    if (!c) return;
    reanudar(c);
    if (c.state !== 'running') return;
    const t = c.currentTime;
    tono(c, 880, t, 0.28);
    tono(c, 1318, t + 0.12, 0.22);
  } catch {
    // a page without sound keeps working
  }
}

export function notificar(titulo: string, cuerpo: string): void {
  try {
    const N = (globalThis as { Notification?: typeof Notification }).Notification;
    if (!N || N.permission !== 'granted') return;
    new N(titulo, { body: cuerpo, icon: '/icono.svg' });
  } catch {
    // ignored: some browsers only notify from a service worker
  }
}

/** The shared context's state, or null before it exists (the browser tests' probe reads it). */
export function estadoAudio(): AudioContextState | null {
  return contexto?.state ?? null;
}

/** Tests: forget the shared context and the gesture listeners. */
export function reiniciarAudio(): void {
  quitarEscuchas();
  contexto = null;
}
