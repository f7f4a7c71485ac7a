// Small registers for the tests: only what a case needs, the rest empty.
import { webcrypto } from 'node:crypto';
import { fireEvent, screen, within } from '@testing-library/react';
import { vi } from 'vitest';
import type { Cuenta, Documento, Linea, Pedido, Registro, Turno } from '../src/registro/tipos';
import type { Entrada } from '../src/sincro/almacen';
import type { Respuesta } from '../src/sincro/cola';
import { aplicarOps, type Operacion } from '../src/sincro/ops';
import type { Transporte } from '../src/sincro/registro';

/** The browser's digest, and the fallback of a LAN tablet (http://<LAN address> has no crypto.subtle). */
export const MODOS_CRIPTO = {
  'con crypto.subtle': () => {
    vi.stubGlobal('isSecureContext', true);
    vi.stubGlobal('crypto', webcrypto);
  },
  'sin crypto.subtle (tableta en la red local)': () => {
    vi.stubGlobal('isSecureContext', false);
    vi.stubGlobal('crypto', { getRandomValues: webcrypto.getRandomValues.bind(webcrypto) });
  },
};

export function registroVacio(cambios: Partial<Registro> = {}): Registro {
  return {
    rev: 1,
    ajustes: { id: 'unico' },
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
    ...cambios,
  };
}

export function turno(cambios: Partial<Turno> = {}): Turno {
  return {
    id: 't1',
    abierto: true,
    cajaInicial: 500,
    abiertoPor: 'Ana',
    horaApertura: '2025-03-01T15:00:00.000Z',
    horaCierre: null,
    ordenSiguiente: 1,
    ordenRapidoSiguiente: 1,
    descontarGastos: true,
    ...cambios,
  };
}

export function cuenta(id: string, cambios: Partial<Cuenta> = {}): Cuenta {
  return {
    id,
    mesaId: 'mesa-a',
    turnoId: 't1',
    nombre: 'Cuenta única',
    orden: 1,
    folio: null,
    estatus: 'abierta',
    pagos: [],
    propinaTarjeta: 0,
    descuentos: [],
    creadaPor: 'Ana',
    hora: '2025-03-01T16:00:00.000Z',
    diaPromo: 6,
    ...cambios,
  };
}

let siguiente = 0;

export function linea(cuentaId: string, nombre: string, precio: number, cambios: Partial<Linea> = {}): Linea {
  siguiente += 1;
  return {
    id: `l${siguiente}`,
    cuentaId,
    movimiento: 1,
    productoId: `p-${nombre}`,
    nombreProducto: nombre,
    precio,
    extras: [],
    nota: '',
    sinIngredientes: [],
    seleccion: [],
    elegidas: [],
    capturadoPor: 'Ana',
    hora: '2025-03-01T16:05:00.000Z',
    descuento: null,
    cancelada: null,
    promoGrupo: null,
    promoNombre: null,
    promoId: null,
    promoPrecio: null,
    consumo: [],
    ...cambios,
  };
}

/** A stored cut of one paid account (Efectivo 50 + Tarjeta 70, folio 12), a $20 cash expense, counted $3.40 short. */
export function corteGuardado(cambios: Record<string, unknown> = {}): { id: string } & Record<string, unknown> {
  return {
    id: 'k1',
    turnoId: 't1',
    fecha: '2025-03-02T03:30:00.000Z',
    cajaInicial: 500,
    ventaTotal: 120,
    cobradoPorMetodo: [
      { metodo: 'Efectivo', monto: 50 },
      { metodo: 'Tarjeta', monto: 70 },
    ],
    propinasTarjeta: 15,
    descuentosTotal: 0,
    gastos: [{ concepto: 'Hielo', monto: 20, metodo: 'Efectivo', fotoUrl: null }],
    gastosEfectivo: 20,
    gastosOtros: 0,
    gastosFuera: 0,
    efectivoEsperado: 530,
    cuentasPagadas: 1,
    ticketPromedio: 120,
    productosVendidos: [
      { nombre: 'Tacos al pastor', cantidad: 2, importe: 80 },
      { nombre: 'Agua de horchata', cantidad: 1, importe: 40 },
    ],
    tickets: [
      {
        cuentaNombre: 'Cuenta única',
        mesaNombre: '5',
        folio: 12,
        renglones: [{ texto: '1× Combo pastor', monto: 120 }],
        descuentos: 0,
        total: 120,
        pagos: [],
        propinaTarjeta: 15,
      },
    ],
    cerradoPor: 'Dueño',
    declarado: {
      porMetodo: [
        { metodo: 'Efectivo', monto: 46.6 },
        { metodo: 'Tarjeta', monto: 70 },
        { metodo: 'Transferencia', monto: 0 },
      ],
      efectivoEnCaja: 526.6,
      total: 116.6,
      nota: '',
    },
    diferencia: -3.4,
    diferenciaEfectivo: -3.4,
    ...cambios,
  };
}

/** Types a code on the topmost PIN pad and accepts it. */
export function teclearEnPad(codigo: string): void {
  const pad = screen.getAllByRole('dialog').at(-1)!;
  for (const d of codigo) fireEvent.click(within(pad).getByRole('button', { name: d }));
  fireEvent.click(within(pad).getByRole('button', { name: 'Aceptar' }));
}

