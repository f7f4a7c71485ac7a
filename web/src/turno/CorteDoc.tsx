// The printable documents of the cuts: the business header, one cut and the sales of a period. Black
// monospace on white, as the ticket printer and the downloads show them.
import { Fragment } from 'react';
import { formatoDinero, formatoFechaHora } from '../comun/formatos';
import { esObjeto, listaDe, miembro, num, textoDe } from '../comun/numeros';
import type { Ajustes, Registro } from '../registro/tipos';
import { cambioEnPesos, conDeclaracion, dolaresDe, registradoDe, type CorteGuardado } from './cierre';
import {
  gastosDe,
  metodosDe,
  renglonesExtraCorte,
  ticketsDe,
  tituloTicket,
  vendidosDe,
  type ResumenCortes,
  type Version,
} from './cortes';
import { encabezadoTicket } from '../impresion/modelo';
import css from './turno.module.css';

const $ = formatoDinero;

const Fila = (p: { a: string; b?: string; fuerte?: boolean; chica?: boolean }) => (
  <div className={`${css.filaDoc}${p.fuerte ? ` ${css.fuerte}` : ''}${p.chica ? ` ${css.chica}` : ''}`}>
    <span>{p.a}</span>
    {p.b !== undefined && <span>{p.b}</span>}
  </div>
);

const menos = (x: number) => (x > 0 ? `−${$(x)}` : $(x));

/** Only the settings: the sales report keeps its header while the rest of the register changes. */
export function EncabezadoDoc({ ajustes }: { ajustes: Ajustes | null | undefined }) {
  const logo = textoDe(miembro(ajustes, 'logoUrl'));
  return (
    <div className={css.encabezadoDoc}>
      {encabezadoTicket(ajustes).map((e, i) =>
        e.tipo === 'logo' ? (
          <img key={i} src={logo} alt="" crossOrigin="anonymous" className={css.logoDoc} />
        ) : (
          <div key={i} className={e.tipo === 'titulo' ? css.tituloDoc : undefined}>
            {e.texto}
          </div>
        ),
      )}
    </div>
  );
}

export function CorteDoc({
  r,
  corte,
  version,
}: {
  r: Pick<Registro, 'ajustes' | 'declaraciones'> | null;
  corte: CorteGuardado;
  version: Version;
}) {
  const c = conDeclaracion(r, corte);
  const d = esObjeto(c.declarado) ? c.declarado : null;
  const u = dolaresDe(c);
  const cambio = cambioEnPesos(c);
  const dif = num(c.diferencia);
  const difEf = c.diferenciaEfectivo;
  const gastos = gastosDe(c);
  return (
    <div className={css.corteDoc}>
      <EncabezadoDoc ajustes={r?.ajustes} />
      <div className={`${css.centro} ${css.fuerte}`}>— CORTE DE CAJA —</div>
      <div className={css.centro}>{formatoFechaHora(textoDe(c.fecha))}</div>
      <div
        className={css.centro}
      >{`Cerró el turno: ${textoDe(c.cerradoPor)}${c.automatico === true ? ' (automático)' : ''}`}</div>
      <hr />
      <Fila fuerte a="Venta total" b={$(num(c.ventaTotal))} />
      {metodosDe(c).map((m, i) => (
        <Fila key={i} a={`· Cobrado en ${m.metodo.toLowerCase()}`} b={$(m.monto)} />
      ))}
      <Fila a="Propinas en tarjeta" b={$(num(c.propinasTarjeta))} />
      <Fila a="Descuentos otorgados" b={menos(num(c.descuentosTotal))} />
      <Fila a="Cuentas pagadas" b={String(num(c.cuentasPagadas))} />
      <Fila a="Ticket promedio" b={$(num(c.ticketPromedio))} />
      {renglonesExtraCorte(c).map(([a, b]) => (
        <Fila key={a} a={a} b={b} />
      ))}
      <hr />
      <Fila fuerte a="BALANCE DE CAJA (efectivo)" />
      <Fila a="Caja inicial (fondo)" b={$(num(c.cajaInicial))} />
      <Fila a="+ Cobrado en efectivo" b={$(registradoDe(c, 'Efectivo'))} />
      <Fila a="− Gastos en efectivo" b={$(num(c.gastosEfectivo))} />
      {cambio > 0 && <Fila a="− Cambio en pesos (pagos en dólares)" b={$(cambio)} />}
      <Fila fuerte a="= EFECTIVO ESPERADO EN CAJA" b={$(num(c.efectivoEsperado))} />
      {u && <Fila fuerte a="DÓLARES ESPERADOS EN CAJA" b={`US$ ${u.montoMoneda.toFixed(2)}`} />}
      <Fila a="Gastos con otros métodos" b={menos(num(c.gastosOtros))} />
      {num(c.gastosFuera) > 0 && <Fila a="Gastos fuera de caja (no entran al corte)" b={$(num(c.gastosFuera))} />}
      {d && (
        <>
          <hr />
          <Fila fuerte a="CIERRE DECLARADO POR EL NEGOCIO" />
          {c.declaradoTarde !== undefined && (
            <Fila chica a={`(declarado después del corte automático, ${formatoFechaHora(c.declaradoTarde)})`} />
          )}
          {listaDe(d.porMetodo)
            .filter((m) => esObjeto(m) && num(m.monto) !== 0)
            .map((m, i) => (
              <Fila key={i} a={`· ${textoDe(esObjeto(m) ? m.metodo : '')}`} b={$(num(esObjeto(m) ? m.monto : 0))} />
            ))}
          <Fila fuerte a="TOTAL DECLARADO" b={$(num(d.total))} />
          <Fila a="Efectivo contado en cajón" b={$(num(d.efectivoEnCaja))} />
          {typeof d.dolaresEnCaja === 'number' && (
            <Fila a="Dólares contados" b={`US$ ${num(d.dolaresEnCaja).toFixed(2)}`} />
          )}
          {typeof difEf === 'number' && Number.isFinite(difEf) && difEf !== 0 && (
            <Fila
              fuerte
              a={difEf > 0 ? 'Efectivo: sobrante contra lo esperado' : 'Efectivo: FALTANTE contra lo esperado'}
              b={`${difEf > 0 ? '+' : '−'}${$(Math.abs(difEf))}`}
            />
          )}
          <Fila a="Venta registrada por el sistema" b={$(num(c.ventaTotal))} />
          <Fila
            fuerte
            a={dif === 0 ? 'Diferencia (cuadra)' : dif > 0 ? 'Diferencia (sobrante)' : 'Diferencia (faltante)'}
            b={`${dif === 0 ? '' : dif > 0 ? '+' : '−'}${$(Math.abs(dif))}`}
          />
          {textoDe(d.nota).trim() && <Fila a={`Nota: ${textoDe(d.nota)}`} />}
        </>
      )}
      {gastos.length > 0 && (
        <>
          <hr />
          <Fila fuerte a="GASTOS DEL TURNO" />
          {gastos.map((g, i) => (
            <Fila key={i} a={`${g.concepto} (${g.metodo})`} b={`−${$(g.monto)}`} />
          ))}
        </>
      )}
      {version === 'completa' && (
        <>
          <hr />
          <Fila fuerte a="PRODUCTOS VENDIDOS" />
          {vendidosDe(c).map((v, i) => (
            <Fila key={i} a={`${v.cantidad}× ${v.nombre}`} b={$(v.importe)} />
          ))}
          <hr />
          <Fila fuerte a="CUENTAS DEL TURNO" />
          {ticketsDe(c).map((t, i) => (
            <Fragment key={i}>
              <Fila fuerte a={tituloTicket(t)} />
              {t.renglones.map((x, j) => (
                <Fila key={j} a={`  ${x.texto}`} b={$(x.monto)} />
              ))}
            </Fragment>
          ))}
        </>
      )}
    </div>
  );
}

