// The append-only log: how the page writes and reads entries in every mode, the anti-fraud rules with
// their overrides, and the page's own check in demo mode (with a back end the hub runs the rules).
import { ahoraIso, nuevoId } from '../comun/ids';
import { esObjeto, listaDe, miembro, textoDe } from '../comun/numeros';
import { ajuste } from '../registro/ajustes';
import { funcionActiva } from '../registro/funciones';
import type { Documento, Registro } from '../registro/tipos';
import { avisar } from '../marco/avisos';
import { alEntrar, encolarOperaciones, transporteActivo, useRegistro, useSesion } from '../sincro/registro';

export interface EntradaBitacora {
  id: string;
  hora: string;
  por: string;
  tipo: string;
  texto: string;
  turnoId: string | null;
  datos?: Record<string, unknown>;
  [otro: string]: unknown;
}

export const TIPOS_BITACORA: Readonly<Record<string, { label: string; emoji: string }>> = Object.freeze({
  cancelacion: { label: 'Cancelaciones', emoji: '✖️' },
  descuento: { label: 'Descuentos', emoji: '🏷️' },
  reapertura: { label: 'Reaperturas', emoji: '↩️' },
  'cambio-pago': { label: 'Cambios de pago', emoji: '🔁' },
  pago: { label: 'Cobros', emoji: '💳' },
  traspaso: { label: 'Traspasos', emoji: '📦' },
  'cambio-precio': { label: 'Cambios de precio', emoji: '💲' },
  'entrada-admin': { label: 'Entradas a Administración', emoji: '🔐' },
  turno: { label: 'Turnos', emoji: '🌅' },
  gasto: { label: 'Gastos', emoji: '💸' },
  inventario: { label: 'Inventario', emoji: '🗂️' },
  catalogo: { label: 'Catálogo', emoji: '📖' },
  personal: { label: 'Personal', emoji: '👥' },
  ajustes: { label: 'Configuración', emoji: '⚙️' },
  compra: { label: 'Compras', emoji: '🚚' },
  produccion: { label: 'Producción', emoji: '🥣' },
  reservacion: { label: 'Reservaciones', emoji: '📅' },
  cliente: { label: 'Clientes', emoji: '🧑' },
  alerta: { label: 'Alertas antifraude', emoji: '⚠️' },
  'juntar-dividir': { label: 'Juntar / dividir', emoji: '🔀' },
  mesa: { label: 'Mesas', emoji: '🪑' },
  correo: { label: 'Correos', emoji: '✉️' },
  recall: { label: 'Órdenes recuperadas', emoji: '⟲' },
  'corte-auto': { label: 'Corte automático', emoji: '⏰' },
  otro: { label: 'Otros', emoji: '•' },
});

/** Label and emoji of a type; an unknown one shows its own key and "•". */
export function tipoBitacora(tipo: string): { label: string; emoji: string } {
  return Object.hasOwn(TIPOS_BITACORA, tipo) ? TIPOS_BITACORA[tipo]! : { label: tipo, emoji: '•' };
}

export interface ReglaAntifraude {
  tipo: string;
  nombre: string;
  /** The entry type it counts. */
  bitacora: string;
  umbral: number;
  /** 0: within the open shift. */
  minutos: number;
  porcentajeMin: number | null;
  activa: boolean;
}

export const REGLAS_ANTIFRAUDE: readonly Readonly<ReglaAntifraude>[] = Object.freeze([
  {
    tipo: 'cancelaciones',
    nombre: 'Cancelaciones del mismo usuario',
    bitacora: 'cancelacion',
    umbral: 3,
    minutos: 30,
    porcentajeMin: null,
    activa: true,
  },
  {
    tipo: 'descuentos',
    nombre: 'Descuentos grandes',
    bitacora: 'descuento',
    umbral: 2,
    minutos: 0,
    porcentajeMin: 20,
    activa: true,
  },
  {
    tipo: 'reaperturas',
    nombre: 'Cuentas reabiertas',
    bitacora: 'reapertura',
    umbral: 1,
    minutos: 0,
    porcentajeMin: null,
    activa: true,
  },
  {
    tipo: 'cambiosPago',
    nombre: 'Cambios de método de pago',
    bitacora: 'cambio-pago',
    umbral: 2,
    minutos: 0,
    porcentajeMin: null,
    activa: true,
  },
]);

const finito = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** The rules of a register: the defaults with the settings' overrides, read as the hub reads them
 * (a threshold below 1 is 1, minutes below 1 mean the whole shift). */
