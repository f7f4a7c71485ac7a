// English and French as an overlay on the live page: the page is written in Spanish, and a dictionary
// rewrites its texts and three attributes in place, then keeps watching what the framework changes.
// Marks on the nodes tell the overlay's own writes from the page's, so switching back restores Spanish.
import { create } from 'zustand';

export type Idioma = 'es' | 'en' | 'fr';

export const IDIOMAS: readonly { id: Idioma; nombre: string; bandera: string }[] = [
  { id: 'es', nombre: 'Español', bandera: '🇲🇽' },
  { id: 'en', nombre: 'English', bandera: '🇺🇸' },
  { id: 'fr', nombre: 'Français', bandera: '🇫🇷' },
];

export const CLAVE_IDIOMA = 'velantro-idioma';

/** The stored choice; anything else, or storage that cannot be read, is Spanish. */
export function idiomaGuardado(): Idioma {
  try {
    const v = globalThis.localStorage?.getItem(CLAVE_IDIOMA);
    return v === 'en' || v === 'fr' ? v : 'es';
  } catch {
    return 'es';
  }
}

export const useIdioma = create<{ idioma: Idioma }>(() => ({ idioma: idiomaGuardado() }));

export type Diccionario = Record<string, string>;

interface Patron {
  re: RegExp;
  numeros: number[];
  valor: string;
  peso: number;
}

let exactos = new Map<string, string>();
let patrones: Patron[] = [];

const MARCADOR = /\{(\d)\}/g;
const escapar = (t: string) => t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** Prepares a dictionary: whole texts in one table, texts with {0}…{9} as patterns, most specific first. */
export function cargarDiccionario(d: Diccionario | null): void {
  exactos = new Map();
  patrones = [];
  if (!d) return;
  for (const [clave, valor] of Object.entries(d)) {
    if (typeof valor !== 'string') continue;
    if (!/\{\d\}/.test(clave)) {
      exactos.set(clave, valor);
      continue;
    }
    patrones.push({ ...patronDe(clave), valor });
  }
  patrones.sort((a, b) => b.peso - a.peso);
}

/** A key with {0}…{9} as an anchored expression, its placeholder numbers in order, and its weight: the
 *  length of the expression without its groups, by which the most specific pattern is tried first. */
export function patronDe(clave: string): { re: RegExp; numeros: number[]; peso: number } {
  const numeros = [...clave.matchAll(MARCADOR)].map((m) => Number(m[1]));
  const literales = clave.split(/\{\d\}/).map(escapar);
  const re = new RegExp(`^${literales.join('([\\s\\S]*?)')}$`);
  return { re, numeros, peso: literales.join('').length };
}

/** A pattern's value with each {n} replaced by the piece captured for n (empty when none). */
export function rellenar(p: { numeros: number[] }, valor: string, m: RegExpExecArray): string {
  const piezas = new Map<number, string>();
  p.numeros.forEach((n, i) => piezas.set(n, m[i + 1] ?? ''));
  return valor.replace(MARCADOR, (_t, n: string) => piezas.get(Number(n)) ?? '');
}

const CON_LETRA = /[A-Za-zÁÉÍÓÚÑáéíóúñ]/;

/** The translation of one text, with its surrounding white space kept; undefined when there is none. */
export function traducirTexto(texto: string): string | undefined {
  const limpio = texto.replace(/\s+/g, ' ').trim();
  if (!limpio || !CON_LETRA.test(limpio)) return undefined;
  let tr = exactos.get(limpio);
  if (tr === undefined) {
    for (const p of patrones) {
      const m = p.re.exec(limpio);
      if (!m) continue;
      tr = rellenar(p, p.valor, m);
      break;
    }
  }
  if (tr === undefined) return undefined;
  const antes = /^\s*/.exec(texto)![0];
  const despues = /\s*$/.exec(texto)![0];
  return antes + tr + despues;
}

// The marks: a text node's last written translation, an element's Spanish and written attribute values.
type TextoMarcado = Text & { __trad?: string };
type ElementoMarcado = Element & Record<string, string | undefined>;
const ATRIBUTOS = ['placeholder', 'title', 'aria-label'] as const;
let espanol = new WeakMap<Text, string>();

const EXCLUIDOS =
  '[data-sin-traducir], textarea, script, style, code, #zona-impresion, [contenteditable]:not([contenteditable="false"])';

function excluido(el: Element | null): boolean {
  if (!el) return true;
  return el.closest(EXCLUIDOS) !== null || (el as HTMLElement).isContentEditable === true;
}

function traducirNodoTexto(n: TextoMarcado): void {
  if (excluido(n.parentElement)) return;
  const muestra = n.data;
  const propio = n.__trad !== undefined && muestra === n.__trad;
  const es = propio ? (espanol.get(n) ?? muestra) : muestra;
  const tr = traducirTexto(es);
  if (tr === undefined || tr === muestra) {
    if (!propio && n.__trad !== undefined) {
      espanol.delete(n);
      delete n.__trad;
    }
    return;
  }
  espanol.set(n, es);
  n.__trad = tr;
  n.data = tr;
}

