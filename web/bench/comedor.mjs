// @ts-check
// The dining room on a busy night (200 tables, 50 open accounts, 1,000 lines, 1,500 tickets) in
// headless Chromium: the list and the map after one incoming "ops" event, against the same event
// with the screen unmounted and against a 16.7 ms frame; then a 2 s pinch and pan on the map at
// the display's rate: frame-time p95 and React commits per pointer event (goal 0).
import { abrirEnChromium, percentil, servirEntrada } from './soporte/construir.mjs';

const MEDIDAS = 80;
const CUADRO = 1000 / 60;

const entrada = await servirEntrada('bench/soporte/comedor.html');

const ms = (x) => `${x.toFixed(2)} ms`;

const navegador = await abrirEnChromium(entrada.url);
try {
  const { pagina } = navegador;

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
  await navegador.cerrar();
  entrada.cerrar();
}