export function reglasAntifraude(registro: Pick<Registro, 'ajustes'> | null | undefined): ReglaAntifraude[] {
  const overrides = listaDe(ajuste(registro?.ajustes, 'antifraude').reglas).filter(esObjeto);
  return REGLAS_ANTIFRAUDE.map((d) => {
    const o = overrides.find((x) => x.tipo === d.tipo);
    const umbral = finito(o?.umbral) ? o.umbral : d.umbral;
    const minutos = finito(o?.minutos) ? o.minutos : d.minutos;
    const porcentajeMin = finito(o?.porcentajeMin) ? o.porcentajeMin : d.porcentajeMin;
    return {
      ...d,
      activa: o ? o.activa !== false : true,
      umbral: Math.max(1, umbral),
      minutos: minutos < 1 ? 0 : minutos,
      porcentajeMin,
    };
  });
}

export function cuentaParaRegla(
  regla: Pick<ReglaAntifraude, 'tipo' | 'bitacora' | 'porcentajeMin'>,
  entrada: Pick<EntradaBitacora, 'tipo' | 'datos'>,
): boolean {
  if (entrada?.tipo !== regla.bitacora) return false;
  if (regla.tipo === 'descuentos' && finito(regla.porcentajeMin)) {
    const p = miembro(entrada.datos, 'porcentaje');
    return (finito(p) ? p : 0) >= regla.porcentajeMin;
  }
  return true;
}

export const MAX_TEXTO = 500;
const grafemas = new Intl.Segmenter('es', { granularity: 'grapheme' });

/** The first `max` code points, never cutting through an emoji or a letter with its marks. */
export function cortarTexto(texto: string, max = MAX_TEXTO): string {
  if (texto.length <= max) return texto;
  let n = 0;
  let salida = '';
  for (const { segment } of grafemas.segment(texto)) {
    let c = 0;
    for (const _ of segment) c++;
    if (n + c > max) break;
    salida += segment;
    n += c;
  }
  return salida;
}

export const CLAVE_BITACORA_DEMO = 'velantro-bitacora-v1';
export const MAX_DEMO = 20_000;
export const MAX_MEMORIA = 500;
export const LIMITE_LECTURA = 5_000;

/** Entries written on this page, newest first, shown before they reach the back end. */
let memoria: EntradaBitacora[] = [];

export function memoriaDeLaPagina(): readonly EntradaBitacora[] {
  return memoria;
}
/** Tests: a fresh page. */
export function olvidarMemoria(): void {
  memoria = [];
}

export function quienEs(): string {
  const nombre = textoDe(useSesion.getState().empleado?.nombre).trim();
  return nombre || 'Sistema';
}

function leerDemo(): EntradaBitacora[] | null {
  try {
    const v = JSON.parse(globalThis.localStorage?.getItem(CLAVE_BITACORA_DEMO) ?? '[]') as unknown;
    return Array.isArray(v) ? (v.filter(esObjeto) as EntradaBitacora[]) : [];
  } catch {
    return null;
  }
}

function guardarDemo(entradas: EntradaBitacora[]): void {
  try {
    globalThis.localStorage?.setItem(CLAVE_BITACORA_DEMO, JSON.stringify(entradas.slice(0, MAX_DEMO)));
  } catch {
    // demo storage errors lose the entry
  }
}

/** Queue writes still running (tests and the bench wait for them). */
const enCurso = new Set<Promise<unknown>>();
export function seguir(p: Promise<unknown>): void {
  const q = p.catch(() => undefined).finally(() => enCurso.delete(q));
  enCurso.add(q);
}
export async function trabajoEnCurso(): Promise<void> {
  while (enCurso.size) await Promise.all([...enCurso]);
}

export interface OpcionesBitacora {
  por?: string;
  datos?: Record<string, unknown>;
  /** The shift the entry belongs to, when it is no longer the open one (a close seen after its answer was lost). */
  turnoId?: string | null;
}

