// One group of equal tickets on a station screen: what to make, for whom, how long it has waited,
// and the step buttons. The clock's texts are their own components, so the 30-second tick redraws
// them and not the card.
import { memo, type ReactNode } from 'react';
import { formatoHora } from '../comun/formatos';
import { acciones } from '../acciones/acciones';
import { TEXTO_ESTADO_PEDIDO } from '../marco/controles';
import { ANTERIOR, lecturaReloj, minutosDesde, ms, SIGUIENTE, type Grupo } from './indice';
import { useAhora } from './reloj';

/** Whole minutes between two instants, never negative. */
export function minutosEntre(antes: string | null, despues: string | null): number {
  const d = (ms(despues) - ms(antes)) / 60_000;
  return Number.isFinite(d) ? Math.max(0, Math.round(d)) : 0;
}

export interface PropsTarjeta {
  g: Grupo;
  color: string;
  conTiempos: boolean;
  seleccionando: boolean;
  elegido: boolean;
  alAlternar: (g: Grupo) => void;
}

function Marco(p: { g: Grupo; conTiempos: boolean; etiqueta: string; seleccionando: boolean; alTocar: () => void; children: ReactNode }) {
  const { borde } = lecturaReloj(p.g, p.conTiempos, useAhora());
  return (
    <article
      className="tarjeta tarjeta-pedido"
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
  if (p.conTiempos && g.estado === 'listo' && g.horaListo) extra = ` · salió en ${minutosEntre(g.horaCaptura, g.horaListo)} min`;
  return (
    <>
      <span className="minutos" style={colorMinutos ? { color: colorMinutos, fontWeight: 700 } : undefined}>{`${m} min`}</span>
      {extra}
    </>
  );
}

export const TarjetaPedido = memo(function TarjetaPedido(p: PropsTarjeta) {
  const { g } = p;
  const siguiente = SIGUIENTE[g.estado];
  const anterior = ANTERIOR[g.estado];
  const cambiar = (estado: Parameters<typeof acciones.cambiarEstadoPedidos>[1]) => acciones.cambiarEstadoPedidos(g.ids, estado);
  return (
    <Marco g={g} conTiempos={p.conTiempos} etiqueta={`${g.cantidad}× ${g.productoNombre}`} seleccionando={p.seleccionando} alTocar={() => p.alAlternar(g)}>
      {g.recuperado > 0 && <div className="recuperada">{`⟲ ORDEN RECUPERADA${g.recuperado > 1 ? ` (${g.recuperado} veces)` : ''}`}</div>}
      <div className="tarjeta-pedido-cabeza">
        {p.seleccionando && <input type="checkbox" checked={p.elegido} readOnly aria-label={`Marcar ${g.productoNombre}`} />}
        <strong className="producto-pedido">{`${g.cantidad}× ${g.productoNombre}`}</strong>
        <span className="insignia-cocina" style={{ background: p.color || undefined }}>
          {g.mesaNombre}
        </span>
      </div>
      {g.dePaquete && <div className="nota">{`🧩 incluye parte de: ${g.dePaquete}`}</div>}
      {g.detalles.length > 0 && <div className="detalles-pedido">{g.detalles.join(' · ')}</div>}
      <div className="nota">
        {`${g.cuentaNombre} · ${g.capturadoPor} · ${formatoHora(g.horaCaptura)} · `}
        <Minutos g={g} conTiempos={p.conTiempos} />
      </div>
      <div className="fila-botones">
        <span className={`chip est-${g.estado}`}>{TEXTO_ESTADO_PEDIDO[g.estado]}</span>
        {anterior && (
          <button type="button" className="btn-fantasma btn-chico" title="Regresar al estado anterior" aria-label="Regresar al estado anterior" disabled={p.seleccionando} onClick={() => cambiar(anterior)}>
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
