// A real hub for one test: its own data folder and an ephemeral port, serving the e2e build, seeded the
// way the page seeds a new register, with a waiter and an open shift.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { conCarga } from './carga';

export const WEB = fileURLToPath(new URL('../..', import.meta.url));
export const RAIZ = resolve(WEB, '..');
export const DIST_E2E = join(WEB, 'dist-e2e');
export const HUB = process.env.VELANTRO_HUB ?? join(RAIZ, 'build/debug/velantro-hub');

const fabrica = JSON.parse(readFileSync(join(RAIZ, 'config/fabrica.json'), 'utf8')) as Record<string, string>;

export interface Persona {
  id: string;
  nombre: string;
  codigo: string;
  zonas: string[];
}
/** The keys the fixture chooses at first start (none is a factory key nor an easy code). */
export const CLAVES = {
  claveLocal: 'clave-propia-e2e',
  codigoDueno: '583016',
  codigoAutorizacion: '729461',
  codigoPanelVentas: '604817',
};
/** The keys of a new installation, before its first start. */
export const FABRICA = {
  claveLocal: fabrica.claveLocal!,
  codigoDueno: fabrica.codigoDueno!,
  codigoAutorizacion: fabrica.codigoAutorizacion!,
  codigoPanelVentas: fabrica.codigoPanelVentas!,
};
export const DUENO: Persona = { id: 'emp-dueno', nombre: 'Dueño', codigo: CLAVES.codigoDueno, zonas: [] };
/** The owner of a register that still has the factory keys (`clavesDeFabrica`, or seeded by a page). */
export const DUENO_FABRICA: Persona = { ...DUENO, codigo: FABRICA.codigoDueno };
export const MESERO: Persona = { id: 'emp-luis', nombre: 'Luis', codigo: '1357', zonas: ['comedor'] };
/** Not seeded: the cases that need a cook write him. */
export const COCINERO: Persona = { id: 'emp-chuy', nombre: 'Chuy', codigo: '2468', zonas: ['est-cocina'] };
export const TURNO = 't-e2e';

export interface Sesion {
  sesion: string;
  hasta: number;
  empleado: { id: string };
}

export interface RespuestaHub {
  status: number;
  json: Record<string, unknown>;
}

const ejecutar = promisify(execFile);
/** The hub process stopped (SIGSTOP) keeps its sockets: requests wait in them until it goes on. */
interface Proceso {
  proceso: ChildProcess;
  url: string;
  log: () => string;
}

/** A hub on that data folder and port (0: an ephemeral one), once it says where it listens. */
async function arrancar(
  datos: string,
  puerto: string,
  web: string[],
  entorno: Record<string, string>,
): Promise<Proceso> {
  const proceso = spawn(HUB, ['--datos', datos, '--puerto', puerto, ...web], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ...entorno },
  });
  // Both pipes are read to the end: a full pipe would block the hub's next log line.
  let log = '';
  proceso.stderr!.on('data', (b: Buffer) => {
    log = (log + b.toString()).slice(-20_000);
  });
  const url = await new Promise<string>((ok, mal) => {
    let salida = '';
    const plazo = setTimeout(() => mal(new Error(`la caja no dijo dónde escucha:\n${log}`)), 15_000);
    proceso.stdout!.on('data', (b: Buffer) => {
      salida += b.toString();
      const m = /escuchando en (http:\/\/[^\s]+?)\/?\s/.exec(salida);
      if (m) {
        clearTimeout(plazo);
        ok(m[1]!);
      }
    });
    proceso.on('exit', (codigo) => {
      clearTimeout(plazo);
      mal(new Error(`la caja terminó (${codigo}) al arrancar:\n${log}`));
    });
  });
  return { proceso, url, log: () => log };
}

/** The outside-service fakes' space a hub talks to (`falsos.ts`). */
export interface EspacioFalso {
  control: string;
  id: string;
  urls: { correo: string; whatsapp: string; banxico: string; timbrado?: string };
}

export interface OpcionesCaja {
  /** `null` serves the tree the hub carries inside (no --web), as ./scripts/run does. */
  web?: string | null;
  /** The register left empty, for the first page that opens to seed. */
  vacia?: boolean;
  /** Everything seeded but the shift. */
  sinTurno?: boolean;
  /** The factory keys stay (the first-start overlay shows); else the fixture chooses its own (`CLAVES`). */
  clavesDeFabrica?: boolean;
  /** The fakes' space: the hub's mail, WhatsApp and exchange-rate addresses point at it, with a mail key. */
  espacio?: EspacioFalso;
  /** Written into the data folder before the first start (`caja.json`, say). */
  archivos?: Record<string, string>;
  /** The vendor service (mailbox and cancellation links) in the fakes' space, polled every second. */
  buzon?: boolean;
}

