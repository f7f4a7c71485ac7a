// "Cortes y reportes" over a year of cuts (365 cuts of 200 tickets each), mounted alone for the
// benchmark, with the hooks the benchmark drives from outside.
import '../../src/marco/estilos.css';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import type { Registro } from '../../src/registro/tipos';
import { aplicarOps, type Operacion } from '../../src/sincro/ops';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { medidasCortes } from '../../src/turno/cortes';
import { PantallaAdminCortes } from '../../src/turno/PantallaAdminCortes';
import { unAnioDeCortes } from './cortes_anio';
import { registroDeBanco } from './registro_base';

let raiz: Root | null = null;
let n = 0;

const tarea = () =>
  new Promise<void>((ok) => {
    const c = new MessageChannel();
    c.port1.onmessage = () => ok();
    c.port2.postMessage(0);
  });

function registro(): Registro {
  return registroDeBanco({
    ajustes: {
      id: 'unico',
      negocio: { nombreComercial: 'La Fonda' },
      operacion: { metodosPago: ['Efectivo', 'Tarjeta'] },
    },
    cortes: unAnioDeCortes() as unknown as Registro['cortes'],
  });
}

/** One incoming "ops" event that leaves the cuts alone: a table is renamed on another device. */
function unEvento(): Operacion[] {
  const m = useRegistro.getState().r!.mesas[n++ % 20]!;
  return [
    { tabla: 'mesas', tipo: 'upsert', filas: [{ id: m.id, datos: { ...m, nombre: `${m.nombre}·` } }] } as Operacion,
  ];
}

const api = {
  async montar(periodo: string) {
    useRegistro.setState({ r: registro(), listo: true, conectado: true, modo: 'demo' });
    useSesion.setState({
      empleado: { id: 'e-d', nombre: 'Dueño', esDueno: true },
      zonaActiva: 'admin',
      pantalla: { n: 'admin' },
    });
    raiz = createRoot(document.getElementById('root')!);
    raiz.render(<PantallaAdminCortes />);
    await tarea();
    const chip = [...document.querySelectorAll('button')].find((b) => b.textContent === periodo) as HTMLButtonElement;
    chip.click();
    await tarea();
  },
  desmontar() {
    raiz?.unmount();
    raiz = null;
  },
  /** Milliseconds from the event to a laid-out page, and how many sums it took. */
  async evento(): Promise<{ t: number; sumas: number }> {
    await tarea();
    const antes = medidasCortes.sumas;
    const t0 = performance.now();
    const r = useRegistro.getState().r!;
    flushSync(() => useRegistro.setState({ r: { ...aplicarOps(r, unEvento()), rev: r.rev + 1 } }));
    void document.body.offsetHeight;
    return { t: performance.now() - t0, sumas: medidasCortes.sumas - antes };
  },
  /** A new cut arrives (a new register of cuts): the sums must be taken again. */
  async corteNuevo(): Promise<{ t: number; sumas: number }> {
    await tarea();
    const antes = medidasCortes.sumas;
    const t0 = performance.now();
    const r = useRegistro.getState().r!;
    const nuevo = { ...r.cortes[0]!, id: `nuevo-${n++}` };
    flushSync(() => useRegistro.setState({ r: { ...r, cortes: [nuevo, ...r.cortes], rev: r.rev + 1 } }));
    void document.body.offsetHeight;
    return { t: performance.now() - t0, sumas: medidasCortes.sumas - antes };
  },
  titulo: () => document.querySelector('[aria-label="Periodo"] strong')?.textContent ?? '',
};

(window as unknown as { bench: typeof api }).bench = api;
