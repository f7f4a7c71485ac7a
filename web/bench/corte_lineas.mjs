// @ts-check
// A 400-ticket cut in its "completa" version to its printer lines and their ESC/POS bytes (80 mm), beside
// TextEncoder over the same text (the floor any byte builder pays), and against one 16.7 ms frame:
// pressing "🖨️ Imprimir" must not stall the page.
import { construirModulo } from './soporte/construir.mjs';

const m = await construirModulo('bench/soporte/corte_lineas.ts');
const RONDAS = 41;
const CUADRO = 1000 / 60;
const corte = m.corteDe(0, 400);
const registro = {
  ajustes: {
    id: 'unico',
    negocio: { nombreComercial: 'La Fonda', domicilio: 'Juárez 10' },
    ticket: {
      encabezado: [
        { campo: 'nombre', visible: true },
        { campo: 'domicilio', visible: true },
      ],
    },
  },
};
const mediana = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const codificador = new TextEncoder();
let sumidero = 0;

const lineas = [];
const escpos = [];
const bytes = [];
for (let i = 0; i < RONDAS; i++) {
  let t = performance.now();
  const l = m.corteALineas(registro, corte, 'completa');
  lineas.push(performance.now() - t);
  t = performance.now();
  sumidero += m.bytesLineas(l, '80').length;
  escpos.push(performance.now() - t);
  const texto = l.join('\n');
  t = performance.now();
  sumidero += codificador.encode(texto).length;
  bytes.push(performance.now() - t);
}
const a = mediana(lineas);
const e = mediana(escpos);
const b = mediana(bytes);
const l = m.corteALineas(registro, corte, 'completa');
const total = a + e;
console.log(
  `corte de 400 cuentas, versión completa: ${l.length} renglones en ${a.toFixed(3)} ms, sus ${m.bytesLineas(l, '80').length} bytes ESC/POS en ${e.toFixed(3)} ms · TextEncoder del mismo texto ${b.toFixed(3)} ms (razón bytes ${(e / b).toFixed(1)}) · total ${total.toFixed(3)} ms, cuadro ${CUADRO.toFixed(1)} ms: ${total <= CUADRO ? 'cabe en un cuadro' : 'NO CABE en un cuadro'}`,
);
if (sumidero === 0) console.log('');
