// What the runner and mailed-report benchmark runs under Node: a pass of the runner and a monthly report.
// jsPDF imported here too, so the built module carries it (the page loads it lazily).
import 'jspdf';
export { correrVigilante } from '../../src/turno/mensajeria/vigilante';
export { mandarResumenCorte, pdfDeLineas, csvDeBitacora, adjuntosDe } from '../../src/turno/mensajeria/reportes';
export { CLAVE_CORREOS_DEMO } from '../../src/turno/mensajeria/correo';
export { CLAVE_BITACORA_DEMO } from '../../src/bitacora/bitacora';
export { useRegistro } from '../../src/sincro/registro';
export { corteDe } from './cortes_anio';
