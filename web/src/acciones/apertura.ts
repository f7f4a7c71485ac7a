// Opening tables and accounts, quick sales and deliveries, and the upkeep of a table: its name, its
// place on the map, who holds it, and moving an account to another table.
import { num, textoDe } from '../comun/numeros';
import { tipoServicio } from '../cuentas/servicio';
import { lista } from '../registro/tablas';
import type { Cuenta, Mesa, Registro } from '../registro/tipos';
import { registrarBitacora } from '../bitacora/bitacora';
import {
  cuentaAbierta,
  evento,
  liberarMesa,
  lineaEspecial,
  mesaDe,
  mesaEspecial,
  mesaPorNombre,
  mutar,
  nombreMesa,
  nuevaCuenta,
  registroActual,
} from './comunes';

export type DestinoMesa = { mesaId: string } | { nombre: string; guardar?: boolean };
export type Posicion = { piso: number; x: number; y: number };

/** What a station shows as the place of an account's tickets. */
export function lugarDeCocina(r: Registro, c: Cuenta): string {
  return tipoServicio(c).lugar(c, mesaDe(r, c.mesaId)?.nombre ?? null);
}

/** Opens a table (given, or by typed name) with one new account per name; the ids of the new accounts. */
export function abrirMesa(
  destino: DestinoMesa,
  nombres: string[],
  por: string,
  pos: Posicion | null = null,
  seccionId: string | null = null,
): string[] {
  const r = registroActual();
  if (!r?.turno || ('mesaId' in destino && !mesaDe(r, destino.mesaId))) return [];
  return (
    mutar((x) => {
      const mesa =
        'mesaId' in destino
          ? mesaDe(x, destino.mesaId)!
          : mesaPorNombre(x, textoDe(destino.nombre), null, destino.guardar === true);
      if (!mesa.abiertaPor) mesa.abiertaPor = por;
      if (pos) mesa.pos = pos;
      if (seccionId !== null) mesa.seccionId = seccionId;
      return nombres.map((n) => nuevaCuenta(x, mesa, n, por).id);
    }) ?? []
  );
}

const abiertasDe = (r: Registro, mesaId: string) =>
  lista(r, 'cuentas').filter((c) => c.mesaId === mesaId && c.estatus === 'abierta').length;

/** One more account at a table, within the settings' limit; null when refused. */
export function abrirCuenta(mesaId: string, nombre: string, por: string): string | null {
  const r = registroActual();
  const max = num((r?.ajustes.operacion as { cuentasPorMesaMax?: unknown } | undefined)?.cuentasPorMesaMax) || 10;
  if (!r?.turno || !mesaDe(r, mesaId) || abiertasDe(r, mesaId) >= max) return null;
  return (
    mutar((x) => {
      const mesa = mesaDe(x, mesaId)!;
      if (!mesa.abiertaPor) mesa.abiertaPor = por;
      return nuevaCuenta(x, mesa, nombre, por).id;
    }) ?? null
  );
}

export function abrirVentaRapida(
  por: string,
  nombre?: string,
): { cuentaId: string; mesaId: string; numero: number } | null {
  const r = registroActual();
  if (!r?.turno) return null;
  return (
    mutar((x) => {
      const mesa = mesaEspecial(x, 'mostrador', por);
      const n = num(x.turno!.ordenRapidoSiguiente) || 1;
      x.turno!.ordenRapidoSiguiente = n + 1;
      const extra = textoDe(nombre).trim();
      const c = nuevaCuenta(
        x,
        mesa,
        `Orden #${n}` + (extra ? ` · ${extra}` : ''),
        por,
        { tipo: 'rapido', numeroOrden: n },
        false,
      );
      return { cuentaId: c.id, mesaId: mesa.id, numero: n };
    }) ?? null
  );
}

export interface DatosDomicilio {
  clienteId?: string | null;
  nombre: string;
  telefono?: string;
  direccion?: string;
  referencias?: string;
  envio?: number;
  pagaCon?: number | null;
  repartidor?: string | null;
}

