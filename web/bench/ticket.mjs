// @ts-check
// The ESC/POS bytes of a 200-row account ticket (80 mm, wrapped details, accents and emoji to convert)
// beside TextEncoder over the same text: the median of 200 builds of each, and the ratio.
import { construirModulo } from './soporte/construir.mjs';

const FILAS = 200;
const VUELTAS = 200;

const flujos = await construirModulo('src/impresion/flujos.ts');

const modelo = {
  encabezado: [
    { tipo: 'titulo', texto: 'La Cantina de Doña Célia' },
    { tipo: 'linea', texto: 'Av. Juárez 1010, Col. Centro' },
    { tipo: 'linea', texto: 'Puebla · C.P. 72000' },
  ],
  cuerpo: [
    'mié, 16 de dic de 2026 · 09:30 p.m.',
    'Folio: 000123',
    'Orden: 57',
    'Mesa: Terraza 4 — Luis',
    'Atendió: Ana',
  ],
  renglones: Array.from({ length: FILAS }, (_, i) => ({
    texto: `${(i % 4) + 1}× ${i % 3 ? 'Hamburguesa al carbón con papas' : 'Michelada 🍺 escarchada'} #${i}`,
    detalle: i % 5 ? '' : 'extra: Tocino (+$15.00) · extra: Queso extra (+$10.00) · sin cebolla, sin jitomate',
    monto: 95 + i,
  })),
  descuentos: 40,
  cargos: [{ texto: 'Servicio (10%)', monto: 350.5 }],
  total: 23_405.5,
  totalEnLetra: 'VEINTITRES MIL CUATROCIENTOS CINCO PESOS 50/100 M.N.',
  pagos: ['Efectivo: $20,000.00', 'Tarjeta: $3,405.50', 'Propina en tarjeta: $300.00'],
  leyendas: ['La propina no está incluida', 'Este ticket no es comprobante fiscal', '¡Gracias por su visita!'],
};
const texto = flujos.lineasEpos(modelo).join('\n');

const mediana = (/** @type {number[]} */ xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const bytes = [];
const referencia = [];
const codificador = new TextEncoder();
let largo = 0;
let largoRef = 0;
for (let v = 0; v < VUELTAS; v++) {
  let t = performance.now();
  largo = flujos.bytesTicketCuenta(modelo, '80').length;
  bytes.push(performance.now() - t);
  t = performance.now();
  largoRef = codificador.encode(texto).length;
  referencia.push(performance.now() - t);
}
const b = mediana(bytes);
const r = mediana(referencia);
console.log(
  `ticket de ${FILAS} renglones: ${b.toFixed(3)} ms (${largo} bytes); TextEncoder del mismo texto: ${r.toFixed(3)} ms (${largoRef} bytes); razón ${(b / r).toFixed(1)}`,
);
const ultimo = flujos.bytesTicketCuenta(modelo, '80');
if (ultimo[0] !== 0x1b || ultimo[ultimo.length - 3] !== 0x56 || largo < FILAS * 48)
  throw new Error('el ticket no salió completo');
