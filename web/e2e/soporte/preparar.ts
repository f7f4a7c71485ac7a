// Before any case: the hub binary and the e2e build are there (neither is built here), and the tablets'
// networks are made; the function returned removes them after the last case.
import { accessSync, constants, readdirSync } from 'node:fs';
import { join } from 'node:path';
import type { FullConfig } from '@playwright/test';
import { DIST_E2E, HUB } from './caja';
import { CHROMIUM } from './navegador';
import { crearLugares, LUGARES_POR_TRABAJADOR } from './redes';

export default function preparar(config: FullConfig): () => void {
  for (const [ruta, como] of [
    [HUB, 'compila la caja: ./scripts/build build/debug Debug (o VELANTRO_HUB=<binario>)'],
    [CHROMIUM, 'instala chromium-headless-shell (scripts/paquetes.txt)'],
  ]) {
    try {
      accessSync(ruta!, constants.X_OK);
    } catch {
      throw new Error(`falta ${ruta}: ${como}`);
    }
  }
  let assets: string[] = [];
  try {
    assets = readdirSync(join(DIST_E2E, 'assets'));
  } catch {
    // reported below
  }
  if (!assets.some((f) => f.startsWith('sonda-')))
    throw new Error(`falta la construcción e2e en ${DIST_E2E}: npm run construir:e2e`);
  try {
    return crearLugares(config.workers * LUGARES_POR_TRABAJADOR);
  } catch (e) {
    // Without root there are no namespaces: the tablet cases say so when they start.
    console.warn(`sin redes para las tabletas: ${String(e)}`);
    return () => undefined;
  }
}
