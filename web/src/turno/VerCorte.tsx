// A stored cut on screen, in its full or summary version. Missing members read as 0 or absent.
import { useState } from 'react';
import { formatoDinero, formatoFechaHora } from '../comun/formatos';
import { esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import { Modal } from '../marco/controles';
import { useRegistro } from '../sincro/registro';
import { conDeclaracion, dolaresDe, registradoDe, type CorteGuardado } from './cierre';

export type Version = 'completa' | 'resumen';

const Fila = (p: { a: string; b?: string; fuerte?: boolean }) => (
  <div className={`fila-doc${p.fuerte ? ' fuerte' : ''}`}>
    <span>{p.a}</span>
    <span>{p.b ?? ''}</span>
  </div>
);

export function folioTexto(folio: unknown): string {
  const n = num(folio);
  return n > 0 ? `F${String(Math.trunc(n)).padStart(6, '0')} · ` : '';
}

export function CorteDoc(p: { corte: CorteGuardado; version: Version }) {
  const r = useRegistro((s) => s.r);
  const c = conDeclaracion(r, p.corte);
  const d = c.declarado;
  const u = dolaresDe(c);
  const dif = num(c.diferencia);
  const difEf = c.diferenciaEfectivo;
  return (
    <div className="corte-doc">
      <div className="centro fuerte">— CORTE DE CAJA —</div>
      <div className="centro">{formatoFechaHora(textoDe(c.fecha))}</div>
      <div className="centro">{`Cerró el turno: ${textoDe(c.cerradoPor)}${c.automatico ? ' (automático)' : ''}`}</div>
      <hr />
      <Fila fuerte a="Venta total" b={formatoDinero(num(c.ventaTotal))} />
      {(listaDe(c.cobradoPorMetodo) as { metodo: string; monto: number }[]).map((m) => (
        <Fila key={m.metodo} a={`· Cobrado en ${textoDe(m.metodo).toLowerCase()}`} b={formatoDinero(num(m.monto))} />
      ))}
      <Fila a="Propinas en tarjeta" b={formatoDinero(num(c.propinasTarjeta))} />
      {num(c.descuentosTotal) > 0 && <Fila a="Descuentos otorgados" b={`−${formatoDinero(num(c.descuentosTotal))}`} />}
      <Fila a="Cuentas pagadas" b={String(num(c.cuentasPagadas))} />
      <Fila a="Ticket promedio" b={formatoDinero(num(c.ticketPromedio))} />
      <hr />
      <Fila fuerte a="BALANCE DE CAJA (efectivo)" />
      <Fila a="Caja inicial (fondo)" b={formatoDinero(num(c.cajaInicial))} />
      <Fila a="+ Cobrado en efectivo" b={formatoDinero(registradoDe(c, 'Efectivo'))} />
      <Fila a="− Gastos en efectivo" b={formatoDinero(num(c.gastosEfectivo))} />
      <Fila fuerte a="= EFECTIVO ESPERADO EN CAJA" b={formatoDinero(num(c.efectivoEsperado))} />
      {u && <Fila fuerte a="DÓLARES ESPERADOS EN CAJA" b={`US$ ${u.montoMoneda.toFixed(2)}`} />}
      {num(c.gastosOtros) > 0 && <Fila a="Gastos con otros métodos" b={`−${formatoDinero(num(c.gastosOtros))}`} />}
      {num(c.gastosFuera) > 0 && <Fila a="Gastos fuera de caja (no entran al corte)" b={formatoDinero(num(c.gastosFuera))} />}
      {d && (
        <>
          <hr />
          <Fila fuerte a="CIERRE DECLARADO POR EL NEGOCIO" />
          {listaDe(d.porMetodo)
            .filter((m) => esObjeto(m) && num(m.monto) !== 0)
            .map((m) => (
              <Fila key={textoDe((m as { metodo?: unknown }).metodo)} a={`· ${textoDe((m as { metodo?: unknown }).metodo)}`} b={formatoDinero(num((m as { monto?: unknown }).monto))} />
            ))}
          <Fila fuerte a="TOTAL DECLARADO" b={formatoDinero(num(d.total))} />
          <Fila a="Efectivo contado en cajón" b={formatoDinero(num(d.efectivoEnCaja))} />
          {d.dolaresEnCaja !== undefined && <Fila a="Dólares contados" b={`US$ ${num(d.dolaresEnCaja).toFixed(2)}`} />}
          {typeof difEf === 'number' && difEf !== 0 && (
            <Fila
              fuerte
              a={difEf > 0 ? 'Efectivo: sobrante contra lo esperado' : 'Efectivo: FALTANTE contra lo esperado'}
              b={`${difEf > 0 ? '+' : '−'}${formatoDinero(Math.abs(difEf))}`}
            />
          )}
          <Fila a="Venta registrada por el sistema" b={formatoDinero(num(c.ventaTotal))} />
          <Fila
            fuerte
            a={dif === 0 ? 'Diferencia (cuadra)' : dif > 0 ? 'Diferencia (sobrante)' : 'Diferencia (faltante)'}
            b={`${dif === 0 ? '' : dif > 0 ? '+' : '−'}${formatoDinero(Math.abs(dif))}`}
          />
          {textoDe(d.nota) && <Fila a={`Nota: ${textoDe(d.nota)}`} />}
        </>
      )}
      {listaDe(c.gastos).length > 0 && (
        <>
          <hr />
          <Fila fuerte a="GASTOS DEL TURNO" />
          {(listaDe(c.gastos) as { concepto?: string; metodo?: string; monto?: number }[]).map((g, i) => (
            <Fila key={i} a={`${textoDe(g.concepto)} (${textoDe(g.metodo)})`} b={`−${formatoDinero(num(g.monto))}`} />
          ))}
        </>
      )}
      {p.version === 'completa' && (
        <>
          <hr />
          <Fila fuerte a="PRODUCTOS VENDIDOS" />
          {(listaDe(c.productosVendidos) as { nombre?: string; cantidad?: number; importe?: number }[]).map((v, i) => (
            <Fila key={i} a={`${num(v.cantidad)}× ${textoDe(v.nombre)}`} b={formatoDinero(num(v.importe))} />
          ))}
          <hr />
          <Fila fuerte a="CUENTAS DEL TURNO" />
          {(listaDe(c.tickets) as { folio?: unknown; mesaNombre?: string; cuentaNombre?: string; total?: number; renglones?: unknown }[]).map((t, i) => (
            <div key={i}>
              <Fila fuerte a={`${folioTexto(t.folio)}Mesa ${textoDe(t.mesaNombre)} · ${textoDe(t.cuentaNombre)} — ${formatoDinero(num(t.total))}`} />
              {(listaDe(t.renglones) as { texto?: string; monto?: number }[]).map((x, j) => (
                <Fila key={j} a={`  ${textoDe(x.texto)}`} b={formatoDinero(num(x.monto))} />
              ))}
            </div>
          ))}
        </>
      )}
    </div>
  );
}

export function VerCorte(p: { corte: CorteGuardado; cerrar: () => void }) {
  const [version, setVersion] = useState<Version>('completa');
  return (
    <Modal abierto cerrar={p.cerrar} ancho="max-w-xl" titulo={`Corte de caja · ${formatoFechaHora(textoDe(p.corte.fecha))}`}>
      <div className="fila-chips" role="group" aria-label="Versión">
        {(['completa', 'resumen'] as const).map((v) => (
          <button key={v} type="button" className="chip" aria-pressed={version === v} data-activo={version === v ? '1' : undefined} onClick={() => setVersion(v)}>
            {v === 'completa' ? 'Versión completa' : 'Versión resumen'}
          </button>
        ))}
      </div>
      <div id="zona-impresion">
        <CorteDoc corte={p.corte} version={version} />
      </div>
      <p className="nota">{`La descarga incluye la versión que estés viendo (${version}).`}</p>
    </Modal>
  );
}
