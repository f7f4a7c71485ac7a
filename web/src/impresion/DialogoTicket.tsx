// The account ticket as the customer gets it: a paper-like preview, and one button that sends it to
// the cashier's printer, or opens the browser's print dialog when there is none or it cannot be reached.
import { useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero } from '../comun/formatos';
import { miembro, textoDe } from '../comun/numeros';
import { lineasVivas } from '../cuentas/totales';
import { avisar } from '../marco/avisos';
import { Modal } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Cuenta } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import { imprimirTicketCuenta } from './imprimir';
import { impresoraDeCaja, modeloTicket, type ModeloTicket } from './modelo';
import css from './impresion.module.css';

export const SIN_IMPRESORA = 'No se alcanzó la impresora: se abre la impresión del navegador';

/** The preview, and what the browser prints: the page's print rule shows only "zona-impresion". */
export function PapelTicket({ modelo, logoUrl }: { modelo: ModeloTicket; logoUrl: string }) {
  return (
    <div id="zona-impresion" className={css.papelTicket}>
      {modelo.encabezado.map((e, i) =>
        e.tipo === 'logo' ? (
          <img key={i} className={css.papelLogo} src={logoUrl} alt="" />
        ) : e.tipo === 'titulo' ? (
          <div key={i} className={css.papelTitulo}>
            {e.texto}
          </div>
        ) : (
          <div key={i} className={css.papelCentro}>
            {e.texto}
          </div>
        ),
      )}
      <hr />
      {modelo.cuerpo.map((l, i) => (
        <div key={i}>{l}</div>
      ))}
      <hr />
      {modelo.renglones.map((x, i) => (
        <div key={i} className="papel-renglon">
          <div className={css.papelFila}>
            <span>{x.texto}</span>
            <span>{formatoDinero(x.monto)}</span>
          </div>
          {x.detalle && <div className={css.papelDetalle}>{x.detalle}</div>}
        </div>
      ))}
      <hr />
      {modelo.descuentos > 0 && (
        <div className={css.papelFila}>
          <span>Descuentos</span>
          <span>{`-${formatoDinero(modelo.descuentos)}`}</span>
        </div>
      )}
      {modelo.cargos.map((c, i) => (
        <div key={i} className={css.papelFila}>
          <span>{c.texto}</span>
          <span>{formatoDinero(c.monto)}</span>
        </div>
      ))}
      <div className={`${css.papelFila} ${css.papelTotal}`}>
        <span>TOTAL</span>
        <span>{formatoDinero(modelo.total)}</span>
      </div>
      {modelo.totalEnLetra && <div className={css.papelLetra}>{`(${modelo.totalEnLetra})`}</div>}
      {modelo.pagos.map((p, i) => (
        <div key={i}>{p}</div>
      ))}
      {modelo.leyendas.length > 0 && (
        <div className={css.papelLeyendas}>
          {modelo.leyendas.map((l, i) => (
            <div key={i}>{l}</div>
          ))}
        </div>
      )}
    </div>
  );
}

export function DialogoTicket({ cuenta, cerrar }: { cuenta: Cuenta; cerrar: () => void }) {
  // The account, its live lines and what the paper reads: another account's change renders nothing.
  const actual = useRegistro((s) => (s.r ? (lista(s.r, 'cuentas').find((c) => c.id === cuenta.id) ?? cuenta) : cuenta));
  const lineas = useRegistro(useShallow((s) => (s.r ? lineasVivas(s.r, cuenta.id) : null)));
  const r = useRegistro(
    useShallow((s) =>
      s.r ? { ajustes: s.r.ajustes, mesas: lista(s.r, 'mesas'), promos: lista(s.r, 'promos') } : null,
    ),
  );
  const [ahora] = useState(() => new Date());
  const [enviando, setEnviando] = useState(false);
  const modelo = useMemo(
    () => (r && lineas ? modeloTicket({ ...r, lineas }, actual, ahora) : null),
    [r, lineas, actual, ahora],
  );
  if (!r || !modelo) return null;

  const imprimir = async () => {
    const impresora = impresoraDeCaja(r.ajustes);
    if (!impresora) return window.print();
    setEnviando(true);
    const ok = await imprimirTicketCuenta(r, modelo);
    setEnviando(false);
    if (ok) return avisar(`🖨️ Enviado a ${textoDe(impresora.nombre)}`);
    avisar(SIN_IMPRESORA);
    window.print();
  };

  return (
    <Modal
      abierto
      cerrar={cerrar}
      titulo="Ticket de la cuenta"
      pie={
        // Disabled while the printer is tried (up to 15 s): a second tap would print a second ticket.
        <button
          type="button"
          className="btn-p"
          disabled={enviando}
          aria-busy={enviando}
          onClick={() => void imprimir()}
        >
          {enviando ? 'Enviando…' : '🖨️ Imprimir'}
        </button>
      }
    >
      <PapelTicket modelo={modelo} logoUrl={textoDe(miembro(r.ajustes, 'logoUrl'))} />
    </Modal>
  );
}
