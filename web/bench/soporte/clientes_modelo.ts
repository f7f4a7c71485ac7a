// The customer model for the Node benchmark.
export { buscarDuplicado, indiceHistorial, telefonoNormal } from '../../src/turno/clientes/modelo';
export { registroConClientes } from './clientes_datos';
