// The Profiler probe of the subscription tables: a screen mounted in a React Profiler, an "ops" event about
// rows it does not show, then one about a row it shows.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { createElement, Profiler, type ReactElement } from 'react';
import { expect } from 'vitest';
import { aplicarOps, type Operacion } from '../../src/sincro/ops';
import { useRegistro } from '../../src/sincro/registro';

export interface Sonda {
  montar: () => ReactElement;
  /** Taps after mounting that bring the shown rows into view. */
  abrir?: string[];
  ajena: () => Operacion[];
  propia: () => Operacion[];
  /** A text the screen shows only after the event about its own row. */
  muestra: string;
  /** How the text is looked for; by default as a text node. */
  seVe?: (texto: string) => boolean;
}

const comoTexto = (texto: string) => screen.queryAllByText(texto, { exact: false }).length > 0;

/** An event as the store takes one from the hub: the operations applied, the revision one more. */
export function aplicarEvento(ops: Operacion[]): void {
  const r = useRegistro.getState().r!;
  act(() => useRegistro.setState({ r: { ...aplicarOps(r, ops), rev: r.rev + 1 } }));
}

/** The foreign event commits nothing of the screen; its own redraws it with `muestra`. */
export function sondear({ montar, abrir = [], ajena, propia, muestra, seVe = comoTexto }: Sonda): void {
  let commits = 0;
  render(createElement(Profiler, { id: 'pantalla', onRender: () => commits++ }, montar()));
  expect(commits).toBeGreaterThan(0);
  for (const boton of abrir) fireEvent.click(screen.getByText(boton));
  expect(seVe(muestra)).toBe(false);

  commits = 0;
  aplicarEvento(ajena());
  expect(commits).toBe(0);

  aplicarEvento(propia());
  expect(commits).toBeGreaterThan(0);
  expect(seVe(muestra)).toBe(true);
}
