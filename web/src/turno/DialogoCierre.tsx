// The close (or the late count) of a shift: what the system recorded beside what the business counted.
import { useMemo, useState } from 'react';
import { formatoDinero, formatoFechaHora } from '../comun/formatos';
import { centavos, listaDe, num } from '../comun/numeros';
import { Campo } from '../marco/Campo';
import { DialogoConfirmar, Modal } from '../marco/controles';
import { useRegistro } from '../sincro/registro';
import {
  cambioEnPesos,
  cuadre,
  dolaresDe,
  metodosDelCierre,
  registradoDe,
  type CorteGuardado,
  type Declarado,
  type Tecleado,
} from './cierre';
import css from './turno.module.css';

export const SIN_NEGATIVOS = 'No se permiten montos negativos';

const icono = (m: string) => (m === 'Efectivo' ? '💵' : m === 'Dólares' ? '🇺🇸' : '💳');
const dos = (x: number) => Math.abs(x).toFixed(2);

function Renglon(p: { nombre: string; valor: string; fuerte?: boolean; tenue?: boolean }) {
  return (
    <div className={`${css.renglonCorte}${p.fuerte ? ` ${css.fuerte}` : ''}${p.tenue ? ' tenue' : ''}`}>
      <span>{p.nombre}</span>
      <span>{p.valor}</span>
    </div>
  );
}

