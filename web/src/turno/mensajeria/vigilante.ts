// The background runner: a fixed list of tasks every minute, on the main register's window and in demo
// mode only, so each task runs once per installation; one tab per browser holds the lock.
import { esObjeto } from '../../comun/numeros';
import { ajuste } from '../../registro/ajustes';
import { funcionActiva } from '../../registro/funciones';
import { consultarTipoCambio } from '../../ajustes/tipoCambio';
import { cambiarAjustes } from '../../ajustes/acciones';
import { hayEscritorio } from '../../sincro/caja';
import { modoActual, transporteActivo, useRegistro } from '../../sincro/registro';
import { enviarRecordatorios } from '../clientes/correo';
import { revisarCorteAutomatico } from './corteAuto';
import { mandarCortesPorCorreo } from './reportes';

export const PRIMERA_PASADA_MS = 5_000;
export const PASADA_MS = 60_000;
export const RATE_VIGENTE_MS = 21_600_000;
export const CANDADO_VIGILANTE = 'velantro-vigilante';

/** The official dollar rate, at most every 6 hours; written on the settings as they are when it arrives. */
export async function actualizarTipoCambio(ahora: Date): Promise<void> {
  const r = useRegistro.getState().r;
  if (!r || !transporteActivo() || !funcionActiva(r, 'tipoCambio')) return;
  const oficial = ajuste(r.ajustes, 'tipoCambio').oficial as unknown;
  if (esObjeto(oficial) && typeof oficial.consultado === 'string') {
    const consultado = new Date(oficial.consultado).getTime();
    if (!Number.isNaN(consultado) && ahora.getTime() - consultado < RATE_VIGENTE_MS) return;
  }
  const nuevo = await consultarTipoCambio();
  if (!nuevo) return;
  cambiarAjustes((a) => {
    // Only `oficial` changes (no defaults merged in): the hub takes that member from the main register.
    a.tipoCambio = {
      ...(esObjeto(a.tipoCambio) ? a.tipoCambio : {}),
      oficial: { valor: Number(nuevo.valor), fecha: nuevo.fecha, consultado: ahora.toISOString() },
    };
  });
}

export interface Tarea {
  nombre: string;
  tarea: (ahora: Date) => Promise<void>;
}

export const TAREAS_VIGILANTE: readonly Tarea[] = Object.freeze([
  { nombre: 'recordatorios', tarea: async (ahora) => void (await enviarRecordatorios(ahora)) },
  { nombre: 'tipo-cambio', tarea: actualizarTipoCambio },
  { nombre: 'corte-automatico', tarea: revisarCorteAutomatico },
  { nombre: 'correos-cortes', tarea: mandarCortesPorCorreo },
]);

let corriendo = false;

/** One pass: skipped while another runs or without a register; a failing task does not stop the rest. */
export async function correrVigilante(
  ahora: Date = new Date(),
  tareas: readonly Tarea[] = TAREAS_VIGILANTE,
): Promise<void> {
  if (corriendo || !useRegistro.getState().r) return;
  corriendo = true;
  try {
    for (const t of tareas) {
      try {
        await t.tarea(ahora);
      } catch (e) {
        console.error('[vigilante]', t.nombre, e);
      }
    }
  } finally {
    corriendo = false;
  }
}

let iniciado = false;

/** Tests: a fresh page. */
export function olvidarVigilante(): void {
  iniciado = false;
  corriendo = false;
}

function temporizadores(): void {
  setTimeout(() => void correrVigilante(), PRIMERA_PASADA_MS);
  setInterval(() => void correrVigilante(), PASADA_MS);
}

/** Whether this page may run the tasks: the main register's own window, or demo mode. */
export function correVigilanteAqui(): boolean {
  const modo = modoActual();
  return modo === 'demo' || (modo === 'caja' && hayEscritorio());
}

/** Once per page. `sinEscritorio` lets the browser tests stand in for the desktop window. */
export function iniciarVigilante(opciones: { sinEscritorio?: boolean } = {}): boolean {
  if (iniciado) return true;
  if (!correVigilanteAqui() && !(opciones.sinEscritorio && modoActual() === 'caja')) return false;
  iniciado = true;
  const candados = (globalThis.navigator as Partial<Navigator> | undefined)?.locks;
  if (candados?.request) {
    // The callback never ends: the lock is held for the page's life and the next tab waits for it.
    void candados
      .request(CANDADO_VIGILANTE, () => {
        temporizadores();
        return new Promise<never>(() => {});
      })
      .catch(() => undefined);
  } else temporizadores();
  return true;
}
