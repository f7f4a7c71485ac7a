// "Turno y Caja": opening the shift with its float, following its money, and closing it with a count.
import { useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero, formatoFechaHora, formatoHora } from '../comun/formatos';
import { centavos, listaDe, num, textoDe } from '../comun/numeros';
import { totalesCuenta } from '../cuentas/totales';
import { lista } from '../registro/tablas';
import type { Cuenta, Gasto, Registro } from '../registro/tipos';
import { avisar } from '../marco/avisos';
import { DialogoConfirmar, EstadoVacio, Interruptor } from '../marco/controles';
import { useRegistro, useSesion } from '../sincro/registro';
import { cortesSinDeclarar, type CorteGuardado } from './cierre';
import { DialogoCierre } from './DialogoCierre';
import { DialogoGasto } from './DialogoGasto';
import { eliminarGasto } from './gastos';
import {
  abrirTurno,
  cerrarTurno,
  declararTarde,
  FONDO_NEGATIVO,
  ponerDescontarGastos,
  previoCorte,
  useCorteVisto,
} from './turno';
import { VerCorte } from './VerCorte';
import { VisorCuentaAdmin } from './VisorCuentaAdmin';
import css from './turno.module.css';

const nombreSesion = () => textoDe(useSesion.getState().empleado?.nombre) || '—';

type Caja = Pick<Registro, 'turno' | 'cortes' | 'cuentas' | 'lineas' | 'promos' | 'gastos' | 'mesas'>;

/** The open shift's money as the tab shows it. */
export function cifrasTurno(r: Pick<Registro, 'turno' | 'cuentas' | 'lineas' | 'promos' | 'gastos'>) {
  const t = r.turno!;
  const cuentas = lista(r, 'cuentas').filter((c) => c.turnoId === t.id && c.estatus !== 'fusionada');
  const abiertas = cuentas.filter((c) => c.estatus === 'abierta');
  const pagadas = cuentas.filter((c) => c.estatus === 'pagada');
  const porCobrar = centavos(abiertas.reduce((s, c) => s + totalesCuenta(r, c).total, 0));
  const pagado = (c: Cuenta) =>
    centavos(listaDe(c.pagos).reduce((s: number, p) => s + num((p as { monto?: unknown }).monto), 0));
  const cobrada = centavos(pagadas.reduce((s, c) => s + pagado(c), 0));
  const propinas = centavos(pagadas.reduce((s, c) => s + num(c.propinaTarjeta), 0));
  const gastos = lista(r, 'gastos').filter((g) => g.turnoId === t.id);
  const deCaja = t.descontarGastos === false ? [] : gastos.filter((g) => g.afectaCaja !== false);
  return {
    cuentas,
    abiertas,
    porCobrar,
    cobrada,
    propinas,
    gastos,
    gastosCaja: centavos(deCaja.reduce((s, g) => s + num(g.monto), 0)),
    pagado,
  };
}

export function CortesSinDeclarar() {
  // The cuts and the declarations made later: the card stands still through the shift's sales.
  const r = useRegistro(useShallow((s) => (s.r ? { cortes: s.r.cortes, declaraciones: s.r.declaraciones } : null)));
  const cortes = useMemo(() => cortesSinDeclarar(r), [r]);
  const [abierto, setAbierto] = useState<CorteGuardado | null>(null);
  // The dialog outlives the card: when another device declares the cut meanwhile, this one's save is
  // answered with the refusal instead of the typed count vanishing.
  const dialogo = abierto && (
    <DialogoCierre
      tardia
      previo={abierto}
      cerrar={() => setAbierto(null)}
      alConfirmar={(d) => {
        const error = declararTarde(abierto.id, d, nombreSesion());
        if (error) return avisar(error);
        setAbierto(null);
        avisar('✅ Dinero contado guardado');
      }}
    />
  );
  return (
    <>
      {cortes.length > 0 && (
        <section className={`tarjeta ${css.bordeAcento}`} aria-label="Corte automático sin dinero contado">
          <h3>🌙 Corte automático sin dinero contado</h3>
          <p className="nota">
            El turno se cerró solo. Cuenta el dinero y escríbelo: queda como la cifra oficial junto al corte (el corte
            sellado no se modifica).
          </p>
          {cortes.slice(0, 5).map((c) => (
            <div key={c.id} className="fila-turno">
              <span>{`${formatoFechaHora(textoDe(c.fecha))} · venta ${formatoDinero(num(c.ventaTotal))} · efectivo esperado ${formatoDinero(num(c.efectivoEsperado))}`}</span>
              <button type="button" className="btn-s btn-chico" onClick={() => setAbierto(c)}>
                Declarar lo contado
              </button>
            </div>
          ))}
        </section>
      )}
      {dialogo}
    </>
  );
}

