// What the cut-to-lines benchmark runs under Node: the text lines of a cut and a cut to feed them.
export { corteALineas } from '../../src/turno/cortes';
export { corteDe } from './cortes_anio';