export function ReporteVentasDoc(p: {
  ajustes: Ajustes | null | undefined;
  etiqueta: string;
  resumen: ResumenCortes;
  cortes: readonly CorteGuardado[];
}) {
  const s = p.resumen;
  return (
    <div className={css.corteDoc}>
      <EncabezadoDoc ajustes={p.ajustes} />
      <div className={`${css.centro} ${css.fuerte}`}>— REPORTE DE VENTAS —</div>
      <div className={css.centro}>{p.etiqueta}</div>
      <div className={css.centro}>{`${s.turnos} ${s.turnos === 1 ? 'turno' : 'turnos'} cerrados`}</div>
      <hr />
      <Fila fuerte a="Venta total" b={$(s.venta)} />
      {s.porMetodo.map((m, i) => (
        <Fila key={i} a={`· Cobrado en ${m.metodo.toLowerCase()}`} b={$(m.monto)} />
      ))}
      <Fila a="Propinas en tarjeta" b={$(s.propinas)} />
      <Fila a="Descuentos otorgados" b={menos(s.descuentos)} />
      <Fila a="Gastos en efectivo" b={`−${$(s.gastosEfectivo)}`} />
      <Fila a="Gastos con otros métodos" b={menos(s.gastosOtros)} />
      <Fila a="Cuentas pagadas" b={String(s.cuentas)} />
      <Fila a="Ticket promedio" b={$(s.ticketPromedio)} />
      {s.vendidos.length > 0 && (
        <>
          <hr />
          <Fila fuerte a="PRODUCTOS VENDIDOS" />
          {s.vendidos.map((v, i) => (
            <Fila key={i} a={`${v.cantidad}× ${v.nombre}`} b={$(v.importe)} />
          ))}
        </>
      )}
      {s.gastos.length > 0 && (
        <>
          <hr />
          <Fila fuerte a="GASTOS" />
          {s.gastos.map((g, i) => (
            <Fila key={i} a={`${g.concepto} (${g.metodo})`} b={`−${$(g.monto)}`} />
          ))}
        </>
      )}
      <hr />
      <Fila fuerte a="TURNOS DEL PERIODO" />
      {p.cortes.map((c) => (
        <Fila key={c.id} a={formatoFechaHora(textoDe(c.fecha))} b={$(num(c.ventaTotal))} />
      ))}
    </div>
  );
}
