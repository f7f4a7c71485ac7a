// The payment dialog's figures: typed amounts, dollars asked and given, change, split parts, the card
// tip, and the entries sent. Money compared in thousandths so float residue never decides.
import { formatoDinero } from '../comun/formatos';
import { METODO_DOLARES } from '../cuentas/servicio';
import type { Pago } from '../registro/tipos';

/** The trimmed text read as a decimal with "."; empty, unreadable, not finite or absurdly large is 0. */
export function leerMonto(texto: string): number {
  const t = texto.trim();
  if (!/^-?(\d+\.?\d*|\.\d+)$/.test(t)) return 0;
  const x = Number(t);
  return Number.isFinite(x) && Math.abs(x) <= 1e12 ? x : 0;
}

const centavos = (x: number) => Math.round(x * 100) / 100;
const milesimas = (x: number) => Math.round(x * 1000);

/** Dollars asked for a total: rounded up to the cent on the decimal value, not on float residue. */
export function dolaresPara(total: number, tasa: number): number {
  return Math.ceil(Number(((total / tasa) * 100).toPrecision(12))) / 100;
}

export const esTarjeta = (metodo: string) => metodo.toLowerCase().includes('tarjeta');

export type ModoCobro = 'uno' | 'dividido';

export interface EntradaCobro {
  total: number;
  /** Offered methods, "Dólares" last when offered. */
  metodos: readonly string[];
  tasa: number | null;
  modo: ModoCobro;
  metodo: string;
  recibido: string;
  partes: Readonly<Record<string, string>>;
  propina: string;
}

export interface Cobro {
  /** Dollars the total asks (one method in dollars). */
  dolares: number | null;
  faltan: number | null;
  cambio: number;
  /** The split's status line. */
  estado: string | null;
  muestraPropina: boolean;
  listo: boolean;
  pagos: Pago[];
  propina: number;
}

export function calcularCobro(e: EntradaCobro): Cobro {
  const propinaTecleada = leerMonto(e.propina);
  const tasa = e.tasa ?? 0;
  if (e.modo === 'uno') {
    const recibido = leerMonto(e.recibido);
    const muestraPropina = esTarjeta(e.metodo);
    const negativo = recibido < 0 || (muestraPropina && propinaTecleada < 0);
    const propina = muestraPropina ? propinaTecleada : 0;
    if (e.metodo === METODO_DOLARES && tasa > 0) {
      const dolares = dolaresPara(e.total, tasa);
      const dados = e.recibido.trim() ? recibido : dolares;
      const corto = dados * tasa + 0.009 < e.total;
      const cambio = corto ? 0 : Math.max(0, centavos(dados * tasa - e.total));
      const pago: Pago = {
        metodo: METODO_DOLARES,
        monto: e.total,
        moneda: 'USD',
        montoMoneda: dados,
        tipoCambio: tasa,
      };
      if (cambio > 0) pago.cambio = cambio;
      return {
        dolares,
        faltan: corto ? centavos(e.total - dados * tasa) : null,
        cambio,
        estado: negativo ? 'No se permiten montos negativos' : null,
        muestraPropina,
        listo: !negativo && !corto,
        pagos: [pago],
        propina,
      };
    }
    const cambio = e.metodo === 'Efectivo' && recibido > e.total ? centavos(recibido - e.total) : 0;
    return {
      dolares: null,
      faltan: null,
      cambio,
      estado: negativo ? 'No se permiten montos negativos' : null,
      muestraPropina,
      listo: !negativo,
      pagos: [{ metodo: e.metodo, monto: e.total }],
      propina,
    };
  }
  const pagos: Pago[] = [];
  let negativo = false;
  let suma = 0;
  let conTarjeta = false;
  for (const m of e.metodos) {
    const x = leerMonto(e.partes[m] ?? '');
    if (x < 0) negativo = true;
    if (!(x > 0)) continue;
    if (esTarjeta(m)) conTarjeta = true;
    if (m === METODO_DOLARES) {
      const pesos = centavos(x * tasa);
      suma += pesos;
      pagos.push({ metodo: m, monto: pesos, moneda: 'USD', montoMoneda: x, tipoCambio: tasa });
    } else {
      suma += x;
      pagos.push({ metodo: m, monto: x });
    }
  }
  if (conTarjeta && propinaTecleada < 0) negativo = true;
  const cuadra = Math.abs(milesimas(suma) - milesimas(e.total)) < 10;
  const estado = negativo
    ? 'No se permiten montos negativos'
    : cuadra
      ? '✓ Las partes suman el total'
      : `Suman ${formatoDinero(suma)}; deben sumar ${formatoDinero(e.total)}`;
  return {
    dolares: null,
    faltan: null,
    cambio: 0,
    estado,
    muestraPropina: conTarjeta,
    listo: !negativo && cuadra,
    pagos,
    propina: conTarjeta ? propinaTecleada : 0,
  };
}
