// Charging an account: one method (cash with change, dollars, card with tip) or split across methods.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero } from '../comun/formatos';
import { esObjeto, textoDe } from '../comun/numeros';
import { nombreDeSesion } from '../acceso/EntrarComedor';
import { acciones, metodosDeCuenta } from '../acciones/acciones';
import { METODO_DOLARES } from '../cuentas/servicio';
import { calcularTotales, tipoCambioVigente } from '../cuentas/totales';
import { avisar } from '../marco/avisos';
import { Campo } from '../marco/Campo';
import { Modal } from '../marco/controles';
import { funcionActiva } from '../registro/funciones';
import { lista } from '../registro/tablas';
import type { Cuenta, Linea, Registro } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import { indicesDe } from '../piso/resumen';
import { calcularCobro, esTarjeta, type ModoCobro } from './pago';
import css from './pedidos.module.css';

/** The methods this account may be charged in, "Dólares" last when the rate and cash allow it. */
export function metodosOfrecidos(
  r: Pick<Registro, 'ajustes' | 'mesas'>,
  cuenta: Cuenta,
): { metodos: string[]; tasa: number | null; permitidos: string[] } {
  const permitidos = metodosDeCuenta(r, cuenta);
  const tasa = tipoCambioVigente(r.ajustes);
  const dolares = funcionActiva(r, 'tipoCambio') && tasa !== null && permitidos.includes('Efectivo');
  return { metodos: dolares ? [...permitidos, METODO_DOLARES] : permitidos, tasa, permitidos };
}

const NINGUNA: Linea[] = [];

const icono = (m: string) => (m === 'Efectivo' ? '💵' : m === METODO_DOLARES ? '🇺🇸' : esTarjeta(m) ? '💳' : '🔁');

