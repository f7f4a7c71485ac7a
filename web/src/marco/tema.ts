// The page's look: the built-in templates, the background pictures and ready palettes, the effective
// template of a settings document, and its writing onto the document root as style variables.
import { esObjeto, listaDe, miembro } from '../comun/numeros';
import type { Ajustes } from '../registro/tipos';

export interface Colores {
  p1: string;
  p2: string;
  p3: string;
  fondo: string;
  panel: string;
}

export type AcomodoAdmin = 'vertical' | 'horizontal' | 'rejilla';

export interface Plantilla {
  id: string;
  nombre: string;
  lema: string;
  colores: Colores;
  fondo: { tipo: 'foto' | 'gradiente'; fotoUrl: string | null; desenfoque: number; oscurecer: number };
  vidrio: { opacidad: number; desenfoque: number; borde: number };
  radio: number;
  // Texts as a stored template says them; aplicarTema reads an unknown one as the usual form.
  // Known: boton pildora|redondeado|recto, densidad amplia|normal|compacta, titulos serif|sans,
  // sombra suave|ninguna|fuerte, inicio tarjetas|lista|circulares, selector rejilla|lista.
  boton: string;
  densidad: string;
  tipografia: { titulos: string; escala: number };
  sombra: string;
  acomodo: { admin: AcomodoAdmin; inicio: string; selector: string };
  propia?: boolean;
}

export const FONDOS: readonly { id: string; nombre: string; url: string }[] = Object.freeze([
  { id: 'hojas', nombre: 'Hojas', url: '/fondos/hojas.svg' },
  { id: 'humo', nombre: 'Humo', url: '/fondos/humo.svg' },
  { id: 'aurora', nombre: 'Aurora', url: '/fondos/aurora.svg' },
  { id: 'lino', nombre: 'Lino claro', url: '/fondos/lino.svg' },
]);

const foto = (id: string) => FONDOS.find((f) => f.id === id)!.url;

export const PLANTILLAS_APARIENCIA: readonly Plantilla[] = Object.freeze([
  {
    id: 'bosque',
    nombre: 'Bosque',
    lema: 'Elegante y oscura, con paneles de vidrio sobre una foto',
    colores: { p1: '#b7e0a5', p2: '#8fd3a4', p3: '#e5d9a8', fondo: '#0e1a14', panel: '#17271f' },
    fondo: { tipo: 'foto', fotoUrl: foto('hojas'), desenfoque: 0, oscurecer: 0.35 },
    vidrio: { opacidad: 0.55, desenfoque: 18, borde: 0.16 },
    radio: 22,
    boton: 'pildora',
    densidad: 'amplia',
    tipografia: { titulos: 'serif', escala: 1 },
    sombra: 'suave',
    acomodo: { admin: 'vertical', inicio: 'tarjetas', selector: 'rejilla' },
  },
  {
    id: 'marfil',
    nombre: 'Marfil',
    lema: 'Clara y elegante: marfil, cobre y dorado (la de fábrica)',
    colores: { p1: '#b4532a', p2: '#2f5d8a', p3: '#c9892f', fondo: '#f4f1ea', panel: '#ffffff' },
    fondo: { tipo: 'foto', fotoUrl: foto('lino'), desenfoque: 0, oscurecer: 0 },
    vidrio: { opacidad: 0.82, desenfoque: 14, borde: 0.1 },
    radio: 18,
    boton: 'redondeado',
    densidad: 'normal',
    tipografia: { titulos: 'serif', escala: 1 },
    sombra: 'suave',
    acomodo: { admin: 'horizontal', inicio: 'lista', selector: 'rejilla' },
  },
  {
    id: 'rafaga',
    nombre: 'Ráfaga',
    lema: 'Compacta y directa, para operar rápido con muchas mesas',
    colores: { p1: '#5aa7ff', p2: '#2dd4bf', p3: '#fbbf24', fondo: '#0b0f15', panel: '#121a26' },
    fondo: { tipo: 'gradiente', fotoUrl: null, desenfoque: 0, oscurecer: 0 },
    vidrio: { opacidad: 1, desenfoque: 0, borde: 0.12 },
    radio: 12,
    boton: 'redondeado',
    densidad: 'compacta',
    tipografia: { titulos: 'sans', escala: 0.95 },
    sombra: 'ninguna',
    acomodo: { admin: 'horizontal', inicio: 'lista', selector: 'lista' },
  },
  {
    id: 'estadio',
    nombre: 'Estadio',
    lema: 'Vistosa y de contraste alto, tipo bar deportivo',
    colores: { p1: '#f2d22c', p2: '#22c55e', p3: '#fb7185', fondo: '#0a0a0c', panel: '#161619' },
    fondo: { tipo: 'foto', fotoUrl: foto('humo'), desenfoque: 0, oscurecer: 0.45 },
    vidrio: { opacidad: 0.7, desenfoque: 12, borde: 0.2 },
    radio: 16,
    boton: 'recto',
    densidad: 'normal',
    tipografia: { titulos: 'sans', escala: 1.05 },
    sombra: 'fuerte',
    acomodo: { admin: 'rejilla', inicio: 'circulares', selector: 'rejilla' },
  },
] satisfies Plantilla[]);

