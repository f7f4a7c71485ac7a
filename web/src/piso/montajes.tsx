// Where the kitchen's panels sit on the floor screens: the ready-orders panel on the dining room and
// the table screen, the delivery and table-time panels on an account's card. The kitchen screens
// draw them; until then they draw nothing, and the screens already pass what they will need.
import type { Cuenta, Mesa } from '../registro/tipos';

export function PanelPendientes(_p: { mesaId?: string }) {
  return null;
}

export function PanelDomicilio(_p: { cuenta: Cuenta }) {
  return null;
}

export function PanelTiempo(_p: { cuenta: Cuenta; mesa: Mesa }) {
  return null;
}
