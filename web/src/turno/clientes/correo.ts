// Reservation mails: the confirmation when a reservation is taken and the reminder hours before, each
// with a link the customer may cancel from. The texts are shared with the hub, which writes the mail
// itself for a dining-room device.
import { conCaja } from '../../acciones/comunes';
import { ahoraIso } from '../../comun/ids';
import { sha256Hex } from '../../comun/cripto';
import { esObjeto, textoDe } from '../../comun/numeros';
import { ajuste } from '../../registro/ajustes';
import { funcionActiva } from '../../registro/funciones';
import { lista } from '../../registro/tablas';
import type { Registro } from '../../registro/tipos';
import { esperarEnvio, transporteActivo, useRegistro } from '../../sincro/registro';
import { tokenDeZona } from '../../sincro/sesiones';
import {
  claveCancelacion,
  escaparHtml,
  mandarCorreo,
  mandarCorreoDeReservacion,
  mandarWhatsapp,
  plantillaCorreo,
  whatsappActivoPara,
} from '../mensajeria/correo';
import { guardarReservacion } from './acciones';
import { instanteReservacion, reservacionesDe, type Reservacion } from './modelo';

export type Idioma = 'es' | 'en' | 'fr';
export type TextosReserva = Record<
  | 'conf'
  | 'rec'
  | 'cuando'
  | 'personas'
  | 'area'
  | 'donde'
  | 'notas'
  | 'cancelar'
  | 'dudas'
  | 'asuntoConf'
  | 'asuntoRec'
  | 'tituloConf'
  | 'tituloRec'
  | 'loc',
  string
>;
// Embedded by the build from config/reservas.json, which the hub reads too.
declare const __VELANTRO_TEXTOS_RESERVA__: Record<Idioma, TextosReserva>;
export const TEXTOS_RESERVA: Readonly<Record<Idioma, TextosReserva>> = Object.freeze(__VELANTRO_TEXTOS_RESERVA__);

export const MAX_CLAVES = 4;
export const ESPERA_FALLO_MS = 15 * 60_000;

export function idiomaDe(v: unknown): Idioma {
  return v === 'en' || v === 'fr' ? v : 'es';
}

export interface DatosEnlace {
  servicio?: unknown;
  idInstalacion?: unknown;
}

let infoCaja: Promise<DatosEnlace | null> | null = null;

/** The hub's `servicio` and `idInstalacion`, asked once per page. */
export function infoDeLaCaja(): Promise<DatosEnlace | null> {
  const t = transporteActivo() as { info?: () => Promise<Record<string, unknown> | null> } | null;
  if (!conCaja() || typeof t?.info !== 'function') return Promise.resolve(null);
  infoCaja ??= t.info().catch(() => null);
  return infoCaja.then((v) => {
    if (!v) infoCaja = null;
    return v;
  });
}

/** Tests: a fresh page. */
export function olvidarInfo(): void {
  infoCaja = null;
  fallidos.clear();
}

export function enlaceCancelacion(info: DatosEnlace | null, reservacionId: string, clave: string): string | null {
  const servicio = textoDe(info?.servicio).replace(/\/+$/, '');
  const instalacion = textoDe(info?.idInstalacion);
  if (!servicio || !instalacion) return null;
  return `${servicio}/r/${encodeURIComponent(instalacion)}/${encodeURIComponent(reservacionId)}/${clave}`;
}

export function fechaDelCorreo(x: Reservacion, idioma: Idioma): string {
  const d = instanteReservacion(x);
  if (!d) return `${textoDe(x.fecha)} ${textoDe(x.hora)}`;
  return d.toLocaleString(TEXTOS_RESERVA[idioma].loc, {
    weekday: 'long',
    day: 'numeric',
    month: 'long',
    hour: '2-digit',
    minute: '2-digit',
  });
}

const negocioDe = (r: Registro): Record<string, unknown> => (esObjeto(r.ajustes.negocio) ? r.ajustes.negocio : {});

const fila = (etiqueta: string, valor: string) =>
  `<tr><td style="color:#9a8d7e;padding-right:14px">${escaparHtml(etiqueta)}</td><td>${valor}</td></tr>`;

/** The body inside the mail frame; every inserted value escaped. */
export function cuerpoReservacion(r: Registro, x: Reservacion, recordatorio: boolean, enlace: string | null): string {
  const t = TEXTOS_RESERVA[idiomaDe(x.idioma)];
  const negocio = negocioDe(r);
  const seccion = x.seccionId ? lista(r, 'secciones').find((s) => s.id === x.seccionId) : undefined;
  const domicilio = textoDe(negocio.domicilio).trim();
  const ciudad = textoDe(negocio.ciudad).trim();
  const telefono = textoDe(negocio.telefono).trim();
  let html =
    `<p style="font-size:16px;line-height:1.6">${escaparHtml(recordatorio ? t.rec : t.conf)}, <b>${escaparHtml(x.nombre)}</b>:</p>` +
    '<table style="font-size:15px;line-height:1.8">' +
    fila(t.cuando, `<b>${escaparHtml(fechaDelCorreo(x, idiomaDe(x.idioma)))}</b>`) +
    fila(t.personas, `<b>${escaparHtml(x.personas)}</b>`) +
    (seccion ? fila(t.area, escaparHtml(seccion.nombre)) : '') +
    (domicilio ? fila(t.donde, escaparHtml(domicilio + (ciudad ? `, ${ciudad}` : ''))) : '') +
    '</table>';
  if (textoDe(x.notas).trim()) html += `<p style="color:#6e6255">${escaparHtml(t.notas)}: ${escaparHtml(x.notas)}</p>`;
  if (enlace) {
    html +=
      '<p style="margin-top:22px">' +
      `<a href="${escaparHtml(enlace)}" style="display:inline-block;padding:12px 18px;border-radius:12px;background:#efe6da;color:#1d1814;text-decoration:none;font-weight:600">${escaparHtml(t.cancelar)}</a>` +
      '</p>';
  }
  if (telefono) html += `<p style="color:#6e6255">${escaparHtml(t.dudas)} ${escaparHtml(telefono)}.</p>`;
  return html;
}

