// Browser tests: Debian's Chromium against a real hub that serves the e2e build (`npm run e2e`).
import { defineConfig } from '@playwright/test';
import { LANZAMIENTO } from './e2e/soporte/navegador';

export default defineConfig({
  testDir: 'e2e',
  testMatch: '**/*.test.ts',
  globalSetup: './e2e/soporte/preparar.ts',
  // The machine is shared: two browsers at a time at most.
  workers: Number(process.env.VELANTRO_E2E_WORKERS ?? 2),
  fullyParallel: true,
  forbidOnly: true,
  // A case that fails once has a cause to find: no retries.
  retries: 0,
  timeout: 90_000,
  expect: { timeout: 20_000 },
  reporter: [['list']],
  outputDir: 'test-results',
  use: { browserName: 'chromium', launchOptions: LANZAMIENTO, trace: 'off', screenshot: 'off', video: 'off' },
});
