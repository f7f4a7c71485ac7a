// The page's browser benchmarks: Debian's Chromium against the Release hub of scripts/bench (build/bench),
// one case at a time so nothing else competes for the machine.
import { join } from 'node:path';
import { defineConfig } from '@playwright/test';
import { RAIZ } from '../../e2e/soporte/caja';
import { LANZAMIENTO } from '../../e2e/soporte/navegador';

process.env.VELANTRO_HUB ??= join(RAIZ, 'build/bench/velantro-hub');

export default defineConfig({
  testDir: '.',
  testMatch: '*.bench.ts',
  globalSetup: '../../e2e/soporte/preparar.ts',
  workers: 1,
  retries: 0,
  timeout: 600_000,
  reporter: [['list']],
  outputDir: '../../test-results/bench',
  use: { browserName: 'chromium', launchOptions: LANZAMIENTO },
});
