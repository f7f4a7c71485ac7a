// One open account: its history or its ticket, its total, and the way to capture more and charge it.
import { memo, useCallback, useEffect, useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero, formatoHora } from '../comun/formatos';
import { num, textoDe } from '../comun/numeros';
import { detalleLinea, estadosCocina, renglonesDe } from '../cuentas/tickets';
import { calcularTotales } from '../cuentas/totales';
import { DialogoTicket } from '../impresion/DialogoTicket';
import { ChipEstadoPedido, EncabezadoPantalla, EstadoVacio } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Cuenta, Evento, Linea } from '../registro/tipos';
import { ir, useRegistro, useSesion } from '../sincro/registro';
import { PanelPendientes } from '../piso/montajes';
import { indicesDe, totalDe } from '../piso/resumen';
import { DialogoCobro } from './DialogoCobro';
import { DialogoCancelar, DialogoDescuento } from './DialogosCuenta';
import { DialogoDividir, DialogoJuntarMover } from './DialogosMover';
import css from './pedidos.module.css';

const NINGUNA: Linea[] = [];
const NINGUNO: Evento[] = [];

const ICONOS_EVENTO: Record<string, string> = {
  descuento: '🏷',
  cancelacion: '🚫',
  division: '➗',
  union: '🔗',
  'cambio-mesa': '➡',
  pago: '💵',
  reapertura: '🔓',
  promo: '🅿$',
  'toma-mesa': '🤝',
  'captura-ajena': '👀',
};

type Entrada =
  { tipo: 'mov'; hora: string; n: number; lineas: Linea[] } | { tipo: 'evento'; hora: string; evento: Evento };

/** Movements (every line, cancelled too, by sending) and the account's events but captures, oldest first. */
export function entradasCuenta(lineas: readonly Linea[], eventos: readonly Evento[], cuentaId: string): Entrada[] {
  const movs = new Map<number, Linea[]>();
  for (const l of lineas) {
    if (l.cuentaId !== cuentaId) continue;
    const g = movs.get(l.movimiento);
    if (g) g.push(l);
    else movs.set(l.movimiento, [l]);
  }
  const salida: Entrada[] = [...movs].map(([n, ls]) => ({ tipo: 'mov', hora: textoDe(ls[0]!.hora), n, lineas: ls }));
  for (const e of eventos)
    if (e.cuentaId === cuentaId && e.tipo !== 'captura')
      salida.push({ tipo: 'evento', hora: textoDe(e.hora), evento: e });
  return salida.sort((a, b) => (a.hora < b.hora ? -1 : a.hora > b.hora ? 1 : 0));
}

/** One sending's card; `estados` (the kitchen state of each line, in order, joined) lets a ticket that
 * moves on redraw only its own card. */
const TarjetaMovimiento = memo(function TarjetaMovimiento({
  n,
  hora,
  lineas,
  estados,
}: {
  n: number;
  hora: string;
  lineas: readonly Linea[];
  estados: string;
}) {
  const porLinea = estados.split(',');
  return (
    <article className={`tarjeta ${css.movimiento}`} aria-label={`Mov. #${n}`}>
      <div className={css.movimientoCabeza}>
        <span className="chip">{`Mov. #${n}`}</span>
        <span className="nota">{`${textoDe(lineas[0]!.capturadoPor)} · ${formatoHora(hora)}`}</span>
      </div>
      {lineas.map((l, i) => {
        const cancelada = l.cancelada;
        const detalle = detalleLinea(l);
        return (
          <div key={l.id} className={`${css.lineaCuenta}${cancelada ? ` ${css.cancelada}` : ''}`}>
            <div className={css.lineaTextos}>
              <span
                className={css.lineaNombre}
              >{`${textoDe(l.nombreProducto)}${l.esPaquete ? ' 📦' : ''}${l.promoGrupo ? ' 🅿$' : ''}`}</span>
              {detalle && <span className="nota">{detalle}</span>}
              {cancelada && (
                <span
                  className={`texto-cancelado ${css.textoCancelado}`}
                >{`Cancelado por ${textoDe(cancelada.por)} · ${formatoHora(textoDe(cancelada.hora))}`}</span>
              )}
            </div>
            {!cancelada && <ChipEstadoPedido estado={porLinea[i]!} />}
            <span className={css.precio}>{formatoDinero(num(l.precio))}</span>
          </div>
        );
      })}
    </article>
  );
});

