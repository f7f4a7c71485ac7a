// English texts of the backup file and its card.
const d: Record<string, string> = {
  '💾 Descargar respaldo': '💾 Download backup',
  '💾 Descargar respaldo ahora': '💾 Download backup now',
  'Generando…': 'Generating…',
  '💾 Respaldo descargado — guárdalo en un lugar seguro': '💾 Backup downloaded — keep it somewhere safe',
  'No se pudo generar el respaldo': 'The backup could not be generated',
  'Nunca se ha descargado un respaldo': 'A backup has never been downloaded',
  'Respaldo descargado hoy': 'Backup downloaded today',
  'Último respaldo hace 1 día': 'Last backup 1 day ago',
  'Último respaldo hace {0} días': 'Last backup {0} days ago',
  'Último respaldo hace {0} días — conviene bajar uno nuevo': 'Last backup {0} days ago — better download a new one',
  'El respaldo guarda TODO en un archivo tuyo, independiente de la nube.':
    'The backup keeps EVERYTHING in a file of your own, independent of the cloud.',
  Productos: 'Products',
  Empleados: 'Staff',
  Cortes: 'Cuts',
  Jornadas: 'Workdays',
  Promos: 'Promos',
  Mesas: 'Tables',
  Respaldo: 'Backup',
  'El archivo pesa unos': 'The file weighs about',
  'y trae catálogo, inventario, promociones, personal, horas trabajadas, cortes históricos y toda la configuración.':
    'and holds the catalogue, inventory, promotions, staff, hours worked, past cuts and every setting.',
  '{0} KB': '{0} KB',
  '{0} MB': '{0} MB',
};
export default d;
