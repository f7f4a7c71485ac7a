// The tablets' networks: each tablet's browser runs in a network namespace of its own, wired to this one
// through a switch (a bridge in a third namespace). Chromium drops every request in flight
// (ERR_NETWORK_CHANGED) when an interface or address of its namespace changes, so the places are all made
// before the first browser starts and stay until the run ends, and a tablet's cut is its switch port
// going down: the tablet loses its link, as out of wifi range, and this namespace sees no change.
import { execFileSync } from 'node:child_process';

/** Places per worker: more than a case holds at once. */
export const LUGARES_POR_TRABAJADOR = 4;
const VARIABLE = 'VELANTRO_E2E_REDES';

export interface Lugar {
  /** The namespace the tablet's browser runs in. */
  espacio: string;
  /** The switch's namespace and its port towards the tablet (without bridges: none, and the port is
   * this namespace's end). */
  conmutador: string;
  puerto: string;
  /** The two addresses of the /30: this computer's and the tablet's. */
  ipCaja: string;
  ipTableta: string;
}

function ip(...args: string[]): void {
  execFileSync('ip', args, { stdio: 'ignore' });
}

function quitarLugar(l: Lugar, lado: string): void {
  for (const args of [
    ['link', 'del', lado],
    ['netns', 'del', l.espacio],
    ...(l.conmutador ? [['netns', 'del', l.conmutador]] : []),
  ]) {
    try {
      ip(...args);
    } catch {
      // never made, or gone with its namespace
    }
  }
}

/** Makes `cuantos` places named after this run; the function returned removes them. */
export function crearLugares(cuantos: number): () => void {
  const run = process.pid % 10_000;
  const lugares: (Lugar & { lado: string })[] = [];
  const quitar = () => {
    for (const l of lugares) quitarLugar(l, l.lado);
  };
  let directo = false;
  try {
    for (let i = 0; i < cuantos; i++) {
      const n = run * 100 + i;
      const base = (i % 60) * 4;
      const red = `10.215.${(run + Math.floor(i / 60)) % 250}`;
      const l = {
        espacio: `vtpz${n}`,
        conmutador: `vtsz${n}`,
        puerto: `vz${n}d`,
        lado: `vz${n}a`,
        ipCaja: `${red}.${base + 1}`,
        ipTableta: `${red}.${base + 2}`,
      };
      quitarLugar(l, l.lado); // a place left by a killed run of the same number
      lugares.push(l);
      const en = (espacio: string, ...args: string[]) => ip('netns', 'exec', espacio, 'ip', ...args);
      ip('netns', 'add', l.espacio);
      if (!directo) {
        try {
          ip('netns', 'add', l.conmutador);
          en(l.conmutador, 'link', 'add', 'br0', 'type', 'bridge');
        } catch {
          directo = true;
        }
      }
      if (directo) {
        // A kernel without bridges: the tablet's end straight in this namespace, whose side a cut then
        // takes down (the other worker's pages may see that change).
        quitarLugar(l, l.lado);
        ip('netns', 'add', l.espacio);
        l.conmutador = '';
        l.puerto = l.lado;
        ip('link', 'add', l.lado, 'type', 'veth', 'peer', 'name', `vz${n}b`);
        ip('link', 'set', `vz${n}b`, 'netns', l.espacio);
      } else {
        // This computer's side, then the tablet's, each with its switch port.
        ip('link', 'add', l.lado, 'type', 'veth', 'peer', 'name', `vz${n}c`);
        ip('link', 'set', `vz${n}c`, 'netns', l.conmutador);
        en(l.conmutador, 'link', 'add', l.puerto, 'type', 'veth', 'peer', 'name', `vz${n}b`);
        en(l.conmutador, 'link', 'set', `vz${n}b`, 'netns', l.espacio);
        for (const p of [`vz${n}c`, l.puerto]) {
          en(l.conmutador, 'link', 'set', p, 'master', 'br0');
          en(l.conmutador, 'link', 'set', p, 'up');
        }
        en(l.conmutador, 'link', 'set', 'br0', 'up');
      }
      ip('addr', 'add', `${l.ipCaja}/30`, 'dev', l.lado);
      ip('link', 'set', l.lado, 'up');
      en(l.espacio, 'addr', 'add', `${l.ipTableta}/30`, 'dev', `vz${n}b`);
      en(l.espacio, 'link', 'set', `vz${n}b`, 'up');
      en(l.espacio, 'link', 'set', 'lo', 'up');
    }
  } catch (e) {
    quitar();
    throw e;
  }
  process.env[VARIABLE] = JSON.stringify(lugares.map(({ lado: _, ...l }) => l));
  return quitar;
}

const enUso = new Set<number>();
let siguiente = 0;

/** A free place of this worker, with its release. Without places made for the run (no root), none. */
export function tomarLugar(): { lugar: Lugar; soltar: () => void } {
  const todos = JSON.parse(process.env[VARIABLE] ?? '[]') as Lugar[];
  const primero = Number(process.env.TEST_PARALLEL_INDEX ?? 0) * LUGARES_POR_TRABAJADOR;
  for (let k = 0; k < LUGARES_POR_TRABAJADOR; k++) {
    const i = primero + ((siguiente + k) % LUGARES_POR_TRABAJADOR);
    if (enUso.has(i) || !todos[i]) continue;
    enUso.add(i);
    siguiente = (siguiente + k + 1) % LUGARES_POR_TRABAJADOR;
    return { lugar: todos[i], soltar: () => enUso.delete(i) };
  }
  throw new Error(`no hay red libre para otra tableta (${todos.length} lugares hechos)`);
}

/** The tablet out of reach and back: its switch port down, so its link goes (nothing it sends leaves,
 * nothing sent to it arrives) while this namespace's side stays as it was. */
export function cortarLugar(l: Lugar): void {
  enPuerto(l, 'down');
}
export function reconectarLugar(l: Lugar): void {
  enPuerto(l, 'up');
}
function enPuerto(l: Lugar, estado: 'up' | 'down'): void {
  if (l.conmutador) ip('netns', 'exec', l.conmutador, 'ip', 'link', 'set', l.puerto, estado);
  else ip('link', 'set', l.puerto, estado);
}