export const PLANTILLA_FABRICA = 'marfil';

export const PALETAS_COLORES: readonly ({ nombre: string } & Colores)[] = Object.freeze([
  { nombre: 'Marfil y cobre', p1: '#b4532a', p2: '#2f5d8a', p3: '#c9892f', fondo: '#f4f1ea', panel: '#ffffff' },
  { nombre: 'Espresso', p1: '#e08a4a', p2: '#6fa8dc', p3: '#e8b04b', fondo: '#141110', panel: '#221d19' },
  { nombre: 'Noche azul', p1: '#5aa7ff', p2: '#2dd4bf', p3: '#fbbf24', fondo: '#0b0f15', panel: '#121a26' },
  { nombre: 'Carbón', p1: '#f59e0b', p2: '#22c55e', p3: '#f472b6', fondo: '#0c0c0e', panel: '#18181b' },
  { nombre: 'Vino', p1: '#f43f5e', p2: '#fb923c', p3: '#fbbf24', fondo: '#140b0f', panel: '#241419' },
  { nombre: 'Bosque', p1: '#34d399', p2: '#a3e635', p3: '#fbbf24', fondo: '#08120e', panel: '#0f2019' },
  { nombre: 'Uva', p1: '#a78bfa', p2: '#f472b6', p3: '#38bdf8', fondo: '#100c1c', panel: '#1c1630' },
  { nombre: 'Papel claro', p1: '#2563eb', p2: '#0f766e', p3: '#b45309', fondo: '#eef2f7', panel: '#ffffff' },
]);

// ---- colours -------------------------------------------------------------------------------------

export type Canales = readonly [number, number, number];

const SIN_LEER: Canales = [90, 167, 255];

