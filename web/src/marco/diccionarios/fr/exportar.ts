// Textes français de la carte d'export.
const d: Record<string, string> = {
  '💾 Respaldo de tu información': '💾 Sauvegarde de vos informations',
  'Respaldo de tu información': 'Sauvegarde de vos informations',
  '📤 Exportar a selección': '📤 Exporter une sélection',
  'Exportar a selección': 'Exporter une sélection',
  'Elige qué información, de qué periodo y en qué formato. En la caja principal el archivo se guarda en su carpeta de exportaciones; en los demás aparatos se descarga.':
    "Choisissez quelles informations, quelle période et quel format. Sur la caisse principale le fichier est enregistré dans son dossier d'exports ; sur les autres appareils il est téléchargé.",
  'Qué exportar': 'Quoi exporter',
  'Cortes de caja': 'Clôtures de caisse',
  'Un renglón por turno cerrado: ventas, métodos, gastos, balance y lo declarado':
    'Une ligne par service clôturé : ventes, moyens, dépenses, solde et déclaré',
  'Ventas por producto': 'Ventes par produit',
  'Cantidad e importe de cada producto en el periodo': 'Quantité et montant de chaque produit sur la période',
  'Cuentas (tickets)': 'Additions (tickets)',
  'Cada cuenta cobrada con su folio, mesa, total y forma de pago':
    'Chaque addition encaissée avec son numéro, sa table, son total et son moyen de paiement',
  Gastos: 'Dépenses',
  'Todos los gastos del periodo, con origen del dinero':
    "Toutes les dépenses de la période, avec l'origine de l'argent",
  'Compras a proveedores': 'Achats fournisseurs',
  'Cada renglón comprado: proveedor, insumo, cantidad, precio y folio de factura':
    'Chaque ligne achetée : fournisseur, article, quantité, prix et numéro de facture',
  'Horas del personal': 'Heures du personnel',
  'Jornadas trabajadas por persona': 'Journées travaillées par personne',
  Catálogo: 'Catalogue',
  'Productos, precios, categorías y estaciones (estado actual)': 'Produits, prix, catégories et postes (état actuel)',
  Inventario: 'Inventaire',
  'Existencias actuales y mínimos': 'Stocks actuels et minimums',
  Facturas: 'Factures',
  'Facturas emitidas en el periodo (folio fiscal, receptor, totales)':
    'Factures émises sur la période (numéro fiscal, destinataire, totaux)',
  'Respaldo completo': 'Sauvegarde complète',
  'TODA la información en un archivo .json que se puede restaurar':
    'TOUTES les informations dans un fichier .json restaurable',
  Periodo: 'Période',
  Hoy: "Aujourd'hui",
  'Esta semana': 'Cette semaine',
  'Este mes': 'Ce mois-ci',
  'Este año': 'Cette année',
  Todo: 'Tout',
  Personalizado: 'Personnalisé',
  Desde: 'Du',
  Hasta: 'Au',
  'Resumen de la exportación': "Résumé de l'export",
  'Sin datos en el periodo': 'Aucune donnée sur la période',
  'ver vista previa': "voir l'aperçu",
  'Vista previa': 'Aperçu',
  '(vacío)': '(vide)',
  Cortes: 'Clôtures',
  Cuentas: 'Additions',
  Compras: 'Achats',
  Formato: 'Format',
  '📊 Excel (.xlsx)': '📊 Excel (.xlsx)',
  '💾 Respaldo completo (.json)': '💾 Sauvegarde complète (.json)',
  'Los cortes en PDF o imagen se descargan desde Cortes y reportes (ahí llevan el encabezado del ticket).':
    "Les clôtures en PDF ou image se téléchargent depuis Clôtures et rapports (elles y portent l'en-tête du ticket).",
  'Elige qué exportar': 'Choisissez quoi exporter',
  '📤 Guardado en {0}': '📤 Enregistré dans {0}',
  '📤 Exportación descargada': '📤 Export téléchargé',
  'No se pudo exportar': "L'export a échoué",
  CSV: 'CSV',
};
export default d;
