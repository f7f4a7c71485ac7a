// @ts-check
// The language overlay over 5,000 text nodes (half of them the frame's own texts, a tenth with a
// title), beside a plain walk that reads the same nodes and attributes: the median of 10 switches to
// English (each from the Spanish page) against the median of 10 walks. Under Node the page is
// happy-dom's; the browser tier measures it in Chromium.
import { Window } from 'happy-dom';
import { construirModulo } from './soporte/construir.mjs';

const N = 5_000;
const VUELTAS = 10;

const ventana = new Window({ url: 'http://127.0.0.1/' });
for (const nombre of ['window', 'document', 'Node', 'NodeFilter', 'MutationObserver', 'HTMLElement', 'localStorage']) {
  Object.defineProperty(globalThis, nombre, {
    value: nombre === 'window' ? ventana : /** @type {any} */ (ventana)[nombre],
    configurable: true,
    writable: true,
  });
}

const idioma = await construirModulo('src/marco/idioma.ts');
const en = (await construirModulo('src/marco/diccionarios/en.ts')).default;
idioma.ponerCargador('en', async () => en);

const claves = Object.keys(en).filter((k) => !k.includes('{'));
const cuerpo = document.body;
for (let i = 0; i < N; i++) {
  const p = document.createElement('p');
  p.textContent = i % 2 ? claves[i % claves.length] : `Renglón ${i} del turno`;
  if (i % 10 === 0) p.setAttribute('title', claves[(i * 7) % claves.length]);
  cuerpo.append(p);
}

function recorrer() {
  let letras = 0;
  const w = document.createTreeWalker(cuerpo, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
  for (let n = w.nextNode(); n; n = w.nextNode()) {
    if (n.nodeType === Node.TEXT_NODE) letras += /** @type {Text} */ (n).data.length;
    else letras += /** @type {Element} */ (n.getAttribute('title') ?? '').length;
  }
  return letras;
}

const mediana = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const paseos = [];
const cambios = [];
let traducidos = 0;
for (let v = 0; v < VUELTAS; v++) {
  let t = performance.now();
  recorrer();
  paseos.push(performance.now() - t);
  t = performance.now();
  await idioma.ponerIdioma('en');
  cambios.push(performance.now() - t);
  traducidos = [...cuerpo.querySelectorAll('p')].filter(
    (p, i) => i % 2 === 1 && p.textContent !== claves[i % claves.length],
  ).length;
  await idioma.ponerIdioma('es');
}
const m = mediana(cambios);
const r = mediana(paseos);
console.log(
  `ponerIdioma("en") sobre ${N} textos (${traducidos} traducidos): ${m.toFixed(1)} ms; recorrido simple: ${r.toFixed(1)} ms; razón ${(m / r).toFixed(1)}`,
);
// Texts that stay as they are (an RFC, fiscal terms) map to themselves.
let esperados = 0;
for (let i = 1; i < N; i += 2) if (en[claves[i % claves.length]] !== claves[i % claves.length]) esperados++;
if (traducidos !== esperados) throw new Error(`se tradujeron ${traducidos} de ${esperados} textos del diccionario`);
await ventana.happyDOM.close();
