// A tablet on the restaurant's network: a browser that runs inside a network namespace joined to
// this one by a veth pair, so the hub sees a real LAN peer that has to be paired (here with the QR
// invitation the main register shows). Made and removed by the case itself; needs root.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type Browser, type Page } from '@playwright/test';
import type { Caja } from './caja';
import { CHROMIUM, LANZAMIENTO } from './navegador';
import { listo, rastrear } from './pruebas';

let siguiente = 0;

function ip(...args: string[]): void {
  execFileSync('ip', args, { stdio: 'ignore' });
}

export interface Tableta {
  pagina: Page;
  navegador: Browser;
  /** The hub's address as the tablet reaches it. */
  base: string;
  /** The tablet's link down (out of wifi range: packets vanish, nothing is refused) and up again. */
  cortar(): void;
  reconectar(): void;
  cerrar(): Promise<void>;
}

/** With `qr` false the tablet opens the plain address and is left on whatever the page shows (the link screen). */
export async function tabletaEnLaRed(caja: Caja, { qr = true }: { qr?: boolean } = {}): Promise<Tableta> {
  const n = (process.pid % 10_000) * 10 + (siguiente++ % 10);
  const nombre = `vtpz${n}`;
  const lado = `vz${n}a`;
  const otro = `vz${n}b`;
  const red = `10.215.${Math.floor(n / 60) % 250}.${(n % 60) * 4}`;
  const [, a, b, c, d] = /^(\d+)\.(\d+)\.(\d+)\.(\d+)$/.exec(red)!;
  const ipCaja = `${a}.${b}.${c}.${Number(d) + 1}`;
  const ipTableta = `${a}.${b}.${c}.${Number(d) + 2}`;
  const carpeta = mkdtempSync(join(tmpdir(), 'velantro-tableta-'));
  let navegador: Browser | null = null;
  const quitar = () => {
    try {
      ip('link', 'del', lado);
    } catch {
      // already gone with the namespace
    }
    try {
      ip('netns', 'del', nombre);
    } catch {
      // never made
    }
    rmSync(carpeta, { recursive: true, force: true });
  };
  try {
    ip('netns', 'add', nombre);
    ip('link', 'add', lado, 'type', 'veth', 'peer', 'name', otro);
    ip('link', 'set', otro, 'netns', nombre);
    ip('addr', 'add', `${ipCaja}/30`, 'dev', lado);
    ip('link', 'set', lado, 'up');
    ip('netns', 'exec', nombre, 'ip', 'addr', 'add', `${ipTableta}/30`, 'dev', otro);
    ip('netns', 'exec', nombre, 'ip', 'link', 'set', otro, 'up');
    ip('netns', 'exec', nombre, 'ip', 'link', 'set', 'lo', 'up');
    // Playwright talks to the browser over a pipe, which crosses the namespace unchanged.
    const envoltura = join(carpeta, 'chromium');
    writeFileSync(envoltura, `#!/bin/sh\nexec ip netns exec ${nombre} ${CHROMIUM} "$@"\n`);
    chmodSync(envoltura, 0o755);
    navegador = await chromium.launch({ ...LANZAMIENTO, executablePath: envoltura });
    const base = `http://${ipCaja}:${new URL(caja.url).port}`;
    const pagina = await (await navegador.newContext()).newPage();
    rastrear(pagina);
    if (qr) {
      await pagina.goto(`${base}/?invita=${await invitacion(caja)}`);
      await listo(pagina);
    } else {
      await pagina.goto(`${base}/`);
    }
    const b = navegador;
    return {
      pagina,
      navegador: b,
      base,
      cortar: () => ip('link', 'set', lado, 'down'),
      reconectar: () => ip('link', 'set', lado, 'up'),
      async cerrar() {
        await b.close();
        quitar();
      },
    };
  } catch (e) {
    await navegador?.close();
    quitar();
    throw e;
  }
}

/** The invitation code of the QR link the main register shows now. */
export async function invitacion(caja: Caja): Promise<string> {
  const { qr } = (await caja.pedir('GET', '/api/config')).json;
  const invita = typeof qr === 'string' ? new URL(qr).searchParams.get('invita') : null;
  if (!invita) throw new Error(`la caja no dio invitación: ${JSON.stringify(qr)}`);
  return invita;
}
