// The customer model for the Node benchmark.
export { buscarDuplicado, indicesHistorial, telefonoNormal } from '../../src/turno/clientes/modelo';
export { registroConClientes } from './clientes_datos';
