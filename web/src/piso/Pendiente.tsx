// The floor's account actions and the service bar's other buttons. Printing sits below this folder and
// is opened here; the dialogs drawn by folders above (the account dialogs, quick sales, deliveries…)
// are handed in through `DialogosCuentaContexto` from the screen descriptor; an action nobody drew yet
// shows the building sign.
import { createContext, useContext, useEffect, type ComponentType } from 'react';
import { DialogoTicket } from '../impresion/DialogoTicket';
import { EstadoVacio, Modal } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Cuenta } from '../registro/tipos';
import { ir, useRegistro } from '../sincro/registro';
import type { TipoAccion } from './resumen';

export function DialogoPendiente(p: { titulo: string; detalle?: string; cerrar: () => void }) {
  return (
    <Modal abierto cerrar={p.cerrar} titulo={p.titulo}>
      {p.detalle && <p className="nota">{p.detalle}</p>}
      <EstadoVacio icono="🚧" texto="Esta pantalla todavía no está lista" />
    </Modal>
  );
}

export interface PropsDialogoCuenta {
  cuenta: Cuenta;
  cerrar: () => void;
  /** After a payment made from the floor: back to the dining room. */
  alTerminar: () => void;
}

export type DialogosCuenta = Partial<Record<TipoAccion, ComponentType<PropsDialogoCuenta>>>;

export const DialogosCuentaContexto = createContext<DialogosCuenta>({});

/** A dialog opened from the floor: an account action on one account, or another button of the bar. */
export type DialogoServicio = { titulo: string; tipo?: TipoAccion; cuenta?: Cuenta };

const alComedor = () => ir({ n: 'comedor' });

export function DialogoDeAccion(p: { dialogo: DialogoServicio; cerrar: () => void }) {
  const dialogos = useContext(DialogosCuentaContexto);
  const { tipo, cuenta: abierta } = p.dialogo;
  // The account as the register holds it now; once another hand closes it, the dialog goes without acting.
  const c = useRegistro((s) => (abierta && s.r ? lista(s.r, 'cuentas').find((x) => x.id === abierta.id) : undefined));
  const mesa = useRegistro((s) => (c && s.r ? lista(s.r, 'mesas').find((m) => m.id === c.mesaId) : undefined));
  const cerrada = !!abierta && c?.estatus !== 'abierta';
  const { cerrar } = p;
  useEffect(() => {
    if (cerrada) cerrar();
  }, [cerrada, cerrar]);
  if (cerrada) return null;
  if (c && tipo === 'imprimir') return <DialogoTicket cuenta={c} cerrar={cerrar} />;
  const Propio = tipo && c ? dialogos[tipo] : undefined;
  if (Propio && c) return <Propio cuenta={c} cerrar={cerrar} alTerminar={alComedor} />;
  return (
    <DialogoPendiente
      titulo={p.dialogo.titulo}
      detalle={c ? `${mesa?.nombre ?? '—'} · ${c.nombre}` : undefined}
      cerrar={cerrar}
    />
  );
}
