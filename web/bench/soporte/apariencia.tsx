// The appearance settings measured in Chromium: a colour change on a dining room of 200 tables (the
// theme resolved and written, the screen re-rendered and laid out), the colour sampling of a large
// photo, and the ticket preview after one keystroke; each beside its reference.
import '../../src/marco/estilos.css';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { PantallaComedor } from '../../src/piso/PantallaComedor';
import { PantallaAdminTicket } from '../../src/apariencia/PantallaAdminTicket';
import { ANCHO_MUESTRA, pixelesDeImagen, temaDeImagen } from '../../src/apariencia/imagen';
import { aplicarTema, temaEfectivo, variablesTema } from '../../src/marco/tema';
import type { Registro } from '../../src/registro/tipos';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { tarea } from './medir';
import cssPiso from '../../src/piso/piso.module.css';

const MESAS = 200;

function registro(): Registro {
  const iso = (m: number) => new Date(Date.parse('2025-03-01T18:00:00.000Z') + m * 60_000).toISOString();
  return {
    rev: 1,
    ajustes: {
      id: 'unico',
      plantillaId: 'rafaga',
      colores: { p1: '#5aa7ff', p2: '#2dd4bf', p3: '#fbbf24', fondo: '#0b0f15', panel: '#121a26' },
      negocio: { nombreComercial: 'La Cantina' },
      operacion: { cuentasPorMesaMax: 10, metodosPago: ['Efectivo'] },
    },
    empleados: [],
    estaciones: [],
    categorias: [],
    productos: [],
    insumos: [],
    promos: [],
    secciones: [],
    mesas: Array.from({ length: MESAS }, (_, i) => ({
      id: `mesa-${i}`,
      nombre: String(i + 1),
      orden: i + 1,
      seccionId: null,
      pos: null,
      guardada: true,
      abiertaPor: i < 50 ? 'Ana' : null,
    })),
    turno: {
      id: 't1',
      abierto: true,
      cajaInicial: 0,
      abiertoPor: 'Ana',
      horaApertura: iso(0),
      horaCierre: null,
      ordenSiguiente: 51,
      ordenRapidoSiguiente: 1,
      descontarGastos: true,
    },
    cuentas: Array.from({ length: 50 }, (_, i) => ({
      id: `c${i}`,
      mesaId: `mesa-${i}`,
      turnoId: 't1',
      nombre: `Cuenta ${i}`,
      orden: i + 1,
      folio: null,
      estatus: 'abierta' as const,
      pagos: [],
      propinaTarjeta: 0,
      descuentos: [],
      creadaPor: 'Ana',
      hora: iso(i),
      diaPromo: 6,
    })),
    lineas: [],
    pedidos: [],
    eventos: [],
    gastos: [],
    checadas: [],
    jornadas: [],
    cortes: [],
  };
}

let raiz: Root | null = null;
let n = 0;

function montar(pantalla: JSX.Element): Promise<void> {
  raiz = createRoot(document.getElementById('root')!);
  raiz.render(pantalla);
  return tarea().then(tarea);
}

/** Milliseconds of `paso` run `veces` times in a row, each followed by a layout. */
async function medirPasos(veces: number, paso: () => void): Promise<number> {
  await tarea();
  const t0 = performance.now();
  for (let i = 0; i < veces; i++) {
    paso();
    void document.body.offsetHeight;
  }
  return (performance.now() - t0) / veces;
}

