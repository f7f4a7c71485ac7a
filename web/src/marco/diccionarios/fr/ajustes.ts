// French texts of the business settings and features.
const d: Record<string, string> = {
  '🏠 Pantalla de inicio': "🏠 Écran d'accueil",
  '🤵 Comedor': '🤵 Salle',
  '🔐 Administración': '🔐 Administration',
  '⏰ Checador': '⏰ Pointeuse',
  'Atajos: una tecla lleva directo a una zona': 'Raccourcis : une touche mène directement à une zone',
  'Zona del atajo {0}': 'Zone du raccourci {0}',
  'Funcionan mejor F2–F12 y Alt+letra (Ctrl+número lo usa el navegador para sus pestañas). Si la zona pide código y el aparato no tiene sesión abierta, el atajo te lleva a la pantalla de inicio para teclearlo.':
    "F2–F12 et Alt+lettre fonctionnent le mieux (le navigateur utilise Ctrl+chiffre pour ses onglets). Si la zone demande un code et que l'appareil n'a pas de session ouverte, le raccourci vous mène à l'écran d'accueil pour le taper.",
  'Avisar desde': 'Avertir à partir de',
  'En (minutos · 0 = turno)': 'Sur (minutes · 0 = service)',
  'Desde % de descuento': 'À partir de % de remise',
  'Correo que recibe los avisos': 'E-mail qui reçoit les alertes',
  'Los avisos también aparecen en la bitácora y en el Resumen. El correo lo manda la caja principal (con internet).':
    "Les alertes apparaissent aussi dans le journal et dans le Résumé. La caisse principale envoie l'e-mail (avec internet).",
  'Primero crea las áreas (secciones) del comedor en Administración → Comedor.':
    "Créez d'abord les zones (sections) de la salle dans Administration → Salle.",
  '· piso': '· étage',
  Cargo: 'Frais',
  'Sin cargo': 'Aucun frais',
  Porcentaje: 'Pourcentage',
  'Monto fijo': 'Montant fixe',
  'Nombre en el ticket': 'Nom sur le ticket',
  Monto: 'Montant',
  'Métodos de pago en esta área': 'Moyens de paiement dans cette zone',
  'Hora de cierre': 'Heure de clôture',
  'Avisar antes (min)': 'Avertir avant (min)',
  'Antes de la hora, la caja avisa y pide confirmar (o posponer). Si nadie responde, cierra el turno a la hora indicada con las mismas reglas de siempre: no cierra con cuentas abiertas (avisa y vuelve a intentar cada 15 min). Lo contado se declara después en Turno y Caja.':
    "Avant l'heure, la caisse avertit et demande de confirmer (ou de reporter). Si personne ne répond, elle clôture le service à l'heure indiquée avec les règles habituelles : elle ne clôture pas avec des comptes ouverts (elle avertit et réessaie toutes les 15 min). Le comptage se déclare ensuite dans Service et caisse.",
  'La caja principal debe estar encendida.': 'La caisse principale doit être allumée.',
  'Cargo de envío por defecto': 'Frais de livraison par défaut',
  '· se puede cambiar en cada pedido. Los repartidores son personal con la zona «Repartidor».':
    '· modifiable à chaque commande. Les livreurs sont le personnel avec la zone « Repartidor ».',
  'Cada (horas)': 'Toutes les (heures)',
  Conservar: 'Conserver',
  '{0} copias': '{0} copies',
  'La caja principal guarda una copia completa en su carpeta de respaldos (Configuración de la caja). Las más viejas se borran solas al pasar el número a conservar; tu respaldo manual no cambia.':
    "La caisse principale conserve une copie complète dans son dossier de sauvegardes (Configuración de la caja). Les plus anciennes s'effacent d'elles-mêmes au-delà du nombre à conserver ; votre sauvegarde manuelle ne change pas.",
  'Tipo de cambio oficial: ${0} ({1})': 'Taux de change officiel : ${0} ({1})',
  '🏦 Oficial del día (Banxico)': '🏦 Taux officiel du jour (Banxico)',
  '✍️ Usar el mío': '✍️ Utiliser le mien',
  'Tomo el dólar a': 'Je prends le dollar à',
  'Último oficial: ${0} del {1}': 'Dernier taux officiel : ${0} le {1}',
  'Todavía no se ha consultado': 'Pas encore consulté',
  'Al cobrar se usa:': "À l'encaissement on utilise :",
  '${0} por dólar': '${0} par dollar',
  'sin tipo de cambio (escribe el tuyo)': 'aucun taux de change (écrivez le vôtre)',
  'Enciende solo lo que usas: el sistema se queda simple para tu equipo. Apagar una función no borra nada. ·':
    "N'activez que ce que vous utilisez : le système reste simple pour votre équipe. Désactiver une fonction n'efface rien. ·",
  'Cancelar producto': 'Annuler un produit',
  'Aplicar descuento': 'Appliquer une remise',
  'Transferir productos / mover de mesa': 'Transférer des produits / changer de table',
  'Juntar cuentas': 'Regrouper des comptes',
  'Reabrir cuenta pagada': 'Rouvrir un compte payé',
  'Dividir cuenta': 'Séparer un compte',
  'Se pide en las acciones sensibles marcadas abajo. El código del dueño también autoriza.':
    'Demandé pour les actions sensibles cochées ci-dessous. Le code du propriétaire autorise aussi.',
  'Código del panel de ventas': 'Code du panneau des ventes',
  'Se pide CADA vez que alguien abre ese panel.': "Demandé CHAQUE fois que quelqu'un ouvre ce panneau.",
  'Candados contra pedidos duplicados': 'Verrous contre les commandes en double',
  '🛡️ Candados contra pedidos duplicados': '🛡️ Verrous contre les commandes en double',
  'Para cuando dos meseros capturan lo mismo a la misma mesa sin saberlo. Ninguno borra ni bloquea ventas: avisan y dejan rastro.':
    "Pour quand deux serveurs saisissent la même chose pour la même table sans le savoir. Aucun n'efface ni ne bloque de ventes : ils avertissent et laissent une trace.",
  'Avisar antes de enviar si ya capturaron lo mismo hace poco':
    "Avertir avant l'envoi si la même chose a été saisie il y a peu",
  'Al enviar, si en esa mesa alguien capturó el mismo producto dentro del tiempo elegido, pregunta «¿es un pedido nuevo?»':
    "À l'envoi, si quelqu'un a saisi le même produit à cette table dans le délai choisi, il demande « est-ce une nouvelle commande ? »",
  'Avisar si fue hace menos de': "Avertir si c'était il y a moins de",
  'Avisar también si fue la misma persona': "Avertir aussi si c'était la même personne",
  'Apagado: solo avisa cuando lo capturó OTRO mesero (la misma persona suele estar pidiendo otra ronda)':
    "Désactivé : il n'avertit que si un AUTRE serveur l'a saisi (la même personne commande souvent une autre tournée)",
  'Cada mesa tiene encargado (quien la abrió)': "Chaque table a un responsable (qui l'a ouverte)",
  'Si otro mesero captura en una mesa ajena, el sistema hace lo que elijas abajo. El dueño del negocio siempre puede.':
    "Si un autre serveur saisit à une table qui n'est pas la sienne, le système fait ce que vous choisissez ci-dessous. Le propriétaire peut toujours.",
  'Debe tomar la mesa': 'Doit prendre la table',
  'pasa a ser el encargado; queda en el historial': "devient responsable ; c'est noté dans l'historique",
  'Solo registrar': "Seulement l'enregistrer",
  'captura normal, pero el historial dice que fue otra persona':
    "saisie normale, mais l'historique indique que c'était une autre personne",
  'Para locales donde varios meseros usan la MISMA pantalla: antes de capturar (y antes de cancelar, descontar, mover o juntar) el sistema pregunta quién lo está haciendo, y lo guarda en el historial de la cuenta.':
    "Pour les locaux où plusieurs serveurs utilisent le MÊME écran : avant de saisir (et avant d'annuler, remiser, déplacer ou regrouper) le système demande qui le fait et le garde dans l'historique du compte.",
  'Preguntar quién captura cada producto': 'Demander qui saisit chaque produit',
  'Si está apagado, todo queda a nombre de quien abrió la sesión en este aparato':
    'Désactivé, tout est au nom de la personne qui a ouvert la session sur cet appareil',
  'Además, pedir su código': 'Demander aussi son code',
  'Encendido: teclea su código (nadie puede capturar a nombre de otro). Apagado: solo toca su nombre en una lista':
    "Activé : chacun tape son code (personne ne peut saisir au nom d'un autre). Désactivé : il suffit de toucher son nom dans une liste",
  'Normalmente, al entrar con tu código el panel queda abierto 12 horas en ese aparato. Enciende aquí los paneles que deban pedir el código':
    'Normalement, après être entré avec votre code, le panneau reste ouvert 12 heures sur cet appareil. Activez ici les panneaux qui doivent demander le code',
  'cada vez': 'à chaque fois',
  'que se entra — útil si el dueño y los meseros comparten pantalla.':
    "qu'on y entre — utile si le propriétaire et les serveurs partagent un écran.",
  'Pide el código cada vez': 'Demande le code à chaque fois',
  'Queda abierto 12 horas': 'Reste ouvert 12 heures',
  'Separados por coma.': 'Séparés par des virgules.',
  'El comedor empieza vacío: las mesas existen conforme se abren, hasta el límite.':
    "La salle commence vide : les tables existent à mesure qu'on les ouvre, jusqu'à la limite.",
  'Checador de entrada / salida en la pantalla inicial': "Pointeuse d'arrivée / départ sur l'écran d'accueil",
  'El personal marca con su código; las horas se ven en Personal':
    'Le personnel pointe avec son code ; les heures se voient dans Personal',
  'Verificación al marcar': 'Vérification au pointage',
  'Sin verificación': 'Sans vérification',
  'Código de admin': "Code d'administration",
  'Código del checador': 'Code de la pointeuse',
  'Con verificación, tú confirmas cada entrada/salida para que nadie registre horas de más.':
    "Avec vérification, vous confirmez chaque arrivée/départ pour que personne n'enregistre d'heures en trop.",
  'Exigir entrada marcada para poder capturar': "Exiger le pointage d'arrivée pour saisir",
  'Nadie entra al comedor ni captura productos si no registró su entrada (el dueño siempre puede)':
    "Personne n'entre dans la salle ni ne saisit de produits sans avoir pointé son arrivée (le propriétaire peut toujours)",
  'En el checador solo se ve el turno en curso: quién marcó entrada o salida y a qué hora. Al cerrar el turno esa lista se borra — el registro de horas queda para siempre en Administración → Personal.':
    "La pointeuse ne montre que le service en cours : qui a pointé son arrivée ou son départ et à quelle heure. À la clôture du service, cette liste s'efface — le relevé des heures reste pour toujours dans Administration → Personnel.",
  'Teclado y atajos': 'Clavier et raccourcis',
  '⌨️ Teclado y atajos (computadora)': '⌨️ Clavier et raccourcis (ordinateur)',
  'Manejar el sistema con el teclado': 'Utiliser le système au clavier',
  'Flechas para moverse entre botones, Enter para entrar o aceptar, Esc para regresar. El mouse y el dedo siguen funcionando igual.':
    "Flèches pour passer d'un bouton à l'autre, Entrée pour entrer ou valider, Échap pour revenir. La souris et le doigt fonctionnent toujours pareil.",
  'Inventario y compras': 'Stock et achats',
  'Inventario por secciones, sub-recetas y costeo': 'Stock par sections, sous-recettes et coût de revient',
  'Ordena los insumos por Bodega, Barra, Cocina… (una sola existencia), produce salsas y preparados de la casa y calcula el costo real de cada platillo.':
    'Range les ingrédients par Réserve, Bar, Cuisine… (un seul stock), produit les sauces et préparations maison et calcule le coût réel de chaque plat.',
  'Proveedores y compras': 'Fournisseurs et achats',
  'Registra cada compra (entra sola al inventario), compara precios entre proveedores, arma órdenes de compra e importa el XML de la factura del proveedor.':
    'Enregistre chaque achat (il entre tout seul dans le stock), compare les prix entre fournisseurs, prépare les bons de commande et importe le XML de la facture du fournisseur.',
  Clientes: 'Clients',
  'Mis clientes': 'Mes clients',
  'Base de clientes del restaurante (compartida entre sucursales) con su historial. Exportable a Excel.':
    'Fichier clients du restaurant (partagé entre succursales) avec son historique. Exportable vers Excel.',
  Reservaciones: 'Réservations',
  'Agenda del día y de la semana, confirmación y recordatorio por correo, y abrir la mesa directo desde la reservación.':
    'Agenda du jour et de la semaine, confirmation et rappel par e-mail, et ouverture de la table directement depuis la réservation.',
  'Formas de vender': 'Façons de vendre',
  'Servicio rápido (mostrador)': 'Service rapide (comptoir)',
  'Cobra sin mesa con número de orden para llamar al cliente. Cocina y barra lo ven como cualquier pedido.':
    "Encaisse sans table, avec un numéro de commande pour appeler le client. La cuisine et le bar la voient comme n'importe quelle commande.",
  'Servicio a domicilio por teléfono': 'Livraison à domicile par téléphone',
  'Cliente con su dirección, repartidor, cargo de envío y estatus (preparando → en camino → entregado). Cobro contra entrega.':
    'Client avec son adresse, livreur, frais de livraison et statut (en préparation → en route → livré). Paiement à la livraison.',
  'Mesas de juego / renta por tiempo': 'Tables de jeu / location au temps',
  'Billar, dominó…: cobro por hora con inicio, pausa y fin, y redondeo. Se configura en cada mesa (Administración → Comedor).':
    "Billard, dominos… : facturé à l'heure avec début, pause, fin et arrondi. Se règle sur chaque table (Administration → Salle).",
  Cobro: 'Encaissement',
  'Cobro en dólares (tipo de cambio)': 'Paiement en dollars (taux de change)',
  'Recibe dólares y da el cambio en pesos. El corte separa las dos monedas.':
    'Accepte les dollars et rend la monnaie en pesos. La clôture sépare les deux devises.',
  'Cargos automáticos por área': 'Frais automatiques par zone',
  'Un cargo por sección del comedor (p. ej. 10 % de servicio en terraza) y qué métodos de pago se aceptan en cada área. Sale en el ticket como renglón propio.':
    'Des frais par section de la salle (ex. 10 % de service en terrasse) et les moyens de paiement acceptés dans chaque zone. Ils figurent sur le ticket comme ligne à part.',
  Control: 'Contrôle',
  Antifraude: 'Antifraude',
  'Te avisa cuando alguien acumula cancelaciones, descuentos grandes, reaperturas o cambios de método de pago. Todo queda en la bitácora aunque no llegue al límite.':
    "Vous avertit quand quelqu'un accumule annulations, grosses remises, réouvertures ou changements de moyen de paiement. Tout reste dans le journal même sous la limite.",
  'Tiempos de producción y Recall': 'Temps de production et rappel',
  'Mide cuánto tarda cada estación y cada platillo, y deja recuperar en el KDS una orden ya entregada.':
    'Mesure le temps de chaque poste et de chaque plat, et permet de rappeler sur le KDS une commande déjà servie.',
  'Corte automático': 'Clôture automatique',
  'A la hora que elijas, avisa y cierra el turno para no mezclar días. El dinero contado se puede declarar después.':
    "À l'heure choisie, elle avertit et clôture le service pour ne pas mélanger les journées. L'argent compté peut être déclaré ensuite.",
  'Reportes y respaldo': 'Rapports et sauvegarde',
  'Cortes por correo': 'Clôtures par e-mail',
  'Al cerrar cada turno, cada semana y cada mes: resumen, desglose, PDF del corte y la bitácora del periodo.':
    'À chaque clôture de service, chaque semaine et chaque mois : résumé, détail, PDF de la clôture et journal de la période.',
  'Respaldo automático programado': 'Sauvegarde automatique programmée',
  'Además del respaldo manual, la caja guarda una copia completa cada cierto tiempo.':
    'En plus de la sauvegarde manuelle, la caisse garde une copie complète à intervalles réguliers.',
  'Metas de venta': 'Objectifs de vente',
  'Ponle meta al día, a la semana y al mes; ve el avance en el Resumen y en tu panel en vivo.':
    "Fixez un objectif pour le jour, la semaine et le mois ; suivez l'avancement dans le Résumé et dans votre panneau en direct.",
  Servicio: 'Service',
  RFC: 'RFC',
  minutos: 'minutes',
  encendida: 'activée',
  encendidas: 'activées',
  '. Sin internet se usa el último guardado.': ". Sans internet, c'est le dernier enregistré qui sert.",
};

export default d;
