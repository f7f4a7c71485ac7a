// @ts-check
// One throw-away PostgreSQL 15 cluster per run of the harness: made in a temporary folder,
// reachable only through a Unix socket there, without durability (a test database is lost with
// the run anyway). PostgreSQL refuses to run as root: then every step runs as `postgres`
// through runuser, on a folder that user owns. Stopped with -m immediate and removed at the end.
import { execFileSync, spawnSync } from 'node:child_process';
import { chmodSync, chownSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const BIN = process.env.VELANTRO_PG_BIN ?? '/usr/lib/postgresql/15/bin';
export const USUARIO = 'velantro';

/**
 * @typedef {{ carpeta: string, socket: string, detener: () => void }} Cluster
 */

/** The uid and gid of `postgres`, when this process is root. */
function comoPostgres() {
  if (typeof process.getuid !== 'function' || process.getuid() !== 0) return null;
  const id = (/** @type {string} */ f) => Number(execFileSync('id', [f, 'postgres'], { encoding: 'utf8' }).trim());
  return { uid: id('-u'), gid: id('-g') };
}

/**
 * @param {{ uid: number, gid: number } | null} postgres
 * @param {string} programa
 * @param {string[]} args
 */
function correr(postgres, programa, args) {
  const [cmd, todos] = postgres ? ['runuser', ['-u', 'postgres', '--', join(BIN, programa), ...args]] : [join(BIN, programa), args];
  const r = spawnSync(cmd, todos, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  if (r.status !== 0) throw new Error(`${programa} falló: ${r.stderr || r.stdout || r.error}`);
}

/** @returns {Cluster} */
export function iniciarCluster() {
  const postgres = comoPostgres();
  const carpeta = mkdtempSync(join(tmpdir(), 'velantro-pg-'));
  if (postgres) chownSync(carpeta, postgres.uid, postgres.gid);
  chmodSync(carpeta, 0o700);
  const datos = join(carpeta, 'datos');
  correr(postgres, 'initdb', ['-D', datos, '-A', 'trust', '-U', USUARIO, '--no-sync', '-E', 'UTF8', '--locale=C.UTF-8']);
  const opciones = [
    "-c listen_addresses=''", `-c unix_socket_directories=${carpeta}`, '-c fsync=off', '-c synchronous_commit=off',
    '-c full_page_writes=off', '-c TimeZone=UTC', '-c max_connections=200',
  ].join(' ');
  correr(postgres, 'pg_ctl', ['-w', '-D', datos, '-l', join(carpeta, 'registro.log'), '-o', opciones, 'start']);
  let detenido = false;
  return {
    carpeta,
    socket: carpeta,
    detener() {
      if (detenido) return;
      detenido = true;
      try {
        correr(postgres, 'pg_ctl', ['-D', datos, '-m', 'immediate', '-w', 'stop']);
      } finally {
        rmSync(carpeta, { recursive: true, force: true });
      }
    },
  };
}
