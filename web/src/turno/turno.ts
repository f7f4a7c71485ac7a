// The shift's store actions: opening with the float, the preview cut, the close handed to the back end
// and mirrored here, the late count of an automatic cut and the expenses switch.
import { create } from 'zustand';
import { ahoraIso, nuevoId } from '../comun/ids';
import { num, textoDe } from '../comun/numeros';
import { armarCorte, type Corte } from '../cuentas/corte';
import { lista } from '../registro/tablas';
import type { Documento, Registro } from '../registro/tipos';
import { avisar } from '../marco/avisos';
import { registrarBitacora } from '../bitacora/bitacora';
import { dinero, mutar, registroActual } from '../acciones/comunes';
import { cerrarJornadasAbiertas } from '../piso/checador';
import {
  aplicar,
  empezarAccion,
  esperarEnvio,
  intentarRecuperar,
  modoActual,
  recargarRegistro,
  transporteActivo,
  useConexion,
  useRegistro,
  type Accion,
} from '../sincro/registro';
import { diferenciaCentavos, type CorteGuardado, type Declarado } from './cierre';

export const YA_ABIERTO = 'Ya hay un turno abierto';
export const FONDO_NEGATIVO = 'El fondo de caja no puede ser negativo';
export const PREFIJO_FALLO = '⚠ No se pudo cerrar el turno: ';
export const SIN_CAJA = 'No se alcanza la caja principal';
export const AUTO_SIN_CAJA = 'El corte automático lo hace la caja principal';
const SIN_RED_NUBE =
  '⚠ No se puede cerrar el turno sin internet. Espera a que vuelva y a que suban los cambios pendientes — no se pierde nada.';
const SIN_RED_CAJA =
  '⚠ No se puede cerrar el turno sin conexión con la caja principal. Espera a que vuelva y a que suban los cambios pendientes — no se pierde nada.';

/** The cut the tab shows over itself once a close ends (also one seen after its answer was lost). */
export const useCorteVisto = create<{ corte: CorteGuardado | null }>(() => ({ corte: null }));

interface CierreDelBackEnd {
  /** `sesion`: the session of whoever started the close, sent even if they left Administración since. */
  cerrarTurno?(corte: Corte, sesion?: string): Promise<{ corte?: Corte; error?: string }>;
  corteAutomatico?(corte: Corte, sesion?: string): Promise<{ corte?: Corte; error?: string }>;
}

export function abrirTurno(cajaInicial: number, abiertoPor: string): boolean {
  const r = registroActual();
  if (!r) return false;
  if (r.turno) {
    avisar(YA_ABIERTO);
    return false;
  }
  const fondo = num(cajaInicial);
  if (fondo < 0) {
    avisar(FONDO_NEGATIVO);
    return false;
  }
  mutar((x) => {
    x.turno = {
      id: nuevoId(),
      abierto: true,
      cajaInicial: fondo,
      abiertoPor,
      horaApertura: ahoraIso(),
      horaCierre: null,
      ordenSiguiente: 1,
      descontarGastos: true,
      ordenRapidoSiguiente: 1,
    };
  });
  registrarBitacora('turno', `Abrió el turno con fondo de caja de ${dinero(fondo)}`, {
    por: abiertoPor,
    datos: { fondo },
  });
  return true;
}

export function previoCorte(cerradoPor: string): Corte | null {
  const r = registroActual();
  return r?.turno ? armarCorte(r, cerradoPor) : null;
}

export function ponerDescontarGastos(valor: boolean): void {
  if (!registroActual()?.turno) return;
  mutar((x) => {
    if (x.turno) x.turno.descontarGastos = valor;
  });
}

function textoCierre(corte: CorteGuardado): string {
  let t = `Cerró el turno · venta ${dinero(corte.ventaTotal)}`;
  if (corte.declarado)
    t += ` · declarado ${dinero(corte.declarado.total)} (diferencia ${dinero(corte.diferencia ?? 0)})`;
  if (corte.automatico) t += ' · corte automático';
  return t;
}

function registrarCierre(corte: CorteGuardado, cerradoPor: string, turnoId: string): void {
  registrarBitacora('turno', textoCierre(corte), {
    por: cerradoPor,
    turnoId,
    datos: { corteId: corte.id, venta: num(corte.ventaTotal), diferencia: num(corte.diferencia) },
  });
}

/** The register once the back end (or the demo) took the close: the cut first, the shift's lists gone. */
function vaciarTurno(x: Registro, corte: CorteGuardado): void {
  x.cortes = [corte as unknown as Registro['cortes'][number], ...lista(x, 'cortes').filter((c) => c.id !== corte.id)];
  x.turno = null;
  x.pedidos = [];
  x.lineas = [];
  x.cuentas = [];
  x.eventos = [];
  x.checadas = [];
  x.mesas = lista(x, 'mesas')
    .filter((m) => m.guardada !== false)
    .map((m) => ({ ...m, abiertaPor: null }));
}

/** Worked days the close would end, built now on a copy and applied only once the close is taken. */
function jornadasDelCierre(r: Registro): Documento[] {
  const copia = structuredClone(r);
  const antes = new Map(lista(r, 'jornadas').map((j) => [j.id, JSON.stringify(j)]));
  cerrarJornadasAbiertas(copia);
  return lista(copia, 'jornadas').filter((j) => antes.get(j.id) !== JSON.stringify(j));
}

function ponerJornadas(jornadas: Documento[]): Promise<void> {
  if (!jornadas.length) return Promise.resolve();
  return aplicar((x) => {
    if (!Array.isArray(x.jornadas)) x.jornadas = [];
    for (const j of jornadas) {
      const i = x.jornadas.findIndex((y) => y?.id === j.id);
      if (i >= 0) x.jornadas[i] = j;
      else x.jornadas.push(j);
    }
  });
}