/** "#" (optional) and exactly six hex digits; anything else is the fallback blue. */
export function canalesDe(color: unknown): Canales {
  const m = typeof color === 'string' ? /^#?([0-9a-fA-F]{6})$/.exec(color) : null;
  if (!m) return SIN_LEER;
  const n = parseInt(m[1]!, 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

export function esClaro(color: unknown): boolean {
  const [r, g, b] = canalesDe(color);
  return (299 * r + 587 * g + 114 * b) / 1000 > 150;
}

export function saturacion(color: unknown): number {
  const c = canalesDe(color);
  const max = Math.max(...c);
  return max === 0 ? 0 : (max - Math.min(...c)) / max;
}

export function hexDe(c: Canales): string {
  return `#${c
    .map((x) =>
      Math.max(0, Math.min(255, Math.round(x)))
        .toString(16)
        .padStart(2, '0'),
    )
    .join('')}`;
}

export function aclarar(color: unknown, factor: number): string {
  return hexDe(canalesDe(color).map((x) => Math.min(255, Math.round(x * factor))) as unknown as Canales);
}

const texto = (c: Canales) => c.join(' ');

function luminancia(c: Canales): number {
  const l = (v: number) => {
    const x = v / 255;
    return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * l(c[0]) + 0.7152 * l(c[1]) + 0.0722 * l(c[2]);
}

export function razonContraste(a: Canales, b: Canales): number {
  const [x, y] = [luminancia(a), luminancia(b)];
  return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
}

// A little over 4.5:1: glass panels let some of the picture behind them through.
const CONTRASTE_TEXTO = 4.7;

/** A colour as text on those backgrounds: mixed step by step towards black (white on a dark first
 *  background) until it reads on each; one that already reads stays as it is. The stored colour does
 *  not change, only the shade a text is drawn in. */
export function tonoDeTexto(color: Canales, fondos: readonly Canales[]): Canales {
  const hacia = luminancia(fondos[0]!) > 0.18 ? 0 : 255;
  for (let paso = 0; paso <= 20; paso++) {
    const t = paso / 20;
    const c = color.map((v) => Math.round(v * (1 - t) + hacia * t)) as unknown as Canales;
    if (fondos.every((f) => razonContraste(c, f) >= CONTRASTE_TEXTO)) return c;
  }
  return [hacia, hacia, hacia];
}

const fondosPorAjustes = new WeakMap<object, Canales[]>();

/** A colour of the restaurant's own (a station's, a tile's) as a readable text colour on the effective
 *  template's panels and background. */
export function colorDeTexto(color: unknown, ajustes: Ajustes | null | undefined): string {
  // Only a colour read as #rrggbb can be shaded; any other form is drawn as it was written.
  if (typeof color !== 'string' || !/^#?[0-9a-fA-F]{6}$/.test(color)) return String(color);
  let fondos = ajustes ? fondosPorAjustes.get(ajustes) : undefined;
  if (!fondos) {
    fondos = fondosDeTexto(temaEfectivo(ajustes).colores);
    if (ajustes) fondosPorAjustes.set(ajustes, fondos);
  }
  return `rgb(${texto(tonoDeTexto(canalesDe(color), fondos))})`;
}

const fondosDeTexto = (c: Colores): Canales[] => [canalesDe(c.panel), escalarPanel(c.panel, 0.94), canalesDe(c.fondo)];

/** The panel scaled towards more contrast: × d when it is light, × (2 − d) when dark. */
function escalarPanel(panel: string, d: number): Canales {
  const f = esClaro(panel) ? d : 2 - d;
  return canalesDe(panel).map((x) => Math.max(0, Math.min(255, Math.round(x * f)))) as unknown as Canales;
}

// ---- the effective template ----------------------------------------------------------------------

/** `dado` laid over `base` member by member, keeping only members of the base's own type, so a damaged
 * stored template reads as the base where it is damaged. */
function sobre<T>(base: T, dado: unknown): T {
  if (esObjeto(base)) {
    if (!esObjeto(dado)) return structuredClone(base);
    const salida: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(base)) salida[k] = k in dado ? sobre(v, dado[k]) : structuredClone(v);
    for (const [k, v] of Object.entries(dado))
      if (!(k in base) && (typeof v === 'boolean' || typeof v === 'string')) salida[k] = v;
    return salida as T;
  }
  if (base === null) return (typeof dado === 'string' ? dado : null) as T;
  if (typeof base === 'number') return (typeof dado === 'number' && Number.isFinite(dado) ? dado : base) as T;
  return (typeof dado === typeof base ? dado : base) as T;
}

export const plantillaFabrica = (): Plantilla =>
  structuredClone(PLANTILLAS_APARIENCIA.find((p) => p.id === PLANTILLA_FABRICA)!);

/** The own templates of a settings document, each read over the factory template. */
export function plantillasPropias(ajustes: Ajustes | null | undefined): Plantilla[] {
  return listaDe(miembro(ajustes, 'plantillasPropias'))
    .filter((p): p is Record<string, unknown> => esObjeto(p) && typeof p.id === 'string' && p.id !== '')
    .map((p) => {
      const t = sobre(plantillaFabrica(), p);
      // A picture outside the accepted forms never becomes a url(): aplicarTema guards it again.
      t.fondo.fotoUrl =
        typeof miembro(p.fondo, 'fotoUrl') === 'string' ? (miembro(p.fondo, 'fotoUrl') as string) : null;
      t.propia = true;
      return t;
    });
}

const ADMINES: readonly string[] = ['vertical', 'horizontal', 'rejilla'];

export function temaEfectivo(ajustes: Ajustes | null | undefined): Plantilla {
  const id =
    typeof miembro(ajustes, 'plantillaId') === 'string'
      ? (miembro(ajustes, 'plantillaId') as string)
      : PLANTILLA_FABRICA;
  const propia = plantillasPropias(ajustes).find((p) => p.id === id);
  const tema = propia ?? structuredClone(PLANTILLAS_APARIENCIA.find((p) => p.id === id) ?? plantillaFabrica());

  const colores = miembro(ajustes, 'colores');
  if (esObjeto(colores))
    for (const k of ['p1', 'p2', 'p3', 'fondo', 'panel'] as const)
      if (typeof colores[k] === 'string') tema.colores[k] = colores[k];

  const fondo = miembro(ajustes, 'fondo');
  if (esObjeto(fondo)) {
    if ('fotoUrl' in fondo) {
      const url = typeof fondo.fotoUrl === 'string' ? fondo.fotoUrl : null;
      tema.fondo.fotoUrl = url;
      tema.fondo.tipo = url ? 'foto' : 'gradiente';
    }
    if (typeof fondo.desenfoque === 'number' && Number.isFinite(fondo.desenfoque))
      tema.fondo.desenfoque = fondo.desenfoque;
    if (typeof fondo.oscurecer === 'number' && Number.isFinite(fondo.oscurecer)) tema.fondo.oscurecer = fondo.oscurecer;
  }

  const acomodo = miembro(ajustes, 'acomodo');
  if (esObjeto(acomodo))
    for (const [k, v] of Object.entries(acomodo))
      if (typeof v === 'string' && k in tema.acomodo) (tema.acomodo as Record<string, string>)[k] = v;
  if (!ADMINES.includes(tema.acomodo.admin)) tema.acomodo.admin = 'horizontal';
  return tema;
}

const adminPorAjustes = new WeakMap<object, AcomodoAdmin>();

/** `temaEfectivo(ajustes).acomodo.admin`, kept per settings object: the Administración screen asks on
 * every change of the register, and a settings document another device did not touch is the same object. */
export function acomodoAdmin(ajustes: Ajustes | null | undefined): AcomodoAdmin {
  if (!esObjeto(ajustes)) return temaEfectivo(ajustes).acomodo.admin;
  let a = adminPorAjustes.get(ajustes);
  if (a === undefined) adminPorAjustes.set(ajustes, (a = temaEfectivo(ajustes).acomodo.admin));
  return a;
}

// ---- writing the theme ---------------------------------------------------------------------------

const FUENTE_SERIF = '"Fraunces Variable", "Iowan Old Style", Georgia, serif';
const FUENTE_SANS = '"Manrope Variable", ui-sans-serif, system-ui, sans-serif';

const esFondoPropio = (url: string) => FONDOS.some((f) => f.url === url);

/** Only a JPEG data URL, one of the page's own pictures or an https address may become a url(). */
export function fotoAceptada(url: unknown): url is string {
  if (typeof url !== 'string' || url === '') return false;
  if (url.startsWith('data:image/jpeg;base64,')) return /^[A-Za-z0-9+/]*={0,2}$/.test(url.slice(23));
  if (esFondoPropio(url)) return true;
  try {
    return new URL(url).protocol === 'https:';
  } catch {
    return false;
  }
}

/** A CSS string's contents: quotes, backslashes and control characters escaped as hex. */
function escaparCadenaCss(s: string): string {
  // eslint-disable-next-line no-control-regex -- control characters are what it escapes
  return s.replace(/[\\"\u0000-\u001f\u007f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `);
}

/** The `--fondo-foto` value of a picture address: a quoted url() when it is accepted, else "none". */
export function valorFondoFoto(url: unknown): string {
  return fotoAceptada(url) ? `url("${escaparCadenaCss(url)}")` : 'none';
}

export interface TemaEscrito {
  variables: Record<string, string>;
  atributos: Record<'data-plantilla' | 'data-claro' | 'data-foto', string>;
}

/** Every style variable and data attribute a template writes. */
export function variablesTema(tema: Plantilla): TemaEscrito {
  const c = tema.colores;
  const claro = esClaro(c.panel);
  const sobre = (x: string) => (esClaro(x) ? '20 28 24' : '255 255 255');
  const conFoto = tema.fondo.tipo === 'foto' && fotoAceptada(tema.fondo.fotoUrl);
  const radio = tema.radio;
  return {
    variables: {
      '--p1': texto(canalesDe(c.p1)),
      '--p2': texto(canalesDe(c.p2)),
      '--p3': texto(canalesDe(c.p3)),
      '--p1-texto': texto(tonoDeTexto(canalesDe(c.p1), fondosDeTexto(c))),
      '--p2-texto': texto(tonoDeTexto(canalesDe(c.p2), fondosDeTexto(c))),
      '--p3-texto': texto(tonoDeTexto(canalesDe(c.p3), fondosDeTexto(c))),
      '--fondo': texto(canalesDe(c.fondo)),
      '--panel': texto(canalesDe(c.panel)),
      '--panel2': texto(escalarPanel(c.panel, 0.94)),
      '--linea': texto(escalarPanel(c.panel, claro ? 0.86 : 1.35)),
      '--texto': claro ? '28 36 33' : '236 242 238',
      '--suave': claro ? '80 92 87' : '160 178 170',
      '--sobre-p1': sobre(c.p1),
      '--sobre-p2': sobre(c.p2),
      '--sobre-p3': sobre(c.p3),
      '--vidrio': String(tema.vidrio.opacidad),
      '--vidrio-desenfoque': `${tema.vidrio.desenfoque}px`,
      '--borde-alfa': String(tema.vidrio.borde),
      '--radio': `${radio}px`,
      '--radio-chico': `${Math.max(8, Math.round(radio * 0.6))}px`,
      '--radio-boton':
        tema.boton === 'pildora' ? '999px' : tema.boton === 'recto' ? '8px' : `${Math.round(radio * 0.7)}px`,
      '--esp': tema.densidad === 'amplia' ? '1.15' : tema.densidad === 'compacta' ? '0.85' : '1',
      '--escala-texto': String(tema.tipografia.escala),
      '--fuente-titulos': tema.tipografia.titulos === 'sans' ? FUENTE_SANS : FUENTE_SERIF,
      '--sombra':
        tema.sombra === 'ninguna'
          ? 'none'
          : tema.sombra === 'fuerte'
            ? '0 24px 60px rgb(0 0 0 / .55), 0 2px 6px rgb(0 0 0 / .35)'
            : '0 14px 40px rgb(0 0 0 / .28)',
      '--fondo-foto': conFoto ? valorFondoFoto(tema.fondo.fotoUrl) : 'none',
      '--fondo-desenfoque': `${tema.fondo.desenfoque}px`,
      '--fondo-oscurecer': String(tema.fondo.oscurecer),
    },
    atributos: { 'data-plantilla': tema.id, 'data-claro': claro ? '1' : '0', 'data-foto': conFoto ? '1' : '0' },
  };
}

/** Writes only what differs from what the root holds: rewriting a variable with its own value still makes
 * the browser restyle the whole page, so a one-colour change would cost as much as a new template. */
export function aplicarTema(tema: Plantilla, raiz: HTMLElement = document.documentElement): void {
  const { variables, atributos } = variablesTema(tema);
  for (const [k, v] of Object.entries(variables))
    if (raiz.style.getPropertyValue(k) !== v) raiz.style.setProperty(k, v);
  for (const [k, v] of Object.entries(atributos)) if (raiz.getAttribute(k) !== v) raiz.setAttribute(k, v);
}