export function registrarBitacora(tipo: string, texto: string, opciones: OpcionesBitacora = {}): EntradaBitacora {
  const r = useRegistro.getState().r;
  const entrada: EntradaBitacora = {
    id: `b-${nuevoId()}${nuevoId()}`,
    hora: ahoraIso(),
    por: opciones.por?.trim() ? opciones.por : quienEs(),
    tipo,
    texto: cortarTexto(String(texto ?? '')),
    turnoId: opciones.turnoId !== undefined ? opciones.turnoId : (r?.turno?.id ?? null),
  };
  if (opciones.datos) entrada.datos = opciones.datos;
  if (transporteActivo()) {
    memoria = [entrada, ...memoria].slice(0, MAX_MEMORIA);
    seguir(
      encolarOperaciones([
        { tabla: 'bitacora', tipo: 'upsert', filas: [{ id: entrada.id, datos: entrada as unknown as Documento }] },
      ]),
    );
    return entrada;
  }
  guardarDemo([entrada, ...(leerDemo() ?? [])]);
  if (r) revisarAntifraude(r, entrada);
  return entrada;
}

/** The page's own anti-fraud check, demo only: one alert per rule, person and window. */
function revisarAntifraude(r: Registro, entrada: EntradaBitacora): void {
  if (entrada.tipo === 'alerta' || !funcionActiva(r, 'antifraude')) return;
  const guardadas = leerDemo();
  if (!guardadas) return;
  for (const regla of reglasAntifraude(r)) {
    if (!regla.activa || !cuentaParaRegla(regla, entrada)) continue;
    const porTurno = regla.minutos <= 0;
    const desde = porTurno
      ? textoDe(r.turno?.horaApertura)
      : new Date(Date.now() - regla.minutos * 60_000).toISOString();
    const n = guardadas.filter(
      (e) =>
        cuentaParaRegla(regla, e) &&
        e.por === entrada.por &&
        textoDe(e.hora) >= desde &&
        (!porTurno || e.turnoId === entrada.turnoId),
    ).length;
    if (n < regla.umbral) continue;
    const yaAvisada = guardadas.some(
      (e) =>
        e.tipo === 'alerta' &&
        miembro(e.datos, 'regla') === regla.tipo &&
        miembro(e.datos, 'de') === entrada.por &&
        textoDe(e.hora) >= desde,
    );
    if (yaAvisada) continue;
    const donde = porTurno ? 'en el turno' : `en ${regla.minutos} min`;
    registrarBitacora('alerta', `⚠ ${regla.nombre}: ${entrada.por} lleva ${n} ${donde}`, {
      por: 'Antifraude',
      datos: { regla: regla.tipo, de: entrada.por, n },
    });
    avisar(`⚠ Antifraude: ${regla.nombre} — ${entrada.por} (${n})`);
  }
}

export interface FiltroBitacora {
  desde?: string;
  hasta?: string;
  tipo?: string;
  por?: string;
  texto?: string;
  limite?: number;
}

export async function leerBitacora(filtro: FiltroBitacora = {}): Promise<EntradaBitacora[]> {
  const t = transporteActivo();
  let entradas: EntradaBitacora[];
  if (!t) entradas = leerDemo() ?? [];
  else {
    let remotas: unknown[] | null = null;
    try {
      remotas = t.bitacora ? await t.bitacora({ ...filtro }) : null;
    } catch {
      remotas = null;
    }
    if (!remotas) entradas = [...memoria];
    else {
      const vistas = remotas.filter(esObjeto) as EntradaBitacora[];
      const ids = new Set(vistas.map((e) => e.id));
      entradas = [...vistas, ...memoria.filter((e) => !ids.has(e.id))];
    }
  }
  const texto = filtro.texto ? filtro.texto.toLowerCase() : '';
  const elegidas = entradas.filter((e) => {
    const hora = textoDe(e.hora);
    if (filtro.desde && hora < filtro.desde) return false;
    if (filtro.hasta && hora > filtro.hasta) return false;
    if (filtro.tipo && e.tipo !== filtro.tipo) return false;
    if (filtro.por && e.por !== filtro.por) return false;
    if (texto && !textoDe(e.texto).toLowerCase().includes(texto) && !textoDe(e.por).toLowerCase().includes(texto))
      return false;
    return true;
  });
  elegidas.sort((a, b) => (textoDe(a.hora) < textoDe(b.hora) ? 1 : textoDe(a.hora) > textoDe(b.hora) ? -1 : 0));
  return elegidas.slice(0, filtro.limite && filtro.limite > 0 ? filtro.limite : LIMITE_LECTURA);
}

// Every entry to Administración leaves its line, whoever opened the door.
alEntrar((empleado, zona) => {
  if (zona !== 'admin') return;
  const nombre = textoDe(empleado.nombre);
  registrarBitacora('entrada-admin', `${nombre} entró a Administración`, { por: nombre });
});
