// What the shift benchmark calls, gathered in one module to build.
export { armarCorte } from '../../src/cuentas/corte';
export { aplicarPromos } from '../../src/cuentas/promos';
export { totalesCuenta } from '../../src/cuentas/totales';
