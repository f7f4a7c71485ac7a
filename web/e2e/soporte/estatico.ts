// The e2e build served with no back end behind it: /api/info and /config.json answer 404, so the page
// starts in demo mode.
import { createServer, type Server } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { DIST_E2E } from './caja';

const TIPOS: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.webmanifest': 'application/manifest+json',
};

export async function servirSinCaja(): Promise<{ url: string; cerrar: () => Promise<void> }> {
  const servidor: Server = createServer((req, res) => {
    const ruta = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname));
    if (ruta.startsWith('/api/') || ruta === '/config.json' || ruta.includes('..')) {
      res.writeHead(404).end();
      return;
    }
    const archivo = join(DIST_E2E, ruta === '/' ? 'index.html' : ruta);
    readFile(archivo).then(
      (b) => res.writeHead(200, { 'content-type': TIPOS[extname(archivo)] ?? 'application/octet-stream' }).end(b),
      () => res.writeHead(404).end(),
    );
  });
  await new Promise<void>((ok) => servidor.listen(0, '127.0.0.1', ok));
  const dir = servidor.address();
  const puerto = typeof dir === 'object' && dir ? dir.port : 0;
  return {
    url: `http://127.0.0.1:${puerto}/`,
    cerrar: () => new Promise<void>((ok) => servidor.close(() => ok())),
  };
}
