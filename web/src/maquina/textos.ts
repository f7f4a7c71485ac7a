// The machine room's status lines, computed apart from the cards so each one can be checked by itself.
import { esObjeto } from '../comun/numeros';
import type { Registro } from '../registro/tipos';
import type { InfoHub } from '../aparatos/caja';

export const TEXTOS_ACTUALIZACION: Record<string, string> = {
  'no-disponible': 'Las actualizaciones solo funcionan en el programa instalado.',
  'sin-revisar': 'Revisará si hay versión nueva en un momento.',
  buscando: 'Buscando versión nueva…',
  'al-dia': '✓ Tienes la versión más nueva.',
  disponible: 'Hay una versión nueva lista para instalar.',
  'esperando-turno': 'Hay versión nueva: se instalará sola en cuanto se cierre el turno.',
  descargando: 'Descargando la versión nueva…',
  instalando: 'Instalando… la caja se reinicia sola en un minuto.',
  error: 'No se pudo revisar o instalar la actualización.',
};

export interface EstadoActualizacion {
  estado?: string;
  version?: string;
  versionNueva?: string | null;
  progreso?: number | null;
  ultimaRevision?: number | null;
  error?: string | null;
  notas?: string | null;
  actualizarSolo?: boolean;
  turnoAbierto?: boolean;
}

const OCUPADOS = new Set(['buscando', 'descargando', 'instalando']);

export function actualizacionOcupada(e: EstadoActualizacion): boolean {
  return OCUPADOS.has(e.estado ?? '');
}

/** "revisado hace …" for a check at `ultima` (ms) seen at `ahora`. */
export function revisadoHace(ultima: number, ahora: number): string {
  const min = Math.max(0, ahora - ultima) / 60_000;
  if (min < 1) return 'un momento';
  if (min < 60) return `${Math.floor(min)} min`;
  return `${Math.round(min / 60)} h`;
}

/** The state line in its pieces (each one its own text for the translation): the state's text, the
 * download's progress, and when the last check was. */
export function partesActualizacion(
  e: EstadoActualizacion,
  ahora: number = Date.now(),
): { texto: string; progreso: string; revisado: string } {
  const estado = e.estado ?? '';
  return {
    texto: TEXTOS_ACTUALIZACION[estado] ?? estado,
    progreso: estado === 'descargando' && typeof e.progreso === 'number' ? ` ${e.progreso}%` : '',
    revisado:
      !actualizacionOcupada(e) && typeof e.ultimaRevision === 'number' && e.ultimaRevision > 0
        ? ` · revisado hace ${revisadoHace(e.ultimaRevision, ahora)}`
        : '',
  };
}

export function lineaActualizacion(e: EstadoActualizacion, ahora: number = Date.now()): string {
  const p = partesActualizacion(e, ahora);
  return p.texto + p.progreso + p.revisado;
}

export function hayVersionNueva(e: EstadoActualizacion): boolean {
  return !!e.versionNueva && e.versionNueva !== e.version;
}

/** Card 4's line: what the scheduled backups really do, or that they are off. */
export function textoRespaldoAutomatico(r: Pick<Registro, 'ajustes'> | null): string {
  const a = r?.ajustes;
  const funciones = esObjeto(a?.funciones) ? a.funciones : {};
  if (funciones.respaldoProgramado !== true)
    return 'Apagado: enciéndelo en Funciones → «Respaldo automático programado».';
  const rp = esObjeto(a?.respaldoProg) ? a.respaldoProg : {};
  const cadaHoras = typeof rp.cadaHoras === 'number' ? rp.cadaHoras : 6;
  const conservar = typeof rp.conservar === 'number' ? rp.conservar : 30;
  return `Cada ${cadaHoras} h la caja guarda un archivo con TODA la información (se conservan los últimos ${conservar}).`;
}

/** The cloud's status line of /api/info, and its last error (first 140 characters) apart. */
export function textoNube(nube: InfoHub['nube'] | undefined): { texto: string; error: string } {
  if (!nube?.configurada) return { texto: 'Sin nube', error: '' };
  const n = nube.pendientes ?? 0;
  return {
    texto: nube.enLinea ? `☁️ Conectada · ${n} cambio(s) por subir` : `⚠ Sin internet · ${n} cambio(s) esperando`,
    error: nube.error ? nube.error.slice(0, 140) : '',
  };
}

export interface EstadoPanel {
  activo?: boolean;
  enlace?: string | null;
  error?: string | null;
  mirando?: boolean;
  tieneCodigo?: boolean;
  ultimoEnvio?: number | null;
}

/** The owner's panel status: an error, else when it was last sent (and whether the owner watches). */
export function textoPanel(p: EstadoPanel, ahora: number = Date.now()): { texto: string; error: boolean } {
  if (p.error) return { texto: `⚠ ${p.error.slice(0, 140)}`, error: true };
  if (!p.activo) return { texto: 'Apagado', error: false };
  if (!p.ultimoEnvio) return { texto: 'Conectando…', error: false };
  const s = Math.max(0, Math.round((ahora - p.ultimoEnvio) / 1000));
  const hace = s < 60 ? `📡 Enviado hace ${s} s` : `📡 Enviado hace ${Math.round(s / 60)} min`;
  return { texto: p.mirando ? `${hace} · el dueño lo está viendo` : hace, error: false };
}