let siguientePedido = 0;

/** A kitchen ticket of Luis's account at table 4, pending at the kitchen since 16:00 UTC. */
export function pedido(cambios: Partial<Pedido> = {}): Pedido {
  siguientePedido += 1;
  return {
    id: `p${siguientePedido}`,
    lineaId: `l-p${siguientePedido}`,
    cuentaId: 'c1',
    mesaNombre: '4',
    cuentaNombre: 'Luis',
    estacionId: 'est-cocina',
    productoNombre: 'Tacos',
    cantidad: 1,
    dePaquete: null,
    detalles: [],
    capturadoPor: 'Ana',
    horaCaptura: '2025-03-01T16:00:00.000Z',
    estado: 'pendiente',
    horaInicio: null,
    horaListo: null,
    horaEntrega: null,
    cancelado: false,
    ...cambios,
  };
}

/** The hub's answer to an entry whose session it does not hold (ended, revoked or never issued). */
export const SESION_TERMINADA = 'Tu sesión terminó: vuelve a entrar con tu código';

/** A hub that applies what it accepts (each entry whole), keeps the log, answers from `responder` when set
 * and, given `sesiones`, takes only entries of a live session. */
export function hubFalso(inicial: Registro) {
  let servidor: Registro = JSON.parse(JSON.stringify(inicial)) as Registro;
  const recibidas: Entrada[] = [];
  const bitacora: Documento[] = [];
  const h = {
    recibidas,
    bitacora,
    /** The log cannot be read. */
    caida: false,
    responder: null as ((e: Entrada) => Respuesta | null) | null,
    /** The sessions the hub issued and has not revoked; null: any entry goes, whatever its session. */
    sesiones: null as Set<string> | null,
    /** Sessions revoked through `salir`, in order. */
    revocadas: [] as string[],
    /** Held between reading the snapshot and answering it (a slow answer on a busy hub). */
    demorarCarga: null as (() => Promise<void>) | null,
    /** Revocations the hub refuses before taking one. */
    salirFalla: 0,
    get servidor() {
      return servidor;
    },
    set servidor(r: Registro) {
      servidor = r;
    },
    transporte(): Transporte & {
      entrar: () => Promise<Record<string, unknown>>;
      salir: (s: string) => Promise<boolean>;
    } {
      return {
        modo: 'caja',
        haySesion: async () => true,
        cargar: async () => {
          const leido = JSON.parse(JSON.stringify(servidor)) as Registro;
          await h.demorarCarga?.();
          return leido;
        },
        sembrar: async () => {},
        enviar: async (e) => {
          const r = h.responder?.(e);
          if (r) return r;
          if (h.sesiones && !h.sesiones.has(e.sesion)) return { estado: 'sesion', error: SESION_TERMINADA };
          recibidas.push(e);
          for (const op of e.ops)
            if (op.tabla === 'bitacora' && op.tipo === 'upsert') bitacora.push(...op.filas.map((f) => f.datos));
          servidor = aplicarOps(servidor, e.ops);
          return { estado: 'ok', corregidas: [] };
        },
        suscribir: () => {},
        ping: async () => true,
        bitacora: async () => (h.caida ? null : (JSON.parse(JSON.stringify(bitacora)) as unknown[])),
        entrar: async () => ({}),
        salir: async (s) => {
          if (h.salirFalla > 0) return (h.salirFalla--, false);
          h.sesiones?.delete(s);
          h.revocadas.push(s);
          return true;
        },
      };
    },
    /** Operations of the entries received, table by table, without the log. */
    tablas(): string[][] {
      return recibidas
        .map((e) => e.ops.filter((o: Operacion) => o.tabla !== 'bitacora').map((o) => o.tabla))
        .filter((t) => t.length);
    },
  };
  return h;
}

/**
 * The page's texts that the language layer left Spanish: text nodes with a word in them, and the
 * aria-label and placeholder of every element, outside `data-sin-traducir`. `omitir` leaves out
 * what a screen shows as it is (names, dates, field names of other services).
 */
export function textosSinTraducir(omitir: (texto: string, nodo: Node) => boolean = () => false): string[] {
  const quedan: string[] = [];
  const recorrido = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = recorrido.nextNode(); n; n = recorrido.nextNode()) {
    const t = (n.textContent ?? '').trim();
    if (!/[a-záéíóúñ]{3}/i.test(t) || omitir(t, n) || n.parentElement?.closest('[data-sin-traducir]')) continue;
    if (!(n as Text & { __trad?: string }).__trad) quedan.push(t);
  }
  for (const a of ['aria-label', 'placeholder']) {
    for (const el of document.querySelectorAll(`[${a}]`)) {
      const t = el.getAttribute(a)!;
      if (!/[a-záéíóúñ]{3}/i.test(t) || omitir(t, el) || el.closest('[data-sin-traducir]')) continue;
      if (!(el as Element & Record<string, unknown>)[`__tr_${a}`]) quedan.push(`${a} ${t}`);
    }
  }
  return quedan;
}
