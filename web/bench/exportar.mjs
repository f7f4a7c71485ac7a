// @ts-check
// Exports over a year of cuts (365 × 200 tickets): the "Cuentas" workbook (73,000 rows) beside the
// spreadsheet library's json_to_sheet + write of the same rows, and the backup record with its file
// text beside JSON.stringify of the register (goal: ratio ≤ 1.5).
import { construirModulo } from './soporte/construir.mjs';

const m = await construirModulo('bench/soporte/exportar.ts');
const RONDAS = 5;
const mediana = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const registro = {
  rev: 1,
  ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' }, facturacion: { servicio: { token: 'x' } } },
  empleados: [],
  estaciones: [],
  categorias: [],
  productos: [],
  insumos: [],
  promos: [],
  secciones: [],
  mesas: [],
  turno: null,
  cuentas: [],
  lineas: [],
  pedidos: [],
  eventos: [],
  gastos: [],
  checadas: [],
  jornadas: [],
  cortes: m.unAnioDeCortes(),
};
const TODO = { desde: '2000-01-01', hasta: '2999-12-31' };
let sumidero = 0;

const propio = [];
const biblioteca = [];
let filas = 0;
for (let i = 0; i < RONDAS; i++) {
  let t = performance.now();
  const tablas = m.tablasExportacion(registro, ['cuentas'], TODO);
  sumidero += (await m.libroExcel(tablas)).length;
  propio.push(performance.now() - t);
  filas = tablas.Cuentas.length;
  t = performance.now();
  const libro = m.utils.book_new();
  m.utils.book_append_sheet(libro, m.utils.json_to_sheet(tablas.Cuentas), 'Cuentas');
  sumidero += m.write(libro, { type: 'array', bookType: 'xlsx' }).byteLength;
  biblioteca.push(performance.now() - t);
}
const a = mediana(propio);
const b = mediana(biblioteca);
console.log(
  `exportarExcel de "cuentas": ${filas} renglones en ${a.toFixed(0)} ms · json_to_sheet + write de los mismos renglones ${b.toFixed(0)} ms (razón ${(a / b).toFixed(2)})`,
);

const respaldo = [];
const plano = [];
// Alternating which goes first, so neither pays the other's garbage every round.
for (let i = 0; i < 2 * RONDAS + 1; i++) {
  const medir = [
    () => {
      const t = performance.now();
      sumidero += m.partesRespaldo(m.armarRespaldo(registro)).length;
      respaldo.push(performance.now() - t);
    },
    () => {
      const t = performance.now();
      sumidero += JSON.stringify(registro).length;
      plano.push(performance.now() - t);
    },
  ];
  if (i % 2) medir.reverse();
  for (const f of medir) f();
}
const c = mediana(respaldo);
const d = mediana(plano);
const razon = c / d;
console.log(
  `armarRespaldo y su JSON: ${c.toFixed(0)} ms · JSON.stringify del registro ${d.toFixed(0)} ms (razón ${razon.toFixed(2)}, meta ≤ 1.5): ${razon <= 1.5 ? 'cumple' : 'NO CUMPLE'}`,
);
if (sumidero === 0) console.log('');
