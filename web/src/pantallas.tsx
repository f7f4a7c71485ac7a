// The screen descriptor: which component draws each screen. Screens register here as their folders land.
import { lazy, Suspense, type ComponentType } from 'react';
import { PantallaEnlace } from './acceso/PantallaEnlace';
import { AvisosCaja } from './aparatos/AvisosCaja';
import { PantallaEntregas } from './cocina/PantallaEntregas';
import { PantallaEstacion } from './cocina/PantallaEstacion';
import { Aplicacion, type Descriptor } from './marco/Aplicacion';
import { PantallaChecador } from './piso/PantallaChecador';
import { PantallaComedor } from './piso/PantallaComedor';
import { PantallaInicio } from './piso/PantallaInicio';
import { PantallaMesa } from './piso/PantallaMesa';
import { DialogosCuentaContexto } from './piso/Pendiente';
import { DIALOGOS_CUENTA } from './pedidos/dialogos';
import { PantallaCuenta } from './pedidos/PantallaCuenta';
import { PantallaSelector } from './pedidos/PantallaSelector';
import { ClientesContexto, type MontajesClientes } from './cocina/clientes';
import { AvisoCorteAuto } from './turno/mensajeria/AvisoCorteAuto';
import { iniciarVigilante } from './turno/mensajeria/vigilante';

// Administración, the machine room and the vendor's screen load when first opened: the waiters' and
// the kitchen's screens stay in the entry chunk.
function perezosa(cargar: () => Promise<ComponentType>): ComponentType {
  const Diferida = lazy(() => cargar().then((c) => ({ default: c })));
  return function Pantalla() {
    return (
      <Suspense fallback={null}>
        <Diferida />
      </Suspense>
    );
  };
}
const PantallaAdmin = perezosa(() => import('./turno/PantallaAdmin').then((m) => m.PantallaAdmin));
const PantallaCaja = perezosa(() => import('./maquina/PantallaCaja').then((m) => m.PantallaCaja));
const PantallaProveedor = perezosa(() => import('./maquina/PantallaProveedor').then((m) => m.PantallaProveedor));

export const PANTALLAS: Descriptor = {
  inicio: PantallaInicio,
  comedor: PantallaComedor,
  mesa: PantallaMesa,
  selector: PantallaSelector,
  cuenta: PantallaCuenta,
  estacion: PantallaEstacion,
  entregas: PantallaEntregas,
  checador: PantallaChecador,
  admin: PantallaAdmin,
  caja: PantallaCaja,
  super: PantallaProveedor,
};

const alConectar = () => void iniciarVigilante();

// The customer picker and the compact book load when a dialog first shows them.
const SelectorDiferido = lazy(() => import('./turno/clientes/EditorCliente').then((m) => ({ default: m.SelectorCliente })));
const LibroDiferido = lazy(() => import('./turno/clientes/PantallaReservaciones').then((m) => ({ default: m.PantallaReservaciones })));
const MONTAJES_CLIENTES: MontajesClientes = {
  SelectorCliente: (p) => (
    <Suspense fallback={null}>
      <SelectorDiferido {...p} />
    </Suspense>
  ),
  Reservaciones: (p) => (
    <Suspense fallback={null}>
      <LibroDiferido {...p} />
    </Suspense>
  ),
};

export function Raiz() {
  return (
    <DialogosCuentaContexto.Provider value={DIALOGOS_CUENTA}>
      <ClientesContexto.Provider value={MONTAJES_CLIENTES}>
        <Aplicacion pantallas={PANTALLAS} enlace={PantallaEnlace} avisosCaja={AvisosCaja} avisoCorte={AvisoCorteAuto} alConectar={alConectar} />
      </ClientesContexto.Provider>
    </DialogosCuentaContexto.Provider>
  );
}
