// What the export and backup benchmark runs under Node: the tables, the workbook and the backup record,
// with the spreadsheet library's own two calls for the reference.
export { libroExcel, tablasExportacion } from '../../src/ajustes/exportar';
export { armarRespaldo, partesRespaldo } from '../../src/respaldo/respaldo';
export { unAnioDeCortes } from './cortes_anio';
export { utils, write } from 'xlsx';
