// @ts-check
// The dining room on a busy night (200 tables, 50 open accounts, 1,000 lines, 1,500 tickets) in
// headless Chromium: the list and the map after one incoming "ops" event, against the same event
// with the screen unmounted and against a 16.7 ms frame; then a 2 s pinch and pan on the map at
// the display's rate: frame-time p95 and React commits per pointer event (goal 0).
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { chromium } from '@playwright/test';
import { build } from 'vite';
import { raizWeb } from './soporte/construir.mjs';

const MEDIDAS = 80;
const CUADRO = 1000 / 60;

const salida = mkdtempSync(join(tmpdir(), 'velantro-bench-'));
await build({ root: raizWeb, logLevel: 'silent', build: { outDir: salida, emptyOutDir: true, rollupOptions: { input: resolve(raizWeb, 'bench/soporte/comedor.html') } } });

const TIPOS = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };
const servidor = createServer((req, res) => {
  const ruta = join(salida, decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname));
  try {
    const cuerpo = readFileSync(ruta);
    res.writeHead(200, { 'content-type': TIPOS[/** @type {keyof TIPOS} */ (extname(ruta))] ?? 'application/octet-stream' });
    res.end(cuerpo);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((ok) => servidor.listen(0, '127.0.0.1', () => ok(undefined)));
const direccion = servidor.address();
const puerto = typeof direccion === 'object' && direccion ? direccion.port : 0;

function percentil(xs, p) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
}
const ms = (x) => `${x.toFixed(2)} ms`;

const navegador = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const pagina = await navegador.newPage({ viewport: { width: 1280, height: 800 } });
  pagina.on('pageerror', (e) => console.error('error en la página:', e.message));
  await pagina.goto(`http://127.0.0.1:${puerto}/bench/soporte/comedor.html`);
  await pagina.waitForFunction(() => 'bench' in window);

  /** @param {'lista' | 'mapa' | null} vista */
  async function serie(vista) {
    return pagina.evaluate(
      async ({ vista, n }) => {
        const b = /** @type {any} */ (window).bench;
        b.preparar();
        if (vista) await b.montar(vista);
        for (let i = 0; i < 10; i++) await b.evento();
        const tiempos = [];
        for (let i = 0; i < n; i++) tiempos.push(await b.evento(vista ? 1 : 50));
        const dibujadas = vista === 'mapa' ? b.mesasDibujadas() : b.tarjetas();
        b.desmontar();
        return { tiempos, dibujadas };
      },
      { vista, n: MEDIDAS },
    );
  }

  const sin = await serie(null);
  const p50Sin = percentil(sin.tiempos, 50);
  for (const vista of /** @type {const} */ (['lista', 'mapa'])) {
    const con = await serie(vista);
    const p50 = percentil(con.tiempos, 50);
    const p95 = percentil(con.tiempos, 95);
    console.log(
      `${vista} (${con.dibujadas} mesas dibujadas de 200), un evento "ops": p50 ${ms(p50)}, p95 ${ms(p95)} · cuadro ${ms(CUADRO)} (p95/cuadro ${(p95 / CUADRO).toFixed(2)}) · sin pantalla p50 ${ms(p50Sin)} (razón p50 ${(p50 / p50Sin).toFixed(1)}): ${p95 <= CUADRO ? 'cabe en un cuadro' : 'NO CABE en un cuadro'}`,
    );
  }

  const gesto = await pagina.evaluate(async () => {
    const b = /** @type {any} */ (window).bench;
    b.preparar();
    await b.montar('mapa');
    return b.gesto();
  });
  const p95Cuadro = percentil(gesto.cuadros, 95);
  const porEvento = gesto.commits / gesto.eventos;
  console.log(
    `pellizco y arrastre 2 s: ${gesto.eventos} eventos de puntero en ${gesto.cuadros.length} cuadros, cuadro p95 ${ms(p95Cuadro)} (razón con ${ms(CUADRO)}: ${(p95Cuadro / CUADRO).toFixed(2)}), commits de React por evento ${porEvento.toFixed(3)} (meta 0): ${porEvento === 0 ? 'cumple' : 'NO CUMPLE'}`,
  );
} finally {
  await navegador.close();
  servidor.close();
  rmSync(salida, { recursive: true, force: true });
}