export const REMITENTE_E2E = 'Velantro E2E <caja@e2e.prueba>';

export class Caja {
  private detenida = false;
  private constructor(
    private actual: Proceso,
    readonly url: string,
    readonly datos: string,
    private readonly carpeta: string,
    private readonly web: string[],
    private readonly entorno: Record<string, string>,
    readonly espacio: EspacioFalso | null,
    /** The owner as this hub knows them now (the factory code until the fixture chose its keys). */
    public dueno: Persona,
  ) {}

  get proceso(): ChildProcess {
    return this.actual.proceso;
  }

  get pid(): number {
    return this.proceso.pid!;
  }

  static async iniciar(opciones: OpcionesCaja = {}): Promise<Caja> {
    const carpeta = mkdtempSync(join(tmpdir(), 'velantro-e2e-'));
    const datos = join(carpeta, 'datos');
    if (opciones.archivos) {
      mkdirSync(datos, { recursive: true, mode: 0o700 });
      for (const [nombre, texto] of Object.entries(opciones.archivos))
        writeFileSync(join(datos, nombre), texto, { mode: 0o600 });
    }
    const web = opciones.web === null ? [] : ['--web', opciones.web ?? DIST_E2E];
    const e = opciones.espacio;
    const entorno: Record<string, string> = e
      ? {
          VELANTRO_CORREO_URL: e.urls.correo,
          VELANTRO_WHATSAPP_URL: e.urls.whatsapp,
          VELANTRO_BANXICO_URL: e.urls.banxico,
          VELANTRO_TIMBRADO_LOCAL: '1',
        }
      : {};
    if (e && opciones.buzon)
      Object.assign(entorno, { VELANTRO_PANEL_URL: e.urls.correo, VELANTRO_BUZON_CADA_SEG: '1' });
    const p = await arrancar(datos, '0', web, entorno);
    const caja = new Caja(p, p.url, datos, carpeta, web, entorno, e ?? null, DUENO_FABRICA);
    try {
      if (e)
        await caja.ok('POST', '/api/config', {
          correo: { remitente: REMITENTE_E2E, apiKey: 're_e2e_llave_de_prueba' },
        });
      if (!opciones.vacia) {
        await caja.sembrar(!opciones.sinTurno);
        if (!opciones.clavesDeFabrica) await caja.elegirClaves();
      }
    } catch (err) {
      await caja.cerrar();
      throw err;
    }
    return caja;
  }

  /** The first start's four keys, as the overlay would send them: nothing is pending afterwards. */
  async elegirClaves(): Promise<void> {
    const r = await this.ok('POST', '/api/primer-arranque', CLAVES);
    const pendientes = r.seguridadPendiente as unknown[];
    if (pendientes.length) throw new Error(`la caja sigue pidiendo claves: ${JSON.stringify(pendientes)}`);
    this.dueno = DUENO;
  }

  /** What the fakes' space recorded of one service (`correo`, `whatsapp`, `banxico`…). */
  async falsas(servicio: string): Promise<{ metodo: string; destino: string; cuerpo: string }[]> {
    if (!this.espacio) throw new Error('esta caja no tiene servicios falsos');
    const r = await fetch(
      `${this.espacio.control}/_control/espacios/${this.espacio.id}/peticiones?servicio=${servicio}`,
    );
    return (await r.json()) as never;
  }

  /** The hub dies at once, as in a power cut: its sockets vanish without a goodbye. */
  async matar(): Promise<void> {
    if (this.proceso.exitCode !== null || this.proceso.signalCode !== null) return;
    const fin = new Promise((r) => this.proceso.once('exit', r));
    this.proceso.kill('SIGKILL');
    await fin;
  }

  /** After `matar`: the same hub again, on its data folder and port. */
  async levantar(): Promise<void> {
    this.actual = await arrancar(this.datos, new URL(this.url).port, this.web, this.entorno);
  }

  async pedir(metodo: string, ruta: string, cuerpo?: unknown, sesion?: string): Promise<RespuestaHub> {
    const headers: Record<string, string> = {};
    if (cuerpo !== undefined) headers['content-type'] = 'application/json';
    if (sesion) headers['x-sesion'] = sesion;
    // Bounded: a hub that never answers fails here, naming the call, not as the case's timeout.
    let r: Response;
    try {
      r = await fetch(this.url + ruta, {
        method: metodo,
        headers,
        ...(cuerpo !== undefined ? { body: JSON.stringify(cuerpo) } : {}),
        signal: AbortSignal.timeout(conCarga(30_000)),
      });
    } catch (e) {
      throw new Error(`${metodo} ${ruta}: la caja no contestó (${String(e)})`);
    }
    let json: Record<string, unknown> = {};
    try {
      json = (await r.json()) as Record<string, unknown>;
    } catch {
      json = {};
    }
    return { status: r.status, json };
  }

