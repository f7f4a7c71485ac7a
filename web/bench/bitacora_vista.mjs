// @ts-check
// The log viewer's work on 5,000 entries: leerBitacora (the back end's answer merged with this page's
// entries, filtered, sorted, cut) plus the grouping by local day, beside a plain sort and group of the
// same 5,000 entries. The ratio is printed.
import 'fake-indexeddb/auto';
import { construirModulo } from './soporte/construir.mjs';

const m = await construirModulo('bench/soporte/acciones.ts');
const N = 5_000;
const RONDAS = 31;
const TIPOS = ['pago', 'cancelacion', 'descuento', 'mesa', 'alerta'];

const inicio = Date.parse('2025-03-01T15:00:00.000Z');
// Arrived in no particular order, spread over 30 days.
const entradas = Array.from({ length: N }, (_, i) => ({
  id: `b-${i}`,
  hora: new Date(inicio + ((i * 7_919) % N) * 518_400).toISOString(),
  por: `Persona ${i % 12}`,
  tipo: TIPOS[i % TIPOS.length],
  texto: `Movimiento ${i} de la cuenta «Mesa ${i % 30}»`,
  turnoId: 't1',
}));
const transporte = {
  modo: 'caja',
  haySesion: async () => false,
  cargar: async () => null,
  sembrar: async () => {},
  enviar: async () => ({ estado: 'ok', corregidas: [] }),
  suscribir: () => {},
  ping: async () => false,
  bitacora: async () => entradas,
};
await m.iniciarCon('lan', transporte);

const mediana = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
let sumidero = 0;
const filtro = { desde: '2025-01-01T00:00:00.000Z', hasta: '2026-01-01T00:00:00.000Z', limite: N };

async function vista() {
  const t = performance.now();
  const dias = m.agruparPorDia(await m.leerBitacora(filtro));
  sumidero += dias.length;
  return performance.now() - t;
}
function referencia() {
  const t = performance.now();
  const orden = [...entradas].sort((a, b) => (a.hora < b.hora ? 1 : a.hora > b.hora ? -1 : 0));
  const dias = new Map();
  for (const e of orden) {
    const dia = m.diaLocal(new Date(e.hora));
    const g = dias.get(dia);
    if (g) g.push(e);
    else dias.set(dia, [e]);
  }
  sumidero += dias.size;
  return performance.now() - t;
}

const tVista = [];
const tRef = [];
for (let i = 0; i < RONDAS + 5; i++) {
  const a = await vista();
  const b = referencia();
  if (i < 5) continue;
  tVista.push(a);
  tRef.push(b);
}
const [a, b] = [mediana(tVista), mediana(tRef)];
console.log(`bitácora: ${N} entradas`);
console.log(`  leerBitacora + días de la vista: ${a.toFixed(2)} ms; orden y grupos simples: ${b.toFixed(2)} ms`);
console.log(`  razón ${(a / b).toFixed(2)}${sumidero ? '' : ' '}`);
process.exit(0);
