// A dialog that a later part of the system fills: titled with its button's label meanwhile.
import { DialogoTicket } from '../impresion/DialogoTicket';
import { EstadoVacio, Modal } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Cuenta } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import type { TipoAccion } from './resumen';

export function DialogoPendiente(p: { titulo: string; detalle?: string; cerrar: () => void }) {
  return (
    <Modal abierto cerrar={p.cerrar} titulo={p.titulo}>
      {p.detalle && <p className="nota">{p.detalle}</p>}
      <EstadoVacio icono="🚧" texto="Esta pantalla todavía no está lista" />
    </Modal>
  );
}

/** A dialog of a later part, open on one account (or on nothing for the bar's other buttons); an
 * account action names its kind. */
export type DialogoServicio = { titulo: string; cuenta?: Cuenta; tipo?: TipoAccion };

export function DialogoDeAccion(p: { dialogo: DialogoServicio; cerrar: () => void }) {
  const r = useRegistro((s) => s.r);
  const c = p.dialogo.cuenta;
  if (c && p.dialogo.tipo === 'imprimir') return <DialogoTicket cuenta={c} cerrar={p.cerrar} />;
  const mesa = c && r ? lista(r, 'mesas').find((m) => m.id === c.mesaId) : undefined;
  return <DialogoPendiente titulo={p.dialogo.titulo} detalle={c ? `${mesa?.nombre ?? '—'} · ${c.nombre}` : undefined} cerrar={p.cerrar} />;
}
