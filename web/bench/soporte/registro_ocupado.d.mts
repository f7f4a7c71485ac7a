// The busy shift's types for the TypeScript benchmarks; the module itself is plain JavaScript.
export const PROMOS: number;
export function registroOcupado(m: {
  aplicarPromos: (...a: never[]) => unknown;
  totalesCuenta: (...a: never[]) => unknown;
}): unknown;
