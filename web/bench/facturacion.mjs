// @ts-check
// Invoicing over a year of cuts (365 × 200 tickets, a tenth of them invoiced): the invoiceable tickets
// and the pending global periods, recomputed for a new register revision, beside one plain pass over
// the same tickets (a sum of their totals), the ratio printed; a repeated read of the same revision
// costs nothing.
import { construirModulo } from './soporte/construir.mjs';

const m = await construirModulo('bench/soporte/facturacion.ts');
const RONDAS = 21;

const cortes = m.unAnioDeCortes();
const facturas = [];
for (const c of cortes)
  for (const t of c.tickets)
    if (t.folio % 10 === 0)
      facturas.push({ id: `f${t.folio}`, estatus: 'vigente', tickets: [{ folioTicket: t.folio }] });
const cfg = { ...m.facturacionDeFabrica(), activa: true, activaDesde: '2025-01-01', periodicidadGlobal: '01' };
const base = { rev: 1, ajustes: { id: 'unico' }, cuentas: [], lineas: [], mesas: [], promos: [], cortes, facturas };
const mediana = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

const tReglas = [];
const tPlano = [];
const tRepetida = [];
let periodos = 0;
for (let i = 0; i < RONDAS + 3; i++) {
  const r = { ...base, rev: i + 2 };
  let t = performance.now();
  const tickets = m.ticketsFacturables(r);
  periodos = m.periodosGlobalesPendientes(r, cfg).length;
  const a = performance.now() - t;
  t = performance.now();
  m.ticketsFacturables(r);
  m.periodosGlobalesPendientes(r, cfg);
  const c = performance.now() - t;
  t = performance.now();
  let suma = 0;
  for (const k of cortes) for (const x of k.tickets) if (x.folio && x.total > 0) suma += x.total;
  const b = performance.now() - t;
  if (!tickets.length || !suma) throw new Error('sin tickets');
  if (i < 3) continue;
  tReglas.push(a);
  tRepetida.push(c);
  tPlano.push(b);
}
const ratio = mediana(tReglas) / mediana(tPlano);
console.log(
  `tickets facturables + periodos pendientes (${periodos} periodos): mediana ${mediana(tReglas).toFixed(1)} ms`,
);
console.log(`misma revisión otra vez: mediana ${mediana(tRepetida).toFixed(3)} ms`);
console.log(`una pasada simple por los ${cortes.length * 200} tickets: mediana ${mediana(tPlano).toFixed(2)} ms`);
console.log(`razón ${ratio.toFixed(1)}`);
if (mediana(tRepetida) > 1) process.exit(1);