const api = {
  preparar() {
    useRegistro.setState({ r: registro(), listo: true, conectado: true, modo: 'demo' });
    useSesion.setState({
      empleado: { id: 'e-ana', nombre: 'Ana', zonas: ['comedor'], activo: true },
      zonaActiva: 'comedor',
      pantalla: { n: 'comedor' },
    });
    aplicarTema(temaEfectivo(useRegistro.getState().r!.ajustes));
  },
  montarComedor: () => montar(<PantallaComedor />),
  montarTicket: () => montar(<PantallaAdminTicket />),
  desmontar() {
    raiz?.unmount();
    raiz = null;
  },
  tablas: () => document.querySelectorAll(`.${cssPiso.tarjetaMesa}`).length,
  /** One stored colour changed as the page takes it: the register replaced, the screen re-rendered, the
   * effective theme resolved and written, and the page laid out again. */
  color(veces: number): Promise<number> {
    return medirPasos(veces, () => {
      const r = useRegistro.getState().r!;
      const p1 = `#${(0x5aa7ff + (n++ % 200) * 0x010101).toString(16).slice(-6)}`;
      const ajustes = { ...r.ajustes, colores: { ...(r.ajustes.colores as object), p1 } };
      flushSync(() => useRegistro.setState({ r: { ...r, ajustes, rev: r.rev + 1 } }));
      aplicarTema(temaEfectivo(ajustes));
    });
  },
  /** The reference: every style variable of the same colour change written alone (precomputed, each
   * rewritten as a plain write does), then the layout. */
  variables(veces: number): Promise<number> {
    const base = useRegistro.getState().r!.ajustes;
    const juegos = [0, 1].map((i) =>
      Object.entries(
        variablesTema(
          temaEfectivo({ ...base, colores: { ...(base.colores as object), p1: i ? '#123456' : '#654321' } }),
        ).variables,
      ),
    );
    const estilo = document.documentElement.style;
    return medirPasos(veces, () => {
      for (const [k, v] of juegos[n++ % 2]!) estilo.setProperty(k, v);
    });
  },
  cuantasVariables: () => Object.keys(variablesTema(temaEfectivo(null)).variables).length,
  /** A 4000 × 3000 JPEG drawn from noise and bands, as a data URL. */
  foto(semilla = 0): string {
    const c = document.createElement('canvas');
    c.width = 4000;
    c.height = 3000;
    const x = c.getContext('2d')!;
    for (let i = 0; i < 60; i++) {
      x.fillStyle = `hsl(${(i * 37 + semilla * 11) % 360} 60% ${20 + ((i + semilla) % 5) * 12}%)`;
      x.fillRect((i * 271) % 4000, (i * 149) % 3000, 900, 700);
    }
    return c.toDataURL('image/jpeg', 0.85);
  },
  async muestreo(foto: string): Promise<number> {
    const t0 = performance.now();
    const t = await temaDeImagen(foto, 'Mi plantilla 1', temaEfectivo(null), pixelesDeImagen);
    if (!t.colores.fondo) throw new Error('sin colores');
    return performance.now() - t0;
  },
  /** The reference: the same picture loaded and drawn onto the 64-pixel canvas alone. */
  async dibujo(foto: string): Promise<number> {
    const t0 = performance.now();
    const img = new Image();
    img.src = foto;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = ANCHO_MUESTRA;
    c.height = Math.round((ANCHO_MUESTRA * img.naturalHeight) / img.naturalWidth);
    c.getContext('2d')!.drawImage(img, 0, 0, c.width, c.height);
    return performance.now() - t0;
  },
  /** One keystroke in the folio field, to the laid-out preview. */
  tecla(): number {
    const campo = document.querySelector('input[type="number"]') as HTMLInputElement;
    // eslint-disable-next-line @typescript-eslint/unbound-method -- React's own setter, called with the field as `this`
    const poner = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    const t0 = performance.now();
    poner.call(campo, String(100 + (n++ % 800)));
    campo.dispatchEvent(new Event('input', { bubbles: true }));
    void document.body.offsetHeight;
    const ms = performance.now() - t0;
    if (
      !document
        .querySelector('[aria-label="Vista previa del ticket"]')!
        .textContent!.includes(`Folio: 000${100 + ((n - 1) % 800)}`)
    )
      throw new Error('la vista previa no siguió la tecla');
    return ms;
  },
};

(window as unknown as { bench: typeof api }).bench = api;
