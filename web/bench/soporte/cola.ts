// The queue and the hub transport, for the queue benchmark.
export { almacenIdb } from '../../src/sincro/almacen';
export { crearCola } from '../../src/sincro/cola';
export { crearTransporteCaja } from '../../src/sincro/caja';
