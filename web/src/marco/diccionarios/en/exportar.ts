// English texts of the export card.
const d: Record<string, string> = {
  '💾 Respaldo de tu información': '💾 Backing up your information',
  'Respaldo de tu información': 'Backing up your information',
  '📤 Exportar a selección': '📤 Export a selection',
  'Exportar a selección': 'Export a selection',
  'Elige qué información, de qué periodo y en qué formato. En la caja principal el archivo se guarda en su carpeta de exportaciones; en los demás aparatos se descarga.':
    'Choose which information, which period and which format. On the main register the file is saved in its exports folder; on other devices it is downloaded.',
  'Qué exportar': 'What to export',
  'Cortes de caja': 'Cash cuts',
  'Un renglón por turno cerrado: ventas, métodos, gastos, balance y lo declarado':
    'One row per closed shift: sales, methods, expenses, balance and what was declared',
  'Ventas por producto': 'Sales by product',
  'Cantidad e importe de cada producto en el periodo': 'Quantity and amount of each product in the period',
  'Cuentas (tickets)': 'Accounts (tickets)',
  'Cada cuenta cobrada con su folio, mesa, total y forma de pago':
    'Every paid account with its folio, table, total and payment method',
  Gastos: 'Expenses',
  'Todos los gastos del periodo, con origen del dinero': 'Every expense of the period, with where the money came from',
  'Compras a proveedores': 'Supplier purchases',
  'Cada renglón comprado: proveedor, insumo, cantidad, precio y folio de factura':
    'Every purchased line: supplier, item, quantity, price and invoice folio',
  'Horas del personal': 'Staff hours',
  'Jornadas trabajadas por persona': 'Workdays per person',
  Catálogo: 'Catalogue',
  'Productos, precios, categorías y estaciones (estado actual)':
    'Products, prices, categories and stations (as they are now)',
  Inventario: 'Inventory',
  'Existencias actuales y mínimos': 'Current stock and minimums',
  Facturas: 'Invoices',
  'Facturas emitidas en el periodo (folio fiscal, receptor, totales)':
    'Invoices issued in the period (fiscal folio, receiver, totals)',
  'Respaldo completo': 'Complete backup',
  'TODA la información en un archivo .json que se puede restaurar':
    'ALL the information in a .json file that can be restored',
  Periodo: 'Period',
  Hoy: 'Today',
  'Esta semana': 'This week',
  'Este mes': 'This month',
  'Este año': 'This year',
  Todo: 'Everything',
  Personalizado: 'Custom',
  Desde: 'From',
  Hasta: 'To',
  'Resumen de la exportación': 'Export summary',
  'Sin datos en el periodo': 'No data in the period',
  'ver vista previa': 'see preview',
  'Vista previa': 'Preview',
  '(vacío)': '(empty)',
  Cortes: 'Cuts',
  Cuentas: 'Accounts',
  Compras: 'Purchases',
  Formato: 'Format',
  '📊 Excel (.xlsx)': '📊 Excel (.xlsx)',
  '💾 Respaldo completo (.json)': '💾 Complete backup (.json)',
  'Los cortes en PDF o imagen se descargan desde Cortes y reportes (ahí llevan el encabezado del ticket).':
    'Cuts as PDF or picture are downloaded from Cuts and reports (there they carry the ticket header).',
  'Elige qué exportar': 'Choose what to export',
  '📤 Guardado en {0}': '📤 Saved in {0}',
  '📤 Exportación descargada': '📤 Export downloaded',
  'No se pudo exportar': 'The export failed',
  CSV: 'CSV',
};
export default d;
