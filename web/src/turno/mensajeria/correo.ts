// Mail and WhatsApp notices: always sent by the main register's hub, which holds the keys and the rules;
// demo mode only records what would have gone out, the cloud refuses.
import { esObjeto, textoDe } from '../../comun/numeros';
import { ajuste } from '../../registro/ajustes';
import type { Registro } from '../../registro/tipos';
import { transporteActivo, useRegistro } from '../../sincro/registro';

export interface Adjunto {
  nombre: string;
  tipo: string;
  base64: string;
}

export interface Correo {
  para: string[];
  tipo: 'corte' | 'reservacion' | 'prueba';
  asunto: string;
  html: string;
  adjuntos?: Adjunto[];
}

export interface ResultadoEnvio {
  ok: boolean;
  error?: string;
  simulado?: boolean;
}

export type TipoAviso = 'reservacion' | 'recordatorio' | 'corte' | 'antifraude' | 'stock';

export const TIPOS_AVISO: readonly { tipo: TipoAviso; n: string; nota: string; a: 'cliente' | 'dueno' }[] =
  Object.freeze([
    {
      tipo: 'reservacion',
      n: 'Confirmación de reservación',
      nota: 'Al registrar la reservación · al cliente',
      a: 'cliente',
    },
    { tipo: 'recordatorio', n: 'Recordatorio de reservación', nota: 'Horas antes · al cliente', a: 'cliente' },
    { tipo: 'corte', n: 'Corte de caja', nota: 'Al cerrar el turno · al dueño', a: 'dueno' },
    { tipo: 'antifraude', n: 'Alertas antifraude', nota: 'Al pasar un umbral · al dueño', a: 'dueno' },
    { tipo: 'stock', n: 'Inventario bajo', nota: 'Insumos bajo el mínimo · al dueño', a: 'dueno' },
  ]);

export const CLAVE_CORREOS_DEMO = 'velantro-correos-demo';
export const CLAVE_WHATSAPP_DEMO = 'velantro-whatsapp-demo';
export const MAX_REGISTROS_DEMO = 200;

