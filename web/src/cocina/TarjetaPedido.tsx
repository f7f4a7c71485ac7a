// One group of equal tickets on a station screen: what to make, for whom, how long it has waited,
// and the step buttons. The clock's texts are their own components, so the 30-second tick redraws
// them and not the card.
import { memo, type ReactNode } from 'react';
import { formatoHora } from '../comun/formatos';
import { LUGAR_DOMICILIO } from '../cuentas/servicio';
import { acciones } from '../acciones/acciones';
import { TEXTO_ESTADO_PEDIDO } from '../marco/controles';
import { ANTERIOR, lecturaReloj, minutosDesde, ms, SIGUIENTE, type Grupo } from './indice';
import { useAhora } from './reloj';
import css from './cocina.module.css';

/** Whole minutes between two instants, never negative. */
export function minutosEntre(antes: string | null, despues: string | null): number {
  const d = (ms(despues) - ms(antes)) / 60_000;
  return Number.isFinite(d) ? Math.max(0, Math.round(d)) : 0;
}

/** Where the order goes, as the card's header shows it: the table (or the quick sale's number), or for a
 * delivery its client's name, which is the account's. `nombraCuenta`: the header already says the account. */
export function destinoPedido(g: Pick<Grupo, 'mesaNombre' | 'cuentaNombre'>): {
  texto: string;
  titulo: string;
  nombraCuenta: boolean;
} {
  const cliente = g.cuentaNombre.trim();
  if (g.mesaNombre === LUGAR_DOMICILIO && cliente) {
    const texto = cliente.startsWith('\u{1F6F5}') ? cliente : `\u{1F6F5} ${cliente}`;
    return { texto, titulo: `A domicilio: ${texto.replace(/^\u{1F6F5}\s*/u, '')}`, nombraCuenta: true };
  }
  return {
    texto: g.mesaNombre,
    titulo: /^\d+$/.test(g.mesaNombre) ? `Mesa ${g.mesaNombre}` : g.mesaNombre,
    nombraCuenta: false,
  };
}

/** Dark or white text, whichever reads on the station's colour (#rgb or #rrggbb; anything else is light). */
export function tintaSobre(color: string): string {
  const h = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(color.trim())?.[1];
  if (!h) return '#111';
  const hex = h.length === 3 ? [...h].map((c) => c + c).join('') : h;
  const lineal = [0, 2, 4].map((i) => {
    const v = parseInt(hex.slice(i, i + 2), 16) / 255;
    return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  const l = 0.2126 * lineal[0]! + 0.7152 * lineal[1]! + 0.0722 * lineal[2]!;
  // The luminance where #111 and white give the same contrast.
  return l > 0.18 ? '#111' : '#fff';
}

export interface PropsTarjeta {
  g: Grupo;
  color: string;
  conTiempos: boolean;
  seleccionando: boolean;
  elegido: boolean;
  alAlternar: (g: Grupo) => void;
}

function Marco(p: {
  g: Grupo;
  conTiempos: boolean;
  etiqueta: string;
  seleccionando: boolean;
  alTocar: () => void;
  children: ReactNode;
}) {
  const { borde } = lecturaReloj(p.g, p.conTiempos, useAhora());
  return (
    // The whole card is the selection checkbox's touch target; the keyboard toggles the checkbox, whose click lands here.
    // eslint-disable-next-line jsx-a11y/click-events-have-key-events, jsx-a11y/no-noninteractive-element-interactions
    <article
      className={`tarjeta ${css.tarjetaPedido}`}
      aria-label={p.etiqueta}
      data-estado={p.g.estado}
      data-seleccionando={p.seleccionando ? '1' : undefined}
      style={borde ? { borderLeft: `5px solid ${borde}` } : undefined}
      onClick={p.seleccionando ? p.alTocar : undefined}
    >
      {p.children}
    </article>
  );
}

/** The clock's part of the card: the minutes in their colour and, with production times, the stage's. */
function Minutos(p: { g: Grupo; conTiempos: boolean }) {
  const ahora = useAhora();
  const { g } = p;
  const { m, colorMinutos } = lecturaReloj(g, p.conTiempos, ahora);
  let extra = '';
  if (p.conTiempos && g.estado === 'preparando') extra = ` · en preparación ${minutosDesde(g.horaInicio, ahora)} min`;
  if (p.conTiempos && g.estado === 'listo' && g.horaListo)
    extra = ` · salió en ${minutosEntre(g.horaCaptura, g.horaListo)} min`;
  return (
    <>
      <span
        className="minutos"
        style={colorMinutos ? { color: colorMinutos, fontWeight: 700 } : undefined}
      >{`${m} min`}</span>
      {extra}
    </>
  );
}

export const TarjetaPedido = memo(function TarjetaPedido(p: PropsTarjeta) {
  const { g } = p;
  const siguiente = SIGUIENTE[g.estado];
  const anterior = ANTERIOR[g.estado];
  const cambiar = (estado: Parameters<typeof acciones.cambiarEstadoPedidos>[1]) =>
    acciones.cambiarEstadoPedidos(g.ids, estado);
  const destino = destinoPedido(g);
  const quien = destino.nombraCuenta ? g.capturadoPor : `${g.cuentaNombre} · ${g.capturadoPor}`;
  return (
    <Marco
      g={g}
      conTiempos={p.conTiempos}
      etiqueta={`${g.cantidad}× ${g.productoNombre}`}
      seleccionando={p.seleccionando}
      alTocar={() => p.alAlternar(g)}
    >
      {g.recuperado > 0 && (
        <div
          className={`recuperada ${css.recuperada}`}
        >{`⟲ ORDEN RECUPERADA${g.recuperado > 1 ? ` (${g.recuperado} veces)` : ''}`}</div>
      )}
      <div className={css.tarjetaPedidoCabeza}>
        {p.seleccionando && (
          <input type="checkbox" checked={p.elegido} readOnly aria-label={`Marcar ${g.productoNombre}`} />
        )}
        {/* Read from across the kitchen: the destination is the card's largest text. */}
        <span
          className={css.destinoPedido}
          data-largo={destino.texto.length > 4 ? '1' : undefined}
          title={destino.titulo}
          style={p.color ? { background: p.color, color: tintaSobre(p.color) } : undefined}
        >
          {destino.texto}
        </span>
        <strong className={css.productoPedido}>{`${g.cantidad}× ${g.productoNombre}`}</strong>
      </div>
      {g.dePaquete && <div className="nota">{`🧩 incluye parte de: ${g.dePaquete}`}</div>}
      {g.detalles.length > 0 && <div className={css.detallesPedido}>{g.detalles.join(' · ')}</div>}
      <div className="nota">
        {`${quien} · ${formatoHora(g.horaCaptura)} · `}
        <Minutos g={g} conTiempos={p.conTiempos} />
      </div>
      <div className="fila-botones">
        <span className={`chip est-${g.estado}`}>{TEXTO_ESTADO_PEDIDO[g.estado]}</span>
        {anterior && (
          <button
            type="button"
            className="btn-fantasma btn-chico"
            title="Regresar al estado anterior"
            aria-label="Regresar al estado anterior"
            disabled={p.seleccionando}
            onClick={() => cambiar(anterior)}
          >
            ↩
          </button>
        )}
        {siguiente && (
          <button type="button" className="btn-p" disabled={p.seleccionando} onClick={() => cambiar(siguiente.estado)}>
            {siguiente.texto}
          </button>
        )}
      </div>
    </Marco>
  );
});
