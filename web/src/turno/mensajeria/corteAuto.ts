// The automatic shift close: its target time, the warning (banner, log, one mail), the postponement and
// the close itself once every account is charged.
import { create } from 'zustand';
import { esObjeto, listaDe, textoDe } from '../../comun/numeros';
import { ajuste } from '../../registro/ajustes';
import { funcionActiva } from '../../registro/funciones';
import { registrarBitacora } from '../../bitacora/bitacora';
import { useRegistro } from '../../sincro/registro';
import { cerrarTurno } from '../turno';
import { escaparHtml, mandarCorreo, plantillaCorreo } from './correo';

export const CLAVE_CORTE_AUTO = 'velantro-corte-auto';
export const AVISO_ABIERTAS_MS = 900_000;
const POR = 'Caja principal';

export interface EstadoCorteAuto {
  turnoId: string;
  avisado: string | null;
  posponerHasta: string | null;
  ultimoAvisoAbiertas: string | null;
}

export const useAvisoCorte = create<{ aviso: { hora: string; cuentasAbiertas: number } | null }>(() => ({
  aviso: null,
}));

/** Also kept here: without browser storage the warning still goes out once. */
let enMemoria: EstadoCorteAuto | null = null;

/** Tests: a fresh page. */
export function olvidarEstadoCorte(): void {
  enMemoria = null;
}

export function leerEstadoCorte(turnoId: string): EstadoCorteAuto {
  let guardado: unknown = null;
  try {
    guardado = JSON.parse(globalThis.localStorage?.getItem(CLAVE_CORTE_AUTO) ?? 'null');
  } catch {
    guardado = null;
  }
  if (esObjeto(guardado) && guardado.turnoId === turnoId) {
    const t = (k: string) => (typeof guardado[k] === 'string' ? (guardado[k] as string) : null);
    return {
      turnoId,
      avisado: t('avisado'),
      posponerHasta: t('posponerHasta'),
      ultimoAvisoAbiertas: t('ultimoAvisoAbiertas'),
    };
  }
  if (enMemoria?.turnoId === turnoId) return { ...enMemoria };
  return { turnoId, avisado: null, posponerHasta: null, ultimoAvisoAbiertas: null };
}

function guardarEstado(e: EstadoCorteAuto | null): void {
  enMemoria = e ? { ...e } : null;
  try {
    if (e) globalThis.localStorage?.setItem(CLAVE_CORTE_AUTO, JSON.stringify(e));
    else globalThis.localStorage?.removeItem(CLAVE_CORTE_AUTO);
  } catch {
    // the page's memory keeps it
  }
}

const dos = (n: number) => String(n).padStart(2, '0');
export const horaMinuto = (d: Date) => `${dos(d.getHours())}:${dos(d.getMinutes())}`;

/** "HH:MM" with 00–23 and 00–59; anything else is unreadable. */
export function leerHora(texto: unknown): [number, number] | null {
  const m = /^(\d{2}):(\d{2})$/.exec(textoDe(texto).trim());
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  return h <= 23 && min <= 59 ? [h, min] : null;
}

/** When the open shift closes by itself; null without one, with the feature off or an unreadable hour. */
export function horaCorteAutomatico(): Date | null {
  const r = useRegistro.getState().r;
  const turno = r?.turno;
  if (!r || !turno || !funcionActiva(r, 'corteAutomatico')) return null;
  const hm = leerHora(ajuste(r.ajustes, 'corteAuto').hora);
  const apertura = new Date(textoDe(turno.horaApertura));
  if (!hm || Number.isNaN(apertura.getTime())) return null;
  const minimo = new Date(apertura.getTime() + 60 * 60_000);
  let objetivo = new Date(minimo.getFullYear(), minimo.getMonth(), minimo.getDate(), hm[0], hm[1], 0, 0);
  if (objetivo.getTime() < minimo.getTime())
    objetivo = new Date(minimo.getFullYear(), minimo.getMonth(), minimo.getDate() + 1, hm[0], hm[1], 0, 0);
  const pospuesto = leerEstadoCorte(turno.id).posponerHasta;
  const p = pospuesto ? new Date(pospuesto) : null;
  return p && !Number.isNaN(p.getTime()) && p.getTime() > objetivo.getTime() ? p : objetivo;
}

const cuentas = (n: number) => `${n} cuenta(s)`;