export const MovimientosCuenta = memo(function MovimientosCuenta({ cuentaId }: { cuentaId: string }) {
  // The account's own lines, events and tickets: another account's change keeps all three.
  const r = useRegistro(
    useShallow((s) => {
      if (!s.r) return null;
      const ix = indicesDe(s.r);
      return { lineas: ix.lineas.get(cuentaId), eventos: ix.eventos.get(cuentaId), pedidos: ix.pedidos.get(cuentaId) };
    }),
  );
  const { lineas, eventos, pedidos } = r ?? {};
  // Not on the tickets: a ticket moving on keeps every card's lines, so only its card redraws.
  const entradas = useMemo(
    () => entradasCuenta(lineas ?? NINGUNA, eventos ?? NINGUNO, cuentaId),
    [lineas, eventos, cuentaId],
  );
  if (!r) return null;
  if (!entradas.length) return <EstadoVacio icono="🗒️" texto="Sin movimientos todavía" />;
  // The account's tickets walked once, not the shift's tickets once per line.
  const estados = estadosCocina(pedidos ?? []);
  return (
    <div className="pila">
      {entradas.map((e) =>
        e.tipo === 'evento' ? (
          <div key={e.evento.id} className={css.filaEvento}>
            <span aria-hidden="true">{ICONOS_EVENTO[textoDe(e.evento.tipo)] ?? '•'}</span>
            <span className={css.eventoTexto}>{textoDe(e.evento.texto)}</span>
            <span className="nota">{`${textoDe(e.evento.por)} · ${formatoHora(e.hora)}`}</span>
          </div>
        ) : (
          <TarjetaMovimiento
            key={`mov-${e.n}`}
            n={e.n}
            hora={e.hora}
            lineas={e.lineas}
            estados={e.lineas.map((l) => estados.get(l.id) ?? 'entregado').join(',')}
          />
        ),
      )}
    </div>
  );
});

export function VistaTicketCuenta({ cuenta }: { cuenta: Cuenta }) {
  const r = useRegistro(
    useShallow((s) =>
      s.r ? { vivas: indicesDe(s.r).lineasVivas.get(cuenta.id) ?? NINGUNA, promos: lista(s.r, 'promos') } : null,
    ),
  );
  if (!r) return null;
  const renglones = renglonesDe(r.vivas, r.promos);
  const t = calcularTotales(cuenta, r.vivas, r.promos);
  const descuentos = t.descuentoLineas + t.descuentoCuenta;
  const pagos = cuenta.pagos ?? [];
  return (
    <div className={`tarjeta ${css.ticketCuenta}`}>
      {renglones.length === 0 ? (
        <p className="nota">Sin productos</p>
      ) : (
        renglones.map((x, i) => (
          <div key={i} className={css.renglonTicket}>
            <span className={css.cantidad}>{`${x.cantidad}×`}</span>
            <span className={css.lineaTextos}>
              {x.texto}
              {x.detalle && <span className="nota">{x.detalle}</span>}
            </span>
            <span className={css.precio}>{formatoDinero(x.monto)}</span>
          </div>
        ))
      )}
      {descuentos > 0 && (
        <div className={css.renglonTicket}>
          <span className={css.lineaTextos}>Descuentos</span>
          <span className={css.precio}>{`-${formatoDinero(descuentos)}`}</span>
        </div>
      )}
      {t.cargosDetalle.map((c) => (
        <div key={c.nombre} className={css.renglonTicket}>
          <span className={css.lineaTextos}>{c.nombre}</span>
          <span className={css.precio}>{formatoDinero(c.monto)}</span>
        </div>
      ))}
      <div className={`${css.renglonTicket} ${css.totalTicket}`}>
        <strong className={css.lineaTextos}>TOTAL</strong>
        <strong className={css.precio}>{formatoDinero(t.total)}</strong>
      </div>
      {cuenta.estatus === 'pagada' && pagos.length > 0 && (
        <p className="nota">{`Pagada: ${pagos.map((p) => `${p.metodo} ${formatoDinero(p.monto)}`).join(' + ')}${num(cuenta.propinaTarjeta) > 0 ? ` · propina tarjeta ${formatoDinero(num(cuenta.propinaTarjeta))}` : ''}`}</p>
      )}
    </div>
  );
}

