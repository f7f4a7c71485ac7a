// The account dialogs the floor's account actions open (printing comes from its own folder).
import type { DialogosCuenta } from '../piso/Pendiente';
import { DialogoCobro } from './DialogoCobro';
import { DialogoCancelar, DialogoDescuento } from './DialogosCuenta';
import { DialogoDividir, DialogoJuntarMover } from './DialogosMover';

export const DIALOGOS_CUENTA: DialogosCuenta = Object.freeze({
  dividir: DialogoDividir,
  descuento: DialogoDescuento,
  cancelar: DialogoCancelar,
  juntar: DialogoJuntarMover,
  pagar: DialogoCobro,
});