function AbrirTurno({ r }: { r: Caja }) {
  const [texto, setTexto] = useState('');
  const monto = Number(texto.trim() || '0');
  const valido = Number.isFinite(monto) ? monto : 0;
  const ultimo = lista(r, 'cortes')[0];
  return (
    <>
      <section className={`tarjeta ${css.abrirTurno}`}>
        <div className={css.iconoGrande} aria-hidden="true">
          🌅
        </div>
        <h3>Abrir turno</h3>
        <p className="nota">Indica la caja inicial: el fondo con el que arranca el cajón.</p>
        <input
          className="campo"
          type="number"
          inputMode="decimal"
          placeholder="$ fondo de caja"
          aria-label="Caja inicial"
          value={texto}
          onChange={(e) => setTexto(e.target.value)}
        />
        <button
          type="button"
          className="btn-p"
          onClick={() => {
            if (valido < 0) return avisar(FONDO_NEGATIVO);
            if (abrirTurno(valido, nombreSesion())) avisar('Turno abierto');
          }}
        >
          {`Abrir turno con ${formatoDinero(valido)}`}
        </button>
      </section>
      {ultimo && (
        <p
          className={`nota ${css.centro}`}
        >{`Último corte: ${formatoFechaHora(textoDe(ultimo.fecha))} · venta ${formatoDinero(num(ultimo.ventaTotal))}`}</p>
      )}
    </>
  );
}

type Filtro = 'todas' | 'abiertas' | 'pagadas';

