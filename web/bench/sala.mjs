// @ts-check
// The machine room left open and idle for 60 s in headless Chromium, beside an empty screen in another tab
// over the same 60 s: the hub requests it made (its polls: 5 s info, 6 s devices, 5 s panel, 3 s updates)
// and the main thread's busy time (the DevTools "TaskDuration" metric) of each.
import { chromium } from '@playwright/test';
import { servirEntrada } from './soporte/construir.mjs';

const SEGUNDOS = Number(process.env.VELANTRO_BENCH_SALA_S ?? 60);

const entrada = await servirEntrada('bench/soporte/sala.html');
const navegador = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  /** @param {'sala' | 'vacia'} que */
  async function abrir(que) {
    const pagina = await navegador.newPage({ viewport: { width: 1280, height: 800 } });
    pagina.on('pageerror', (e) => console.error('error en la página:', e.message));
    await pagina.goto(entrada.url);
    await pagina.waitForFunction(() => 'bench' in window);
    await pagina.evaluate((q) => /** @type {any} */ (window).bench.montar(q), que);
    const cdp = await pagina.context().newCDPSession(pagina);
    await cdp.send('Performance.enable');
    // Past the first reads: what is measured is the idle screen.
    await pagina.waitForTimeout(1_000);
    await pagina.evaluate(() => /** @type {any} */ (window).bench.reiniciar());
    const ocupado = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      return (metrics.find((x) => x.name === 'TaskDuration')?.value ?? 0) * 1000;
    };
    return { pagina, ocupado, inicio: await ocupado() };
  }
  const [sala, vacia] = await Promise.all([abrir('sala'), abrir('vacia')]);
  await new Promise((r) => setTimeout(r, SEGUNDOS * 1000));
  const pedidas = /** @type {Record<string, number>} */ (
    await sala.pagina.evaluate(() => /** @type {any} */ (window).bench.pedidas())
  );
  const pedidasVacia = /** @type {Record<string, number>} */ (
    await vacia.pagina.evaluate(() => /** @type {any} */ (window).bench.pedidas())
  );
  const msSala = (await sala.ocupado()) - sala.inicio;
  const msVacia = (await vacia.ocupado()) - vacia.inicio;
  const total = Object.values(pedidas).reduce((a, b) => a + b, 0);
  const esperadas = Math.floor(SEGUNDOS / 5) * 2 + Math.floor(SEGUNDOS / 6) + Math.floor(SEGUNDOS / 3);
  console.log(
    `sala de máquinas quieta ${SEGUNDOS} s: ${total} peticiones (${Object.entries(pedidas)
      .map(([k, v]) => `${k} ${v}`)
      .join(
        ', ',
      )}; por sus relojes ≈ ${esperadas}) · pantalla vacía ${Object.values(pedidasVacia).reduce((a, b) => a + b, 0)}`,
  );
  console.log(
    `hilo principal ocupado: sala ${msSala.toFixed(1)} ms (${((msSala / (SEGUNDOS * 1000)) * 100).toFixed(2)} %) · pantalla vacía ${msVacia.toFixed(1)} ms · diferencia ${(msSala - msVacia).toFixed(1)} ms en ${SEGUNDOS} s`,
  );
} finally {
  await navegador.close();
  entrada.cerrar();
}
