// Administración → Gastos: every expense the business ever recorded, by period, with its report.
import { useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero, formatoFechaHora, formatoHora } from '../comun/formatos';
import { num, textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Gasto, Registro } from '../registro/tipos';
import { avisar } from '../marco/avisos';
import { Campo } from '../marco/Campo';
import { DialogoConfirmar, EstadoVacio, Modal } from '../marco/controles';
import { imagenDeZona, pdfDeZona } from '../marco/zonas';
import { useRegistro } from '../sincro/registro';
import { EncabezadoDoc } from './CorteDoc';
import { DialogoGasto } from './DialogoGasto';
import { eliminarGasto } from './gastos';
import css from './turno.module.css';

export type PeriodoGastos = 'turno' | 'hoy' | 'semana' | 'mes' | 'rango';
export const SEMANA_MS = 604_800_000;

const dos = (n: number) => String(n).padStart(2, '0');
/** Local date of an instant as year-month-day; "" for something that is not one. */
export function fechaLocal(v: unknown): string {
  const d = new Date(typeof v === 'string' || typeof v === 'number' ? v : NaN);
  return Number.isNaN(d.getTime()) ? '' : `${d.getFullYear()}-${dos(d.getMonth() + 1)}-${dos(d.getDate())}`;
}

export interface Rango {
  desde: string;
  hasta: string;
}

/** The expenses of a period, newest first. */
export function gastosDelPeriodo(
  r: Pick<Registro, 'turno' | 'gastos'>,
  periodo: PeriodoGastos,
  rango: Rango,
  ahora: number = Date.now(),
): Gasto[] {
  const hoy = fechaLocal(ahora);
  const mes = hoy.slice(0, 7);
  const turnoId = r.turno?.id;
  const dentro = (g: Gasto): boolean => {
    const hora = textoDe(g.hora);
    switch (periodo) {
      case 'turno':
        return turnoId !== undefined && g.turnoId === turnoId;
      case 'hoy':
        return fechaLocal(hora) === hoy;
      case 'semana': {
        const t = Date.parse(hora);
        return !Number.isNaN(t) && t > ahora - SEMANA_MS && t <= ahora;
      }
      case 'mes':
        return !!hora && fechaLocal(hora).slice(0, 7) === mes;
      case 'rango': {
        const f = fechaLocal(hora);
        return !!f && f >= rango.desde && f <= rango.hasta;
      }
    }
  };
  return lista(r, 'gastos')
    .filter((g) => g && dentro(g))
    .sort((a, b) => (textoDe(a.hora) < textoDe(b.hora) ? 1 : textoDe(a.hora) > textoDe(b.hora) ? -1 : 0));
}

export interface TotalesGastos {
  total: number;
  cajaEfectivo: number;
  cajaOtros: number;
  fuera: number;
}

export function totalesGastos(gastos: readonly Gasto[]): TotalesGastos {
  const t: TotalesGastos = { total: 0, cajaEfectivo: 0, cajaOtros: 0, fuera: 0 };
  for (const g of gastos) {
    const m = num(g.monto);
    t.total += m;
    if (g.afectaCaja === false) t.fuera += m;
    else if (g.metodo === 'Efectivo') t.cajaEfectivo += m;
    else t.cajaOtros += m;
  }
  return t;
}

export function tituloPeriodo(periodo: PeriodoGastos, rango: Rango): string {
  switch (periodo) {
    case 'turno':
      return 'Turno en curso';
    case 'hoy':
      return 'Hoy';
    case 'semana':
      return 'Últimos 7 días';
    case 'mes':
      return 'Este mes';
    case 'rango':
      return `Del ${rango.desde} al ${rango.hasta}`;
  }
}

const icono = (g: Gasto) => (g.afectaCaja === false ? '🙋' : g.metodo === 'Efectivo' ? '💵' : '💳');

export function FilaGasto(p: {
  gasto: Gasto;
  delTurno: boolean;
  alEditar: () => void;
  alBorrar: () => void;
  alVerFoto: () => void;
}) {
  const g = p.gasto;
  return (
    <li className={css.filaGasto}>
      <span aria-hidden="true">{icono(g)}</span>
      <div className="crece">
        <div>
          <strong>{textoDe(g.concepto)}</strong> {g.afectaCaja === false && <span className="chip">no toca caja</span>}
        </div>
        <small className="nota">{`${formatoFechaHora(textoDe(g.hora))} · ${textoDe(g.metodo)}${p.delTurno ? ' · turno en curso' : ''}`}</small>
      </div>
      {typeof g.fotoUrl === 'string' && g.fotoUrl && (
        <button type="button" className="btn-fantasma btn-chico" aria-label="Ver comprobante" onClick={p.alVerFoto}>
          📎
        </button>
      )}
      <span className={css.montoGasto}>−{formatoDinero(num(g.monto))}</span>
      {p.delTurno && (
        <>
          <button type="button" className="btn-fantasma btn-chico" aria-label="Corregir gasto" onClick={p.alEditar}>
            ✏️
          </button>
          <button type="button" className="btn-fantasma btn-chico" aria-label="Eliminar gasto" onClick={p.alBorrar}>
            🗑️
          </button>
        </>
      )}
    </li>
  );
}

