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
}

/** An event as the store takes one from the hub: the operations applied, the revision one more. */
export function aplicarEvento(ops: Operacion[]): void {
  const r = useRegistro.getState().r!;
  act(() => useRegistro.setState({ r: { ...aplicarOps(r, ops), rev: r.rev + 1 } }));
}

/** The foreign event commits nothing of the screen; its own redraws it with `muestra`. */
export function sondear({ montar, abrir = [], ajena, propia, muestra }: Sonda): void {
  let commits = 0;
  render(createElement(Profiler, { id: 'pantalla', onRender: () => commits++ }, montar()));
  expect(commits).toBeGreaterThan(0);
  for (const boton of abrir) fireEvent.click(screen.getByText(boton));
  expect(screen.queryByText(muestra, { exact: false })).toBeNull();

  commits = 0;
  aplicarEvento(ajena());
  expect(commits).toBe(0);

  aplicarEvento(propia());
  expect(commits).toBeGreaterThan(0);
  expect(screen.getAllByText(muestra, { exact: false }).length).toBeGreaterThan(0);
}
