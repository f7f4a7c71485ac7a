// The screen descriptor: which component draws each screen. Screens register here as their folders land.
import { PantallaEnlace } from './acceso/PantallaEnlace';
import { AvisosCaja } from './aparatos/AvisosCaja';
import { PantallaEntregas } from './cocina/PantallaEntregas';
import { PantallaEstacion } from './cocina/PantallaEstacion';
import { Aplicacion, type Descriptor } from './marco/Aplicacion';
import { PantallaChecador } from './piso/PantallaChecador';
import { PantallaCaja } from './maquina/PantallaCaja';
import { PantallaProveedor } from './maquina/PantallaProveedor';
import { PantallaComedor } from './piso/PantallaComedor';
import { PantallaInicio } from './piso/PantallaInicio';
import { PantallaMesa } from './piso/PantallaMesa';
import { DialogosCuentaContexto } from './piso/Pendiente';
import { DIALOGOS_CUENTA } from './pedidos/dialogos';
import { PantallaCuenta } from './pedidos/PantallaCuenta';
import { PantallaSelector } from './pedidos/PantallaSelector';
import { PantallaAdmin } from './turno/PantallaAdmin';
import { AvisoCorteAuto } from './turno/mensajeria/AvisoCorteAuto';
import { iniciarVigilante } from './turno/mensajeria/vigilante';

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

export function Raiz() {
  return (
    <DialogosCuentaContexto.Provider value={DIALOGOS_CUENTA}>
      <Aplicacion pantallas={PANTALLAS} enlace={PantallaEnlace} avisosCaja={AvisosCaja} avisoCorte={AvisoCorteAuto} alConectar={alConectar} />
    </DialogosCuentaContexto.Provider>
  );
}
