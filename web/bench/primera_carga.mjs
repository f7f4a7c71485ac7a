// @ts-check
// First load: a fresh headless Chromium context opens the hub's page and waits until the first screen
// is drawn (the business name in its header), beside the same hub serving a page of one element. Median
// of 10 runs each on loopback; goal ≤ 1 s. The hub is VELANTRO_HUB, else the Release one of
// scripts/bench, else the debug one.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from '@playwright/test';
import { construirPagina, raizWeb } from './soporte/construir.mjs';

const VUELTAS = 10;
const META_MS = 1_000;
const raiz = resolve(raizWeb, '..');
const hub =
  process.env.VELANTRO_HUB ?? [join(raiz, 'build/bench/velantro-hub'), join(raiz, 'build/debug/velantro-hub')].find((h) => existsSync(h));
if (!hub) throw new Error('falta el hub: compílalo primero');

/** A hub on an ephemeral loopback port serving that folder; resolves with its address and an end. */
async function iniciarHub(web) {
  const carpeta = mkdtempSync(join(tmpdir(), 'velantro-bench-carga-'));
  const proceso = spawn(/** @type {string} */ (hub), ['--datos', join(carpeta, 'datos'), '--puerto', '0', '--web', web], { stdio: ['ignore', 'pipe', 'ignore'] });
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
    url,
    cerrar: async () => {
      const fin = new Promise((ok) => proceso.once('exit', ok));
      proceso.kill('SIGTERM');
      await fin;
      rmSync(carpeta, { recursive: true, force: true });
    },
  };
}

const mediana = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Milliseconds from navigation to `listo` in a fresh context (empty cache, no worker), each run. */
async function medir(navegador, url, listo) {
  const tiempos = [];
  for (let i = 0; i <= VUELTAS; i++) {
    const contexto = await navegador.newContext();
    const pagina = await contexto.newPage();
    const t = performance.now();
    await pagina.goto(url);
    await listo(pagina);
    // The first run seeds the empty register and warms the hub: not counted.
    if (i > 0) tiempos.push(performance.now() - t);
    await contexto.close();
  }
  return mediana(tiempos);
}

const { salida: pagina, borrar } = await construirPagina();
const uno = mkdtempSync(join(tmpdir(), 'velantro-bench-uno-'));
writeFileSync(join(uno, 'index.html'), '<!doctype html><title>x</title><p id="uno">listo</p>');
const navegador = await chromium.launch({ executablePath: process.env.VELANTRO_CHROMIUM ?? '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
const [real, referencia] = [await iniciarHub(pagina), await iniciarHub(uno)];
try {
  const ms = await medir(navegador, real.url, (p) => p.getByRole('heading', { name: 'Mi Restaurante' }).waitFor());
  const ref = await medir(navegador, referencia.url, (p) => p.locator('#uno').waitFor());
  console.log(
    `primera carga hasta la primera pantalla: ${ms.toFixed(0)} ms (meta ≤ ${META_MS} ms: ${ms <= META_MS ? 'cumple' : 'NO CUMPLE'}); ` +
      `página de un elemento: ${ref.toFixed(0)} ms; razón ${(ms / ref).toFixed(1)}`,
  );
} finally {
  await navegador.close();
  await real.cerrar();
  await referencia.cerrar();
  borrar();
  rmSync(uno, { recursive: true, force: true });
}
