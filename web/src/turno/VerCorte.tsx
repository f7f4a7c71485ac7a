// A stored cut on screen, in its full or summary version, with its print and its downloads.
import { useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoFechaHora } from '../comun/formatos';
import { textoDe } from '../comun/numeros';
import { avisar } from '../marco/avisos';
import { impresoraDeCaja } from '../impresion/modelo';
import { imprimirLineas } from '../impresion/imprimir';
import { Modal } from '../marco/controles';
import { imagenDeZona, pdfDeZona } from '../marco/zonas';
import { useRegistro } from '../sincro/registro';
import type { CorteGuardado } from './cierre';
import { CorteDoc } from './CorteDoc';
import { corteALineas, gastosDe, marcaDeCorte, type Version } from './cortes';
import css from './turno.module.css';

export const SIN_DESCARGA = 'No se pudo generar la descarga';

/** One download at a time per control: presses while busy are ignored. */
export function useOcupado() {
  const [ocupado, setOcupado] = useState<string | null>(null);
  const enCurso = useRef(false);
  const correr = async (cual: string, trabajo: () => Promise<void>) => {
    if (enCurso.current) return;
    enCurso.current = true;
    setOcupado(cual);
    try {
      await trabajo();
    } finally {
      enCurso.current = false;
      setOcupado(null);
    }
  };
  return { ocupado, correr };
}

export function VerCorte(p: { corte: CorteGuardado; cerrar: () => void }) {
  // The header's settings and a count declared later: a sale renders nothing.
  const r = useRegistro(useShallow((s) => (s.r ? { ajustes: s.r.ajustes, declaraciones: s.r.declaraciones } : null)));
  const [version, setVersion] = useState<Version>('completa');
  const [foto, setFoto] = useState<string | null>(null);
  const { ocupado, correr } = useOcupado();
  const zona = useRef<HTMLDivElement>(null);
  const nombre = `corte-${marcaDeCorte(p.corte.fecha)}`;
  const fotos = gastosDe(p.corte).filter((g) => g.fotoUrl);

  const descargar = (cual: 'imagen' | 'pdf') =>
    correr(cual, async () => {
      const ok = cual === 'imagen' ? await imagenDeZona(zona.current, nombre) : await pdfDeZona(zona.current, nombre);
      avisar(
        ok ? (cual === 'imagen' ? '🖼️ Imagen del corte descargada' : '📄 PDF del corte descargado') : SIN_DESCARGA,
      );
    });

  const imprimir = () =>
    correr('imprimir', async () => {
      const impresora = r ? impresoraDeCaja(r.ajustes) : null;
      if (!r || !impresora) return window.print();
      avisar(`Enviando el corte a ${textoDe(impresora.nombre)}…`);
      if (await imprimirLineas(r, corteALineas(r, p.corte, version))) return avisar('🖨️ Corte enviado a la impresora');
      avisar('No se alcanzó la impresora: se abre la impresión del navegador');
      window.print();
    });

  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      ancho="max-w-xl"
      titulo={`Corte de caja · ${formatoFechaHora(textoDe(p.corte.fecha))}`}
    >
      <div className="fila-chips" role="group" aria-label="Versión">
        {(['completa', 'resumen'] as const).map((v) => (
          <button
            key={v}
            type="button"
            className="chip"
            aria-pressed={version === v}
            data-activo={version === v ? '1' : undefined}
            onClick={() => setVersion(v)}
          >
            {v === 'completa' ? 'Versión completa' : 'Versión resumen'}
          </button>
        ))}
      </div>
      <div className={css.zonaCorte}>
        <div id="zona-impresion" ref={zona}>
          <CorteDoc r={r} corte={p.corte} version={version} />
        </div>
      </div>
      {fotos.length > 0 && (
        <div className={css.comprobantes}>
          <p className="nota">Comprobantes de gastos guardados</p>
          <div className="fila-chips">
            {fotos.map((g, i) => (
              <button key={i} type="button" className="chip" onClick={() => setFoto(g.fotoUrl)}>
                {`📎 ${g.concepto}`}
              </button>
            ))}
          </div>
        </div>
      )}
      <div className={css.botonesCorte}>
        <button type="button" className="btn-s" disabled={ocupado !== null} onClick={() => void descargar('imagen')}>
          {ocupado === 'imagen' ? '…' : '🖼️ Imagen'}
        </button>
        <button type="button" className="btn-s" disabled={ocupado !== null} onClick={() => void descargar('pdf')}>
          {ocupado === 'pdf' ? '…' : '📄 PDF'}
        </button>
        <button type="button" className="btn-p" disabled={ocupado !== null} onClick={() => void imprimir()}>
          🖨️ Imprimir
        </button>
      </div>
      <p className="nota">{`La descarga incluye la versión que estés viendo (${version}).`}</p>
      {foto && (
        <Modal abierto cerrar={() => setFoto(null)} titulo="Comprobante">
          <img src={foto} alt="Comprobante" className={css.fotoComprobante} />
        </Modal>
      )}
    </Modal>
  );
}
