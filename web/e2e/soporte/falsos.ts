// The outside-service fakes (mail, WhatsApp, the bank's exchange rate…): the process `./scripts/test` names
// in VELANTRO_FALSOS, else one started for this worker; every case asks it for a space of its own.
import { spawn, type ChildProcess } from 'node:child_process';
import { join } from 'node:path';
import { RAIZ, type EspacioFalso } from './caja';

let propio: { proceso: ChildProcess; control: Promise<string> } | null = null;

function iniciarPropio(): Promise<string> {
  const proceso = spawn(process.execPath, [join(RAIZ, 'hub/tests/fakes/servicios/principal.mjs')], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const control = new Promise<string>((ok, mal) => {
    let salida = '';
    proceso.stdout!.on('data', (b: Buffer) => {
      salida += b.toString();
      const linea = /^(http:\/\/127\.0\.0\.1:\d+)\n/.exec(salida);
      if (linea) ok(linea[1]!);
    });
    proceso.once('exit', (c) => mal(new Error(`los servicios falsos terminaron (${c}) al arrancar`)));
  });
  propio = { proceso, control };
  return control;
}

/** The fakes' control address. */
export function controlFalsos(): Promise<string> {
  const dado = process.env.VELANTRO_FALSOS;
  if (dado) return Promise.resolve(dado.replace(/\/$/, ''));
  return propio?.control ?? iniciarPropio();
}

export async function nuevoEspacio(): Promise<EspacioFalso> {
  const control = await controlFalsos();
  const r = await fetch(`${control}/_control/espacios`, { method: 'POST', body: '{}' });
  if (!r.ok) throw new Error(`los servicios falsos no dieron espacio: ${r.status}`);
  const e = (await r.json()) as { id: string; urls: EspacioFalso['urls'] };
  return { control, id: e.id, urls: e.urls };
}

export async function borrarEspacio(e: EspacioFalso): Promise<void> {
  await fetch(`${e.control}/_control/espacios/${e.id}`, { method: 'DELETE' }).catch(() => undefined);
}

export function terminarFalsos(): void {
  propio?.proceso.kill('SIGTERM');
  propio = null;
}
