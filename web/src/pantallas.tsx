// The screen descriptor: which component draws each screen. Screens register here as their folders land.
import { lazy, Suspense } from 'react';
import { PantallaEnlace } from './acceso/PantallaEnlace';
import { PantallaEntregas } from './cocina/PantallaEntregas';
import { PantallaEstacion } from './cocina/PantallaEstacion';
import { Aplicacion, PantallaPendiente, type Descriptor } from './marco/Aplicacion';
import { PantallaChecador } from './piso/PantallaChecador';
import { PantallaComedor } from './piso/PantallaComedor';
import { PantallaInicio } from './piso/PantallaInicio';
import { PantallaMesa } from './piso/PantallaMesa';
import { DialogosCuentaContexto } from './piso/Pendiente';
import { DIALOGOS_CUENTA } from './pedidos/dialogos';
import { PantallaCuenta } from './pedidos/PantallaCuenta';
import { PantallaSelector } from './pedidos/PantallaSelector';

// Administración loads when first opened: the waiters' and the kitchen's screens stay in the entry chunk.
const AdminPerezosa = lazy(() => import('./turno/PantallaAdmin').then((m) => ({ default: m.PantallaAdmin })));
function PantallaAdmin() {
  return (
    <Suspense fallback={null}>
      <AdminPerezosa />
    </Suspense>
  );
}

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
  caja: PantallaPendiente,
  super: PantallaPendiente,
};

export function Raiz() {
  return (
    <DialogosCuentaContexto.Provider value={DIALOGOS_CUENTA}>
      <Aplicacion pantallas={PANTALLAS} enlace={PantallaEnlace} />
    </DialogosCuentaContexto.Provider>
  );
}