function nombreNegocio(): string {
  const negocio = useRegistro.getState().r?.ajustes.negocio as { nombreComercial?: unknown } | undefined;
  return textoDe(negocio?.nombreComercial).trim() || 'Tu restaurante';
}

function correoDeAviso(hora: string, apertura: string, n: number): void {
  const r = useRegistro.getState().r;
  const para = listaDe(ajuste(r?.ajustes, 'correos').destinatarios)
    .map((d) => textoDe(d).trim())
    .filter(Boolean);
  if (!para.length) return;
  let cuerpo = `<p>El turno abierto desde las <b>${escaparHtml(apertura)}</b> se cerrará solo a las <b>${escaparHtml(hora)}</b>.</p>`;
  if (n > 0) cuerpo += `<p>Hay <b>${n}</b> cuenta(s) abiertas: el corte espera a que se cobren.</p>`;
  cuerpo +=
    '<p>Si todavía no quieres cerrar, pospónlo desde la pantalla de la caja principal. El dinero contado lo declaras después en Administración → Turno y Caja.</p>';
  void mandarCorreo({
    para,
    tipo: 'corte',
    asunto: `⏰ El turno se cierra solo a las ${hora}`,
    html: plantillaCorreo(nombreNegocio(), 'Corte automático', cuerpo),
  }).catch(() => undefined);
}

export async function revisarCorteAutomatico(ahora: Date): Promise<void> {
  const r = useRegistro.getState().r;
  const turno = r?.turno;
  const objetivo = horaCorteAutomatico();
  if (!r || !turno || !objetivo) {
    useAvisoCorte.setState({ aviso: null });
    return;
  }
  const { avisoMin } = ajuste(r.ajustes, 'corteAuto');
  const t = ahora.getTime();
  if (t < objetivo.getTime() - (Number(avisoMin) || 0) * 60_000) {
    useAvisoCorte.setState({ aviso: null });
    return;
  }
  const n = listaDe(r.cuentas).filter((c) => esObjeto(c) && c.turnoId === turno.id && c.estatus === 'abierta').length;
  const hora = horaMinuto(objetivo);
  const previo = useAvisoCorte.getState().aviso;
  if (previo?.hora !== hora || previo.cuentasAbiertas !== n)
    useAvisoCorte.setState({ aviso: { hora, cuentasAbiertas: n } });
  const estado = leerEstadoCorte(turno.id);
  if (!estado.avisado) {
    guardarEstado({ ...estado, avisado: ahora.toISOString() });
    registrarBitacora(
      'corte-auto',
      `Aviso: el turno se cierra solo a las ${hora}${n > 0 ? ` (hay ${cuentas(n)} abiertas)` : ''}`,
      { por: POR },
    );
    correoDeAviso(hora, horaMinuto(new Date(textoDe(turno.horaApertura))), n);
  }
  if (t < objetivo.getTime()) return;
  if (n > 0) {
    const e = leerEstadoCorte(turno.id);
    const ultimo = e.ultimoAvisoAbiertas ? new Date(e.ultimoAvisoAbiertas).getTime() : NaN;
    if (Number.isNaN(ultimo) || t - ultimo >= AVISO_ABIERTAS_MS) {
      guardarEstado({ ...e, ultimoAvisoAbiertas: ahora.toISOString() });
      registrarBitacora(
        'corte-auto',
        `No se pudo hacer el corte automático: hay ${cuentas(n)} abiertas. Se vuelve a intentar.`,
        { por: POR },
      );
    }
    return;
  }
  const corte = await cerrarTurno('Corte automático', undefined, { automatico: true });
  if (corte) {
    useAvisoCorte.setState({ aviso: null });
    guardarEstado(null);
  }
}

/** Moves the close `minutos` past the later of its target and now; the warning comes again before it. */
export function posponerCorte(minutos = 60, ahora: Date = new Date()): void {
  const turno = useRegistro.getState().r?.turno;
  const objetivo = horaCorteAutomatico();
  if (!turno || !objetivo) return;
  const nueva = new Date(Math.max(objetivo.getTime(), ahora.getTime()) + minutos * 60_000);
  guardarEstado({ ...leerEstadoCorte(turno.id), posponerHasta: nueva.toISOString(), avisado: null });
  useAvisoCorte.setState({ aviso: null });
  registrarBitacora('corte-auto', `Pospuso el corte automático a las ${horaMinuto(nueva)}`);
}
