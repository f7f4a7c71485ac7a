// The customers tab over 5,000 customers and a year of cuts, mounted alone, with the hooks the benchmark drives.
import '../../src/marco/estilos.css';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { aplicarOps, type Operacion } from '../../src/sincro/ops';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { PestanaClientes } from '../../src/turno/clientes/PestanaClientes';
import { registroConClientes } from './clientes_datos';
import { tarea } from './medir';
import css from '../../src/turno/clientes/clientes.module.css';

let raiz: Root | null = null;
let n = 0;

/** One incoming "ops" event that leaves customers and cuts alone: a table is renamed on another device. */
function unEvento(): Operacion[] {
  const m = useRegistro.getState().r!.mesas[n++ % 20]!;
  return [
    { tabla: 'mesas', tipo: 'upsert', filas: [{ id: m.id, datos: { ...m, nombre: `${m.nombre}·` } }] } as Operacion,
  ];
}

const api = {
  async montar() {
    useRegistro.setState({ r: registroConClientes(), listo: true, conectado: true, modo: 'demo' });
    useSesion.setState({
      empleado: { id: 'e-d', nombre: 'Dueño', esDueno: true },
      zonaActiva: 'admin',
      pantalla: { n: 'admin' },
    });
    raiz = createRoot(document.getElementById('root')!);
    raiz.render(<PestanaClientes />);
    await tarea();
  },
  desmontar() {
    raiz?.unmount();
    raiz = null;
  },
  /** Milliseconds from the event to a laid-out page. */
  async evento(): Promise<number> {
    await tarea();
    const t0 = performance.now();
    const r = useRegistro.getState().r!;
    flushSync(() => useRegistro.setState({ r: { ...aplicarOps(r, unEvento()), rev: r.rev + 1 } }));
    void document.body.offsetHeight;
    return performance.now() - t0;
  },
  tarjetas: () => document.querySelectorAll(`.${css.tarjetaCliente}`).length,
};

(window as unknown as { bench: typeof api }).bench = api;