function ReporteGastos(p: {
  r: Pick<Registro, 'ajustes'>;
  titulo: string;
  gastos: readonly Gasto[];
  totales: TotalesGastos;
}) {
  const fila = (izq: string, der: string, fuerte = false) => (
    <div className={css.filaDoc} style={fuerte ? { fontWeight: 700 } : undefined}>
      <span>{izq}</span>
      <span>{der}</span>
    </div>
  );
  return (
    <>
      <EncabezadoDoc ajustes={p.r.ajustes} />
      <div style={{ textAlign: 'center', fontWeight: 700 }}>— REPORTE DE GASTOS —</div>
      <div style={{ textAlign: 'center' }}>{p.titulo}</div>
      <hr />
      {p.gastos.map((g) => (
        <div key={g.id}>
          {fila(
            `${fechaLocal(textoDe(g.hora))} ${formatoHora(textoDe(g.hora))} · ${textoDe(g.concepto)} (${textoDe(g.metodo)}${g.afectaCaja === false ? ' · fuera de caja' : ''})`,
            `−${formatoDinero(num(g.monto))}`,
          )}
        </div>
      ))}
      <hr />
      {fila('TOTAL GASTADO', formatoDinero(p.totales.total), true)}
      {fila('De caja en efectivo', formatoDinero(p.totales.cajaEfectivo))}
      {fila('De caja otros métodos', formatoDinero(p.totales.cajaOtros))}
      {fila('Dinero de fuera (no toca caja)', formatoDinero(p.totales.fuera))}
    </>
  );
}

const CHIPS: [PeriodoGastos, string][] = [
  ['turno', '🌙 Turno en curso'],
  ['hoy', '📅 Hoy'],
  ['semana', '7 días'],
  ['mes', 'Este mes'],
  ['rango', '🎯 De fecha a fecha'],
];