export function DialogoCobro({
  cuenta,
  cerrar,
  alTerminar,
}: {
  cuenta: Cuenta;
  cerrar: () => void;
  alTerminar: () => void;
}) {
  // The settings, the tables (an area's methods) and this account's live lines: another account's
  // change renders nothing.
  const r = useRegistro(
    useShallow((s) =>
      s.r
        ? {
            ajustes: s.r.ajustes,
            mesas: lista(s.r, 'mesas'),
            vivas: indicesDe(s.r).lineasVivas.get(cuenta.id) ?? NINGUNA,
            promos: lista(s.r, 'promos'),
          }
        : null,
    ),
  );
  const [modo, setModo] = useState<ModoCobro>('uno');
  const [metodo, setMetodo] = useState<string | null>(null);
  const [recibido, setRecibido] = useState('');
  const [partes, setPartes] = useState<Record<string, string>>({});
  const [propina, setPropina] = useState('');
  if (!r) return null;
  const { metodos, tasa, permitidos } = metodosOfrecidos(r, cuenta);
  const totales = calcularTotales(cuenta, r.vivas, r.promos);
  const total = totales.total;
  const elegido = metodo ?? metodos[0] ?? 'Efectivo';
  const c = calcularCobro({ total, metodos, tasa, modo, metodo: elegido, recibido, partes, propina });
  const todos =
    esObjeto(r.ajustes.operacion) && Array.isArray(r.ajustes.operacion.metodosPago)
      ? r.ajustes.operacion.metodosPago
      : [];

  const confirmar = () => {
    if (!c.listo) {
      if (c.faltan !== null) avisar('Los dólares recibidos no alcanzan para el total');
      return;
    }
    if (!acciones.pagarCuenta(cuenta.id, c.pagos, c.propina, nombreDeSesion())) {
      avisar('No se pudo cobrar: revisa los montos (sin negativos y que cubran el total) o si la cuenta ya se cobró');
      return;
    }
    avisar('✅ Cuenta pagada');
    cerrar();
    alTerminar();
  };

  return (
    <Modal
      abierto
      cerrar={cerrar}
      titulo={`Pagar ${formatoDinero(total)} · ${textoDe(cuenta.nombre)}`}
      ancho="max-w-md"
      pie={
        <button type="button" className="btn-p" disabled={!c.listo} onClick={confirmar}>
          {`Confirmar pago · ${formatoDinero(total)}`}
        </button>
      }
    >
      {totales.cargosDetalle.length > 0 && (
        <p className="nota">{`Incluye ${totales.cargosDetalle.map((x) => `${x.nombre} ${formatoDinero(x.monto)}`).join(' · ')}`}</p>
      )}
      {permitidos.length < todos.length && (
        <p className="nota">{`En esta área se aceptan: ${permitidos.join(', ')}`}</p>
      )}
      <div className="fila-chips" role="group" aria-label="Modo de pago">
        {(
          [
            ['uno', 'Un método'],
            ['dividido', 'Pago dividido'],
          ] as const
        ).map(([m, t]) => (
          <button
            key={m}
            type="button"
            className={`chip${modo === m ? ` ${css.chipActivo}` : ''}`}
            aria-pressed={modo === m}
            onClick={() => setModo(m)}
          >
            {t}
          </button>
        ))}
      </div>

      {modo === 'uno' ? (
        <>
          <div className={css.rejillaMetodos} role="group" aria-label="Método">
            {metodos.map((m) => (
              <button
                key={m}
                type="button"
                className={`tarjeta ${css.metodo}${elegido === m ? ` ${css.chipActivo}` : ''}`}
                aria-pressed={elegido === m}
                onClick={() => {
                  setMetodo(m);
                  setRecibido('');
                }}
              >
                <span aria-hidden="true">{icono(m)}</span> {m}
              </button>
            ))}
          </div>
          {elegido === 'Efectivo' && (
            <>
              <Campo etiqueta="¿Con cuánto pagan? (opcional, para el cambio)">
                <input
                  className="campo"
                  inputMode="decimal"
                  placeholder={total.toFixed(2)}
                  value={recibido}
                  onChange={(e) => setRecibido(e.target.value)}
                />
              </Campo>
              {c.cambio > 0 && <p className={css.cifra}>{`Cambio: ${formatoDinero(c.cambio)}`}</p>}
            </>
          )}
          {elegido === METODO_DOLARES && c.dolares !== null && (
            <>
              <p className={css.cifra}>{`US$ ${c.dolares.toFixed(2)}`}</p>
              <p className="nota">{`al tipo de cambio de ${formatoDinero(tasa)}`}</p>
              <Campo
                etiqueta="¿Cuántos dólares entregan?"
                error={c.faltan !== null && `No alcanza: faltan ${formatoDinero(c.faltan)}`}
              >
                <input
                  className="campo"
                  inputMode="decimal"
                  placeholder={c.dolares.toFixed(2)}
                  value={recibido}
                  onChange={(e) => setRecibido(e.target.value)}
                />
              </Campo>
              {c.faltan === null && c.cambio > 0 && (
                <p className={css.cifra}>{`Cambio en pesos: ${formatoDinero(c.cambio)}`}</p>
              )}
            </>
          )}
        </>
      ) : (
        <div className="partes-cobro">
          {metodos.map((m) => {
            const usd = m === METODO_DOLARES;
            return (
              <Campo
                key={m}
                className={css.filaParte}
                etiqueta={
                  <>
                    <span aria-hidden="true">{icono(m)}</span> {`${m}${usd ? ' (US$)' : ''}`}
                  </>
                }
                pista={
                  usd && partes[m]?.trim()
                    ? `= ${formatoDinero(c.pagos.find((p) => p.metodo === m)?.monto ?? 0)}`
                    : null
                }
              >
                <input
                  className="campo"
                  inputMode="decimal"
                  value={partes[m] ?? ''}
                  onChange={(e) => setPartes((x) => ({ ...x, [m]: e.target.value }))}
                />
              </Campo>
            );
          })}
        </div>
      )}
      {c.estado && (
        <p className={c.listo ? css.cifra : 'error-teclado'} role="note">
          {c.estado}
        </p>
      )}
      {c.muestraPropina && (
        <Campo etiqueta="Propina en tarjeta (opcional)" pista="Se registra aparte y se ve por turno en Administración.">
          <input className="campo" inputMode="decimal" value={propina} onChange={(e) => setPropina(e.target.value)} />
        </Campo>
      )}
    </Modal>
  );
}
