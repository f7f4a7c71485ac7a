// The printer list as the printer tab edits it: stored records read safely, the address check, a new
// printer, and the test print's outcome as a toast.
import { nuevoId } from '../comun/ids';
import { esObjeto, listaDe, miembro, textoDe } from '../comun/numeros';
import type { Ajustes, Registro } from '../registro/tipos';
import { PUERTO_IMPRESORA } from '../impresion/imprimir';
import type { Impresora } from '../impresion/modelo';

export interface RegistroImpresora {
  id: string;
  nombre: string;
  ip: string;
  ancho: '80' | '58';
  marca: 'generica' | 'epson';
  puerto: number;
  estacionId: string | null;
  activa: boolean;
  respaldoKds: boolean;
  [otro: string]: unknown;
}

/** The stored printers, each member read with its default; the stored port is kept as it is. */
export function impresorasDe(ajustes: Ajustes | null | undefined): RegistroImpresora[] {
  return listaDe(miembro(ajustes, 'impresoras'))
    .filter(esObjeto)
    .map((i, n) => ({
      ...i,
      id: typeof i.id === 'string' && i.id ? i.id : `imp-${n}`,
      nombre: textoDe(i.nombre),
      ip: textoDe(i.ip),
      ancho: i.ancho === '58' ? '58' : '80',
      marca: i.marca === 'epson' ? 'epson' : 'generica',
      puerto: typeof i.puerto === 'number' ? i.puerto : PUERTO_IMPRESORA,
      estacionId: typeof i.estacionId === 'string' ? i.estacionId : null,
      activa: i.activa !== false,
      respaldoKds: i.respaldoKds === true,
    }));
}

export function nuevaImpresora(cuantas: number): RegistroImpresora {
  return {
    id: nuevoId(),
    nombre: cuantas === 0 ? 'Caja' : `Impresora ${cuantas + 1}`,
    ip: '',
    ancho: '80',
    marca: 'generica',
    puerto: PUERTO_IMPRESORA,
    estacionId: null,
    activa: true,
    respaldoKds: false,
  };
}

const IPV4 = /^(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}$/;
const NOMBRE_HOST = /^[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*\.?$/;

function esIpv6(s: string): boolean {
  if (!s.includes(':') || !/^[0-9A-Fa-f:.]+$/.test(s)) return false;
  try {
    return new URL(`http://[${s}]/`).hostname.length > 2;
  } catch {
    return false;
  }
}

/** A printer's address, trimmed: an IPv4 or IPv6 literal, or a host name of letters, digits, "-" and
 * "."; empty is allowed (the printer is not set up yet). Anything else gives null. */
export function ipValida(texto: string): string | null {
  const s = texto.trim();
  if (s === '' || IPV4.test(s) || esIpv6(s)) return s;
  if (/^[\d.]+$/.test(s)) return null; // digits and dots only, but not an IPv4 address
  return NOMBRE_HOST.test(s) ? s : null;
}

export type PasoPrueba = { tipo: 'aviso'; texto: string } | { tipo: 'enviar' };

/** What the test print does before sending, by the printer and whether this device has hub printing. */
export function pasoDePrueba(impresora: Pick<RegistroImpresora, 'ip' | 'marca'>, cruda: boolean): PasoPrueba {
  if (!impresora.ip.trim()) return { tipo: 'aviso', texto: 'Ponle su IP en la red local' };
  if (impresora.marca === 'generica' && !cruda)
    return { tipo: 'aviso', texto: 'Las impresoras genéricas las maneja la caja principal (programa instalado)' };
  return { tipo: 'enviar' };
}

export const SIN_RESPUESTA = 'No se alcanzó la impresora: revisa la IP y que esté en el mismo wifi';

/** Runs the test print with `probar` (the shared printer test) and toasts each step. */
export async function pruebaDeImpresora(
  r: Registro,
  impresora: RegistroImpresora,
  cruda: boolean,
  probar: (r: Registro, i: Impresora) => Promise<boolean>,
  avisar: (t: string) => void,
): Promise<void> {
  const paso = pasoDePrueba(impresora, cruda);
  if (paso.tipo === 'aviso') return avisar(paso.texto);
  avisar('Enviando prueba…');
  let ok = false;
  try {
    ok = await probar(r, { ...impresora, ip: impresora.ip.trim() });
  } catch {
    ok = false;
  }
  avisar(ok ? `🖨️ Prueba enviada a ${impresora.nombre}` : SIN_RESPUESTA);
}
