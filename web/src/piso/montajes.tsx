// Where the kitchen's panels sit on the floor screens: the ready-orders panel on the dining room and
// the table screen, the delivery and table-time panels on an account's card.
export { PanelDomicilio } from '../cocina/PanelDomicilio';
export { PanelPendientes } from '../cocina/PanelPendientes';
export { PanelTiempo } from '../cocina/PanelTiempo';
export { iniciarVentaRapida } from '../cocina/entregas';
export { NuevoDomicilio } from '../cocina/NuevoDomicilio';
export { ClientesContexto } from '../cocina/clientes';
