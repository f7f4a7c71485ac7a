// What a guest worker would see wrong on a translated screen: a visible text still in Spanish, a text
// too faint on its background, a symbol drawn by a font the page does not carry. Each finding names the
// screen and the text, so a failing walk reads as a to-do list.
import type { CDPSession, Page } from '@playwright/test';

export interface Hallazgos {
  espanol: string[];
  contraste: string[];
  fuentes: string[];
}

export const hallazgosVacios = (): Hallazgos => ({ espanol: [], contraste: [], fuentes: [] });

/** Symbols without the emoji property: the page's own font must draw them. */
const SIMBOLO =
  /[^\p{L}\p{N}\p{M}\p{Z}\p{Cc}\p{Cf}\p{Emoji}\u0020-\u007e\u00a0-\u00ff\u2010-\u2027\u2030-\u205e\u20ac]/u;

/** Reads the visible screen in the page: Spanish left over and contrast, each as "text · detail". */
function leerPantalla([datos, simbolo]: [string[], string]): {
  espanol: string[];
  contraste: string[];
  simbolos: number;
} {
  const sonda = window.__velantroMandos;
  const reSimbolo = new RegExp(simbolo, 'u');
  const letras = /[A-Za-zÁÉÍÓÚÑáéíóúñ]/;
  // What neither English nor French writes: these accents and marks, and a few common Spanish words.
  const soloEspanol = /[áíóúñ¿¡]|(?<!\p{L})(al|con|del|para|sin|productos?|cuentas?|mesas?|abrió)(?!\p{L})/iu;
  // User data (names the case seeded) is taken out before asking whether a text is still Spanish.
  // Times as es-MX writes them ("9:05 p.m."), minute counts and key names read the same in every language.
  const quitarDatos = (t: string) =>
    datos
      .reduce((x, d) => (d ? x.split(d).join(' ') : x), t)
      .replace(/\b\d{1,2}:\d{2}\s?[ap]\.\s?m\./gi, ' ')
      .replace(/\b\d+\s?min\b/g, ' ')
      .replace(/\b((Ctrl|Alt|Shift)\+)*F\d{1,2}\b/g, ' ')
      // Dates keep the es-MX format in every language for now ("jue, 17 de dic de 2026").
      .replace(/\b(lun|mar|mié|jue|vie|sáb|dom)\.?,? \d{1,2} de [a-zé]{3,4}\.? de \d{4}/gi, ' ');
  const canales = (c: string): [number, number, number, number] => {
    const m = /rgba?\(([^)]+)\)/.exec(c);
    if (!m) return [0, 0, 0, 0];
    const p = m[1]!
      .split(/[ ,/]+/)
      .filter(Boolean)
      .map(Number);
    return [p[0]!, p[1]!, p[2]!, p[3] ?? 1];
  };
  const luminancia = ([r, g, b]: number[]) => {
    const l = (v: number) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * l(r!) + 0.7152 * l(g!) + 0.0722 * l(b!);
  };
  /** The colour behind an element: its own and its ancestors' backgrounds laid over the page's. */
  const fondoDe = (el: Element): number[] => {
    const capas: number[][] = [];
    for (let e: Element | null = el; e; e = e.parentElement) {
      const c = canales(getComputedStyle(e).backgroundColor);
      if (c[3] > 0) capas.push(c);
      if (c[3] >= 1) break;
    }
    let base = canales(getComputedStyle(document.body).backgroundColor).slice(0, 3);
    for (const c of capas.reverse()) base = base.map((v, i) => c[i]! * c[3]! + v * (1 - c[3]!));
    return base;
  };
  const atenuado = (el: Element) => {
    if (el.closest(':disabled, [aria-disabled="true"]')) return true;
    for (let e: Element | null = el; e; e = e.parentElement) if (Number(getComputedStyle(e).opacity) < 1) return true;
    return false;
  };
  const espanol = new Set<string>();
  const contraste = new Set<string>();
  let simbolos = 0;
  document.querySelectorAll('[data-simbolo-e2e]').forEach((e) => e.removeAttribute('data-simbolo-e2e'));
  const recorrido = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = recorrido.nextNode() as (Text & { __trad?: string }) | null; n; n = recorrido.nextNode() as typeof n) {
    const el = n.parentElement;
    const texto = n.data.replace(/\s+/g, ' ').trim();
    if (!el || !texto) continue;
    if (el.closest('[data-sin-traducir], #zona-impresion, script, style, textarea, option, [aria-hidden="true"]'))
      continue;
    const caja = el.getBoundingClientRect();
    if (
      caja.width === 0 ||
      caja.height === 0 ||
      !el.checkVisibility({ visibilityProperty: true, opacityProperty: true })
    )
      continue;
    if (reSimbolo.test(texto)) {
      el.setAttribute('data-simbolo-e2e', texto);
      simbolos++;
    }
    if (n.__trad === undefined && letras.test(quitarDatos(texto))) {
      const propio = sonda.traducir(texto);
      if (propio !== texto) espanol.add(texto);
    } else if (n.__trad !== undefined && soloEspanol.test(quitarDatos(texto))) {
      // Translated by a pattern whose piece the screen filled with its own Spanish ("0 productos").
      espanol.add(`${texto} (una pieza en español)`);
    }
    if (!atenuado(el)) {
      const estilo = getComputedStyle(el);
      const color = canales(estilo.color);
      const fondo = fondoDe(el);
      const frente = color.slice(0, 3).map((v, i) => v * color[3]! + fondo[i]! * (1 - color[3]!));
      const [a, b] = [luminancia(frente), luminancia(fondo)];
      const razon = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
      if (razon < 4.5)
        contraste.add(
          `${texto} · ${razon.toFixed(2)}:1 (${estilo.color} sobre rgb(${fondo.map(Math.round).join(' ')}))`,
        );
    }
  }
  return { espanol: [...espanol], contraste: [...contraste], simbolos };
}

