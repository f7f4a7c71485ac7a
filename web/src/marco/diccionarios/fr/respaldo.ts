// Textes français du fichier de sauvegarde et de sa carte.
const d: Record<string, string> = {
  '💾 Descargar respaldo': '💾 Télécharger la sauvegarde',
  '💾 Descargar respaldo ahora': '💾 Télécharger la sauvegarde maintenant',
  'Generando…': 'Génération…',
  '💾 Respaldo descargado — guárdalo en un lugar seguro': '💾 Sauvegarde téléchargée — gardez-la en lieu sûr',
  'No se pudo generar el respaldo': 'Impossible de générer la sauvegarde',
  'Nunca se ha descargado un respaldo': "Aucune sauvegarde n'a jamais été téléchargée",
  'Respaldo descargado hoy': "Sauvegarde téléchargée aujourd'hui",
  'Último respaldo hace 1 día': 'Dernière sauvegarde il y a 1 jour',
  'Último respaldo hace {0} días': 'Dernière sauvegarde il y a {0} jours',
  'Último respaldo hace {0} días — conviene bajar uno nuevo':
    'Dernière sauvegarde il y a {0} jours — mieux vaut en télécharger une nouvelle',
  'El respaldo guarda TODO en un archivo tuyo, independiente de la nube.':
    'La sauvegarde garde TOUT dans un fichier à vous, indépendant du cloud.',
  Productos: 'Produits',
  Empleados: 'Employés',
  Cortes: 'Clôtures',
  Jornadas: 'Journées',
  Promos: 'Promos',
  Mesas: 'Tables',
  Respaldo: 'Sauvegarde',
  'El archivo pesa unos': 'Le fichier pèse environ',
  'y trae catálogo, inventario, promociones, personal, horas trabajadas, cortes históricos y toda la configuración.':
    "et contient le catalogue, l'inventaire, les promotions, le personnel, les heures travaillées, les clôtures passées et toute la configuration.",
  '{0} KB': '{0} Ko',
  '{0} MB': '{0} Mo',
};
export default d;
