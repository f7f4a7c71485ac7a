// Printers on loopback for the browser cases: a raw one (TCP, as the hub reaches it) that keeps each
// connection's bytes, an ePOS one (HTTP, as the browser reaches it) that keeps each request, or one
// that takes requests and never answers. `window.print` is replaced by a counter.
import { createServer as servidorHttp, type IncomingMessage, type ServerResponse } from 'node:http';
import { createServer as servidorTcp, type Socket } from 'node:net';
import type { BrowserContext, Page } from '@playwright/test';

async function escuchar(s: {
  listen: (p: number, h: string, f: () => void) => unknown;
  address: () => unknown;
}): Promise<number> {
  await new Promise<void>((ok) => s.listen(0, '127.0.0.1', ok));
  const dir = s.address();
  return typeof dir === 'object' && dir ? (dir as { port: number }).port : 0;
}

async function hasta<T>(leer: () => T | undefined, ms: number, que: string): Promise<T> {
  const fin = Date.now() + ms;
  for (;;) {
    const v = leer();
    if (v !== undefined) return v;
    if (Date.now() > fin) throw new Error(`no llegó ${que} en ${ms} ms`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export interface ImpresoraTcp {
  puerto: number;
  /** The bytes of each connection that has ended, in order. */
  recibidos: Buffer[];
  /** Resolves with the n-th connection's bytes once it has ended. */
  esperar(n?: number, ms?: number): Promise<Buffer>;
  /** Stops listening and drops open connections: the next connection is refused, as a printer switched off. */
  cerrar(): Promise<void>;
}

export async function impresoraTcp(): Promise<ImpresoraTcp> {
  const recibidos: Buffer[] = [];
  const abiertas = new Set<Socket>();
  const s = servidorTcp((sock) => {
    abiertas.add(sock);
    const trozos: Buffer[] = [];
    sock.on('data', (b) => trozos.push(b));
    sock.on('end', () => {
      recibidos.push(Buffer.concat(trozos));
      sock.end();
    });
    sock.on('close', () => abiertas.delete(sock));
    sock.on('error', () => {});
  });
  const puerto = await escuchar(s);
  let cerrada = false;
  return {
    puerto,
    recibidos,
    esperar: (n = 1, ms = 20_000) => hasta(() => recibidos[n - 1], ms, `la conexión ${n} a la impresora`),
    cerrar: async () => {
      if (cerrada) return;
      cerrada = true;
      for (const sock of abiertas) sock.destroy();
      await new Promise<void>((ok) => s.close(() => ok()));
    },
  };
}

export interface PeticionEpos {
  metodo: string;
  ruta: string;
  cabeceras: IncomingMessage['headers'];
  cuerpo: string;
}

export interface ImpresoraEpos {
  /** "127.0.0.1:<port>", as the printer's ip setting. */
  direccion: string;
  peticiones: PeticionEpos[];
  esperar(n?: number, ms?: number): Promise<PeticionEpos>;
  cerrar(): Promise<void>;
}

const RESPUESTA_EPOS =
  '<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>' +
  '<response success="true" code="" status="251658262" xmlns="http://www.epson-pos.com/schemas/2011/03/epos-print"/></s:Body></s:Envelope>';

/** `muda`: the request is read and kept, and never answered. */
export async function impresoraEpos(opciones: { muda?: boolean } = {}): Promise<ImpresoraEpos> {
  const peticiones: PeticionEpos[] = [];
  const pendientes = new Set<ServerResponse>();
  const s = servidorHttp((req, res) => {
    const trozos: Buffer[] = [];
    req.on('data', (b: Buffer) => trozos.push(b));
    req.on('end', () => {
      peticiones.push({
        metodo: req.method ?? '',
        ruta: req.url ?? '',
        cabeceras: req.headers,
        cuerpo: Buffer.concat(trozos).toString('utf8'),
      });
      if (opciones.muda) {
        pendientes.add(res);
        return;
      }
      res.writeHead(200, { 'content-type': 'text/xml; charset=utf-8' }).end(RESPUESTA_EPOS);
    });
  });
  const puerto = await escuchar(s);
  return {
    direccion: `127.0.0.1:${puerto}`,
    peticiones,
    esperar: (n = 1, ms = 20_000) => hasta(() => peticiones[n - 1], ms, `la petición ${n} a la impresora ePOS`),
    cerrar: async () => {
      for (const res of pendientes) res.destroy();
      s.closeAllConnections();
      await new Promise<void>((ok) => s.close(() => ok()));
    },
  };
}

/** Every page of that context counts its `window.print()` calls instead of opening the dialog. */
export async function contarImpresiones(contexto: BrowserContext): Promise<void> {
  await contexto.addInitScript(() => {
    const w = window as unknown as { __impresiones: number };
    w.__impresiones = 0;
    window.print = () => {
      w.__impresiones += 1;
    };
  });
}

export function impresiones(pagina: Page): Promise<number> {
  return pagina.evaluate(() => (window as unknown as { __impresiones: number }).__impresiones);
}
