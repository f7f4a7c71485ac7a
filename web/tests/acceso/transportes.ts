// Back ends for the access tests: a hub that answers the code routes from a table, a cloud that has none.
import type { Registro } from '../../src/registro/tipos';
import type { Transporte } from '../../src/sincro/registro';

export type Respuestas = Record<string, Record<string, unknown>>;

function base(modo: 'caja' | 'nube', r: Registro): Transporte {
  return {
    modo,
    haySesion: async () => true,
    cargar: async () => r,
    sembrar: async () => {},
    enviar: async () => ({ estado: 'ok', corregidas: [] }),
    suscribir: () => {},
    ping: async () => true,
  };
}

/** The hub: `entrar` and `verificar` answer "<ruta> <codigo> <zona|para>" from the table, else the error. */
export function cajaFalsa(r: Registro, respuestas: Respuestas = {}) {
  const llamadas: string[] = [];
  const responder = async (ruta: string, codigo: string, extra: string) => {
    const clave = `${ruta} ${codigo} ${extra}`;
    llamadas.push(clave);
    return respuestas[clave] ?? { error: ruta === 'entrar' ? 'Código no reconocido' : 'Código incorrecto' };
  };
  const t = {
    ...base('caja', r),
    entrar: (codigo: string, zona: string) => responder('entrar', codigo, zona),
    verificar: (codigo: string, para: string) => responder('verificar', codigo, para),
  };
  return { t, llamadas };
}

export function nubeFalsa(r: Registro): Transporte {
  return base('nube', r);
}
