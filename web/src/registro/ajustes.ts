// The settings document: what a new register writes, and the defaults of members it may lack.
import { hashSecreto } from '../comun/cripto';
import { esObjeto } from '../comun/numeros';
import { FABRICA } from './fabrica';
import { copiaJson as copia } from './tablas';
import type { Ajustes } from './tipos';

/** The colours of the factory template, "marfil". */
export const COLORES_MARFIL = Object.freeze({
  p1: '#b4532a',
  p2: '#2f5d8a',
  p3: '#c9892f',
  fondo: '#f4f1ea',
  panel: '#ffffff',
});

/** A new settings document. Its codes are stored as secret texts, as the hub would store them. */
export async function ajustesDeFabrica(nombreComercial: string): Promise<Ajustes> {
  const [codigoPanelVentas, codigoAutorizacion] = await Promise.all([
    hashSecreto(FABRICA.codigoPanelVentas),
    hashSecreto(FABRICA.codigoAutorizacion),
  ]);
  return {
    id: 'unico',
    negocio: {
      nombreComercial,
      razonSocial: '',
      rfc: '',
      telefono: '',
      domicilio: '',
      ciudad: '',
      cp: '',
      redes: '',
    },
    colores: { ...COLORES_MARFIL },
    plantillaId: 'marfil',
    versionApariencia: 2,
    plantillasPropias: [],
    logoUrl: null,
    pantallaInicial: { forma: 'tarjetas', accesos: [] },
    sonidos: true,
    alertas: true,
    fotosEnSelector: true,
    checador: { activo: false, verificacion: 'ninguna', codigo: '', exigeParaCapturar: true },
    tecladoNavega: true,
    atajos: [
      { tecla: 'F1', accion: 'inicio' },
      { tecla: 'F2', accion: 'comedor' },
      { tecla: 'F4', accion: 'admin' },
    ],
    inventarioActivo: false,
    alertaStockActiva: true,
    codigoPanelVentas,
    rankingActivo: false,
    seccionesActivas: false,
    mapaActivo: false,
    seguridad: {
      codigoAutorizacion,
      pide: { cancelar: true, descuento: true, transferir: false, juntar: false, reabrir: true, dividir: false },
    },
    operacion: {
      cuentasPorMesaMax: 10,
      metodosPago: ['Efectivo', 'Tarjeta', 'Transferencia'],
      mapa: { ancho: 10, alto: 8, pisos: 1 },
    },
    capturaMesero: { activo: false, pideCodigo: false },
    pideCodigoSiempre: ['admin'],
    impresoras: [],
    ticket: ticketDeFabrica(),
    claveSuperAdmin: FABRICA.claveProveedorSha256,
    codigoRecuperacion: null,
    ultimoRespaldo: null,
  };
}

/** The factory ticket settings: header order, body switches and legends (tickets read them when a member is missing). */
export function ticketDeFabrica() {
  return {
    encabezado: [
      { campo: 'logo', visible: true },
      { campo: 'nombre', visible: true },
      { campo: 'razon', visible: false },
      { campo: 'rfc', visible: false },
      { campo: 'domicilio', visible: true },
      { campo: 'ciudad', visible: true },
      { campo: 'telefono', visible: true },
      { campo: 'redes', visible: false },
    ],
    cuerpo: { mesaCuenta: true, responsable: true, folio: true, orden: true, fechaHora: true, totalEnLetra: false },
    leyendas: [
      { id: 'l1', texto: 'La propina no está incluida', visible: true },
      { id: 'l2', texto: 'Este ticket no es comprobante fiscal', visible: true },
      { id: 'l3', texto: '¡Gracias por su visita!', visible: true },
    ],
    folioSiguiente: 1,
  };
}

/** Members a new register does not write, with what a reader takes when one is missing. */
const AUSENTES = {
  cargosArea: [] as unknown[],
  candados: {
    avisoDuplicado: { activo: true, minutos: 3, tambienMismaPersona: false },
    duenoDeMesa: { activo: false, modo: 'registrar' },
  },
  corteAuto: { hora: '04:00', avisoMin: 30 },
  respaldoProg: { cadaHoras: 6, conservar: 30 },
  reservas: { recordatorioHoras: 3 },
  domicilio: { envio: 0 },
  tipoCambio: { fuente: 'oficial', manual: null, oficial: null } as {
    fuente: string;
    manual: number | null;
    oficial: { valor: number; fecha: string; consultado: string } | null;
  },
  metas: { diaria: 0, semanal: 0, mensual: 0 },
  antifraude: { correo: '', reglas: [] as unknown[] },
  correos: {
    destinatarios: [] as string[],
    diario: true,
    semanal: true,
    mensual: true,
    adjuntarBitacora: true,
    remitente: '',
    enviados: {} as Record<string, unknown>,
  },
  mensajeria: {
    correo: { activo: true },
    whatsapp: {
      activo: false,
      phoneNumberId: '',
      wabaId: '',
      telefonoDueno: '',
      plantillas: {} as Record<string, unknown>,
      avisos: {} as Record<string, unknown>,
      limiteMensual: 300,
      costoPorMensaje: 0.9,
      enviados: { mes: '', n: 0 },
      idioma: 'es_MX',
    },
  },
};

export type AjusteConDefecto = keyof typeof AUSENTES;

/**
 * A member of the settings with its default: missing (or null) gives the default; an object is
 * merged over the default member by member, and each of its sub-objects the same way.
 */
export function ajuste<K extends AjusteConDefecto>(
  ajustes: Ajustes | null | undefined,
  clave: K,
): (typeof AUSENTES)[K] {
  const defecto = copia(AUSENTES[clave]) as unknown;
  const dado = esObjeto(ajustes) ? ajustes[clave] : undefined;
  if (dado === undefined || dado === null) return defecto as (typeof AUSENTES)[K];
  if (!esObjeto(defecto) || !esObjeto(dado)) {
    return (Array.isArray(defecto) === Array.isArray(dado) ? copia(dado) : defecto) as (typeof AUSENTES)[K];
  }
  const salida: Record<string, unknown> = { ...defecto };
  for (const [k, v] of Object.entries(dado)) {
    const d = defecto[k];
    salida[k] = esObjeto(d) && esObjeto(v) ? { ...d, ...copia(v) } : v === undefined || v === null ? d : copia(v);
  }
  return salida as (typeof AUSENTES)[K];
}
