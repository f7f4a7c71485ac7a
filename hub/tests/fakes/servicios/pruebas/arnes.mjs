// @ts-check
// The harness process of one test file: started before its tests, ended after them.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

/** Registers the start and the end; the control address once started. */
export function arnesPorArchivo() {
  /** @type {import('node:child_process').ChildProcessWithoutNullStreams} */
  let proceso;
  const estado = { control: '' };
  before(async () => {
    proceso = spawn(process.execPath, [fileURLToPath(new URL('../principal.mjs', import.meta.url))]);
    const [primera] = await once(proceso.stdout, 'data');
    estado.control = String(primera).split('\n')[0];
  });
  after(async () => {
    proceso.kill('SIGTERM');
    await once(proceso, 'exit');
  });
  return estado;
}