/** Every element marked as holding a symbol: the fonts Chromium drew it with, none of them a system font
 *  other than the emoji font. */
async function fuentesDeSimbolos(cdp: CDPSession): Promise<string[]> {
  const { root } = (await cdp.send('DOM.getDocument', { depth: -1 })) as { root: { nodeId: number } };
  const { nodeIds } = (await cdp.send('DOM.querySelectorAll', {
    nodeId: root.nodeId,
    selector: '[data-simbolo-e2e]',
  })) as { nodeIds: number[] };
  const malos: string[] = [];
  for (const id of nodeIds) {
    const { fonts } = (await cdp.send('CSS.getPlatformFontsForNode', { nodeId: id })) as {
      fonts: { familyName: string; isCustomFont: boolean }[];
    };
    const ajenas = fonts.filter((f) => !f.isCustomFont && !/emoji/i.test(f.familyName)).map((f) => f.familyName);
    if (ajenas.length) {
      const { attributes } = (await cdp.send('DOM.getAttributes', { nodeId: id })) as { attributes: string[] };
      const texto = attributes[attributes.indexOf('data-simbolo-e2e') + 1] ?? '';
      malos.push(`${texto} · ${ajenas.join(', ')}`);
    }
  }
  return malos;
}

export async function abrirCdp(pagina: Page): Promise<CDPSession> {
  const cdp = await pagina.context().newCDPSession(pagina);
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');
  return cdp;
}

/** One screen looked at: what it shows is added to the findings under its name. */
export async function revisar(
  pagina: Page,
  cdp: CDPSession,
  etapa: string,
  datos: string[],
  h: Hallazgos,
): Promise<void> {
  await pagina.evaluate(() => document.fonts.ready);
  // A screen or dialog still fading in reads as dimmed, and a dimmed text's contrast is not checked: the
  // entry animations (the endless ones aside) end first.
  await pagina.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((a) => a.effect?.getComputedTiming().endTime !== Infinity)
        .map((a) => a.finished.catch(() => undefined)),
    ),
  );
  const r = await pagina.evaluate(leerPantalla, [datos, SIMBOLO.source] as [string[], string]);
  h.espanol.push(...r.espanol.map((t) => `${etapa}: ${t}`));
  h.contraste.push(...r.contraste.map((t) => `${etapa}: ${t}`));
  if (r.simbolos) {
    // A face limited to a few code points loads only once a symbol of its range is laid out, after
    // `fonts.ready` may have resolved: load each marked symbol's faces and let a frame redraw it.
    await pagina.evaluate(async () => {
      const marcados = [...document.querySelectorAll('[data-simbolo-e2e]')];
      await Promise.all(
        marcados.map((el) => document.fonts.load(getComputedStyle(el).font, el.textContent || ' ').catch(() => [])),
      );
      await document.fonts.ready;
      await new Promise((listo) => requestAnimationFrame(() => requestAnimationFrame(listo)));
    });
    h.fuentes.push(...(await fuentesDeSimbolos(cdp)).map((t) => `${etapa}: ${t}`));
  }
}
