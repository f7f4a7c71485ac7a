// The invoicing rules over a year of cuts, for the Node benchmark.
export { facturacionDeFabrica, periodosGlobalesPendientes, ticketsFacturables } from '../../src/facturacion/modelo';
export { unAnioDeCortes } from './cortes_anio';
