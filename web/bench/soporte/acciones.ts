// The store, the floor actions and the log, for the actions and log benchmarks.
export { acciones } from '../../src/acciones/acciones';
export { leerBitacora, registrarBitacora, trabajoEnCurso } from '../../src/bitacora/bitacora';
export { agruparPorDia, diaLocal } from '../../src/bitacora/vista';
export { aplicarPromos } from '../../src/cuentas/promos';
export { totalesCuenta } from '../../src/cuentas/totales';
export { esperarEnvio, iniciarCon, useRegistro } from '../../src/sincro/registro';
