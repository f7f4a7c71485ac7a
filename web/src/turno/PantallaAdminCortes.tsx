// "Cortes y reportes": every cut by shift, the sums of a day, week, month, year or a chosen set, the
// check of the hub's seals, and the period's report as a picture or PDF.
import { memo, useEffect, useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero, formatoFechaHora } from '../comun/formatos';
import { esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import type { Ajustes } from '../registro/tipos';
import { avisar } from '../marco/avisos';
import { EstadoVacio } from '../marco/controles';
import { RangoFechas } from '../marco/RangoFechas';
import { imagenDeZona, pdfDeZona } from '../marco/zonas';
import { transporteActivo, useRegistro } from '../sincro/registro';
import type { CorteGuardado } from './cierre';
import { ReporteVentasDoc } from './CorteDoc';
import {
  claveDePeriodo,
  diaMesAnio,
  fechaLocal,
  nombreDePeriodo,
  PERIODOS_CORTES,
  sumarCortes,
  type Periodo,
  type ResumenCortes,
} from './cortes';
import { SIN_DESCARGA, useOcupado, VerCorte } from './VerCorte';
import css from './turno.module.css';

const $ = formatoDinero;
const plural = (n: number, uno: string, varios: string) => `${n} ${n === 1 ? uno : varios}`;
const fechaCorta = (fecha: unknown) => formatoFechaHora(textoDe(fecha)).split(' · ')[0] ?? '';

type Agrupado = Exclude<Periodo, 'turno' | 'personalizado'>;

/** The stored cuts, newest first as the register keeps them; entries that are not objects are skipped. */
export function cortesDe(lista: unknown): CorteGuardado[] {
  return listaDe(lista).filter((c): c is CorteGuardado => esObjeto(c) && typeof c.id === 'string');
}

/** The distinct period keys in register order (the newest first) with the cuts of each. */
export function agruparCortes(
  cortes: readonly CorteGuardado[],
  periodo: Agrupado,
): { claves: string[]; de: Map<string, CorteGuardado[]> } {
  const de = new Map<string, CorteGuardado[]>();
  for (const c of cortes) {
    const k = claveDePeriodo(periodo, c.fecha);
    if (!k) continue;
    const grupo = de.get(k);
    if (grupo) grupo.push(c);
    else de.set(k, [c]);
  }
  return { claves: [...de.keys()], de };
}

/** Whether the hub still vouches for every sealed cut; nothing without a hub or without sealed cuts. */
export function SelloCortes() {
  const [res, setRes] = useState<{ sellados: number; rotos: string[] } | null>(null);
  useEffect(() => {
    const t = transporteActivo() as { cortesVerificar?: () => Promise<unknown> } | null;
    if (typeof t?.cortesVerificar !== 'function') return;
    let vivo = true;
    t.cortesVerificar()
      .then((v) => {
        if (vivo && esObjeto(v)) setRes({ sellados: num(v.sellados), rotos: listaDe(v.rotos).map(textoDe) });
      })
      .catch(() => undefined);
    return () => {
      vivo = false;
    };
  }, []);
  if (!res || (res.sellados === 0 && res.rotos.length === 0)) return null;
  if (res.rotos.length)
    return (
      <p className={`${css.sello} ${css.roto}`} role="alert">
        {`⚠ ${res.rotos.length} corte(s) no coinciden con su sello (se alteraron después de cerrarse): ${res.rotos.map((f) => formatoFechaHora(f)).join(', ')}`}
      </p>
    );
  return <p className={css.sello}>{`🔒 ${res.sellados} corte(s) sellados por la caja, sin alteraciones`}</p>;
}

function FilaCorte(p: { c: CorteGuardado; abrir: (c: CorteGuardado) => void }) {
  return (
    <button type="button" className={`fila-turno ${css.filaBoton}`} onClick={() => p.abrir(p.c)}>
      <span aria-hidden="true">🧾</span>
      <span className="crece">{`${formatoFechaHora(textoDe(p.c.fecha))} · cerró ${textoDe(p.c.cerradoPor)}`}</span>
      <strong>{$(num(p.c.ventaTotal))}</strong>
    </button>
  );
}

function PorTurno(p: { cortes: CorteGuardado[]; abrir: (c: CorteGuardado) => void }) {
  return (
    <section className={css.listaCortes} aria-label="Cortes por turno">
      {p.cortes.map((c) => {
        const metodos = listaDe(c.cobradoPorMetodo)
          .filter(esObjeto)
          .map((m) => ` · ${textoDe(m.metodo).toLowerCase()} ${$(num(m.monto))}`)
          .join('');
        const propinas = num(c.propinasTarjeta) > 0 ? ` · propinas ${$(num(c.propinasTarjeta))}` : '';
        return (
          <button key={c.id} type="button" className={`tarjeta ${css.tarjetaCorte}`} onClick={() => p.abrir(c)}>
            <span className={css.iconoCorte} aria-hidden="true">
              🧾
            </span>
            <span className="crece">
              <strong>{formatoFechaHora(textoDe(c.fecha))}</strong>
              <small>{`${num(c.cuentasPagadas)} cuentas${metodos}${propinas} · cerró ${textoDe(c.cerradoPor)}`}</small>
            </span>
            <strong className={css.acento}>{$(num(c.ventaTotal))}</strong>
          </button>
        );
      })}
      <p className="nota">Toca un corte para verlo, imprimirlo o descargarlo en PDF o imagen.</p>
    </section>
  );
}

function Barra({ parte }: { parte: number }) {
  const ancho = Number.isFinite(parte) ? Math.max(0, Math.min(100, parte * 100)) : 0;
  return (
    <div className={css.barraFondo} aria-hidden="true">
      <div className={css.barraLlena} style={{ width: `${ancho}%` }} />
    </div>
  );
}

const Resumen = memo(function Resumen(p: {
  ajustes: Ajustes | undefined;
  s: ResumenCortes;
  cortes: CorteGuardado[];
  etiqueta: string;
  archivo: string;
  abrir: (c: CorteGuardado) => void;
}) {
  const { s } = p;
  const doc = useRef<HTMLDivElement>(null);
  const { ocupado, correr } = useOcupado();
  const inerte = p.cortes.length === 0;
  const descargar = (cual: 'imagen' | 'pdf') =>
    correr(cual, async () => {
      await new Promise((ok) => setTimeout(ok, 0)); // the report is drawn only while a download runs
      const ok =
        cual === 'imagen' ? await imagenDeZona(doc.current, p.archivo) : await pdfDeZona(doc.current, p.archivo);
      avisar(ok ? (cual === 'imagen' ? '🖼️ Imagen descargada' : '📄 PDF descargado') : SIN_DESCARGA);
    });
  const cifras: [string, string, boolean?][] = [
    ['Venta total', $(s.venta), true],
    ['Cuentas pagadas', String(s.cuentas)],
    ['Ticket promedio', $(s.ticketPromedio)],
    ['Propinas en tarjeta', $(s.propinas)],
    ['Gastos', `−${$(s.gastosEfectivo + s.gastosOtros)}`],
    ['Descuentos otorgados', `−${$(s.descuentos)}`],
  ];
  const primero = s.vendidos[0]?.importe ?? 0;
  return (
    <>
      <section className={`tarjeta ${css.cifrasTurno}`} aria-label="Cifras del periodo">
        {cifras.map(([a, b, acento]) => (
          <div key={a} className={`cifra${acento ? ` ${css.acento}` : ''}`}>
            <small>{a}</small>
            <strong>{b}</strong>
          </div>
        ))}
      </section>
      <section className="tarjeta" aria-label="Cobrado por método">
        <h3>💳 Cobrado por método</h3>
        {s.porMetodo.length === 0 && <p className="nota">Sin cobros en este periodo.</p>}
        {s.porMetodo.map((m) => (
          <div key={m.metodo} className={css.filaBarra}>
            <div className="fila-turno">
              <span className="crece">{`${m.metodo === 'Efectivo' ? '💵' : '💳'} ${m.metodo}`}</span>
              <strong>{$(m.monto)}</strong>
            </div>
            <Barra parte={s.venta > 0 ? m.monto / s.venta : 0} />
          </div>
        ))}
      </section>
      <section className="tarjeta" aria-label="Lo más vendido">
        <h3>🏆 Lo más vendido</h3>
        {s.vendidos.length === 0 && <p className="nota">Sin ventas en este periodo.</p>}
        {s.vendidos.slice(0, 8).map((v, i) => (
          <div key={v.nombre} className={css.filaBarra}>
            <div className="fila-turno">
              <span className="tenue">{`${i + 1}.`}</span>
              <strong>{`${v.cantidad}×`}</strong>
              <span className="crece">{v.nombre}</span>
              <span>{$(v.importe)}</span>
            </div>
            <Barra parte={primero > 0 ? v.importe / primero : 0} />
          </div>
        ))}
        {s.vendidos.length > 8 && (
          <p className="nota">{`…y ${s.vendidos.length - 8} productos más (vienen completos en la descarga).`}</p>
        )}
      </section>
      {s.gastos.length > 0 && (
        <section className="tarjeta" aria-label="Gastos del periodo">
          <h3>🧾 Gastos del periodo</h3>
          {s.gastos.map((g, i) => (
            <div key={i} className="fila-turno">
              <span aria-hidden="true">{g.metodo === 'Efectivo' ? '💵' : '💳'}</span>
              <span className="crece">{g.concepto}</span>
              <small className="tenue">{formatoFechaHora(g.fecha)}</small>
              <span className={css.rojo}>{`−${$(g.monto)}`}</span>
            </div>
          ))}
        </section>
      )}
      <section className="tarjeta" aria-label="Turnos incluidos">
        <h3>
          🌙 Turnos incluidos <small className="tenue">(toca uno para ver su corte)</small>
        </h3>
        <SelloCortes />
        {p.cortes.map((c) => (
          <FilaCorte key={c.id} c={c} abrir={p.abrir} />
        ))}
      </section>
      <section className="tarjeta" aria-label="Descargar este reporte">
        <h3>Descargar este reporte</h3>
        <p className="nota">Con el encabezado del negocio, ventas, gastos y balance del periodo.</p>
        <div className={css.botonesCorte}>
          <button
            type="button"
            className="btn-s"
            disabled={inerte || ocupado !== null}
            onClick={() => void descargar('imagen')}
          >
            {ocupado === 'imagen' ? 'Generando…' : '🖼️ Imagen'}
          </button>
          <button
            type="button"
            className="btn-s"
            disabled={inerte || ocupado !== null}
            onClick={() => void descargar('pdf')}
          >
            {ocupado === 'pdf' ? 'Generando…' : '📄 PDF'}
          </button>
        </div>
      </section>
      <div className="fuera-de-vista" aria-hidden="true">
        <div ref={doc} style={{ width: 420 }}>
          {ocupado && <ReporteVentasDoc ajustes={p.ajustes} etiqueta={p.etiqueta} resumen={s} cortes={p.cortes} />}
        </div>
      </div>
    </>
  );
});

function Navegador(p: { titulo: string; n: number; pos: number; total: number; mover: (pos: number) => void }) {
  return (
    <section className={`tarjeta ${css.navegadorPeriodo}`} aria-label="Periodo">
      <button
        type="button"
        className="boton-redondo"
        aria-label="Periodo anterior"
        disabled={p.pos >= p.total - 1}
        onClick={() => p.mover(p.pos + 1)}
      >
        ‹
      </button>
      <div className={`crece ${css.centro}`}>
        <strong>{p.titulo}</strong>
        <small className={`tenue ${css.bloque}`}>{`${plural(p.n, 'turno', 'turnos')} cerrados en este periodo`}</small>
      </div>
      <button
        type="button"
        className="boton-redondo"
        aria-label="Periodo siguiente"
        disabled={p.pos <= 0}
        onClick={() => p.mover(p.pos - 1)}
      >
        ›
      </button>
    </section>
  );
}

const hoy = () => fechaLocal(new Date().toISOString());

export function PantallaAdminCortes() {
  // The cuts and the report's header (the settings): an event elsewhere in the register renders nothing.
  const { listaCortes, ajustes } = useRegistro(
    useShallow((s) => ({ listaCortes: s.r?.cortes, ajustes: s.r?.ajustes })),
  );
  const cortes = useMemo(() => cortesDe(listaCortes), [listaCortes]);
  const [periodo, setPeriodo] = useState<Periodo>('turno');
  const [pos, setPos] = useState(0);
  const [modo, setModo] = useState<'turnos' | 'rango'>('turnos');
  const [elegidos, setElegidos] = useState<ReadonlySet<string>>(new Set());
  const [desde, setDesde] = useState(() => fechaLocal(cortes[cortes.length - 1]?.fecha) || hoy());
  const [hasta, setHasta] = useState(hoy);
  const [visto, setVisto] = useState<CorteGuardado | null>(null);

  const agrupado = periodo !== 'turno' && periodo !== 'personalizado' ? periodo : null;
  const grupos = useMemo(() => (agrupado ? agruparCortes(cortes, agrupado) : null), [cortes, agrupado]);
  const posicion = grupos ? Math.min(pos, Math.max(0, grupos.claves.length - 1)) : 0;
  const clave = grupos?.claves[posicion] ?? '';

  const enAlcance = useMemo((): CorteGuardado[] => {
    if (grupos) return grupos.de.get(clave) ?? [];
    if (periodo !== 'personalizado') return [];
    if (modo === 'rango')
      return cortes.filter((c) => {
        const d = fechaLocal(c.fecha);
        return d !== '' && d >= desde && d <= hasta;
      });
    return cortes.filter((c) => elegidos.has(c.id));
  }, [grupos, clave, periodo, modo, cortes, desde, hasta, elegidos]);
  const resumen = useMemo(() => sumarCortes(enAlcance), [enAlcance]);

  if (!cortes.length)
    return (
      <div className={css.columnaTurno}>
        <EstadoVacio
          icono="🧾"
          texto="Aún no hay cortes. Se generan al cerrar cada turno, y aquí podrás verlos por turno, día, semana, mes, año o el rango que tú elijas, y descargarlos en PDF o imagen."
        />
      </div>
    );

  let etiqueta = '';
  let archivo = '';
  if (agrupado) {
    etiqueta = nombreDePeriodo(agrupado, clave);
    archivo = `reporte-${agrupado}-${clave}`;
  } else if (modo === 'rango') {
    etiqueta = `Del ${diaMesAnio(desde)} al ${diaMesAnio(hasta)}`;
    archivo = `reporte-${desde}_a_${hasta}`;
  } else {
    const n = enAlcance.length;
    etiqueta = n
      ? `${plural(n, 'turno', 'turnos')} elegidos · ${fechaCorta(enAlcance[n - 1]!.fecha)} → ${fechaCorta(enAlcance[0]!.fecha)}`
      : 'Sin turnos elegidos';
    archivo = `reporte-${n}-turnos`;
  }
  const alternar = (id: string) =>
    setElegidos((s) => {
      const otro = new Set(s);
      if (!otro.delete(id)) otro.add(id);
      return otro;
    });

  return (
    <div className={`${css.columnaTurno} ${css.columnaCortes}`}>
      <div className="fila-chips" role="group" aria-label="Periodo del reporte">
        {PERIODOS_CORTES.map((x) => (
          <button
            key={x.id}
            type="button"
            className="chip"
            aria-pressed={periodo === x.id}
            data-activo={periodo === x.id ? '1' : undefined}
            onClick={() => {
              setPeriodo(x.id);
              setPos(0);
            }}
          >
            {x.nombre}
          </button>
        ))}
      </div>
      {periodo === 'turno' && <PorTurno cortes={cortes} abrir={setVisto} />}
      {grupos && (
        <Navegador titulo={etiqueta} n={enAlcance.length} pos={posicion} total={grupos.claves.length} mover={setPos} />
      )}
      {periodo === 'personalizado' && (
        <section className="tarjeta" aria-label="Personalizado">
          <div className="fila-chips" role="group" aria-label="Forma de elegir">
            {(['turnos', 'rango'] as const).map((m) => (
              <button
                key={m}
                type="button"
                className="chip"
                aria-pressed={modo === m}
                data-activo={modo === m ? '1' : undefined}
                onClick={() => setModo(m)}
              >
                {m === 'turnos' ? '🌙 Elegir turnos' : '📅 Rango de fechas'}
              </button>
            ))}
          </div>
          {modo === 'rango' ? (
            <div className={css.camposCierre}>
              <RangoFechas desde={desde} hasta={hasta} alDesde={setDesde} alHasta={setHasta} />
            </div>
          ) : (
            <>
              <div className="fila-chips">
                <button
                  type="button"
                  className="btn-s btn-chico"
                  onClick={() => setElegidos(new Set(cortes.map((c) => c.id)))}
                >
                  Marcar todos
                </button>
                <button type="button" className="btn-s btn-chico" onClick={() => setElegidos(new Set())}>
                  Limpiar
                </button>
              </div>
              <p className="nota">Toca los turnos que quieras juntar (por ejemplo, del lunes al sábado)</p>
              <div className={css.listaElegir} role="group" aria-label="Turnos">
                {cortes.map((c) => (
                  <button
                    key={c.id}
                    type="button"
                    className={`fila-turno ${css.filaBoton}`}
                    aria-pressed={elegidos.has(c.id)}
                    onClick={() => alternar(c.id)}
                  >
                    <span aria-hidden="true">{elegidos.has(c.id) ? '☑' : '☐'}</span>
                    <span className="crece">
                      {formatoFechaHora(textoDe(c.fecha))}
                      <small
                        className={`tenue ${css.bloque}`}
                      >{`${num(c.cuentasPagadas)} cuentas · cerró ${textoDe(c.cerradoPor)}`}</small>
                    </span>
                    <strong>{$(num(c.ventaTotal))}</strong>
                  </button>
                ))}
              </div>
            </>
          )}
          <div className={`${css.centro} ${css.tituloReporte}`}>
            <strong>{etiqueta}</strong>
            <small
              className={`tenue ${css.bloque}`}
            >{`${plural(enAlcance.length, 'turno', 'turnos')} en este reporte`}</small>
          </div>
        </section>
      )}
      {periodo !== 'turno' && (
        <Resumen
          ajustes={ajustes}
          s={resumen}
          cortes={enAlcance}
          etiqueta={etiqueta}
          archivo={archivo}
          abrir={setVisto}
        />
      )}
      {visto && <VerCorte corte={visto} cerrar={() => setVisto(null)} />}
    </div>
  );
}

export default PantallaAdminCortes;
