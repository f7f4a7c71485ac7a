// Quantities and amounts in words: stock units, recipes, and the amount line of tickets and invoices.

const PLURALES_ESPECIALES: Record<string, string> = { orden: 'órdenes', porción: 'porciones', ración: 'raciones' };

export function pluralUnidad(unidad: unknown): string {
  const u = typeof unidad === 'string' ? unidad.trim() : '';
  if (!u) return '';
  const minuscula = u.toLowerCase();
  const especial = PLURALES_ESPECIALES[minuscula];
  if (especial) return especial;
  if (minuscula.endsWith('s')) return u;
  return /[aeiouáéíóú]$/.test(minuscula) ? u + 's' : u + 'es';
}

const MEDIDAS = new Set([
  'kg',
  'kgs',
  'kilo',
  'kilos',
  'g',
  'gr',
  'grs',
  'gramo',
  'gramos',
  'l',
  'lt',
  'lts',
  'litro',
  'litros',
  'ml',
  'mililitro',
  'mililitros',
  'oz',
  'onza',
  'onzas',
  'lb',
  'libra',
  'libras',
  'm',
  'metro',
  'metros',
  'galón',
  'galon',
  'galones',
]);
const ABREVIATURAS = new Set(['kg', 'kgs', 'g', 'gr', 'grs', 'l', 'lt', 'lts', 'ml', 'oz', 'lb', 'm']);
const MEDIDA = new Intl.NumberFormat('es-MX', { maximumFractionDigits: 3 });
const MENOS = '\u2212';

/** "2 órdenes", "media orden", "1 piezas y media", "2.5 kg". */
export function cantidadEnPalabras(cantidad: unknown, unidad: unknown): string {
  const c = typeof cantidad === 'number' && Number.isFinite(cantidad) ? cantidad : 0;
  const u = typeof unidad === 'string' ? unidad.trim() : '';
  const clave = u.toLowerCase();
  if (MEDIDAS.has(clave)) {
    const redondeada = Math.round(c * 1000) / 1000;
    const palabra = ABREVIATURAS.has(clave) || Math.abs(redondeada) === 1 ? u : pluralUnidad(u);
    return `${MEDIDA.format(redondeada)} ${palabra}`;
  }
  if (c < 0) return MENOS + cantidadEnPalabras(-c, u);

  const entero = Math.floor(c + 1e-9);
  const fraccion = c - entero;
  const palabra = entero === 1 && fraccion < 0.05 ? u : pluralUnidad(u);
  let resto = '';
  let media = false;
  if (Math.abs(fraccion - 0.5) < 0.09) {
    resto = ' y media';
    media = true;
  } else if (Math.abs(fraccion - 0.25) < 0.06) {
    resto = ' y un cuarto';
  } else if (Math.abs(fraccion - 0.33) < 0.09) {
    resto = ' y un tercio';
  } else if (fraccion > 0.05) {
    resto = ' y ' + fraccion.toFixed(2).replace(/0+$/, '').replace(/\.$/, '');
  }
  if (entero === 0 && resto) return media ? `media ${u}` : `${resto.slice(3)} de ${u}`;
  return `${entero} ${palabra}${resto}`;
}

const UNIDADES = [
  '',
  'un',
  'dos',
  'tres',
  'cuatro',
  'cinco',
  'seis',
  'siete',
  'ocho',
  'nueve',
  'diez',
  'once',
  'doce',
  'trece',
  'catorce',
  'quince',
  'dieciséis',
  'diecisiete',
  'dieciocho',
  'diecinueve',
  'veinte',
];
const DECENAS = ['', '', '', 'treinta', 'cuarenta', 'cincuenta', 'sesenta', 'setenta', 'ochenta', 'noventa'];
const CENTENAS = [
  '',
  'ciento',
  'doscientos',
  'trescientos',
  'cuatrocientos',
  'quinientos',
  'seiscientos',
  'setecientos',
  'ochocientos',
  'novecientos',
];

/** Words of 0..999; 0 is the empty text. */
function hastaMil(n: number): string {
  if (n === 0) return '';
  if (n === 100) return 'cien';
  const centena = CENTENAS[Math.floor(n / 100)];
  const r = n % 100;
  let resto = '';
  if (r === 0) resto = '';
  else if (r <= 20) resto = UNIDADES[r];
  else if (r < 30) resto = 'veinti' + UNIDADES[r - 20];
  else resto = DECENAS[Math.floor(r / 10)] + (r % 10 ? ' y ' + UNIDADES[r % 10] : '');
  return centena && resto ? `${centena} ${resto}` : centena || resto;
}

/** Words of a whole number; "cero" for 0. Millions of millions read as "mil millones" and so on. */
function enPalabras(n: number): string {
  if (n === 0) return 'cero';
  const millones = Math.floor(n / 1_000_000);
  const miles = Math.floor((n % 1_000_000) / 1000);
  const partes: string[] = [];
  if (millones) partes.push(millones === 1 ? 'un millón' : enPalabras(millones) + ' millones');
  if (miles) partes.push(miles === 1 ? 'mil' : hastaMil(miles) + ' mil');
  partes.push(hastaMil(n % 1000));
  return partes.join(' ').trim() || 'cero';
}

/** "DOS MIL TRESCIENTOS CUARENTA Y CINCO PESOS 50/100 M.N."; a negative amount starts "MENOS ". */
export function importeEnLetra(monto: unknown): string {
  const m = typeof monto === 'number' && Number.isFinite(monto) ? monto : 0;
  const c = Math.round(Math.abs(m) * 100);
  const entero = Math.floor(c / 100);
  const cent = c % 100;
  const texto = `${enPalabras(entero)} pesos ${String(cent).padStart(2, '0')}/100 M.N.`.toUpperCase();
  return m < 0 && c > 0 ? 'MENOS ' + texto : texto;
}