export function correoDeReservacion(r: Registro, x: Reservacion, recordatorio: boolean, enlace: string | null) {
  const t = TEXTOS_RESERVA[idiomaDe(x.idioma)];
  const negocio = negocioDe(r);
  const nombreComercial = textoDe(negocio.nombreComercial);
  return {
    tipo: 'reservacion' as const,
    para: [textoDe(x.correo).trim()],
    asunto: `${recordatorio ? t.asuntoRec : t.asuntoConf} · ${nombreComercial}`,
    html: plantillaCorreo(
      nombreComercial,
      recordatorio ? t.tituloRec : t.tituloConf,
      cuerpoReservacion(r, x, recordatorio, enlace),
    ),
  };
}

const parametros = (r: Registro, x: Reservacion) => [
  textoDe(x.nombre),
  fechaDelCorreo(x, idiomaDe(x.idioma)),
  String(x.personas),
  textoDe(negocioDe(r).nombreComercial),
];

const tieneCorreo = (x: Reservacion) => textoDe(x.correo).trim() !== '';
const tieneWhatsapp = (r: Registro, x: Reservacion, tipo: string) =>
  textoDe(x.telefono).trim() !== '' && whatsappActivoPara(r, tipo);

/** One mail and/or WhatsApp; whether either went out. */
async function avisarReservacion(r: Registro, x: Reservacion, clave: string, recordatorio: boolean): Promise<boolean> {
  const tipoWa = recordatorio ? 'recordatorio' : 'reservacion';
  let salio = false;
  if (tieneCorreo(x)) {
    // Without the administrator right the hub writes the confirmation: a dining-room device never does.
    // Reminders run only on the main register's window, whose page the hub trusts.
    const r1 =
      !recordatorio && conCaja() && !tokenDeZona('admin')
        ? await mandarCorreoDeReservacion({ reservacionId: x.id, idioma: idiomaDe(x.idioma), clave })
        : await mandarCorreo(
            correoDeReservacion(r, x, recordatorio, enlaceCancelacion(await infoDeLaCaja(), x.id, clave)),
          );
    salio = r1.ok;
  }
  if (tieneWhatsapp(r, x, tipoWa))
    salio = (await mandarWhatsapp(tipoWa, textoDe(x.telefono).trim(), parametros(r, x))).ok || salio;
  return salio;
}

const guardada = (id: string) => {
  const r = useRegistro.getState().r;
  return r ? reservacionesDe(r).find((x) => x.id === id) : undefined;
};

export async function enviarConfirmacion(reservacion: Reservacion, clave: string): Promise<boolean> {
  const r = useRegistro.getState().r;
  if (!r || !(tieneCorreo(reservacion) || tieneWhatsapp(r, reservacion, 'reservacion'))) return false;
  if (transporteActivo()) await esperarEnvio(6_000);
  if (!(await avisarReservacion(r, reservacion, clave, false))) return false;
  const x = guardada(reservacion.id) ?? reservacion;
  guardarReservacion({ ...x, avisos: { ...avisosDe(x), confirmacion: ahoraIso() } });
  return true;
}

const avisosDe = (x: Reservacion) => (esObjeto(x.avisos) ? x.avisos : { confirmacion: null, recordatorio: null });

/** Reservation id → when its last reminder failed: not tried again for 15 minutes. */
const fallidos = new Map<string, number>();

export async function enviarRecordatorios(ahora: Date): Promise<number> {
  const r = useRegistro.getState().r;
  if (!r || !funcionActiva(r, 'reservaciones')) return 0;
  const horas = Number((ajuste(r.ajustes, 'reservas') as Record<string, unknown>).recordatorioHoras) || 3;
  let enviados = 0;
  for (const x of reservacionesDe(r)) {
    if (x.estado !== 'confirmada' || avisosDe(x).recordatorio) continue;
    if (!tieneCorreo(x) && !tieneWhatsapp(r, x, 'recordatorio')) continue;
    const cuando = instanteReservacion(x);
    const falta = cuando ? cuando.getTime() - ahora.getTime() : -1;
    if (!(falta > 0 && falta <= horas * 3_600_000)) continue;
    const fallo = fallidos.get(x.id);
    if (fallo !== undefined && ahora.getTime() - fallo < ESPERA_FALLO_MS) continue;
    const clave = claveCancelacion();
    const hash = await sha256Hex(clave);
    if (!(await avisarReservacion(r, x, clave, true))) {
      fallidos.set(x.id, ahora.getTime());
      continue;
    }
    fallidos.delete(x.id);
    enviados++;
    const y = guardada(x.id) ?? x;
    const claves = [...(Array.isArray(y.clavesCancelar) ? y.clavesCancelar : []), hash].slice(-MAX_CLAVES);
    guardarReservacion({ ...y, clavesCancelar: claves, avisos: { ...avisosDe(y), recordatorio: ahoraIso() } });
  }
  return enviados;
}
