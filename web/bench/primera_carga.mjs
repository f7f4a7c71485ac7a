// @ts-check
// First load: a fresh headless Chromium context opens the hub's page and waits until the first screen
// is drawn (the business name in its header), beside the same hub serving a page of one element. Median
// of 10 runs each on loopback; goal ≤ 1 s. The hub is VELANTRO_HUB, else the Release one of
// scripts/bench, else the debug one.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from '@playwright/test';
import { construirPagina } from './soporte/construir.mjs';
import { iniciarHub } from './soporte/hub.mjs';

const VUELTAS = 10;
const META_MS = 1_000;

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
const navegador = await chromium.launch({
  executablePath: process.env.VELANTRO_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox'],
});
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
