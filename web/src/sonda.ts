// Only in the browser-test build (`vite build --mode e2e`): a read-only probe of this tab's state,
// `window.__velantro`, a heartbeat every 2 s that shows the page's event loop still runs, and
// `window.__velantroMandos`, the store commands a screen's button would call (the tests drive the page
// through them where no screen exists yet). Never part of the production build.
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { acciones } from './acciones/acciones';
import { autorizar } from './acceso/codigos';
import { leerBitacora, trabajoEnCurso, type FiltroBitacora } from './bitacora/bitacora';
import { PestanaBitacora } from './bitacora/PestanaBitacora';
import type { Documento, Registro } from './registro/tipos';
import { cambiarIdioma, traducirTexto, type Idioma } from './marco/idioma';
import { useFalloProvocado } from './marco/LimiteError';
import { estadoAudio, sonarAviso } from './marco/sonido';
import { prepararImagen } from './sincro/imagenes';
import {
  aplicar,
  colaDeLaPestana,
  de,
  entrar,
  esperarEnvio,
  intentarRecuperar,
  ir,
  pestana,
  recargarRegistro,
  restablecerDemo,
  salir,
  transporteActivo,
  useConexion,
  useRegistro,
  useSesion,
} from './sincro/registro';
import type { ClienteNube } from './sincro/nube';
import type { Operacion } from './sincro/ops';
import { guardarSesion, leerSesiones, tokenDeZona } from './sincro/sesiones';
import { correrVigilante, iniciarVigilante } from './turno/mensajeria/vigilante';

export const LATIDO_SONDA_MS = 2_000;

/** A copy: nothing read through the probe can change the page. */
function copia<T>(v: T): T {
  return v === undefined ? v : (JSON.parse(JSON.stringify(v)) as T);
}

let latidos = 0;
let ultimoLatido = Date.now();
setInterval(() => {
  latidos++;
  ultimoLatido = Date.now();
}, LATIDO_SONDA_MS);

// Every toast this tab showed, with each text it had (the Spanish one, then the overlay's translation):
// a toast lasts 2.4 s, and a busy machine's test may only look once it has gone.
const avisosVistos = new Map<Element, string[]>();
new MutationObserver(() => {
  for (const nodo of document.querySelectorAll('.aviso[role=status]')) {
    let textos = avisosVistos.get(nodo);
    if (!textos) avisosVistos.set(nodo, (textos = []));
    const texto = (nodo.textContent ?? '').replace(/\s+/g, ' ').trim();
    if (texto && textos.at(-1) !== texto) textos.push(texto);
  }
}).observe(document, { subtree: true, childList: true, characterData: true });

const sonda = Object.freeze({
  de,
  pestana,
  registro: () => copia(useRegistro.getState().r),
  estado: () => {
    const { listo, conectado, modo, errorNube } = useRegistro.getState();
    return { listo, conectado, modo, errorNube };
  },
  conexion: () => copia(useConexion.getState()),
  sesion: () => {
    const { empleado, zonaActiva, pantalla } = useSesion.getState();
    return copia({ empleadoId: (empleado?.id as string | undefined) ?? null, zonaActiva, pantalla });
  },
  sesiones: () => copia(leerSesiones()),
  cola: async () => copia((await colaDeLaPestana()?.colaActual()) ?? []),
  latido: () => ({ latidos, ultimo: ultimoLatido }),
  audio: () => estadoAudio(),
  /** The toasts since this tab loaded, oldest first; `carga` tells one load of the tab from the next. */
  avisos: () => ({ carga: performance.timeOrigin, vistos: copia([...avisosVistos.values()]) }),
});

const mandos = Object.freeze({
  aplicar: (cambio: (r: Registro) => void, opciones?: Parameters<typeof aplicar>[1]) => aplicar(cambio, opciones),
  /** A zone login as the code screen ends it: the hub's session stored, then the zone entered. */
  entrarConSesion: (empleadoId: string, zona: string, token: string, hasta: number) => {
    const empleado = useRegistro.getState().r?.empleados.find((e: Documento) => e.id === empleadoId);
    if (!empleado) throw new Error(`sin empleado ${empleadoId}`);
    guardarSesion(zona, empleadoId, token, hasta);
    entrar(empleado, zona);
  },
  salir,
  /** The screen a button would show. */
  ir: (pantalla: Parameters<typeof ir>[0]) => ir(pantalla),
  /** The language as the selector sets it; resolves once the page is translated. */
  idioma: (idioma: Idioma) => cambiarIdioma(idioma),
  /** A Spanish text as the chosen language shows it (null: no translation). */
  traducir: (texto: string) => traducirTexto(texto) ?? null,
  /** That screen (its descriptor name) or dialog (its title) throws on its next render; null ends it. */
  fallarAlDibujar: (nombre: string | null) => useFalloProvocado.setState({ nombre }),
  intentarRecuperar,
  esperarEnvio,
  recargarRegistro,
  restablecerDemo,
  /** As a picture field does: in cloud mode uploaded to the project's bucket. */
  prepararImagen: (archivo: Blob, tipo: string) =>
    prepararImagen(archivo, tipo, (transporteActivo() as { cliente?: ClienteNube } | null)?.cliente ?? null),
  /** A floor action as its button calls it; resolves with its answer once its changes are queued. */
  accion: async <K extends keyof typeof acciones>(nombre: K, ...args: Parameters<(typeof acciones)[K]>) => {
    const f = acciones[nombre] as (...a: unknown[]) => unknown;
    const resultado = await f(...args);
    await trabajoEnCurso();
    return copia(resultado);
  },
  /** The authorisation code as the PIN pad takes it (with a hub, the permit is kept). */
  autorizar: async (codigo: string) => {
    const r = useRegistro.getState().r;
    return r ? autorizar(r, codigo) : false;
  },
  bitacora: async (filtro: FiltroBitacora = {}) => copia(await leerBitacora(filtro)),
  /** The log viewer on the page, until Administración hosts it. */
  montarBitacora: () => {
    if (document.getElementById('sonda-bitacora')) return;
    const nodo = document.createElement('div');
    nodo.id = 'sonda-bitacora';
    document.body.appendChild(nodo);
    createRoot(nodo).render(createElement(PestanaBitacora));
  },
  sonarAviso,
  /** The background runner as the desktop window starts it (a plain tab of the tests has no bridge). */
  iniciarVigilante: () => iniciarVigilante({ sinEscritorio: true }),
  correrVigilante: async () => {
    await correrVigilante();
    await trabajoEnCurso();
  },
  /** Operations straight into this browser's queue as this tab's zone (the benchmarks time the queue alone). */
  encolar: async (ops: Operacion[]) => {
    const zona = useSesion.getState().zonaActiva ?? '';
    await colaDeLaPestana()?.encolar(ops, { de, zona, sesion: tokenDeZona(zona), permiso: '' });
  },
});

export type Sonda = typeof sonda;
export type Mandos = typeof mandos;

for (const [nombre, valor] of [
  ['__velantro', sonda],
  ['__velantroMandos', mandos],
] as const) {
  Object.defineProperty(window, nombre, { value: valor, writable: false, configurable: false, enumerable: false });
}