export function PestanaGastos() {
  // The expenses, the shift they belong to and the report's header: a sale renders nothing.
  const r = useRegistro(
    useShallow((s) => (s.r ? { gastos: s.r.gastos, turno: s.r.turno, ajustes: s.r.ajustes } : null)),
  );
  const hayTurno = !!r?.turno;
  const [periodo, setPeriodo] = useState<PeriodoGastos>(hayTurno ? 'turno' : 'mes');
  const [rango, setRango] = useState<Rango>(() => ({ desde: fechaLocal(Date.now()), hasta: fechaLocal(Date.now()) }));
  const [dialogo, setDialogo] = useState<{ gasto?: Gasto } | null>(null);
  const [borrar, setBorrar] = useState<Gasto | null>(null);
  const [foto, setFoto] = useState<string | null>(null);
  const [bajando, setBajando] = useState<'imagen' | 'pdf' | null>(null);
  const ocupado = useRef(false);
  const zona = useRef<HTMLDivElement>(null);
  // The shift closed while the tab was open: its period has nothing left to show.
  const efectivo: PeriodoGastos = periodo === 'turno' && !hayTurno ? 'mes' : periodo;
  const gastos = useMemo(() => (r ? gastosDelPeriodo(r, efectivo, rango) : []), [r, efectivo, rango]);
  const totales = useMemo(() => totalesGastos(gastos), [gastos]);
  if (!r) return null;
  const turnoId = r.turno?.id;
  const titulo = tituloPeriodo(efectivo, rango);
  const n = gastos.length;

  const descargar = async (cual: 'imagen' | 'pdf') => {
    if (ocupado.current) return;
    ocupado.current = true;
    setBajando(cual);
    const nombre = efectivo === 'rango' ? `gastos-${rango.desde}-a-${rango.hasta}` : `gastos-${efectivo}`;
    try {
      const ok = cual === 'imagen' ? await imagenDeZona(zona.current, nombre) : await pdfDeZona(zona.current, nombre);
      avisar(
        ok ? (cual === 'imagen' ? 'Imagen de gastos descargada' : 'PDF de gastos descargado') : 'No se pudo descargar',
      );
    } catch {
      avisar('No se pudo descargar');
    } finally {
      ocupado.current = false;
      setBajando(null);
    }
  };

  return (
    <section className={css.adminGastos}>
      <section className="tarjeta" aria-label="Todos los gastos del negocio">
        <div className="fila-turno">
          <h2 className="crece">💸 Todos los gastos del negocio</h2>
          <button type="button" className="btn-p" onClick={() => setDialogo({})}>
            ＋ Registrar gasto
          </button>
        </div>
        <p className="nota">
          Aquí queda TODO gasto para siempre, con su comprobante — aunque el turno ya se haya cerrado. Los de «dinero de
          fuera» 🙋 no tocan la caja ni el corte, pero también se guardan.
        </p>
        <div className={css.chipsPeriodo} role="group" aria-label="Periodo">
          {CHIPS.map(([id, nombre]) => (
            <button
              key={id}
              type="button"
              className="chip"
              disabled={id === 'turno' && !hayTurno}
              aria-pressed={efectivo === id}
              data-activo={efectivo === id ? '1' : undefined}
              onClick={() => setPeriodo(id)}
            >
              {nombre}
            </button>
          ))}
        </div>
        {efectivo === 'rango' && (
          <div className={css.rangoPeriodo}>
            <Campo etiqueta="Desde" enLinea>
              <input
                className="campo"
                type="date"
                value={rango.desde}
                max={rango.hasta}
                onChange={(e) =>
                  e.target.value && e.target.value <= rango.hasta && setRango({ ...rango, desde: e.target.value })
                }
              />
            </Campo>
            <Campo etiqueta="Hasta" enLinea>
              <input
                className="campo"
                type="date"
                value={rango.hasta}
                min={rango.desde}
                onChange={(e) =>
                  e.target.value && e.target.value >= rango.desde && setRango({ ...rango, hasta: e.target.value })
                }
              />
            </Campo>
          </div>
        )}
      </section>

      <div className={css.cifrasTurno} role="group" aria-label="Totales">
        {(
          [
            ['Total gastado', totales.total, true],
            ['De caja · efectivo', totales.cajaEfectivo, false],
            ['De caja · otros métodos', totales.cajaOtros, false],
            ['🙋 Dinero de fuera', totales.fuera, false],
          ] as const
        ).map(([nombre, monto, acento]) => (
          <div key={nombre} className={`tarjeta cifra${acento ? ` ${css.acento}` : ''}`}>
            <small>{nombre}</small>
            <strong>{formatoDinero(monto)}</strong>
          </div>
        ))}
      </div>

      <section className="tarjeta" aria-label="Gastos del periodo">
        <div className="fila-turno">
          {/* The period and the count are separate texts, so each translates whole. */}
          <h2 className="crece">
            {titulo}
            {' · '}
            {n === 1 ? '1 gasto' : `${n} gastos`}
          </h2>
          {n > 0 && (
            <>
              <button type="button" className="btn-s btn-chico" onClick={() => void descargar('imagen')}>
                {bajando === 'imagen' ? '…' : '🖼️ Imagen'}
              </button>
              <button type="button" className="btn-s btn-chico" onClick={() => void descargar('pdf')}>
                {bajando === 'pdf' ? '…' : '📄 PDF'}
              </button>
            </>
          )}
        </div>
        {n === 0 ? (
          <EstadoVacio icono="💸" texto="Sin gastos en este periodo." />
        ) : (
          <ul>
            {gastos.map((g) => (
              <FilaGasto
                key={g.id}
                gasto={g}
                delTurno={turnoId !== undefined && g.turnoId === turnoId}
                alEditar={() => setDialogo({ gasto: g })}
                alBorrar={() => setBorrar(g)}
                alVerFoto={() => setFoto(textoDe(g.fotoUrl))}
              />
            ))}
          </ul>
        )}
        <p className="nota">
          Solo los gastos del turno en curso se pueden corregir o borrar; los de turnos cerrados quedan sellados (su
          corte ya los guardó). El historial vive aquí desde que se activó esta sección.
        </p>
      </section>

      <div className={css.reporteGastos} ref={zona} aria-hidden="true" data-sin-traducir="">
        <ReporteGastos r={r} titulo={titulo} gastos={gastos} totales={totales} />
      </div>

      {dialogo && <DialogoGasto cerrar={() => setDialogo(null)} gasto={dialogo.gasto} />}
      <DialogoConfirmar
        abierto={borrar !== null}
        titulo="¿Eliminar este gasto?"
        mensaje={
          borrar
            ? `"${textoDe(borrar.concepto)}" (${formatoDinero(num(borrar.monto))}) se quita del turno y el corte se recalcula.`
            : ''
        }
        textoSi="Sí, eliminar"
        peligro
        alNo={() => setBorrar(null)}
        alSi={() => {
          if (borrar) eliminarGasto(borrar.id);
          setBorrar(null);
          avisar('Gasto eliminado');
        }}
      />
      <Modal abierto={foto !== null} cerrar={() => setFoto(null)} titulo="Comprobante de gasto">
        {foto && <img src={foto} alt="Comprobante de gasto" className={css.fotoComprobante} />}
      </Modal>
    </section>
  );
}