export const CORREO_EN_NUBE = 'Los correos los manda la caja principal';
export const WHATSAPP_EN_NUBE = 'Los avisos por WhatsApp los manda la caja principal';
export const WHATSAPP_INACTIVO = 'WhatsApp no está activo para ese aviso';

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** A value as HTML text: missing is empty. */
export function escaparHtml(valor: unknown): string {
  return (
    typeof valor === 'string' || typeof valor === 'number' || typeof valor === 'boolean' ? String(valor) : ''
  ).replace(/[&<>"']/g, (c) => ESCAPES[c]!);
}

/** The frame of every mail; `cuerpoHtml` is trusted HTML whose values the caller escaped. */
export function plantillaCorreo(negocio: unknown, titulo: unknown, cuerpoHtml: string): string {
  return (
    '<div style="font-family:-apple-system,Segoe UI,Roboto,sans-serif;max-width:560px;margin:0 auto;padding:24px;color:#1d1814;background:#faf7f1;border-radius:18px">' +
    `<p style="font-size:12px;letter-spacing:0.12em;text-transform:uppercase;color:#9a8d7e;margin:0 0 4px">${escaparHtml(negocio)}</p>` +
    `<h2 style="font-family:Georgia,serif;font-weight:600;font-size:24px;margin:0 0 14px">${escaparHtml(titulo)}</h2>` +
    cuerpoHtml +
    '<p style="font-size:11px;color:#9a8d7e;margin:26px 0 0">Enviado por Velantro</p>' +
    '</div>'
  );
}

export function whatsappDe(registro: Registro | null | undefined) {
  return ajuste(registro?.ajustes, 'mensajeria').whatsapp;
}

export function whatsappActivoPara(registro: Registro | null | undefined, tipo: string): boolean {
  const w = whatsappDe(registro);
  const avisos = esObjeto(w.avisos) ? w.avisos : {};
  const plantillas = esObjeto(w.plantillas) ? w.plantillas : {};
  return w.activo === true && avisos[tipo] === true && textoDe(plantillas[tipo]).trim() !== '';
}

/** 36 lower-case hex characters from 18 strong random bytes. */
export function claveCancelacion(): string {
  return [...crypto.getRandomValues(new Uint8Array(18))].map((b) => b.toString(16).padStart(2, '0')).join('');
}

function almacen(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function leerDemo(clave: string): Record<string, unknown>[] {
  try {
    const v = JSON.parse(almacen()?.getItem(clave) ?? '[]') as unknown;
    return Array.isArray(v) ? v.filter(esObjeto) : [];
  } catch {
    return [];
  }
}

function anotarDemo(clave: string, registro: Record<string, unknown>): void {
  try {
    almacen()?.setItem(clave, JSON.stringify([registro, ...leerDemo(clave)].slice(0, MAX_REGISTROS_DEMO)));
  } catch {
    // without storage the demo keeps no record
  }
}

type EnvioCaja = (cuerpo: unknown) => Promise<{ ok?: boolean; error?: string }>;
type ConEnvios = { correo?: EnvioCaja; whatsapp?: EnvioCaja };

async function porLaCaja(envio: EnvioCaja, cuerpo: unknown, defecto: string): Promise<ResultadoEnvio> {
  try {
    const r = await envio(cuerpo);
    return r.ok === true ? { ok: true } : { ok: false, error: textoDe(r.error) || defecto };
  } catch {
    return { ok: false, error: defecto };
  }
}

export async function mandarCorreo(correo: Correo): Promise<ResultadoEnvio> {
  const t = transporteActivo() as ConEnvios | null;
  if (t) {
    if (typeof t.correo !== 'function') return { ok: false, error: CORREO_EN_NUBE };
    return porLaCaja(t.correo.bind(t), correo, 'No se pudo mandar el correo');
  }
  anotarDemo(CLAVE_CORREOS_DEMO, {
    ...correo,
    adjuntos: (correo.adjuntos ?? []).map((a) => ({
      nombre: a.nombre,
      tipo: a.tipo,
      bytes: Math.round(a.base64.length * 0.75),
    })),
    hora: new Date().toISOString(),
  });
  return { ok: true, simulado: true };
}

/** A reservation mail the hub writes itself from the stored reservation (a session without the administrator right). */
export async function mandarCorreoDeReservacion(cuerpo: {
  reservacionId: string;
  idioma: string;
  clave: string;
}): Promise<ResultadoEnvio> {
  const t = transporteActivo() as ConEnvios | null;
  if (typeof t?.correo !== 'function') return { ok: false, error: CORREO_EN_NUBE };
  return porLaCaja(t.correo.bind(t), { tipo: 'reservacion', ...cuerpo }, 'No se pudo mandar el correo');
}

export async function mandarWhatsapp(tipo: string, para: string, parametros: string[]): Promise<ResultadoEnvio> {
  const t = transporteActivo() as ConEnvios | null;
  if (t) {
    if (typeof t.whatsapp !== 'function') return { ok: false, error: WHATSAPP_EN_NUBE };
    return porLaCaja(t.whatsapp.bind(t), { para, tipo, parametros }, 'No se pudo mandar el WhatsApp');
  }
  const r = useRegistro.getState().r;
  if (r && tipo !== 'prueba' && !whatsappActivoPara(r, tipo)) return { ok: false, error: WHATSAPP_INACTIVO };
  const plantillas = whatsappDe(r).plantillas as Record<string, unknown>;
  anotarDemo(CLAVE_WHATSAPP_DEMO, {
    tipo,
    para,
    parametros,
    plantilla: tipo === 'prueba' ? 'hello_world' : textoDe(plantillas[tipo]),
    hora: new Date().toISOString(),
  });
  return { ok: true, simulado: true };
}
