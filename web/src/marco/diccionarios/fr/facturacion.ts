// French texts of the invoicing tab and the messages of its rules and calls.
const d: Record<string, string> = {
  'Vistas de facturación': 'Vues de facturation',
  '🧾 Facturar un ticket': '🧾 Facturer un ticket',
  '🌐 Factura global': '🌐 Facture globale',
  '🌐 Factura global · {0}': '🌐 Facture globale · {0}',
  '📚 Historial': '📚 Historique',
  '🏛️ Datos fiscales': '🏛️ Données fiscales',
  'Factura global por vencer:': 'Facture globale bientôt due :',
  '{0} periodo(s) con tickets sin facturar vencen en menos de 24 h. Si se emite tarde, el SAT puede sancionar y hasta cancelar el CSD.':
    '{0} période(s) avec des tickets non facturés arrivent à échéance dans moins de 24 h. En cas de retard, le SAT peut sanctionner et même annuler le CSD.',
  Ir: 'Aller',
  'La facturación necesita la caja principal: el token del servicio no se guarda en la nube':
    "La facturation nécessite la caisse principale : le jeton du service n'est pas stocké dans le cloud",
  '. Ve a la pestaña': ". Allez à l'onglet",
  'Datos fiscales': 'Données fiscales',
  '1 · Ticket a facturar': '1 · Ticket à facturer',
  'Folio del ticket': 'Numéro du ticket',
  'Folio del ticket (ej. 000123)': 'Numéro du ticket (ex. 000123)',
  Buscar: 'Rechercher',
  'Escribe el folio del ticket': 'Saisissez le numéro du ticket',
  'No hay ningún ticket con ese folio': 'Aucun ticket avec ce numéro',
  'El ticket {0} ya tiene factura (ver Historial)': 'Le ticket {0} a déjà une facture (voir Historique)',
  'Ticket {0} · Mesa {1} · {2}': 'Ticket {0} · Table {1} · {2}',
  '{0} · turno en curso': '{0} · service en cours',
  Subtotal: 'Sous-total',
  'IVA {0} %': 'TVA {0} %',
  Total: 'Total',
  'La propina no se incluye en la factura. Forma de pago: {0}':
    "Le pourboire n'est pas inclus dans la facture. Mode de paiement : {0}",
  'Últimos tickets sin factura': 'Derniers tickets sans facture',
  '2 · Datos del cliente (receptor)': '2 · Données du client (destinataire)',
  'Clientes guardados': 'Clients enregistrés',
  RFC: 'RFC (identifiant fiscal)',
  'Código postal fiscal': 'Code postal fiscal',
  'Nombre o razón social (tal como en su constancia, sin S.A. de C.V.)':
    'Nom ou raison sociale (comme sur son attestation, sans S.A. de C.V.)',
  'Régimen fiscal': 'Régime fiscal',
  'Uso del CFDI': 'Usage du CFDI',
  'Correo (se le envía PDF y XML)': 'E-mail (le PDF et le XML y sont envoyés)',
  'Guardar este cliente para la próxima': 'Enregistrer ce client pour la prochaine fois',
  'Timbrando…': 'Timbrage…',
  'Timbrar factura por {0}': 'Timbrer la facture de {0}',
  'Elige un ticket primero': "Choisissez d'abord un ticket",
  'Sin conexión no se puede timbrar: el PAC necesita internet.':
    "Hors ligne, impossible de timbrer : le PAC a besoin d'internet.",
  '¿Timbrar la factura?': 'Timbrer la facture ?',
  'Se emitirá una factura por {0} a {1} · {2}. Una factura timbrada solo se puede cancelar ante el SAT, no borrar.':
    "Une facture de {0} sera émise à {1} · {2}. Une facture timbrée ne peut qu'être annulée auprès du SAT, pas supprimée.",
  'Sí, timbrar': 'Oui, timbrer',
  '⚠ Factura hecha, pero el correo falló: {0}': "⚠ Facture faite, mais l'e-mail a échoué : {0}",
  '📧 Factura enviada a {0}': '📧 Facture envoyée à {0}',
  '✅ Factura timbrada': '✅ Facture timbrée',
  '⚠ No llegó la respuesta del PAC: revisa en su portal si la factura {0} quedó timbrada antes de timbrar otra vez.':
    "⚠ La réponse du PAC n'est pas arrivée : vérifiez sur son portail si la facture {0} a été timbrée avant de timbrer à nouveau.",
  Periodicidad: 'Périodicité',
  Diaria: 'Quotidienne',
  Semanal: 'Hebdomadaire',
  Mensual: 'Mensuelle',
  '. Aquí aparecen los periodos ya terminados con tickets que nadie facturó. Cada uno se emite a «Público en general» con un concepto por ticket, dentro de las':
    ". Ici apparaissent les périodes terminées avec des tickets que personne n'a facturés. Chacune est émise au «Grand public» avec une ligne par ticket, dans les",
  '72 horas': '72 heures',
  'siguientes al cierre del periodo. Los tickets del turno en curso entran cuando se cierre el turno.':
    'qui suivent la clôture de la période. Les tickets du service en cours entrent à la clôture du service.',
  'No hay periodos pendientes de factura global': 'Aucune période en attente de facture globale',
  '{0} ticket(s) · {1} ·': '{0} ticket(s) · {1} ·',
  'plazo vencido hace {0} h — emítela ya': 'délai dépassé depuis {0} h — émettez-la maintenant',
  'vence en {0} h': 'échéance dans {0} h',
  'vence en {0} día(s)': 'échéance dans {0} jour(s)',
  'Emitir factura global': 'Émettre la facture globale',
  'Ver tickets': 'Voir les tickets',
  '¿Emitir la factura global?': 'Émettre la facture globale ?',
  'Se timbrará una factura a Público en general con todos los tickets sin facturar de ese periodo. Después, esos tickets ya no se podrán facturar por separado.':
    'Une facture au grand public sera timbrée avec tous les tickets non facturés de cette période. Ensuite, ces tickets ne pourront plus être facturés séparément.',
  '✅ Factura global del {0} al {1} timbrada': '✅ Facture globale du {0} au {1} timbrée',
  'Buscar facturas': 'Rechercher des factures',
  'Buscar por folio, RFC, nombre, UUID o número de ticket…':
    'Rechercher par numéro, RFC, nom, UUID ou numéro de ticket…',
  'Aún no hay facturas': 'Pas encore de factures',
  'Factura «{0}»': 'Facture «{0}»',
  vigente: 'en vigueur',
  cancelada: 'annulée',
  'Tickets: {0} · subtotal {1} · IVA {2}': 'Tickets : {0} · sous-total {1} · TVA {2}',
  'No se pudo descargar del PAC': 'Impossible de télécharger depuis le PAC',
  'Guardada en {0}': 'Enregistrée dans {0}',
  'PDF descargado': 'PDF téléchargé',
  'XML descargado': 'XML téléchargé',
  'Correo para la factura': 'E-mail pour la facture',
  'Enviar por correo': 'Envoyer par e-mail',
  '📧 Enviada a {0}': '📧 Envoyée à {0}',
  'Cancelar factura {0}': 'Annuler la facture {0}',
  'La cancelación se solicita al SAT a través del PAC. Algunos casos requieren que el receptor la acepte.':
    "L'annulation est demandée au SAT via le PAC. Certains cas exigent que le destinataire l'accepte.",
  'Motivo (catálogo SAT)': 'Motif (catalogue SAT)',
  '02 · Comprobante emitido con errores sin relación': '02 · Reçu émis avec des erreurs, sans lien',
  '01 · Con errores, con relación (sustituida por otra)': '01 · Avec erreurs, avec lien (remplacée par une autre)',
  '03 · No se llevó a cabo la operación': "03 · L'opération n'a pas eu lieu",
  '04 · Operación nominativa relacionada en factura global':
    '04 · Opération nominative incluse dans une facture globale',
  'UUID de la factura que la sustituye': 'UUID de la facture qui la remplace',
  'Solicitar cancelación': "Demander l'annulation",
  'Factura cancelada ante el SAT': 'Facture annulée auprès du SAT',
  'Cómo funciona (en corto)': 'Comment ça marche (en bref)',
  'Tú armas la factura aquí; quien la sella ante el SAT es un':
    'Vous préparez la facture ici ; celui qui la scelle auprès du SAT est un',
  'PAC autorizado': 'PAC agréé',
  ', a través del servicio de timbrado de tu proveedor. Necesitas: tus datos fiscales':
    ', via le service de timbrage de votre fournisseur. Il vous faut : vos données fiscales',
  'tal como aparecen en tu Constancia de Situación Fiscal':
    "telles qu'elles figurent sur votre attestation de situation fiscale",
  'y tu': 'et votre',
  CSD: 'CSD',
  '(certificado de sello: archivos .cer y .key con contraseña; lo genera tu contador con la e.firma). El CSD se guarda en el PAC, nunca en esta computadora. Cada factura cuesta un timbre; tu proveedor te dice el precio.':
    '(certificat de sceau : fichiers .cer et .key avec mot de passe ; votre comptable le génère avec la e.firma). Le CSD est conservé chez le PAC, jamais sur cet ordinateur. Chaque facture coûte un timbre ; votre fournisseur vous en donne le prix.',
  'Facturación activa': 'Facturation active',
  'Cuando está activa, aparece el aviso de la factura global y los tickets muestran la leyenda para pedir factura':
    "Active, l'avis de facture globale apparaît et les tickets affichent la mention pour demander une facture",
  'Datos fiscales del negocio (emisor)': "Données fiscales de l'entreprise (émetteur)",
  'Nombre o razón social (sin «S.A. de C.V.», tal como en la constancia)':
    "Nom ou raison sociale (sans «S.A. de C.V.», comme sur l'attestation)",
  'El nombre del ticket ({0}) puede ser distinto: aquí va el nombre fiscal.':
    'Le nom du ticket ({0}) peut être différent : ici va le nom fiscal.',
  'Factura global · periodicidad': 'Facture globale · périodicité',
  'Las ventas que nadie facturó se agrupan en una factura a «Público en general». Elige cada cuánto;':
    "Les ventes que personne n'a facturées sont regroupées dans une facture au «Grand public». Choisissez la fréquence ;",
  'esta decisión es vinculante todo el año': "ce choix vous engage toute l'année",
  '(consúltala con tu contador).': '(consultez votre comptable).',
  'Una factura global por cada día de ventas (dentro de las 72 h siguientes)':
    'Une facture globale par jour de ventes (dans les 72 h qui suivent)',
  'Una por semana (lunes a domingo), dentro de las 72 h del domingo':
    'Une par semaine (lundi à dimanche), dans les 72 h après le dimanche',
  'Una por mes, dentro de las 72 h del último día del mes': 'Une par mois, dans les 72 h après le dernier jour du mois',
  'Formas de pago (método del local → clave SAT)': 'Modes de paiement (méthode du local → clé SAT)',
  'Serie facturas': 'Série des factures',
  'Serie global': 'Série globale',
  'Correo del negocio (copia)': "E-mail de l'entreprise (copie)",
  'Leyenda en el ticket': 'Mention sur le ticket',
  'Servicio de timbrado (lo entrega tu proveedor)': 'Service de timbrage (fourni par votre fournisseur)',
  Dirección: 'Adresse',
  'Token del local': 'Jeton du local',
  '•••• guardado en la caja (escribe otro para cambiarlo)':
    '•••• enregistré dans la caisse (saisissez-en un autre pour le changer)',
  Probar: 'Tester',
  '✅ Servicio de timbrado conectado': '✅ Service de timbrage connecté',
  'Con la caja principal se prueba el servicio guardado: guarda antes de probar una dirección o un token nuevos.':
    "Avec la caisse principale, c'est le service enregistré qui est testé : enregistrez avant de tester une nouvelle adresse ou un nouveau jeton.",
  'Certificado de sello (CSD)': 'Certificat de sceau (CSD)',
  cargado: 'chargé',
  'Sube el .cer, el .key y su contraseña: viajan cifrados al PAC y':
    'Téléversez le .cer, le .key et son mot de passe : ils voyagent chiffrés vers le PAC et',
  'no se guardan en Velantro': 'ne sont pas conservés dans Velantro',
  '. Si cambias de CSD, vuelve a subirlo.': '. Si vous changez de CSD, téléversez-le à nouveau.',
  'Elegir .cer': 'Choisir le .cer',
  'Elegir .key': 'Choisir le .key',
  'Archivo .cer': 'Fichier .cer',
  'Archivo .key': 'Fichier .key',
  'Contraseña del .key': 'Mot de passe du .key',
  'Cargar en el PAC': 'Charger dans le PAC',
  'Faltan el .cer, el .key y su contraseña': 'Il manque le .cer, le .key et son mot de passe',
  'Primero escribe el RFC del negocio': "Saisissez d'abord le RFC de l'entreprise",
  '✅ CSD cargado en el PAC (el archivo no se guarda aquí)':
    "✅ CSD chargé dans le PAC (le fichier n'est pas conservé ici)",
  'Guardar datos fiscales': 'Enregistrer les données fiscales',
  'Datos fiscales guardados': 'Données fiscales enregistrées',
  '✅ Todo listo para facturar': '✅ Tout est prêt pour facturer',
  'El RFC no tiene el formato correcto (12 letras/números para empresa, 13 para persona)':
    "Le RFC n'a pas le bon format (12 lettres/chiffres pour une entreprise, 13 pour une personne)",
  'Falta el nombre o razón social tal como aparece en la constancia':
    "Il manque le nom ou la raison sociale tel qu'il figure sur l'attestation",
  'El código postal debe tener 5 dígitos': 'Le code postal doit avoir 5 chiffres',
  'Elige el régimen fiscal del receptor': 'Choisissez le régime fiscal du destinataire',
  'Ese régimen no aplica a una empresa (RFC de 12 caracteres)':
    "Ce régime ne s'applique pas à une entreprise (RFC de 12 caractères)",
  'Ese régimen no aplica a una persona física': "Ce régime ne s'applique pas à une personne physique",
  'Elige el uso del CFDI': "Choisissez l'usage du CFDI",
  'El uso «{0}» no es compatible con el régimen {1}': "L'usage «{0}» n'est pas compatible avec le régime {1}",
  'El correo no parece válido': "L'e-mail ne semble pas valide",
  'El RFC del negocio no es válido': "Le RFC de l'entreprise n'est pas valide",
  'Falta el nombre o razón social del negocio (sin S.A. de C.V., tal como en la constancia)':
    "Il manque le nom ou la raison sociale de l'entreprise (sans S.A. de C.V., comme sur l'attestation)",
  'Falta el código postal fiscal del negocio (5 dígitos)':
    "Il manque le code postal fiscal de l'entreprise (5 chiffres)",
  'Elige el régimen fiscal del negocio': "Choisissez le régime fiscal de l'entreprise",
  'Falta cargar el CSD (certificado de sello) del negocio en el PAC':
    "Le CSD (certificat de sceau) de l'entreprise n'est pas encore chargé dans le PAC",
  'Falta el servicio de timbrado (lo configura el proveedor)':
    'Le service de timbrage manque (le fournisseur le configure)',
  'El servicio de timbrado debe ser https': 'Le service de timbrage doit être en https',
  'No se alcanzó el servicio de timbrado (¿hay internet?)':
    'Le service de timbrage est injoignable (y a-t-il internet ?)',
  'No se alcanzó el servicio de timbrado': 'Le service de timbrage est injoignable',
  'La facturación se hace en Administración': 'La facturation se fait dans Administration',
  'El PAC rechazó la factura ({0})': 'Le PAC a refusé la facture ({0})',
  'No se pudo enviar el correo': "L'e-mail n'a pas pu être envoyé",
  'El PAC no aceptó la cancelación': "Le PAC n'a pas accepté l'annulation",
  'El PAC no aceptó el certificado': "Le PAC n'a pas accepté le certificat",
  'El servicio respondió pero sin RFC asignado': 'Le service a répondu mais sans RFC attribué',
  'Token del servicio no válido': 'Jeton du service non valide',
};

export default d;
