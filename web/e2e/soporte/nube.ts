// A cloud project for one browser case: the outside-service fakes (their own PostgreSQL 15 cluster) with
// one space that has a project, the register seeded in its tables as the page seeds one (plus a waiter and
// an open shift, and a product), and the e2e build served beside a /config.json naming that project (no /api/info: the
// page starts in cloud mode).
import { spawn, type ChildProcess } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import { extname, join, normalize } from 'node:path';
import type { BrowserContext, Page } from '@playwright/test';
import { DIST_E2E, MESERO, RAIZ, TURNO } from './caja';
import { expect, listo } from './pruebas';
import { producto } from './servicio';

const FALSOS = join(RAIZ, 'hub/tests/fakes/servicios/principal.mjs');

const TIPOS: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};

export interface Espacio {
  id: string;
  urls: { nube: string };
  nube: { llave: string; llave_servicio: string; correo: string; clave: string };
}

/** The fakes' process: its first line is the control address. */
async function arrancarFalsos(): Promise<{ proceso: ChildProcess; control: string; log: () => string }> {
  const proceso = spawn(process.execPath, ['--experimental-websocket', FALSOS], { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  proceso.stderr!.on('data', (b: Buffer) => {
    log = (log + b.toString()).slice(-20_000);
  });
  const control = await new Promise<string>((ok, mal) => {
    const plazo = setTimeout(() => mal(new Error(`los falsos no dijeron dónde escuchan:\n${log}`)), 20_000);
    let salida = '';
    proceso.stdout!.on('data', (b: Buffer) => {
      salida += b.toString();
      const i = salida.indexOf('\n');
      if (i >= 0) {
        clearTimeout(plazo);
        ok(salida.slice(0, i).trim());
      }
    });
    proceso.on('exit', (c) => mal(new Error(`los falsos terminaron (${c}):\n${log}`)));
  });
  return { proceso, control, log: () => log };
}

/** The e2e build with that /config.json; everything under /api/ is unknown here. */
async function servirPagina(config: unknown): Promise<{ url: string; servidor: Server }> {
  const servidor = createServer((req, res) => {
    const ruta = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname));
    if (ruta === '/config.json') {
      res
        .writeHead(200, { 'content-type': 'application/json', 'cache-control': 'no-store' })
        .end(JSON.stringify(config));
      return;
    }
    if (ruta.startsWith('/api/') || ruta.includes('..')) {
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
  return { url: `http://127.0.0.1:${typeof dir === 'object' && dir ? dir.port : 0}/`, servidor };
}

export class ProyectoNube {
  private constructor(
    private readonly falsos: { proceso: ChildProcess; control: string; log: () => string },
    readonly espacio: Espacio,
    readonly url: string,
    private readonly servidor: Server,
  ) {}

  /** `vacio`: the project's tables stay empty, for the first page to seed. */
  static async iniciar(opciones: { vacio?: boolean } = {}): Promise<ProyectoNube> {
    const falsos = await arrancarFalsos();
    try {
      const r = await fetch(`${falsos.control}/_control/espacios`, {
        method: 'POST',
        body: JSON.stringify({ nube: {} }),
      });
      const espacio = (await r.json()) as Espacio;
      const { url, servidor } = await servirPagina({
        url: espacio.urls.nube,
        llave: espacio.nube.llave,
        correo: espacio.nube.correo,
      });
      const p = new ProyectoNube(falsos, espacio, url, servidor);
      if (!opciones.vacio) await p.sembrar();
      return p;
    } catch (e) {
      falsos.proceso.kill('SIGTERM');
      throw e;
    }
  }

  get clave(): string {
    return this.espacio.nube.clave;
  }

  private async control(ruta: string, cuerpo: unknown): Promise<Record<string, unknown>> {
    const r = await fetch(`${this.falsos.control}/_control/espacios/${this.espacio.id}${ruta}`, {
      method: 'POST',
      body: JSON.stringify(cuerpo),
    });
    const j = (await r.json()) as Record<string, unknown>;
    if (r.status !== 200) throw new Error(`${ruta}: ${r.status} ${JSON.stringify(j)}`);
    return j;
  }

  /** Statements as the project's owner, straight in PostgreSQL (as psql would); `sinAvisos`: in replica
   * mode, so seeding announces nothing. */
  async sql<T = Record<string, string>>(texto: string, params: unknown[] = [], sinAvisos = false): Promise<T[]> {
    return (await this.control('/sql', { sql: texto, params, sin_triggers: sinAvisos })).filas as T[];
  }

  /** The project's switches (see the fakes' Proyecto.ajustar). */
  ajustar(c: Record<string, unknown>): Promise<Record<string, unknown>> {
    return this.control('/nube', c);
  }

  /** Rows of one table upserted in one statement. */
  async escribir(tabla: string, filas: { id: string; datos: unknown }[], sinAvisos = false): Promise<void> {
    if (!/^[A-Za-z]+$/.test(tabla)) throw new Error(`tabla rara: ${tabla}`);
    await this.sql(
      `insert into public."${tabla}" (id, datos) select f.id, f.datos from json_populate_recordset(null::public."${tabla}", $1::json) f
       on conflict (id) do update set datos = excluded.datos`,
      [JSON.stringify(filas)],
      sinAvisos,
    );
  }

  /** One document of a table, as the project holds it. */
  async documento(tabla: string, id: string): Promise<Record<string, unknown> | null> {
    const [f] = await this.sql<{ datos: string }>(`select datos::text from public."${tabla}" where id = $1`, [id]);
    return f ? (JSON.parse(f.datos) as Record<string, unknown>) : null;
  }

  /** The page's own seed, a waiter and an open shift, as the hub's fixture seeds its register. */
  private async sembrar(): Promise<void> {
    const fabrica = JSON.parse(await readFile(join(RAIZ, 'config/fabrica.json'), 'utf8')) as Record<string, string>;
    (globalThis as Record<string, unknown>).__VELANTRO_FABRICA__ ??= {
      codigoDueno: fabrica.codigoDueno,
      codigoAutorizacion: fabrica.codigoAutorizacion,
      codigoPanelVentas: fabrica.codigoPanelVentas,
      claveProveedorSha256: '0'.repeat(64),
    };
    const { opsSiembra } = await import('../../src/sincro/caja');
    for (const op of await opsSiembra()) if (op.tipo === 'upsert') await this.escribir(op.tabla, op.filas, true);
    const { id, nombre, codigo, zonas } = MESERO;
    await this.escribir(
      'empleados',
      [{ id, datos: { id, nombre, codigo, zonas, esDueno: false, activo: true } }],
      true,
    );
    const turno = {
      id: TURNO,
      horaApertura: new Date().toISOString(),
      cajaInicial: 500,
      ordenSiguiente: 1,
      ordenRapidoSiguiente: 1,
      abierto: true,
    };
    await this.escribir('turnos', [{ id: TURNO, datos: turno }], true);
    await this.escribir('productos', [producto('p-tacos', 'Tacos', 95, 'est-cocina')], true);
  }

  log(): string {
    return this.falsos.log();
  }

  async cerrar(): Promise<void> {
    await new Promise<void>((ok) => this.servidor.close(() => ok()));
    this.servidor.closeAllConnections();
    const p = this.falsos.proceso;
    if (p.exitCode === null && p.signalCode === null) {
      const fin = new Promise((r) => p.once('exit', r));
      p.kill('SIGTERM');
      await fin;
    }
  }
}

/** A tab on the cloud-mode page: the link screen, the project's password, then the register shown. A
 * context already signed in (another tab) goes straight to the register. */
export async function abrirNube(contexto: BrowserContext, nube: ProyectoNube): Promise<Page> {
  const pagina = await contexto.newPage();
  await pagina.goto(nube.url);
  await pagina.waitForFunction(() => !!window.__velantro && window.__velantro.estado().listo);
  expect(await pagina.evaluate(() => window.__velantro.estado().modo)).toBe('nube');
  if (!(await pagina.evaluate(() => window.__velantro.estado().conectado))) {
    await pagina.getByLabel('Clave del local').fill(nube.clave);
    await pagina.getByRole('button', { name: 'Conectar este aparato' }).click();
  }
  await listo(pagina);
  return pagina;
}

/** That person in a zone of the tab, as the code screen ends it (the cloud keeps no sessions of its own). */
export async function entrarEnNube(pagina: Page, persona = MESERO, zona = 'comedor'): Promise<void> {
  await pagina.evaluate(
    ([id, z]) => window.__velantroMandos.entrarConSesion(id, z, 'nube', Date.now() + 8 * 3_600_000),
    [persona.id, zona] as const,
  );
}
