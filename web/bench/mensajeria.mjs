// @ts-check
// The runner's minute pass with nothing due, beside an awaited empty function (its floor), and a monthly
// mailed report (30 cuts, a 5,000-entry log): PDF, CSV and body built, beside TextEncoder + btoa of the
// same bytes (what any attachment pays just to be base64).
import { construirModulo } from './soporte/construir.mjs';

// Browser storage for the demo paths the report reads (the log) and writes (the demo record).
const almacen = new Map();
globalThis.localStorage = /** @type {Storage} */ ({
  getItem: (k) => (almacen.has(k) ? almacen.get(k) : null),
  setItem: (k, v) => void almacen.set(k, String(v)),
  removeItem: (k) => void almacen.delete(k),
  clear: () => almacen.clear(),
  key: () => null,
  length: 0,
});

const m = await construirModulo('bench/soporte/mensajeria.ts');
const mediana = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

// 1. A pass with nothing due: a register with every feature of the tasks off, in demo (no transport).
const vacio = {
  rev: 1,
  ajustes: { id: 'unico', funciones: { tipoCambio: true } },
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
  cortes: [],
};
m.useRegistro.setState({ r: vacio, listo: true, conectado: true, modo: 'demo' });
const nada = async () => {};
const PASADAS = 2_001;
const pasadas = [];
const vacias = [];
for (let i = 0; i < PASADAS; i++) {
  let t = performance.now();
  await m.correrVigilante(new Date());
  pasadas.push(performance.now() - t);
  t = performance.now();
  await nada();
  vacias.push(performance.now() - t);
}
const p = mediana(pasadas);
const v = mediana(vacias);
console.log(
  `pasada del vigilante sin nada pendiente: ${(p * 1000).toFixed(1)} µs · función vacía esperada ${(v * 1000).toFixed(1)} µs (razón ${(p / Math.max(v, 1e-6)).toFixed(1)})`,
);

// 2. The monthly report.
const desde = new Date(2025, 2, 1);
const hasta = new Date(2025, 3, 1);
const cortes = Array.from({ length: 30 }, (_, i) => ({
  ...m.corteDe(i, 40),
  fecha: new Date(2025, 2, i + 1, 23).toISOString(),
}));
const bitacora = Array.from({ length: 5_000 }, (_, i) => ({
  id: `b${i}`,
  hora: new Date(desde.getTime() + i * 500_000).toISOString(),
  por: i % 3 ? 'Luis' : 'Ana',
  tipo: i % 5 ? 'pedido' : 'cobro',
  texto: `Mesa ${i % 20}: ${i % 7 ? 'envió 3 productos a cocina' : 'cobró $' + (i * 3.5).toFixed(2) + ' en efectivo'}`,
  turnoId: `t${i % 30}`,
}));
almacen.set(m.CLAVE_BITACORA_DEMO, JSON.stringify(bitacora.slice().reverse()));
m.useRegistro.setState({
  r: {
    ...vacio,
    ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' }, correos: { destinatarios: ['a@b.co'] } },
    cortes,
  },
});
const RONDAS = 9;
const reportes = [];
const piso = [];
let error = null;
for (let i = 0; i < RONDAS; i++) {
  almacen.delete(m.CLAVE_CORREOS_DEMO);
  let t = performance.now();
  error = await m.mandarResumenCorte('mensual', cortes, desde, hasta);
  reportes.push(performance.now() - t);
  const adjuntos = JSON.parse(almacen.get(m.CLAVE_CORREOS_DEMO))[0].adjuntos;
  // The same number of bytes, encoded once with the platform's own tools.
  const n = adjuntos.reduce((s, a) => s + a.bytes, 0);
  const texto = 'x'.repeat(n);
  t = performance.now();
  const bytes = new TextEncoder().encode(texto);
  let bin = '';
  for (let j = 0; j < bytes.length; j += 32_768) bin += String.fromCharCode(...bytes.subarray(j, j + 32_768));
  btoa(bin);
  piso.push(performance.now() - t);
}
if (error) throw new Error(error);
const guardado = JSON.parse(almacen.get(m.CLAVE_CORREOS_DEMO))[0];
const r = mediana(reportes);
const b = mediana(piso);
console.log(
  `resumen mensual (30 cortes, bitácora de 5,000): ${guardado.adjuntos.map((a) => `${a.nombre} ${a.bytes} B`).join(', ')}, cuerpo ${guardado.html.length} caracteres en ${r.toFixed(1)} ms · TextEncoder + btoa de los mismos bytes ${b.toFixed(1)} ms (razón ${(r / b).toFixed(1)})`,
);