  async ok(metodo: string, ruta: string, cuerpo?: unknown, sesion?: string): Promise<Record<string, unknown>> {
    const r = await this.pedir(metodo, ruta, cuerpo, sesion);
    if (r.status !== 200) throw new Error(`${metodo} ${ruta}: ${r.status} ${JSON.stringify(r.json)}`);
    return r.json;
  }

  /** A session as the code screen gets it (POST /api/entrar). */
  async entrar(p: Persona, zona: string): Promise<Sesion> {
    return (await this.ok('POST', '/api/entrar', { codigo: p.codigo, zona })) as unknown as Sesion;
  }

  /** Revokes sessions at the hub, as another device's "leave" would. */
  async revocar(...sesiones: string[]): Promise<void> {
    await this.ok('POST', '/api/salir', { sesiones });
  }

  async registro(): Promise<Record<string, unknown> & { turno: Record<string, unknown>; mesas: { id: string }[] }> {
    return (await this.ok('GET', '/api/registro')) as never;
  }

  /** Settings members changed at the hub as the owner, over what it holds (the others kept). */
  async ajustar(cambios: Record<string, unknown>): Promise<void> {
    const dueno = await this.entrar(this.dueno, 'admin');
    const antes = (await this.registro()).ajustes as Record<string, unknown>;
    const fila = { id: 'unico', datos: { ...antes, ...cambios }, antes };
    await this.ok(
      'POST',
      '/api/ops',
      { de: 'e2e', ops: [{ tabla: 'ajustes', tipo: 'upsert', filas: [fila] }] },
      dueno.sesion,
    );
  }

  /** One number from the hub's database (read beside the running hub). */
  async contar(sql: string): Promise<number> {
    const { stdout } = await ejecutar('sqlite3', [join(this.datos, 'registro.db'), sql]);
    return Number(stdout.trim());
  }

  async lotesAplicados(): Promise<number> {
    return this.contar('select count(*) from lotes_aplicados');
  }

  /** The page's own seed, then a waiter and an open shift (the owner opens it, as the hub requires). */
  private async sembrar(conTurno: boolean): Promise<void> {
    (globalThis as Record<string, unknown>).__VELANTRO_FABRICA__ ??= {
      codigoDueno: fabrica.codigoDueno,
      codigoAutorizacion: fabrica.codigoAutorizacion,
      codigoPanelVentas: fabrica.codigoPanelVentas,
      claveProveedorSha256: '0'.repeat(64),
    };
    const { opsSiembra } = await import('../../src/sincro/caja');
    await this.ok('POST', '/api/sembrar', { ops: await opsSiembra(), de: 'e2e' });
    const dueno = await this.entrar(this.dueno, 'admin');
    const { id, nombre, codigo, zonas } = MESERO;
    const turno = {
      id: TURNO,
      horaApertura: new Date().toISOString(),
      cajaInicial: 500,
      ordenSiguiente: 1,
      ordenRapidoSiguiente: 1,
    };
    await this.ok(
      'POST',
      '/api/ops',
      {
        de: 'e2e',
        ops: [
          {
            tabla: 'empleados',
            tipo: 'upsert',
            filas: [{ id, datos: { id, nombre, codigo, zonas, esDueno: false, activo: true } }],
          },
          ...(conTurno ? [{ tabla: 'turnos', tipo: 'upsert', filas: [{ id: TURNO, datos: turno }] }] : []),
        ],
      },
      dueno.sesion,
    );
  }

  detener(): void {
    process.kill(this.pid, 'SIGSTOP');
    this.detenida = true;
  }

  reanudar(): void {
    process.kill(this.pid, 'SIGCONT');
    this.detenida = false;
  }

  /** The hub's log so far (for a failing test's message). */
  log(): string {
    return this.actual.log();
  }

  async cerrar(): Promise<void> {
    if (this.proceso.exitCode === null && this.proceso.signalCode === null) {
      if (this.detenida) this.reanudar();
      const fin = new Promise((r) => this.proceso.once('exit', r));
      this.proceso.kill('SIGTERM');
      const plazo = setTimeout(() => this.proceso.kill('SIGKILL'), 5_000);
      await fin;
      clearTimeout(plazo);
    }
    rmSync(this.carpeta, { recursive: true, force: true });
  }
}