export function DialogoCierre(p: {
  previo: CorteGuardado;
  cerrar: () => void;
  alConfirmar: (d: Declarado) => void | Promise<void>;
  tardia?: boolean;
}) {
  // Only the settings: their payment methods are the rows to count.
  const ajustes = useRegistro((s) => s.r?.ajustes);
  const k = p.previo;
  const metodos = useMemo(() => metodosDelCierre(ajustes ? { ajustes } : null, k), [ajustes, k]);
  const u = dolaresDe(k);
  const [t, setT] = useState<Tecleado>({ metodos: {}, efectivo: '', dolares: '', nota: '' });
  const [confirmar, setConfirmar] = useState(false);
  const c = cuadre(metodos, k, t);
  const gastos = listaDe(k.gastos) as { concepto?: string; monto?: number }[];
  const cobrados = listaDe(k.cobradoPorMetodo) as { metodo: string; monto: number }[];
  const excedente = cambioEnPesos(k);
  const venta = num(k.ventaTotal);
  const sobra = (x: number) => (x > 0 ? 'sobran' : 'faltan');

  let detalle = `Declarado ${formatoDinero(c.y)} · registrado ${formatoDinero(venta)}`;
  if (c.C !== 0) detalle += ` · en caja ${sobra(c.C)} ${formatoDinero(Math.abs(c.C))}`;
  if (c.E !== 0) detalle += ` · en dólares ${sobra(c.E)} US$ ${dos(c.E)}`;

  const [titulo, mensaje] = p.tardia
    ? c.cuadra
      ? [
          '¿Guardar lo contado?',
          `Se guarda ${formatoDinero(c.y)} como lo contado de ese corte. Después ya no se puede cambiar.`,
        ]
      : [
          '⚠️ Lo contado no coincide con las ventas registradas',
          `Se guarda ${formatoDinero(c.y)} como lo contado de ese corte (el sistema registró ${formatoDinero(venta)}; ${sobra(c.N)} ${formatoDinero(Math.abs(c.N))}). Después ya no se puede cambiar.`,
        ]
    : c.cuadra
      ? [
          '¿Cerrar el turno?',
          `Se cierra con ${formatoDinero(c.y)} de venta. Una vez cerrado no se puede reabrir ni modificar.`,
        ]
      : [
          '⚠️ El cierre no coincide con las ventas registradas',
          `Vas a cerrar con ${formatoDinero(c.y)} cuando el sistema registró ${formatoDinero(venta)} (${sobra(c.N)} ${formatoDinero(Math.abs(c.N))}). Se guardan las dos cifras. ¿Seguro que quieres cerrar así? Una vez cerrado no se puede reabrir ni modificar.`,
        ];

  const campo = (etiqueta: string, valor: string, cambiar: (v: string) => void, nota: string) => (
    <Campo key={etiqueta} etiqueta={etiqueta} pista={nota}>
      <input
        className="campo"
        type="number"
        inputMode="decimal"
        placeholder="0.00"
        value={valor}
        onChange={(e) => cambiar(e.target.value)}
      />
    </Campo>
  );

  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      ancho="max-w-2xl"
      titulo={p.tardia ? `🌙 Dinero contado · corte del ${formatoFechaHora(k.fecha ?? '')}` : '🌙 Cerrar turno'}
      pie={
        <>
          <button type="button" className="btn-fantasma" onClick={p.cerrar}>
            Todavía no
          </button>
          <button type="button" className="btn-peligro" disabled={c.negativo} onClick={() => setConfirmar(true)}>
            {p.tardia ? '💾 Guardar lo contado' : '🌙 Cerrar turno'}
          </button>
        </>
      }
    >
      <section className={css.cajaCierre} aria-label="Lo que registró el sistema">
        <h3>Lo que registró el sistema</h3>
        <div className={css.cifrasCierre}>
          <div className={css.fuerte}>
            <small>Venta total</small>
            {formatoDinero(venta)}
          </div>
          <div>
            <small>Cuentas pagadas</small>
            {num(k.cuentasPagadas)}
          </div>
          <div>
            <small>Caja inicial</small>
            {formatoDinero(num(k.cajaInicial))}
          </div>
          <div>
            <small>Propinas tarjeta</small>
            {formatoDinero(num(k.propinasTarjeta))}
          </div>
        </div>
        {!cobrados.length && <Renglon nombre="Sin cobros registrados" valor="" tenue />}
        {cobrados.map((m) => (
          <Renglon key={m.metodo} nombre={`${icono(m.metodo)} ${m.metodo}`} valor={formatoDinero(num(m.monto))} />
        ))}
        {u && (
          <Renglon
            tenue
            nombre={`   Se recibieron US$ ${u.montoMoneda.toFixed(2)} (= ${formatoDinero(u.enPesos)}); el cambio se dio en pesos`}
            valor=""
          />
        )}
        {num(k.cargosArea) !== 0 && (
          <Renglon nombre="Cargos por área (incluidos en la venta)" valor={formatoDinero(num(k.cargosArea))} />
        )}
        {num(k.envios) !== 0 && (
          <Renglon nombre="Envíos a domicilio (incluidos en la venta)" valor={formatoDinero(num(k.envios))} />
        )}
        {num(k.descuentosTotal) > 0 && (
          <Renglon nombre="Descuentos aplicados" valor={`−${formatoDinero(num(k.descuentosTotal))}`} />
        )}
        <hr />
        <Renglon
          nombre={`Gastos del turno (${gastos.length})`}
          valor={`−${formatoDinero(centavos(num(k.gastosEfectivo) + num(k.gastosOtros)))}`}
        />
        {gastos.slice(0, 6).map((g, i) => (
          <Renglon key={i} tenue nombre={`   ${g.concepto ?? ''}`} valor={`−${formatoDinero(num(g.monto))}`} />
        ))}
        {gastos.length > 6 && <Renglon tenue nombre={`   …y ${gastos.length - 6} más`} valor="" />}
        <hr />
        <Renglon
          fuerte
          nombre="Balance (venta − gastos)"
          valor={formatoDinero(centavos(venta - gastos.reduce((s, g) => s + num(g.monto), 0)))}
        />
        <Renglon fuerte nombre="💵 Efectivo esperado en caja" valor={formatoDinero(num(k.efectivoEsperado))} />
        <p className="nota">
          {`Caja inicial ${formatoDinero(num(k.cajaInicial))} + efectivo cobrado − gastos en efectivo ${formatoDinero(num(k.gastosEfectivo))}`}
          {excedente > 0 && ` − cambio en pesos de pagos en dólares ${formatoDinero(excedente)}`}
        </p>
        {u && <Renglon fuerte nombre="🇺🇸 Dólares esperados en caja" valor={`US$ ${u.montoMoneda.toFixed(2)}`} />}
      </section>

      <section className={css.cajaCierre} aria-label="Con cuánto cierras de verdad">
        <h3>Con cuánto cierras de verdad</h3>
        <p className="nota">
          Escribe el dinero real del corte. <b>Esta es la información oficial del cierre</b>, y de todos modos se guarda
          también lo que registró el sistema y la diferencia entre las dos.
        </p>
        <div className={css.camposCierre}>
          {metodos.map((m) =>
            campo(
              `${icono(m)} ${m}${m === 'Dólares' ? ' (en pesos)' : ''}`,
              t.metodos[m] ?? '',
              (v) => setT({ ...t, metodos: { ...t.metodos, [m]: v } }),
              `Registrado: ${formatoDinero(registradoDe(k, m))}`,
            ),
          )}
          {campo(
            '💰 Efectivo contado en el cajón',
            t.efectivo,
            (v) => setT({ ...t, efectivo: v }),
            `Esperado: ${formatoDinero(num(k.efectivoEsperado))}`,
          )}
          {u &&
            campo(
              '🇺🇸 Dólares contados (US$)',
              t.dolares,
              (v) => setT({ ...t, dolares: v }),
              `Esperado: US$ ${u.montoMoneda.toFixed(2)}`,
            )}
        </div>
        <Campo etiqueta="Nota del cierre (opcional)">
          <textarea
            className="campo"
            placeholder="Ej. faltaron $50 de una cuenta, se pagó hielo en efectivo…"
            value={t.nota}
            onChange={(e) => setT({ ...t, nota: e.target.value })}
          />
        </Campo>
        {c.negativo && (
          <p className={css.avisoRojo} role="alert">
            {SIN_NEGATIVOS}
          </p>
        )}
      </section>

      <section className={`${css.veredicto} ${c.cuadra ? css.cuadra : css.difiere}`} aria-label="Veredicto">
        <div className={css.veredictoTitulo}>
          {c.cuadra ? '✅ El cierre cuadra con lo registrado' : '⚠️ El cierre NO coincide con lo registrado'}
        </div>
        <div className="nota">{detalle}</div>
        {c.N !== 0 && (
          <div className={`${css.veredictoCifra} ${c.N > 0 ? css.sobra : css.falta}`}>
            {c.N > 0 ? `+${formatoDinero(c.N)}` : `−${formatoDinero(Math.abs(c.N))}`}
          </div>
        )}
      </section>

      <p className="nota">
        {p.tardia ? (
          <>
            El turno ya se cerró solo. Lo que escribas se guarda <b>una sola vez</b> junto al corte, con la diferencia;
            después ya no se cambia.
          </>
        ) : (
          <>
            Una vez cerrado, <b>el turno no se puede reabrir ni modificar</b>. El corte guarda los tickets finales y los
            comprobantes de gastos; el detalle de movimientos se limpia para el siguiente turno.
          </>
        )}
      </p>

      <DialogoConfirmar
        abierto={confirmar}
        peligro
        titulo={titulo}
        mensaje={mensaje}
        textoSi={p.tardia ? 'Sí, guardar' : 'Sí, cerrar turno'}
        alNo={() => setConfirmar(false)}
        alSi={() => {
          setConfirmar(false);
          void p.alConfirmar(c.declarado);
        }}
      />
    </Modal>
  );
}