function TurnoAbierto({ r }: { r: Caja }) {
  const f = useMemo(() => cifrasTurno(r), [r]);
  const [filtro, setFiltro] = useState<Filtro>('todas');
  const [gasto, setGasto] = useState<Gasto | null | 'nuevo'>(null);
  const [borrar, setBorrar] = useState<Gasto | null>(null);
  const [previo, setPrevio] = useState<CorteGuardado | null>(null);
  const [viendo, setViendo] = useState<Cuenta | null>(null);
  const descuenta = r.turno!.descontarGastos !== false;
  const mesa = (c: Cuenta) => lista(r, 'mesas').find((m) => m.id === c.mesaId)?.nombre ?? '—';
  const vistas = f.cuentas.filter(
    (c) => filtro === 'todas' || (filtro === 'abiertas' ? c.estatus === 'abierta' : c.estatus === 'pagada'),
  );
  const chips: [Filtro, string][] = [
    ['todas', 'Todas'],
    ['abiertas', `Abiertas · ${formatoDinero(f.porCobrar)}`],
    ['pagadas', `Pagadas · ${formatoDinero(f.cobrada)}`],
  ];
  const hayAbiertas = f.abiertas.length > 0;

  return (
    <>
      <section className={css.cifrasTurno} aria-label="Cifras del turno">
        {(
          [
            ['Caja inicial', num(r.turno!.cajaInicial)],
            ['Venta cobrada', f.cobrada],
            ['Por cobrar', f.porCobrar],
            ['Propinas en tarjeta', f.propinas],
            ['Gastos (de caja)', f.gastosCaja],
          ] as const
        ).map(([n, v]) => (
          <div key={n} className={`tarjeta cifra${n === 'Venta cobrada' ? ` ${css.acento}` : ''}`}>
            <small>{n}</small>
            <strong>{formatoDinero(v)}</strong>
          </div>
        ))}
      </section>

      <section className="tarjeta">
        <h3>
          Cuentas del turno <small className="nota">(toca una para ver todo su historial)</small>
        </h3>
        <div className="fila-chips" role="group" aria-label="Filtro de cuentas">
          {chips.map(([id, t]) => (
            <button
              key={id}
              type="button"
              className="chip"
              aria-pressed={filtro === id}
              data-activo={filtro === id ? '1' : undefined}
              onClick={() => setFiltro(id)}
            >
              {t}
            </button>
          ))}
        </div>
        {!vistas.length && <EstadoVacio icono="🧾" texto="Sin cuentas con este filtro" />}
        {vistas.map((c) => (
          <button key={c.id} type="button" className={`fila-turno ${css.filaBoton}`} onClick={() => setViendo(c)}>
            <span className="chip">{c.estatus}</span>
            <span className="crece">
              Mesa {mesa(c)} · {textoDe(c.nombre)} #{num(c.orden)}
            </span>
            <span className="nota">{formatoHora(textoDe(c.hora))}</span>
            <strong>{formatoDinero(c.estatus === 'pagada' ? f.pagado(c) : totalesCuenta(r, c).total)}</strong>
          </button>
        ))}
      </section>

      <section className="tarjeta">
        <div className="fila-turno">
          <h3 className="crece">Gastos del turno</h3>
          <button type="button" className="btn-s btn-chico" onClick={() => setGasto('nuevo')}>
            ＋ Registrar gasto
          </button>
        </div>
        <Interruptor
          activo={descuenta}
          nombre="Descontar los gastos de este turno en el corte"
          nota={
            descuenta
              ? 'Los gastos de caja restan del efectivo esperado, como siempre'
              : '⚠ Apagado: NINGÚN gasto de este turno entra al corte (quedan guardados en Administración → Gastos)'
          }
          alCambiar={ponerDescontarGastos}
        />
        {!f.gastos.length && <p className="nota">Sin gastos registrados.</p>}
        {f.gastos.map((g) => (
          <div key={g.id} className="fila-turno">
            <span aria-hidden="true">{g.afectaCaja === false ? '🙋' : g.metodo === 'Efectivo' ? '💵' : '💳'}</span>
            <span className="crece">
              {textoDe(g.concepto)} {g.afectaCaja === false && <span className="chip">no toca caja</span>}
            </span>
            <span className="nota">{formatoHora(textoDe(g.hora))}</span>
            <strong className={css.rojo}>{`−${formatoDinero(num(g.monto))}`}</strong>
            <button
              type="button"
              className="boton-redondo"
              title="Editar este gasto"
              aria-label="Editar este gasto"
              onClick={() => setGasto(g)}
            >
              ✏️
            </button>
            <button
              type="button"
              className="boton-redondo"
              title="Eliminar este gasto"
              aria-label="Eliminar este gasto"
              onClick={() => setBorrar(g)}
            >
              🗑️
            </button>
          </div>
        ))}
        {f.gastos.length > 0 && (
          <p className="nota">
            Los gastos de caja en efectivo restan del efectivo esperado; los de «dinero de fuera» no entran al corte.
            Puedes corregir o borrar un gasto mientras el turno siga abierto — el corte se recalcula solo. Todos quedan
            guardados para siempre en Administración → Gastos.
          </p>
        )}
      </section>

      <section className="tarjeta">
        <h3>Cerrar turno y hacer corte</h3>
        <p className="nota">
          {hayAbiertas
            ? `⛔ Hay ${f.abiertas.length} cuenta(s) abiertas: cóbralas antes de cerrar.`
            : 'Todo cobrado. Antes de cerrar vas a revisar el corte y escribir el dinero real con el que cierras.'}
        </p>
        <button
          type="button"
          className="btn-peligro"
          disabled={hayAbiertas}
          onClick={() => {
            const k = previoCorte(nombreSesion());
            if (!k) return avisar('No hay turno abierto');
            setPrevio(k);
          }}
        >
          🌙 Revisar y cerrar turno
        </button>
      </section>

      {viendo && <VisorCuentaAdmin cuenta={viendo} cerrar={() => setViendo(null)} />}
      {gasto && <DialogoGasto cerrar={() => setGasto(null)} gasto={gasto === 'nuevo' ? undefined : gasto} />}
      <DialogoConfirmar
        abierto={borrar !== null}
        peligro
        titulo="¿Eliminar este gasto?"
        mensaje={
          borrar
            ? `"${textoDe(borrar.concepto)}" (${formatoDinero(num(borrar.monto))}) se quita del turno y el efectivo esperado se recalcula.`
            : ''
        }
        textoSi="Sí, eliminar"
        alNo={() => setBorrar(null)}
        alSi={() => {
          if (borrar) eliminarGasto(borrar.id);
          setBorrar(null);
          avisar('Gasto eliminado');
        }}
      />
      {previo && (
        <DialogoCierre
          previo={previo}
          cerrar={() => setPrevio(null)}
          alConfirmar={async (d) => {
            const corte = await cerrarTurno(nombreSesion(), d);
            setPrevio(null);
            if (corte) {
              useCorteVisto.setState({ corte });
              avisar('Turno cerrado, corte generado');
            }
          }}
        />
      )}
    </>
  );
}

export function PestanaTurnoCaja() {
  // The shift, its accounts with their lines and promotions, its expenses, the tables' names and the last cut:
  // a ticket moving at a station renders nothing.
  const r = useRegistro(
    useShallow((s): Caja | null =>
      s.r
        ? {
            turno: s.r.turno,
            cortes: s.r.cortes,
            cuentas: s.r.cuentas,
            lineas: s.r.lineas,
            promos: s.r.promos,
            gastos: s.r.gastos,
            mesas: s.r.mesas,
          }
        : null,
    ),
  );
  const visto = useCorteVisto((s) => s.corte);
  if (!r) return null;
  return (
    <div className={css.columnaTurno}>
      <CortesSinDeclarar />
      {r.turno ? <TurnoAbierto r={r} /> : <AbrirTurno r={r} />}
      {visto && <VerCorte corte={visto} cerrar={() => useCorteVisto.setState({ corte: null })} />}
    </div>
  );
}
