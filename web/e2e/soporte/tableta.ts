// A tablet on the restaurant's network: a browser that runs inside a network namespace joined to
// this one by a veth pair, so the hub sees a real LAN peer that has to be paired (here with the QR
// invitation the main register shows). The namespaces are made for the whole run (redes.ts); needs root.
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type Browser, type Page } from '@playwright/test';
import type { Caja } from './caja';
import { CHROMIUM, CONTEXTO, LANZAMIENTO } from './navegador';
import { listo, rastrear } from './pruebas';
import { cortarLugar, reconectarLugar, tomarLugar } from './redes';

export interface Tableta {
  pagina: Page;
  navegador: Browser;
  /** The hub's address as the tablet reaches it. */
  base: string;
  /** The tablet out of reach (out of wifi range: nothing it sends leaves, nothing sent to it arrives) and back. */
  cortar(): void;
  reconectar(): void;
  cerrar(): Promise<void>;
}

/** With `qr` false the tablet opens the plain address and is left on whatever the page shows (the link screen). */
export async function tabletaEnLaRed(caja: Caja, { qr = true }: { qr?: boolean } = {}): Promise<Tableta> {
  const { lugar, soltar } = tomarLugar();
  const carpeta = mkdtempSync(join(tmpdir(), 'velantro-tableta-'));
  let navegador: Browser | null = null;
  const quitar = () => {
    reconectarLugar(lugar);
    rmSync(carpeta, { recursive: true, force: true });
    soltar();
  };
  try {
    // Playwright talks to the browser over a pipe, which crosses the namespace unchanged.
    const envoltura = join(carpeta, 'chromium');
    writeFileSync(envoltura, `#!/bin/sh\nexec ip netns exec ${lugar.espacio} ${CHROMIUM} "$@"\n`);
    chmodSync(envoltura, 0o755);
    navegador = await chromium.launch({ ...LANZAMIENTO, executablePath: envoltura });
    const base = `http://${lugar.ipCaja}:${new URL(caja.url).port}`;
    const pagina = await (await navegador.newContext(CONTEXTO)).newPage();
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
      cortar: () => cortarLugar(lugar),
      reconectar: () => reconectarLugar(lugar),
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
