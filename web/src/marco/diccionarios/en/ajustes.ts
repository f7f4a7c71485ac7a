// English texts of the business settings and features.
const d: Record<string, string> = {
  '🏠 Pantalla de inicio': '🏠 Home screen',
  '🤵 Comedor': '🤵 Dining room',
  '🔐 Administración': '🔐 Administration',
  '⏰ Checador': '⏰ Time clock',
  'Atajos: una tecla lleva directo a una zona': 'Shortcuts: one key goes straight to an area',
  'Zona del atajo {0}': 'Area of the shortcut {0}',
  'Funcionan mejor F2–F12 y Alt+letra (Ctrl+número lo usa el navegador para sus pestañas). Si la zona pide código y el aparato no tiene sesión abierta, el atajo te lleva a la pantalla de inicio para teclearlo.':
    'F2–F12 and Alt+letter work best (the browser uses Ctrl+number for its tabs). If the area asks for a code and the device has no open session, the shortcut takes you to the home screen to type it.',
  'Avisar desde': 'Warn from',
  'En (minutos · 0 = turno)': 'Within (minutes · 0 = shift)',
  'Desde % de descuento': 'From discount %',
  'Correo que recibe los avisos': 'Email that gets the alerts',
  'Los avisos también aparecen en la bitácora y en el Resumen. El correo lo manda la caja principal (con internet).':
    'The alerts also show in the log and in the Summary. The main register sends the email (with internet).',
  'Primero crea las áreas (secciones) del comedor en Administración → Comedor.':
    "First create the dining room's areas (sections) in Administration → Dining room.",
  '· piso': '· floor',
  Cargo: 'Charge',
  'Sin cargo': 'No charge',
  Porcentaje: 'Percentage',
  'Monto fijo': 'Fixed amount',
  'Nombre en el ticket': 'Name on the ticket',
  Monto: 'Amount',
  'Métodos de pago en esta área': 'Payment methods in this area',
  'Hora de cierre': 'Closing time',
  'Avisar antes (min)': 'Warn before (min)',
  'Antes de la hora, la caja avisa y pide confirmar (o posponer). Si nadie responde, cierra el turno a la hora indicada con las mismas reglas de siempre: no cierra con cuentas abiertas (avisa y vuelve a intentar cada 15 min). Lo contado se declara después en Turno y Caja.':
    'Before the time, the register warns and asks to confirm (or postpone). If nobody answers, it closes the shift at the set time with the usual rules: it does not close with open accounts (it warns and tries again every 15 min). What was counted is declared later in Shift and Cash.',
  'La caja principal debe estar encendida.': 'The main register must be on.',
  'Cargo de envío por defecto': 'Default delivery charge',
  '· se puede cambiar en cada pedido. Los repartidores son personal con la zona «Repartidor».':
    '· it can be changed on each order. Drivers are staff with the area “Repartidor”.',
  'Cada (horas)': 'Every (hours)',
  Conservar: 'Keep',
  '{0} copias': '{0} copies',
  'La caja principal guarda una copia completa en su carpeta de respaldos (Configuración de la caja). Las más viejas se borran solas al pasar el número a conservar; tu respaldo manual no cambia.':
    'The main register keeps a full copy in its backup folder (Configuración de la caja). The oldest ones are deleted by themselves past the number to keep; your manual backup does not change.',
  'Tipo de cambio oficial: ${0} ({1})': 'Official exchange rate: ${0} ({1})',
  '🏦 Oficial del día (Banxico)': '🏦 Official rate of the day (Banxico)',
  '✍️ Usar el mío': '✍️ Use mine',
  'Tomo el dólar a': 'I take the dollar at',
  'Último oficial: ${0} del {1}': 'Last official: ${0} on {1}',
  'Todavía no se ha consultado': 'Not checked yet',
  'Al cobrar se usa:': 'At payment it uses:',
  '${0} por dólar': '${0} per dollar',
  'sin tipo de cambio (escribe el tuyo)': 'no exchange rate (write yours)',
  'Enciende solo lo que usas: el sistema se queda simple para tu equipo. Apagar una función no borra nada. ·':
    'Switch on only what you use: the system stays simple for your team. Switching a feature off deletes nothing. ·',
  'Cancelar producto': 'Cancel item',
  'Aplicar descuento': 'Apply discount',
  'Transferir productos / mover de mesa': 'Transfer items / move table',
  'Juntar cuentas': 'Merge accounts',
  'Reabrir cuenta pagada': 'Reopen paid account',
  'Dividir cuenta': 'Split account',
  'Se pide en las acciones sensibles marcadas abajo. El código del dueño también autoriza.':
    "Asked for in the sensitive actions ticked below. The owner's code also authorises.",
  'Código del panel de ventas': 'Sales panel code',
  'Se pide CADA vez que alguien abre ese panel.': 'Asked for EVERY time someone opens that panel.',
  'Candados contra pedidos duplicados': 'Locks against duplicate orders',
  '🛡️ Candados contra pedidos duplicados': '🛡️ Locks against duplicate orders',
  'Para cuando dos meseros capturan lo mismo a la misma mesa sin saberlo. Ninguno borra ni bloquea ventas: avisan y dejan rastro.':
    'For when two waiters take the same thing for the same table without knowing it. Neither deletes nor blocks sales: they warn and leave a trace.',
  'Avisar antes de enviar si ya capturaron lo mismo hace poco':
    'Warn before sending if the same thing was taken a short while ago',
  'Al enviar, si en esa mesa alguien capturó el mismo producto dentro del tiempo elegido, pregunta «¿es un pedido nuevo?»':
    'On sending, if someone took the same item at that table within the chosen time, it asks “is it a new order?”',
  'Avisar si fue hace menos de': 'Warn if it was less than',
  'Avisar también si fue la misma persona': 'Also warn if it was the same person',
  'Apagado: solo avisa cuando lo capturó OTRO mesero (la misma persona suele estar pidiendo otra ronda)':
    'Off: it only warns when ANOTHER waiter took it (the same person is usually ordering another round)',
  'Cada mesa tiene encargado (quien la abrió)': 'Each table has someone in charge (whoever opened it)',
  'Si otro mesero captura en una mesa ajena, el sistema hace lo que elijas abajo. El dueño del negocio siempre puede.':
    "If another waiter takes an order at someone else's table, the system does what you choose below. The business owner always can.",
  'Debe tomar la mesa': 'Must take the table',
  'pasa a ser el encargado; queda en el historial': 'becomes the one in charge; it stays in the history',
  'Solo registrar': 'Just record it',
  'captura normal, pero el historial dice que fue otra persona':
    'order taken as usual, but the history says it was someone else',
  'Para locales donde varios meseros usan la MISMA pantalla: antes de capturar (y antes de cancelar, descontar, mover o juntar) el sistema pregunta quién lo está haciendo, y lo guarda en el historial de la cuenta.':
    "For shops where several waiters use the SAME screen: before taking an order (and before cancelling, discounting, moving or merging) the system asks who is doing it and keeps it in the account's history.",
  'Preguntar quién captura cada producto': 'Ask who takes each item',
  'Si está apagado, todo queda a nombre de quien abrió la sesión en este aparato':
    'When off, everything goes under the name of whoever opened the session on this device',
  'Además, pedir su código': 'Also ask for their code',
  'Encendido: teclea su código (nadie puede capturar a nombre de otro). Apagado: solo toca su nombre en una lista':
    "On: they type their code (nobody can take orders in someone else's name). Off: they just tap their name in a list",
  'Normalmente, al entrar con tu código el panel queda abierto 12 horas en ese aparato. Enciende aquí los paneles que deban pedir el código':
    'Normally, after coming in with your code the panel stays open 12 hours on that device. Switch on here the panels that must ask for the code',
  'cada vez': 'every time',
  'que se entra — útil si el dueño y los meseros comparten pantalla.':
    'someone comes in — useful if the owner and the waiters share a screen.',
  'Pide el código cada vez': 'Asks for the code every time',
  'Queda abierto 12 horas': 'Stays open 12 hours',
  'Separados por coma.': 'Separated by commas.',
  'El comedor empieza vacío: las mesas existen conforme se abren, hasta el límite.':
    'The dining room starts empty: tables exist as they are opened, up to the limit.',
  'Checador de entrada / salida en la pantalla inicial': 'Check-in / check-out time clock on the home screen',
  'El personal marca con su código; las horas se ven en Personal':
    'Staff check in with their code; the hours are shown in Personal',
  'Verificación al marcar': 'Verification on checking in',
  'Sin verificación': 'No verification',
  'Código de admin': 'Admin code',
  'Código del checador': 'Time-clock code',
  'Con verificación, tú confirmas cada entrada/salida para que nadie registre horas de más.':
    'With verification, you confirm each check-in/check-out so nobody records extra hours.',
  'Exigir entrada marcada para poder capturar': 'Require a check-in to take orders',
  'Nadie entra al comedor ni captura productos si no registró su entrada (el dueño siempre puede)':
    'Nobody enters the dining room or takes items without checking in (the owner always can)',
  'En el checador solo se ve el turno en curso: quién marcó entrada o salida y a qué hora. Al cerrar el turno esa lista se borra — el registro de horas queda para siempre en Administración → Personal.':
    'The time clock only shows the current shift: who checked in or out and at what time. When the shift closes that list is cleared — the record of hours stays for good in Administration → Staff.',
  'Teclado y atajos': 'Keyboard and shortcuts',
  '⌨️ Teclado y atajos (computadora)': '⌨️ Keyboard and shortcuts (computer)',
  'Manejar el sistema con el teclado': 'Run the system with the keyboard',
  'Flechas para moverse entre botones, Enter para entrar o aceptar, Esc para regresar. El mouse y el dedo siguen funcionando igual.':
    'Arrows to move between buttons, Enter to go in or confirm, Esc to go back. Mouse and finger keep working the same.',
  'Inventario y compras': 'Inventory and purchases',
  'Inventario por secciones, sub-recetas y costeo': 'Inventory by sections, sub-recipes and costing',
  'Ordena los insumos por Bodega, Barra, Cocina… (una sola existencia), produce salsas y preparados de la casa y calcula el costo real de cada platillo.':
    "Sorts the supplies by Storeroom, Bar, Kitchen… (one single stock), makes the house's sauces and preparations and works out the real cost of each dish.",
  'Proveedores y compras': 'Suppliers and purchases',
  'Registra cada compra (entra sola al inventario), compara precios entre proveedores, arma órdenes de compra e importa el XML de la factura del proveedor.':
    "Records each purchase (it goes into the stock by itself), compares prices between suppliers, builds purchase orders and imports the supplier's invoice XML.",
  Clientes: 'Customers',
  'Mis clientes': 'My customers',
  'Base de clientes del restaurante (compartida entre sucursales) con su historial. Exportable a Excel.':
    "The restaurant's customer base (shared between branches) with its history. Exportable to Excel.",
  Reservaciones: 'Reservations',
  'Agenda del día y de la semana, confirmación y recordatorio por correo, y abrir la mesa directo desde la reservación.':
    'Day and week agenda, confirmation and reminder by email, and opening the table straight from the reservation.',
  'Formas de vender': 'Ways of selling',
  'Servicio rápido (mostrador)': 'Quick service (counter)',
  'Cobra sin mesa con número de orden para llamar al cliente. Cocina y barra lo ven como cualquier pedido.':
    'Charges without a table, with an order number to call the customer. Kitchen and bar see it like any order.',
  'Servicio a domicilio por teléfono': 'Home delivery by phone',
  'Cliente con su dirección, repartidor, cargo de envío y estatus (preparando → en camino → entregado). Cobro contra entrega.':
    'Customer with their address, driver, delivery charge and status (being prepared → on the way → delivered). Paid on delivery.',
  'Mesas de juego / renta por tiempo': 'Game tables / rent by time',
  'Billar, dominó…: cobro por hora con inicio, pausa y fin, y redondeo. Se configura en cada mesa (Administración → Comedor).':
    'Pool, dominoes…: charged by the hour with start, pause and end, and rounding. Set up on each table (Administration → Dining room).',
  Cobro: 'Payment',
  'Cobro en dólares (tipo de cambio)': 'Payment in dollars (exchange rate)',
  'Recibe dólares y da el cambio en pesos. El corte separa las dos monedas.':
    'Takes dollars and gives the change in pesos. The cut keeps the two currencies apart.',
  'Cargos automáticos por área': 'Automatic charges by area',
  'Un cargo por sección del comedor (p. ej. 10 % de servicio en terraza) y qué métodos de pago se aceptan en cada área. Sale en el ticket como renglón propio.':
    'One charge per section of the dining room (e.g. 10 % service on the terrace) and which payment methods each area accepts. It shows on the ticket as its own line.',
  Control: 'Control',
  Antifraude: 'Anti-fraud',
  'Te avisa cuando alguien acumula cancelaciones, descuentos grandes, reaperturas o cambios de método de pago. Todo queda en la bitácora aunque no llegue al límite.':
    'Warns you when someone piles up cancellations, big discounts, reopenings or payment-method changes. Everything stays in the log even below the limit.',
  'Tiempos de producción y Recall': 'Production times and Recall',
  'Mide cuánto tarda cada estación y cada platillo, y deja recuperar en el KDS una orden ya entregada.':
    'Measures how long each station and each dish takes, and lets the KDS recall an order already delivered.',
  'Corte automático': 'Automatic cut',
  'A la hora que elijas, avisa y cierra el turno para no mezclar días. El dinero contado se puede declarar después.':
    'At the time you choose, it warns and closes the shift so days do not get mixed. The counted money can be declared later.',
  'Reportes y respaldo': 'Reports and backup',
  'Cortes por correo': 'Cuts by email',
  'Al cerrar cada turno, cada semana y cada mes: resumen, desglose, PDF del corte y la bitácora del periodo.':
    "At each shift close, each week and each month: summary, breakdown, PDF of the cut and the period's log.",
  'Respaldo automático programado': 'Scheduled automatic backup',
  'Además del respaldo manual, la caja guarda una copia completa cada cierto tiempo.':
    'Besides the manual backup, the register keeps a full copy every so often.',
  'Metas de venta': 'Sales goals',
  'Ponle meta al día, a la semana y al mes; ve el avance en el Resumen y en tu panel en vivo.':
    'Set a goal for the day, the week and the month; see the progress in the Summary and in your live panel.',
  Servicio: 'Service',
  RFC: 'RFC',
  minutos: 'minutes',
  encendida: 'on',
  encendidas: 'on',
  '. Sin internet se usa el último guardado.': '. Without internet the last saved one is used.',
};

export default d;
