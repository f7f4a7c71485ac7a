// Browser tests: Debian's Chromium against a real hub that serves the e2e build (`npm run e2e`).
import { availableParallelism } from 'node:os';
import { defineConfig } from '@playwright/test';
import { conCarga } from './e2e/soporte/carga';
import { CONTEXTO, LANZAMIENTO } from './e2e/soporte/navegador';

export default defineConfig({
  testDir: 'e2e',
  testMatch: '**/*.test.ts',
  globalSetup: './e2e/soporte/preparar.ts',
  // The machine is shared: two browsers at a time at most, one on a two-core machine (a starved hub answers
  // the page's mode check after its 2.5 s and the page starts as a demo).
  workers: Number(process.env.VELANTRO_E2E_WORKERS ?? (availableParallelism() >= 4 ? 2 : 1)),
  fullyParallel: true,
  forbidOnly: true,
  // A case that fails once has a cause to find: no retries.
  retries: 0,
  // A quiet machine's limits, scaled by the load as every wall-time limit of the cases is.
  timeout: conCarga(90_000),
  expect: { timeout: conCarga(20_000) },
  reporter: [['list']],
  outputDir: 'test-results',
  use: {
    browserName: 'chromium',
    launchOptions: LANZAMIENTO,
    contextOptions: CONTEXTO,
    trace: 'off',
    screenshot: 'off',
    video: 'off',
  },
});