export function PantallaCuenta() {
  const destino = useSesion((s) => (s.pantalla.n === 'cuenta' ? s.pantalla : null));
  // This account, its table and its total: another account's change renders nothing.
  const r = useRegistro(
    useShallow((s) => {
      if (!s.r || !destino) return null;
      const cuenta = lista(s.r, 'cuentas').find((c) => c.id === destino.cuentaId);
      return {
        cuenta,
        mesa: lista(s.r, 'mesas').find((m) => m.id === destino.mesaId),
        total: cuenta ? totalDe(s.r, cuenta) : 0,
      };
    }),
  );
  const [vista, setVista] = useState<'movimientos' | 'ticket'>('movimientos');
  const [cobrando, setCobrando] = useState(false);
  const [propio, setPropio] = useState<'dividir' | 'descuento' | 'cancelar' | 'juntar' | 'ticket' | null>(null);
  const cuenta = r?.cuenta;
  const abierta = cuenta?.estatus === 'abierta';
  const hay = r !== null;
  const cerrarPropio = useCallback(() => setPropio(null), []);
  // Paid or merged here or on another device: nothing left to show.
  useEffect(() => {
    if (hay && !abierta) ir({ n: 'comedor' });
  }, [hay, abierta]);
  if (!r || !destino || !cuenta || !abierta) return null;
  const { mesa, total } = r;

  return (
    <main className={`pantalla-piso ${css.pantallaCuenta}`}>
      <EncabezadoPantalla
        titulo={`${mesa?.nombre ?? 'Mesa'} · ${cuenta.nombre}`}
        sub={`Orden #${num(cuenta.orden)} · cuenta abierta`}
        alAtras={() => ir({ n: 'mesa', mesaId: destino.mesaId })}
        derecha={
          <span className="interruptor-vista" role="group" aria-label="Vista">
            {(
              [
                ['movimientos', 'Movimientos'],
                ['ticket', 'Ticket'],
              ] as const
            ).map(([v, t]) => (
              <button
                key={v}
                type="button"
                data-activo={vista === v ? '1' : undefined}
                aria-pressed={vista === v}
                onClick={() => setVista(v)}
              >
                {t}
              </button>
            ))}
          </span>
        }
      />
      <div className="lienzo">
        {vista === 'movimientos' ? <MovimientosCuenta cuentaId={cuenta.id} /> : <VistaTicketCuenta cuenta={cuenta} />}
      </div>
      <div className={`${css.barraCuenta} panel-flotante`}>
        <div className={css.barraCuentaTotal}>
          <span className="nota">Total</span>
          <strong>{formatoDinero(total)}</strong>
        </div>
        <div className="fila-botones">
          <button
            type="button"
            className="btn-s"
            onClick={() => ir({ n: 'selector', mesaId: destino.mesaId, cuentaId: cuenta.id })}
          >
            ＋ Capturar
          </button>
          <button type="button" className="btn-fantasma" aria-label="Imprimir" onClick={() => setPropio('ticket')}>
            🖨
          </button>
          <button type="button" className="btn-p" onClick={() => setCobrando(true)}>
            💵 Pagar
          </button>
        </div>
        <div className="fila-botones">
          <button type="button" className="btn-fantasma btn-chico" onClick={() => setPropio('dividir')}>
            ➗ Dividir
          </button>
          <button type="button" className="btn-fantasma btn-chico" onClick={() => setPropio('descuento')}>
            🏷 Descuento
          </button>
          <button type="button" className="btn-fantasma btn-chico" onClick={() => setPropio('cancelar')}>
            🚫 Cancelar
          </button>
          <button type="button" className="btn-fantasma btn-chico" onClick={() => setPropio('juntar')}>
            🔗 Juntar/Mover
          </button>
        </div>
      </div>
      <PanelPendientes />
      {cobrando && (
        <DialogoCobro cuenta={cuenta} cerrar={() => setCobrando(false)} alTerminar={() => ir({ n: 'comedor' })} />
      )}
      {propio === 'descuento' && <DialogoDescuento cuenta={cuenta} cerrar={cerrarPropio} />}
      {propio === 'cancelar' && <DialogoCancelar cuenta={cuenta} cerrar={cerrarPropio} />}
      {propio === 'dividir' && <DialogoDividir cuenta={cuenta} cerrar={cerrarPropio} />}
      {propio === 'juntar' && <DialogoJuntarMover cuenta={cuenta} cerrar={cerrarPropio} />}
      {propio === 'ticket' && <DialogoTicket cuenta={cuenta} cerrar={cerrarPropio} />}
    </main>
  );
}
