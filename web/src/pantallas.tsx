// The screen descriptor: which component draws each screen. Screens register here as their folders land.
import { lazy, Suspense, type ComponentType } from 'react';
import { PantallaEnlace } from './acceso/PantallaEnlace';
import { AvisosCaja } from './aparatos/AvisosCaja';
import { Aplicacion, type Descriptor } from './marco/Aplicacion';
import { PantallaInicio } from './piso/PantallaInicio';
import { ClientesContexto, type MontajesClientes } from './cocina/clientes';
import { DialogosCuentaContexto, type DialogosCuenta } from './piso/Pendiente';
import { importarConReintentos, type OpcionesModulo } from './marco/modulos';
import { useConexion } from './sincro/registro';

// A chunk that failed while the hub is down waits for the hub rather than counting its tries.
const CONEXION: OpcionesModulo = {
  enLinea: () => useConexion.getState().enLinea,
  alVolver: () =>
    new Promise<void>((ok) => {
      const fin = useConexion.subscribe((s) => {
        if (!s.enLinea) return;
        fin();
        ok();
      });
      if (useConexion.getState().enLinea) {
        fin();
        ok();
      }
    }),
};
const importar = <T,>(cargar: () => Promise<T>) => importarConReintentos(cargar, CONEXION);

// Only the first screen (the code pad, or the link screen) is in the entry chunk: every other screen,
// the account dialogs and the messaging watcher load when first needed, and the floor's and the
// kitchen's screens are fetched once the register is in, so a waiter's first tap waits on no download.
function perezosa<P extends object>(cargar: () => Promise<ComponentType<P>>): ComponentType<P> {
  const Diferida = lazy(() => importar(cargar).then((c) => ({ default: c as ComponentType<object> })));
  return function Pantalla(props: P) {
    return (
      <Suspense fallback={null}>
        <Diferida {...props} />
      </Suspense>
    );
  };
}
const piso = () => import('./piso/PantallaMesa');
const comedor = () => import('./piso/PantallaComedor');
const selector = () => import('./pedidos/PantallaSelector');
const cuenta = () => import('./pedidos/PantallaCuenta');
const estacion = () => import('./cocina/PantallaEstacion');
const entregas = () => import('./cocina/PantallaEntregas');
const dialogos = () => import('./pedidos/dialogos');
const PantallaAdmin = perezosa(() => import('./turno/PantallaAdmin').then((m) => m.PantallaAdmin));
const PantallaCaja = perezosa(() => import('./maquina/PantallaCaja').then((m) => m.PantallaCaja));
const PantallaProveedor = perezosa(() => import('./maquina/PantallaProveedor').then((m) => m.PantallaProveedor));
const PantallaChecador = perezosa(() => import('./piso/PantallaChecador').then((m) => m.PantallaChecador));
const PantallaComedor = perezosa(() => comedor().then((m) => m.PantallaComedor));
const PantallaMesa = perezosa(() => piso().then((m) => m.PantallaMesa));
const PantallaSelector = perezosa(() => selector().then((m) => m.PantallaSelector));
const PantallaCuenta = perezosa(() => cuenta().then((m) => m.PantallaCuenta));
const PantallaEstacion = perezosa(() => estacion().then((m) => m.PantallaEstacion));
const PantallaEntregas = perezosa(() => entregas().then((m) => m.PantallaEntregas));
const AvisoCorteAuto = perezosa(() => import('./turno/mensajeria/AvisoCorteAuto').then((m) => m.AvisoCorteAuto));

const dialogo = (t: keyof DialogosCuenta) =>
  perezosa(() => dialogos().then((m) => m.DIALOGOS_CUENTA[t] ?? DialogoAusente));
const DialogoAusente = () => null;
const DIALOGOS_CUENTA: DialogosCuenta = Object.freeze({
  dividir: dialogo('dividir'),
  descuento: dialogo('descuento'),
  cancelar: dialogo('cancelar'),
  juntar: dialogo('juntar'),
  pagar: dialogo('pagar'),
});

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

const alConectar = () => {
  importar(() => import('./turno/mensajeria/vigilante'))
    .then((m) => m.iniciarVigilante())
    .catch((e: unknown) => console.error('[vigilante] no se pudo cargar', e));
  // Only a head start: a chunk that fails here is fetched again when its screen opens.
  for (const cargar of [comedor, piso, selector, cuenta, estacion, entregas, dialogos]) cargar().catch(() => undefined);
};

// The customer picker and the compact book load when a dialog first shows them.
const SelectorDiferido = lazy(() =>
  importar(() => import('./turno/clientes/EditorCliente')).then((m) => ({ default: m.SelectorCliente })),
);
const LibroDiferido = lazy(() =>
  importar(() => import('./turno/clientes/PantallaReservaciones')).then((m) => ({
    default: m.PantallaReservaciones,
  })),
);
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
        <Aplicacion
          pantallas={PANTALLAS}
          enlace={PantallaEnlace}
          avisosCaja={AvisosCaja}
          avisoCorte={AvisoCorteAuto}
          alConectar={alConectar}
        />
      </ClientesContexto.Provider>
    </DialogosCuentaContexto.Provider>
  );
}
