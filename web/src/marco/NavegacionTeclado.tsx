// The keyboard layer: the business's shortcuts, arrows between controls, Enter and Escape. One
// listener on the window; it draws nothing.
import { useEffect } from 'react';
import { esObjeto, textoDe } from '../comun/numeros';
import type { Registro } from '../registro/tipos';
import { entrar, ir, useRegistro } from '../sincro/registro';
import { faltaChecar, sesionVigente } from '../sincro/zonas';
import { avisar } from './avisos';
import { DIRECCIONES, nombreTecla, siguienteFoco, type Caja } from './teclado';

const SELECTOR_ENFOCABLES = 'button, a[href], input, select, textarea, [tabindex]';

/** Where typing goes: arrows, Enter, Escape and shortcuts stay the field's own. */
export function esCampo(el: Element | null): boolean {
  if (!el || !(el instanceof HTMLElement)) return false;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable;
}

function dialogoArriba(): Element | null {
  const d = document.querySelectorAll('[role="dialog"]');
  return d.length ? d[d.length - 1]! : null;
}

function caja(el: Element): Caja {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

/** Enabled, visible focusables of at least 2 × 2 px inside the window; only the topmost dialog's when one is open. */
function candidatos(): HTMLElement[] {
  const raiz = dialogoArriba() ?? document.body;
  const ancho = window.innerWidth;
  const alto = window.innerHeight;
  return [...raiz.querySelectorAll<HTMLElement>(SELECTOR_ENFOCABLES)].filter((el) => {
    if (el.getAttribute('tabindex') === '-1' || (el as HTMLButtonElement).disabled) return false;
    if (el.closest('[hidden], [aria-hidden="true"]')) return false;
    const estilo = getComputedStyle(el);
    if (estilo.visibility === 'hidden' || estilo.display === 'none') return false;
    const c = caja(el);
    return (
      c.width >= 2 && c.height >= 2 && c.left + c.width > 0 && c.top + c.height > 0 && c.left < ancho && c.top < alto
    );
  });
}

function enfocar(el: HTMLElement): void {
  el.focus();
  el.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
}

const PIDE_CODIGO = '🔒 Esa zona pide código: entra desde la pantalla de inicio';

/** A shortcut's action: the home screen, the time clock, or a zone opened by a still-valid session. */
export function ejecutarAtajo(accion: string, r: Registro): void {
  if (accion === 'inicio') return ir({ n: 'inicio' });
  if (accion === 'checador') {
    if (esObjeto(r.ajustes.checador) && r.ajustes.checador.activo === true) ir({ n: 'checador' });
    return;
  }
  const e = sesionVigente(r, accion);
  if (!e) {
    ir({ n: 'inicio' });
    avisar(PIDE_CODIGO);
    return;
  }
  if (accion === 'comedor') {
    if (faltaChecar(r, e)) {
      ir({ n: 'inicio' });
      avisar(
        `⛔ ${textoDe(e.nombre)} no ha registrado su entrada: toca Comedor y entra con otro código (el dueño siempre puede)`,
      );
      return;
    }
    entrar(e, 'comedor');
    return ir({ n: 'comedor' });
  }
  if (accion === 'admin') {
    entrar(e, 'admin');
    return ir({ n: 'admin' });
  }
  const est = r.estaciones.find((x) => x.id === accion);
  if (est && est.activa === true) {
    entrar(e, accion);
    ir({ n: 'estacion', estacionId: accion });
  }
}

function atajos(r: Registro): { tecla: string; accion: string }[] {
  const a = r.ajustes.atajos;
  if (!Array.isArray(a)) return [];
  return a.filter(
    (x): x is { tecla: string; accion: string } =>
      esObjeto(x) && typeof x.tecla === 'string' && typeof x.accion === 'string',
  );
}

export function alTecla(e: KeyboardEvent): void {
  const r = useRegistro.getState().r;
  // A control that already took the key (the PIN pad's Enter, a dialog's Escape) keeps it.
  if (!r || e.defaultPrevented) return;
  const foco = document.activeElement;
  const enCampo = esCampo(foco);
  const nombre = nombreTecla(e);
  const atajo = nombre ? atajos(r).find((a) => a.tecla === nombre) : undefined;
  if (atajo) {
    if (enCampo) return;
    e.preventDefault();
    ejecutarAtajo(atajo.accion, r);
    return;
  }
  if (r.ajustes.tecladoNavega === false || enCampo) return;

  const dir = DIRECCIONES[e.key];
  if (dir) {
    const lista = candidatos();
    if (!lista.length) return;
    e.preventDefault();
    const actual = lista.find((el) => el === foco);
    if (!actual) return enfocar(lista[0]!);
    const otros = lista.filter((el) => el !== actual);
    const i = siguienteFoco(caja(actual), otros.map(caja), dir);
    if (i >= 0) enfocar(otros[i]!);
    return;
  }
  const nadaEnfocado = !foco || foco === document.body || foco === document.documentElement;
  if (e.key === 'Enter' && nadaEnfocado) {
    const lista = candidatos();
    if (lista.length) {
      e.preventDefault();
      enfocar(lista[0]!);
    }
    return;
  }
  if (e.key === 'Escape' && !dialogoArriba()) {
    const boton = document.querySelector('header button');
    if (boton instanceof HTMLElement && boton.textContent?.includes('←')) boton.click();
  }
}

export function NavegacionTeclado() {
  useEffect(() => {
    window.addEventListener('keydown', alTecla);
    return () => window.removeEventListener('keydown', alTecla);
  }, []);
  return null;
}
