// Order capture and the account history on a busy shift, mounted alone for the benchmark: the 300
// accounts and 3,000 lines of the busy register, plus one open account of 200 lines for the history.
import '../../src/marco/estilos.css';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { aplicarPromos } from '../../src/cuentas/promos';
import { totalesCuenta } from '../../src/cuentas/totales';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { MovimientosCuenta } from '../../src/pedidos/PantallaCuenta';
import { PantallaSelector } from '../../src/pedidos/PantallaSelector';
import type { Registro } from '../../src/registro/tipos';
import { aplicarOps, type Operacion } from '../../src/sincro/ops';
import { ponerCarrito, useRegistro, useSesion } from '../../src/sincro/registro';
import { registroOcupado } from './registro_ocupado.mjs';
import css from '../../src/pedidos/pedidos.module.css';

const LARGA = 'c-larga';
const ESTADOS = ['pendiente', 'preparando', 'listo', 'entregado'] as const;

function registro(): Registro {
  const r = registroOcupado({ aplicarPromos, totalesCuenta }) as Registro;
  for (const p of r.productos) p.activo = true;
  const inicio = Date.parse('2025-03-01T20:00:00.000Z');
  r.cuentas.push({
    id: LARGA,
    mesaId: 'mesa-0',
    turnoId: 't1',
    nombre: 'Mesa larga',
    orden: 400,
    folio: null,
    estatus: 'abierta',
    pagos: [],
    propinaTarjeta: 0,
    descuentos: [],
    creadaPor: 'Ana',
    hora: new Date(inicio).toISOString(),
    diaPromo: 6,
  });
  for (let i = 0; i < 200; i++) {
    const p = r.productos[i % r.productos.length]!;
    const hora = new Date(inicio + i * 20_000).toISOString();
    r.lineas.push({
      id: `ll${i}`,
      cuentaId: LARGA,
      movimiento: 1 + Math.floor(i / 5),
      productoId: p.id,
      nombreProducto: String(p.nombre),
      precio: Number(p.precio),
      extras: [],
      nota: i % 7 === 0 ? 'sin cebolla' : '',
      sinIngredientes: [],
      seleccion: [],
      elegidas: [],
      capturadoPor: 'Ana',
      hora,
      descuento: null,
      cancelada: i % 25 === 0 ? { por: 'Ana', hora } : null,
      promoGrupo: null,
      promoNombre: null,
      promoId: null,
      promoPrecio: null,
      consumo: [],
    } as never);
    r.pedidos.push({
      id: `kl${i}`,
      lineaId: `ll${i}`,
      cuentaId: LARGA,
      mesaNombre: '1',
      cuentaNombre: 'Mesa larga',
      estacionId: 'est-cocina',
      productoNombre: String(p.nombre),
      cantidad: 1,
      dePaquete: null,
      detalles: [],
      capturadoPor: 'Ana',
      horaCaptura: hora,
      estado: 'pendiente',
      horaInicio: null,
      horaListo: null,
      horaEntrega: null,
      cancelado: false,
    } as never);
  }
  return r;
}

let raiz: Root | null = null;
let toques = 0;
let eventos = 0;
let base: Registro | null = null;
// The same 29 pieces each round: capture computes a piece's signature once, as it would on a real night.
let primeras: unknown[] = [];

const tarea = () =>
  new Promise<void>((ok) => {
    const c = new MessageChannel();
    c.port1.onmessage = () => ok();
    c.port2.postMessage(0);
  });

/** 29 pieces of 20 products (pairs of a promotion among them), as capture builds them. */
function veintinueve(r: Registro) {
  return Array.from({ length: 29 }, (_, i) => {
    const producto = r.productos[i % 20]!;
    return {
      uid: `u${i}`,
      producto,
      nota: i % 4 === 0 ? 'sin cebolla' : '',
      sinIngredientes: [],
      extrasElegidos: [],
      opcionesElegidas: [],
      eleccion: {},
      precioFinal: producto.precio,
      extras: [],
    };
  });
}

const api = {
  preparar() {
    base = registro();
    useRegistro.setState({ r: base, listo: true, conectado: true, modo: 'demo' });
    useSesion.setState({
      empleado: { id: 'e-ana', nombre: 'Ana', zonas: ['comedor'], activo: true },
      zonaActiva: 'comedor',
      carrito: [],
    });
  },
  /** Capture on an open account of the busy shift, with the cart dialog open over it. */
  async montarCaptura() {
    const c = base!.cuentas.find((x) => x.estatus === 'abierta' && x.id !== LARGA)!;
    useSesion.setState({ pantalla: { n: 'selector', mesaId: c.mesaId, cuentaId: c.id } });
    primeras = veintinueve(base!);
    ponerCarrito(primeras);
    raiz = createRoot(document.getElementById('root')!);
    raiz.render(
      <>
        <PantallaSelector />
        <ContenedorAvisos />
      </>,
    );
    // Who captures is the session's waiter, answered once mounted.
    while (!document.querySelector('[aria-label="Carrito"]')) await tarea();
    (document.querySelector('[aria-label="Carrito"]') as HTMLButtonElement).click();
    await tarea();
  },
  /** Milliseconds from the tap on a product (the cart's 30th piece) to a laid-out page. */
  async trigesima(): Promise<number> {
    flushSync(() => ponerCarrito(primeras));
    await tarea();
    const tarjetas = document.querySelectorAll<HTMLButtonElement>(`.${css.tarjetaProducto}`);
    const t0 = performance.now();
    flushSync(() => tarjetas[toques++ % tarjetas.length]!.click());
    void document.body.offsetHeight;
    return performance.now() - t0;
  },
  piezas: () => (useSesion.getState().carrito as unknown[]).length,
  filasDialogo: () => document.querySelectorAll(`.${css.filaCarrito}`).length,
  montarHistoria() {
    raiz = createRoot(document.getElementById('root')!);
    flushSync(() => raiz!.render(<MovimientosCuenta cuentaId={LARGA} />));
    return tarea();
  },
  /** One incoming "ops" event on the long account (one of its tickets moves on), to a laid-out page. */
  async evento(): Promise<number> {
    await tarea();
    const r = useRegistro.getState().r!;
    const buscado = `kl${eventos++ % 200}`;
    const k = r.pedidos.find((p) => p.id === buscado);
    if (!k) throw new Error(`sin la comanda ${buscado}`);
    const ops = [
      {
        tabla: 'pedidos',
        tipo: 'upsert',
        filas: [{ id: k.id, datos: { ...k, estado: ESTADOS[(ESTADOS.indexOf(k.estado) + 1) % 4]! } }],
      } as Operacion,
    ];
    const t0 = performance.now();
    flushSync(() => useRegistro.setState({ r: { ...aplicarOps(r, ops), rev: r.rev + 1 } }));
    void document.body.offsetHeight;
    return performance.now() - t0;
  },
  movimientos: () => document.querySelectorAll(`.${css.movimiento}`).length,
  desmontar() {
    raiz?.unmount();
    raiz = null;
  },
};

(window as unknown as { bench: typeof api }).bench = api;