let vigilancia: (() => void) | null = null;

/**
 * The close went out and no answer came back: the hub may have taken it. When a reload shows the cut,
 * the close is logged and shown once; until then nothing local changes.
 */
function vigilarCorte(
  corte: CorteGuardado,
  cerradoPor: string,
  turnoId: string,
  jornadas: Documento[],
  como: Accion['como'],
): void {
  vigilancia?.();
  const revisar = (r: Registro | null): boolean => {
    const hallado = r ? lista(r, 'cortes').find((c) => c.id === corte.id) : undefined;
    if (!hallado) return false;
    vigilancia?.();
    vigilancia = null;
    como(() => {
      registrarCierre(hallado as CorteGuardado, cerradoPor, turnoId);
      void ponerJornadas(jornadas.filter((j) => !lista(r!, 'jornadas').some((x) => x.id === j.id)));
    });
    useCorteVisto.setState({ corte: hallado as CorteGuardado });
    return true;
  };
  vigilancia = useRegistro.subscribe((s) => void revisar(s.r));
  void recargarRegistro();
}

/** The close waits for the queue and the hub: what it writes afterwards goes as whoever started it, even
 * if they left Administración meanwhile. */
export function cerrarTurno(
  cerradoPor: string,
  declarado?: Declarado,
  opciones: { automatico?: boolean } = {},
): Promise<CorteGuardado | null> {
  const accion = empezarAccion();
  return cerrarComo(accion, cerradoPor, declarado, opciones).finally(() => accion.terminar());
}

async function cerrarComo(
  accion: Accion,
  cerradoPor: string,
  declarado: Declarado | undefined,
  opciones: { automatico?: boolean },
): Promise<CorteGuardado | null> {
  const t = transporteActivo() as (CierreDelBackEnd & ReturnType<typeof transporteActivo>) | null;
  const vacia = t ? await esperarEnvio(8_000) : true;
  const r = registroActual();
  if (!r?.turno) return null;
  if (t && (!vacia || !useConexion.getState().enLinea)) {
    avisar(modoActual() === 'nube' ? SIN_RED_NUBE : SIN_RED_CAJA);
    void intentarRecuperar();
    return null;
  }
  const turnoId = r.turno.id;
  if (lista(r, 'cuentas').some((c) => c.turnoId === turnoId && c.estatus === 'abierta')) return null;

  const jornadas = jornadasDelCierre(r);
  let corte: CorteGuardado = armarCorte(r, cerradoPor);
  if (opciones.automatico) corte.automatico = true;
  if (declarado) {
    corte.declarado = declarado;
    corte.diferencia = diferenciaCentavos(declarado.total, corte.ventaTotal);
    corte.diferenciaEfectivo = diferenciaCentavos(declarado.efectivoEnCaja, corte.efectivoEsperado);
  }

  if (t) {
    const entrega = opciones.automatico ? t.corteAutomatico?.bind(t) : t.cerrarTurno?.bind(t);
    const res = entrega
      ? await entrega(corte as Corte, accion.autor.sesion)
      : { error: opciones.automatico ? AUTO_SIN_CAJA : 'La caja no pudo cerrar el turno' };
    if (res.error !== undefined || !res.corte) {
      avisar(PREFIJO_FALLO + textoDe(res.error));
      if (res.error === SIN_CAJA) vigilarCorte(corte, cerradoPor, turnoId, jornadas, accion.como);
      return null;
    }
    corte = res.corte as CorteGuardado;
  }

  const tomado = corte;
  await accion.como(() => {
    registrarCierre(tomado, cerradoPor, turnoId);
    return ponerJornadas(jornadas);
  });
  const final = corte;
  await aplicar((x) => vaciarTurno(x, final), { sinNube: true });
  return final;
}

export const CORTE_NO_EXISTE = 'Ese corte no existe';
export const SOLO_AUTOMATICO = 'Solo se declara después un corte automático';
export const YA_DECLARADO = 'Ese corte ya tiene su dinero declarado';

export function declararTarde(corteId: string, declarado: Declarado, por: string): string | null {
  const r = registroActual();
  const corte = r ? (lista(r, 'cortes').find((c) => c.id === corteId) as CorteGuardado | undefined) : undefined;
  if (!r || !corte) return CORTE_NO_EXISTE;
  if (corte.automatico !== true || corte.declarado) return SOLO_AUTOMATICO;
  if ((r.declaraciones ?? []).some((d) => d?.corteId === corteId)) return YA_DECLARADO;
  const diferencia = diferenciaCentavos(declarado.total, corte.ventaTotal);
  const diferenciaEfectivo = diferenciaCentavos(declarado.efectivoEnCaja, corte.efectivoEsperado);
  mutar((x) => {
    if (!Array.isArray(x.declaraciones)) x.declaraciones = [];
    x.declaraciones.push({
      id: nuevoId(),
      corteId,
      fecha: ahoraIso(),
      por,
      declarado: declarado as unknown as Documento,
      diferencia,
      diferenciaEfectivo,
    });
  });
  const fecha = new Date(textoDe(corte.fecha)).toLocaleDateString('es-MX');
  registrarBitacora(
    'corte-auto',
    `Declaró el dinero contado del corte automático del ${fecha}: ${dinero(declarado.total)} (diferencia ${dinero(diferencia)})`,
    {
      por,
      datos: { corteId, diferencia },
    },
  );
  return null;
}

export const accionesTurno = Object.freeze({
  abrirTurno,
  previoCorte,
  cerrarTurno,
  declararTarde,
  ponerDescontarGastos,
});
