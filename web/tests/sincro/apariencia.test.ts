// The one-time appearance upgrade: which settings it changes, and that only a cloud register is
// upgraded by the page, once, after its load.
import 'fake-indexeddb/auto';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Ajustes } from '../../src/registro/tipos';
import { ajustesMigrados } from '../../src/sincro/apariencia';
import { hubFalso, registroVacio } from '../soporte';

const VIEJA = { p1: '#b7e0a5', p2: '#8fd3a4', p3: '#e5d9a8', fondo: '#0e1a14', panel: '#17271f' };
const MARFIL = { p1: '#b4532a', p2: '#2f5d8a', p3: '#c9892f', fondo: '#f4f1ea', panel: '#ffffff' };
const ajustes = (a: Partial<Ajustes>): Ajustes => ({ id: 'unico', ...a });

describe('ajustesMigrados', () => {
  it.each([
    ['versión 2: nada', { versionApariencia: 2, colores: VIEJA }, null],
    [
      'paleta vieja sin plantilla ni fondo: marfil',
      { colores: VIEJA },
      { plantillaId: 'marfil', colores: MARFIL, versionApariencia: 2 },
    ],
    [
      'paleta vieja en mayúsculas, "bosque": marfil',
      { plantillaId: 'bosque', colores: { ...VIEJA, p1: '#B7E0A5' } },
      { plantillaId: 'marfil', colores: MARFIL, versionApariencia: 2 },
    ],
    [
      'otra plantilla: solo la versión',
      { plantillaId: 'rafaga', colores: VIEJA },
      { plantillaId: 'rafaga', colores: VIEJA, versionApariencia: 2 },
    ],
    [
      'con fondo: solo la versión',
      { colores: VIEJA, fondo: { fotoUrl: null } },
      { colores: VIEJA, fondo: { fotoUrl: null }, versionApariencia: 2 },
    ],
    [
      'un color cambiado: solo la versión',
      { versionApariencia: 1, colores: { ...VIEJA, panel: '#000000' } },
      { colores: { ...VIEJA, panel: '#000000' }, versionApariencia: 2 },
    ],
  ])('%s', (_caso, dado, esperado) => {
    const r = ajustesMigrados(ajustes(dado));
    expect(r).toEqual(esperado === null ? null : ajustes(esperado));
  });
});

describe('migrarApariencia', () => {
  beforeEach(() => {
    globalThis.indexedDB = new IDBFactory();
    localStorage.clear();
  });
  afterEach(() => vi.resetModules());

  it.each([
    ['nube', 1],
    ['lan', 0],
  ] as const)('modo %s: %s escritura de ajustes', async (modo, escrituras) => {
    const hub = hubFalso(registroVacio({ ajustes: ajustes({ plantillaId: 'bosque', colores: VIEJA }) }));
    vi.resetModules();
    const s = await import('../../src/sincro/registro');
    await s.iniciarCon(modo, hub.transporte());
    // The screens first see what the server holds.
    expect(s.useRegistro.getState().r!.ajustes.plantillaId).toBe('bosque');
    const escritas = () => hub.tablas().filter((t) => t.includes('ajustes')).length;
    // Waits for the write, or long enough to show none comes.
    for (let i = 0; i < 50 && escritas() < 1; i++) await new Promise((ok) => setTimeout(ok, 10));
    expect(hub.tablas().filter((t) => t.includes('ajustes'))).toHaveLength(escrituras);
    if (escrituras)
      expect(hub.servidor.ajustes).toMatchObject({ plantillaId: 'marfil', colores: MARFIL, versionApariencia: 2 });
    await s.recargarRegistro();
    await new Promise((ok) => setTimeout(ok, 200));
    expect(hub.tablas().filter((t) => t.includes('ajustes'))).toHaveLength(escrituras);
    s.cerrarPestana();
  });
});