function traducirAtributos(el: ElementoMarcado): void {
  if (excluido(el)) return;
  for (const a of ATRIBUTOS) {
    const valor = el.getAttribute(a);
    if (!valor) continue;
    const es = valor === el[`__tr_${a}`] ? (el[`__es_${a}`] ?? valor) : valor;
    const tr = traducirTexto(es);
    if (tr === undefined || tr === valor) continue;
    el[`__es_${a}`] = es;
    el[`__tr_${a}`] = tr;
    el.setAttribute(a, tr);
  }
}

function traducirArbol(raiz: Node): void {
  if (raiz.nodeType === Node.TEXT_NODE) return traducirNodoTexto(raiz as TextoMarcado);
  if (raiz.nodeType !== Node.ELEMENT_NODE && raiz.nodeType !== Node.DOCUMENT_FRAGMENT_NODE) return;
  if (raiz.nodeType === Node.ELEMENT_NODE) traducirAtributos(raiz as ElementoMarcado);
  const recorrido = document.createTreeWalker(raiz, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
  for (let n = recorrido.nextNode(); n; n = recorrido.nextNode()) {
    if (n.nodeType === Node.TEXT_NODE) traducirNodoTexto(n as TextoMarcado);
    else traducirAtributos(n as ElementoMarcado);
  }
}

function devolverEspanol(): void {
  const cuerpo = document.body;
  if (!cuerpo) return;
  const recorrido = document.createTreeWalker(cuerpo, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
  for (let n = recorrido.nextNode(); n; n = recorrido.nextNode()) {
    if (n.nodeType === Node.TEXT_NODE) {
      const t = n as TextoMarcado;
      if (t.__trad !== undefined && t.data === t.__trad && espanol.has(t)) t.data = espanol.get(t)!;
      delete t.__trad;
      continue;
    }
    const el = n as ElementoMarcado;
    for (const a of ATRIBUTOS) {
      const tr = el[`__tr_${a}`];
      if (tr === undefined) continue;
      if (el.getAttribute(a) === tr) el.setAttribute(a, el[`__es_${a}`] ?? tr);
      delete el[`__tr_${a}`];
      delete el[`__es_${a}`];
    }
  }
  espanol = new WeakMap();
}

let vigia: MutationObserver | null = null;

function vigilar(): void {
  vigia = new MutationObserver((cambios) => {
    for (const c of cambios) {
      if (c.type === 'characterData') traducirNodoTexto(c.target as TextoMarcado);
      else if (c.type === 'attributes') traducirAtributos(c.target as ElementoMarcado);
      else c.addedNodes.forEach((n) => traducirArbol(n));
    }
  });
  vigia.observe(document.body, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
    attributeFilter: [...ATRIBUTOS],
  });
}

type Cargador = () => Promise<Diccionario>;
const CARGADORES: Record<'en' | 'fr', Cargador> = {
  en: () => import('./diccionarios/en').then((m) => m.default),
  fr: () => import('./diccionarios/fr').then((m) => m.default),
};
const cargados = new Map<Idioma, Promise<Diccionario>>();

/** Tests: another source for a language's dictionary. */
export function ponerCargador(idioma: 'en' | 'fr', f: Cargador): void {
  CARGADORES[idioma] = f;
  cargados.delete(idioma);
}

let vuelta = 0;

/** Puts the page in a language: Spanish back first, then the dictionary's texts, then the watcher. */
export async function ponerIdioma(idioma: Idioma): Promise<void> {
  const mia = ++vuelta;
  vigia?.disconnect();
  vigia = null;
  devolverEspanol();
  cargarDiccionario(null);
  let dic: Diccionario | null = null;
  if (idioma === 'en' || idioma === 'fr') {
    let p = cargados.get(idioma);
    if (!p) {
      p = CARGADORES[idioma]();
      cargados.set(idioma, p);
      // A failed load is tried again at the next switch (or start).
      p.catch(() => cargados.delete(idioma));
    }
    try {
      dic = await p;
    } catch {
      dic = null;
    }
    if (mia !== vuelta) return; // a newer switch took over
  }
  if (!dic) {
    document.documentElement.lang = 'es-MX';
    return;
  }
  cargarDiccionario(dic);
  document.documentElement.lang = idioma;
  if (document.body) {
    traducirArbol(document.body);
    vigilar();
  }
}

export async function cambiarIdioma(idioma: Idioma): Promise<void> {
  try {
    globalThis.localStorage?.setItem(CLAVE_IDIOMA, idioma);
  } catch {
    // the choice lasts for this page only
  }
  useIdioma.setState({ idioma });
  await ponerIdioma(idioma);
}
