// What the cut-to-printer benchmark runs under Node: the text lines of a cut, their ESC/POS bytes and a cut.
export { corteALineas } from '../../src/turno/cortes';
export { bytesLineas } from '../../src/impresion/flujos';
export { corteDe } from './cortes_anio';
