// The page's build and its tests. Factory values come from the repository's config/ folder; of the
// vendor values only the password's SHA-256 digest is read, never a password.
import { readFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

const raiz = fileURLToPath(new URL('..', import.meta.url));

function leer(nombre: string): Record<string, unknown> {
  return JSON.parse(readFileSync(`${raiz}config/${nombre}`, 'utf8')) as Record<string, unknown>;
}

function valoresDeFabrica() {
  const fabrica = leer('fabrica.json');
  const proveedor = leer('proveedor.json');
  const codigo = (clave: string) => {
    const v = fabrica[clave];
    if (typeof v !== 'string' || !/^\d{4}$/.test(v))
      throw new Error(`config/fabrica.json: "${clave}" debe ser de 4 dígitos`);
    return v;
  };
  const digesto = proveedor.claveProveedorSha256;
  if (typeof digesto !== 'string' || !/^[0-9a-f]{64}$/.test(digesto)) {
    throw new Error('config/proveedor.json: "claveProveedorSha256" debe ser un SHA-256 en hexadecimal minúsculo');
  }
  return {
    codigoDueno: codigo('codigoDueno'),
    codigoAutorizacion: codigo('codigoAutorizacion'),
    codigoPanelVentas: codigo('codigoPanelVentas'),
    claveProveedorSha256: digesto,
  };
}

// `--mode e2e`: the browser tests' build, beside the production one and never embedded by the hub.
export default defineConfig(({ mode }) => ({
  plugins: [react()],
  // Feature styles are CSS Modules, read as `css.nombreDeClase`; outside production the scoped name keeps
  // the class it came from so a screen's markup stays readable in the browser's inspector.
  css: {
    modules: {
      localsConvention: 'camelCase',
      ...(mode === 'production' ? {} : { generateScopedName: '[local]_[hash:base64:5]' }),
    },
  },
  define: {
    __VELANTRO_FABRICA__: JSON.stringify(valoresDeFabrica()),
    __VELANTRO_TEXTOS_RESERVA__: JSON.stringify(leer('reservas.json')),
  },
  build: {
    outDir: mode === 'e2e' ? 'dist-e2e' : 'dist',
    emptyOutDir: true,
    // The hub embeds and serves this folder: nothing in it that is not the page.
    sourcemap: false,
    manifest: false,
    // The hub's answers carry script-src 'self': the preload helper must not be inlined.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rollupOptions: {
      // The service worker keeps its fixed name at the root: its scope is the whole page.
      input: {
        index: fileURLToPath(new URL('index.html', import.meta.url)),
        sw: fileURLToPath(new URL('src/trabajador/sw.ts', import.meta.url)),
      },
      output: { entryFileNames: (c) => (c.name === 'sw' ? 'sw.js' : 'assets/[name]-[hash].js') },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/**/*.test.{ts,tsx}'],
    globals: true,
    testTimeout: 30_000,
    // Half the cores, but two on a small machine: the cases that hash codes are CPU-bound and crowded
    // each other past their timeout with a worker on every core; with the hashes precalculated where a
    // case is not about them, two workers on two cores save a quarter of the tier and keep far inside it.
    maxWorkers: Math.max(Math.min(availableParallelism(), 2), Math.floor(availableParallelism() / 2)),
  },
}));
