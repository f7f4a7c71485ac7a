// @ts-check
// The hub for the page's load benchmarks: VELANTRO_HUB, else the Release one of scripts/bench, else the
// debug one, started on an ephemeral loopback port over a fresh data folder and a given web folder.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { raizWeb } from './construir.mjs';

const raiz = resolve(raizWeb, '..');
const hub =
  process.env.VELANTRO_HUB ??
  [join(raiz, 'build/bench/velantro-hub'), join(raiz, 'build/debug/velantro-hub')].find((h) => existsSync(h));

/**
 * A hub on an ephemeral loopback port serving that folder; resolves with its address and an end.
 * @param {string} web
 */
export async function iniciarHub(web) {
  if (!hub) throw new Error('falta el hub: compílalo primero');
  const carpeta = mkdtempSync(join(tmpdir(), 'velantro-bench-carga-'));
  const proceso = spawn(hub, ['--datos', join(carpeta, 'datos'), '--puerto', '0', '--web', web], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const url = await new Promise((ok, mal) => {
    let salida = '';
    proceso.stdout.on('data', (b) => {
      salida += b.toString();
      const m = /escuchando en (http:\/\/[^\s]+?)\/?\s/.exec(salida);
      if (m) ok(m[1]);
    });
    proceso.on('exit', (c) => mal(new Error(`el hub terminó (${c})`)));
  });
  return {
    /** @type {string} */ url,
    cerrar: async () => {
      const fin = new Promise((ok) => proceso.once('exit', ok));
      proceso.kill('SIGTERM');
      await fin;
      rmSync(carpeta, { recursive: true, force: true });
    },
  };
}
