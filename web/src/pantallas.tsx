// The screen descriptor: which component draws each screen. Screens register here as their folders land.
import { PantallaEnlace } from './acceso/PantallaEnlace';
import { Aplicacion, PantallaPendiente, type Descriptor } from './marco/Aplicacion';

export const PANTALLAS: Descriptor = {
  inicio: PantallaPendiente,
  comedor: PantallaPendiente,
  mesa: PantallaPendiente,
  selector: PantallaPendiente,
  cuenta: PantallaPendiente,
  estacion: PantallaPendiente,
  entregas: PantallaPendiente,
  checador: PantallaPendiente,
  admin: PantallaPendiente,
  caja: PantallaPendiente,
  super: PantallaPendiente,
};

export function Raiz() {
  return <Aplicacion pantallas={PANTALLAS} enlace={PantallaEnlace} />;
}
