// Service kinds of an account: at a table, quick sale, delivery, and two kinds known but never created here.
import type { Cuenta } from '../registro/tipos';

export interface TipoServicio {
  id: string;
  nombre: string;
  icono: string;
  /** The special table its accounts hang from, or null. */
  mesaInterna: string | null;
  disponible: boolean;
  /** What a station shows as the place of an account of this kind. */
  lugar: (cuenta: Cuenta, nombreMesa: string | null) => string;
}

/** What a station shows as the place of a delivery's tickets (the client's name is the account's). */
export const LUGAR_DOMICILIO = '\u{1F6F5} Domicilio';

const numero = (c: Cuenta) => (c.numeroOrden == null ? '' : String(c.numeroOrden));

export const TIPOS_SERVICIO: Readonly<Record<string, TipoServicio>> = Object.freeze({
  mesa: {
    id: 'mesa',
    nombre: 'En mesa',
    icono: '\u{1F37D}\u{FE0F}',
    mesaInterna: null,
    disponible: true,
    lugar: (_c: Cuenta, mesa: string | null) => mesa ?? '—',
  },
  rapido: {
    id: 'rapido',
    nombre: 'Venta rápida',
    icono: '\u{1F9FE}',
    mesaInterna: 'mostrador',
    disponible: true,
    lugar: (c: Cuenta) => `Orden #${numero(c)}`,
  },
  domicilio: {
    id: 'domicilio',
    nombre: 'A domicilio',
    icono: '\u{1F6F5}',
    mesaInterna: 'domicilio',
    disponible: true,
    lugar: () => LUGAR_DOMICILIO,
  },
  'en-linea': {
    id: 'en-linea',
    nombre: 'Pedido en línea',
    icono: '\u{1F310}',
    mesaInterna: 'en-linea',
    disponible: false,
    lugar: (c: Cuenta) => (c.numeroOrden == null ? '\u{1F310} En línea' : `\u{1F310} #${numero(c)}`),
  },
  kiosko: {
    id: 'kiosko',
    nombre: 'Kiosko',
    icono: '\u{1F5A5}\u{FE0F}',
    mesaInterna: 'kiosko',
    disponible: false,
    lugar: (c: Cuenta) => `\u{1F5A5}\u{FE0F} #${numero(c)}`,
  },
});

/** The kind of an account; absent or unknown is "mesa". */
export function tipoServicio(cuenta: Cuenta | null | undefined): TipoServicio {
  const t = cuenta?.tipo;
  return (
    (typeof t === 'string' && Object.hasOwn(TIPOS_SERVICIO, t) ? TIPOS_SERVICIO[t] : undefined) ?? TIPOS_SERVICIO.mesa!
  );
}

/** The method name of payments in US dollars. */
export const METODO_DOLARES = 'Dólares';