export function abrirDomicilio(datos: DatosDomicilio, por: string): { cuentaId: string; mesaId: string } | null {
  const r = registroActual();
  if (!r?.turno) return null;
  const nombre = textoDe(datos.nombre);
  registrarBitacora('mesa', `Pedido a domicilio de ${nombre} (${textoDe(datos.direccion)})`, { por });
  return (
    mutar((x) => {
      const mesa = mesaEspecial(x, 'domicilio', por);
      const extra: Partial<Cuenta> = {
        tipo: 'domicilio',
        domicilio: { ...datos, estatus: 'preparando', horaSalida: null, horaEntrega: null },
      };
      if (datos.clienteId) extra.clienteId = datos.clienteId;
      const c = nuevaCuenta(x, mesa, `🛵 ${nombre}`, por, extra, false);
      if (num(datos.envio) > 0) lineaEspecial(x, c.id, '__envio', 'Envío a domicilio', num(datos.envio), por);
      return { cuentaId: c.id, mesaId: mesa.id };
    }) ?? null
  );
}

export function renombrarMesa(mesaId: string, nombre: string): void {
  const n = textoDe(nombre).trim();
  const r = registroActual();
  if (!n || !r || !mesaDe(r, mesaId)) return;
  mutar((x) => {
    mesaDe(x, mesaId)!.nombre = n;
    const cuentas = new Map(
      lista(x, 'cuentas')
        .filter((c) => c.mesaId === mesaId)
        .map((c) => [c.id, c]),
    );
    for (const p of lista(x, 'pedidos')) {
      const c = cuentas.get(p.cuentaId);
      if (c) p.mesaNombre = lugarDeCocina(x, c);
    }
  });
}

/** Places a table on the map (null takes it off); a cell held by another table is refused silently. */
export function ponerPosMesa(mesaId: string, pos: Posicion | null): void {
  const r = registroActual();
  if (!r || !mesaDe(r, mesaId)) return;
  if (
    pos &&
    lista(r, 'mesas').some(
      (m) => m.id !== mesaId && m.pos && m.pos.piso === pos.piso && m.pos.x === pos.x && m.pos.y === pos.y,
    )
  )
    return;
  mutar((x) => {
    mesaDe(x, mesaId)!.pos = pos ? { piso: pos.piso, x: pos.x, y: pos.y } : null;
  });
}

export function tomarMesa(mesaId: string, por: string, cuentaId: string): void {
  const r = registroActual();
  if (!r || !mesaDe(r, mesaId) || !cuentaAbierta(r, cuentaId)) return;
  mutar((x) => {
    const mesa = mesaDe(x, mesaId)!;
    const antes = textoDe(mesa.abiertaPor);
    mesa.abiertaPor = por;
    evento(x, cuentaId, por, 'toma-mesa', `${por} tomó la mesa` + (antes ? ` (la atendía ${antes})` : ''));
  });
}

/** The table an account would move to, without creating it. */
function destinoExistente(r: Registro, destino: DestinoMesa): Mesa | undefined {
  if ('mesaId' in destino) return mesaDe(r, destino.mesaId);
  const clave = (textoDe(destino.nombre).trim() || 'Mesa').toLocaleLowerCase('es');
  return lista(r, 'mesas').find((m) => !m.especial && textoDe(m.nombre).toLocaleLowerCase('es') === clave);
}

export function moverCuentaDeMesa(cuentaId: string, destino: DestinoMesa, por: string): void {
  const r = registroActual();
  const c = r && cuentaAbierta(r, cuentaId);
  if (!r || !c) return;
  const meta = destinoExistente(r, destino);
  if ('mesaId' in destino && !meta) return;
  if (meta?.id === c.mesaId) return;
  const vieja = nombreMesa(r, c);
  const nueva = meta?.nombre ?? (textoDe((destino as { nombre: string }).nombre).trim() || 'Mesa');
  registrarBitacora('mesa', `Movió la cuenta «${c.nombre}» de la mesa ${vieja} a ${nueva}`, { por });
  // The account and both tables in one entry: a refused move leaves neither table changed.
  mutar(
    (x) => {
      const cuenta = cuentaAbierta(x, cuentaId);
      if (!cuenta) return;
      const mesa =
        'mesaId' in destino ? mesaDe(x, destino.mesaId)! : mesaPorNombre(x, textoDe(destino.nombre), por, false);
      if (!mesa.abiertaPor) mesa.abiertaPor = por;
      const anterior = cuenta.mesaId;
      cuenta.mesaId = mesa.id;
      for (const p of lista(x, 'pedidos')) if (p.cuentaId === cuenta.id) p.mesaNombre = lugarDeCocina(x, cuenta);
      liberarMesa(x, anterior);
      evento(x, cuenta.id, por, 'cambio-mesa', `La cuenta se movió de la mesa ${vieja} a la mesa ${mesa.nombre}`);
    },
    { entero: true },
  );
}
