// Debian's Chromium, driven headless; Playwright never downloads a browser here. Its headless shell: the
// same engine without the browser's own window and tab strip, which in the full program's headless mode
// took a third of the processor a case used.
import { readdirSync, readFileSync } from 'node:fs';
import { chromium, type BrowserContext, type BrowserContextOptions, type LaunchOptions } from '@playwright/test';

export const CHROMIUM = process.env.VELANTRO_CHROMIUM ?? '/usr/bin/chromium-headless-shell';

export const LANZAMIENTO: LaunchOptions = {
  executablePath: CHROMIUM,
  headless: true,
  args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
};

/** Every context of a case: reduced motion, or the page's endless pulses repaint every frame for nothing. */
export const CONTEXTO: BrowserContextOptions = { reducedMotion: 'reduce' };

/** A browser with its own profile folder: what it stored survives a kill and the next start. */
export async function navegadorConPerfil(perfil: string): Promise<{ contexto: BrowserContext; pid: number }> {
  const contexto = await chromium.launchPersistentContext(perfil, { ...LANZAMIENTO, ...CONTEXTO });
  const pid = pidDelPerfil(perfil);
  if (!pid) {
    await contexto.close();
    throw new Error(`no encontré el proceso del navegador de ${perfil}`);
  }
  return { contexto, pid };
}

/** The browser process (not one of its helpers, which all carry --type=) started on that profile. */
export function pidDelPerfil(perfil: string): number | null {
  for (const n of readdirSync('/proc')) {
    if (!/^\d+$/.test(n)) continue;
    let args: string[];
    try {
      args = readFileSync(`/proc/${n}/cmdline`, 'utf8').split('\0');
    } catch {
      continue;
    }
    if (args.includes(`--user-data-dir=${perfil}`) && !args.some((a) => a.startsWith('--type='))) return Number(n);
  }
  return null;
}

/** Ends that browser at once, as a crash or a power cut would: nothing gets to flush or say goodbye. */
export async function matarNavegador(pid: number): Promise<void> {
  process.kill(pid, 'SIGKILL');
  for (let i = 0; i < 100; i++) {
    if (!vivo(pid)) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`el navegador ${pid} sigue vivo`);
}

/** Alive and not a zombie waiting to be reaped. */
export function vivo(pid: number): boolean {
  try {
    const estado = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^\d+ \(.*\) Z/.test(estado);
  } catch {
    return false;
  }
}
