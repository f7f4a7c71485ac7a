// The account dialogs that pick lines: cancel and discount, each behind the authorisation step the
// settings ask for. Leaving the authorisation returns to the choices as they were.
import { useEffect, useState } from 'react';
import { formatoDinero } from '../comun/formatos';
import { num, textoDe } from '../comun/numeros';
import { nombreDeSesion } from '../acceso/EntrarComedor';
import { PedirAutorizacion } from '../acceso/PedirAutorizacion';
import { acciones } from '../acciones/acciones';
import { descuentoValido } from '../acciones/descuentos';
import { detalleLinea } from '../cuentas/tickets';
import { avisar } from '../marco/avisos';
import { Modal } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Cuenta, Linea, TipoAjuste } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import { indicesDe } from '../piso/resumen';
import { leerMonto } from './pago';
import css from './pedidos.module.css';

export function SelectorLineas({
  lineas,
  seleccion,
  alternar,
}: {
  lineas: readonly Linea[];
  seleccion: ReadonlySet<string>;
  alternar: (id: string) => void;
}) {
  if (!lineas.length) return <p className="nota">No hay productos vigentes</p>;
  return (
    <div className="selector-lineas">
      {lineas.map((l) => {
        const detalle = detalleLinea(l);
        const marcada = seleccion.has(l.id);
        return (
          <button
            key={l.id}
            type="button"
            role="checkbox"
            aria-checked={marcada}
            className={`${css.lineaCuenta} ${css.filaSeleccion}`}
            onClick={() => alternar(l.id)}
          >
            <span aria-hidden="true">{marcada ? '☑' : '☐'}</span>
            <span className={css.lineaTextos}>
              <span>{`${textoDe(l.nombreProducto)}${l.promoGrupo ? ' 🅿$' : ''}`}</span>
              <span className="nota">{`Mov. #${l.movimiento}${detalle ? ` · ${detalle}` : ''}`}</span>
            </span>
            <span className={css.precio}>{formatoDinero(num(l.precio))}</span>
          </button>
        );
      })}
    </div>
  );
}

export function useSeleccion() {
  const [seleccion, setSeleccion] = useState<Set<string>>(new Set());
  const alternar = (id: string) =>
    setSeleccion((s) => {
      const n = new Set(s);
      if (!n.delete(id)) n.add(id);
      return n;
    });
  return { seleccion, alternar };
}

const NINGUNA: Linea[] = [];

/** Whether the account is still open; the dialog closes itself once it is not. */
export function useAbierta(cuenta: Cuenta, cerrar: () => void): boolean {
  const abierta = useRegistro(
    (s) => !!s.r && lista(s.r, 'cuentas').find((c) => c.id === cuenta.id)?.estatus === 'abierta',
  );
  useEffect(() => {
    if (!abierta) cerrar();
  }, [abierta, cerrar]);
  return abierta;
}

/** The account's live lines while it is open: its own line group, which another account's change keeps. */
export function useVivas(cuenta: Cuenta, cerrar: () => void): Linea[] | null {
  const abierta = useAbierta(cuenta, cerrar);
  const vivas = useRegistro((s) => (s.r ? (indicesDe(s.r).lineasVivas.get(cuenta.id) ?? NINGUNA) : null));
  return abierta ? vivas : null;
}

export const productos = (n: number) => `${n} producto(s)`;

export function DialogoCancelar({ cuenta, cerrar }: { cuenta: Cuenta; cerrar: () => void }) {
  const conInventario = useRegistro((s) => s.r?.ajustes.inventarioActivo === true);
  const vivas = useVivas(cuenta, cerrar);
  const { seleccion, alternar } = useSeleccion();
  const [alInventario, setAlInventario] = useState(true);
  const [autorizando, setAutorizando] = useState(false);
  if (!vivas) return null;
  const ids = vivas.filter((l) => seleccion.has(l.id)).map((l) => l.id);
  return (
    <>
      <Modal
        abierto
        cerrar={cerrar}
        titulo={`Cancelar productos · «${cuenta.nombre}»`}
        pie={
          <button type="button" className="btn-peligro" disabled={!ids.length} onClick={() => setAutorizando(true)}>
            {`Cancelar ${productos(ids.length)}`}
          </button>
        }
      >
        <SelectorLineas lineas={vivas} seleccion={seleccion} alternar={alternar} />
        {conInventario && (
          <div className="fila-chips" role="group" aria-label="Inventario">
            <button
              type="button"
              className={`chip${alInventario ? ` ${css.chipActivo}` : ''}`}
              aria-pressed={alInventario}
              onClick={() => setAlInventario(true)}
            >
              ↩ Regresa al inventario
            </button>
            <button
              type="button"
              className={`chip${!alInventario ? ` ${css.chipActivo}` : ''}`}
              aria-pressed={!alInventario}
              onClick={() => setAlInventario(false)}
            >
              🗑 Merma (se perdió)
            </button>
          </div>
        )}
        <p className="nota">⚠ Si algo cancelado era parte de una promoción, la promo se deshace sola.</p>
      </Modal>
      {autorizando && (
        <PedirAutorizacion
          accion="cancelar"
          titulo="Cancelar productos"
          cerrar={() => setAutorizando(false)}
          alPasar={(por) => {
            setAutorizando(false);
            if (acciones.cancelarLineas(ids, por, conInventario && alInventario)) avisar('Producto(s) cancelado(s)');
            cerrar();
          }}
        />
      )}
    </>
  );
}

export function DialogoDescuento({ cuenta, cerrar }: { cuenta: Cuenta; cerrar: () => void }) {
  const vivas = useVivas(cuenta, cerrar);
  const { seleccion, alternar } = useSeleccion();
  const [aProductos, setAProductos] = useState(false);
  const [tipo, setTipo] = useState<TipoAjuste>('porcentaje');
  const [valor, setValor] = useState('');
  const [autorizando, setAutorizando] = useState(false);
  if (!vivas) return null;
  const sinPromo = vivas.filter((l) => !l.promoGrupo);
  const elegidas = sinPromo.filter((l) => seleccion.has(l.id)).map((l) => l.id);
  const x = leerMonto(valor);
  const valido = x > 0 && (tipo !== 'porcentaje' || x <= 100) && (!aProductos || elegidas.length > 0);
  const tieneDescuentos = (cuenta.descuentos ?? []).length > 0;
  return (
    <>
      <Modal
        abierto
        cerrar={cerrar}
        titulo={`Descuento · «${cuenta.nombre}»`}
        pie={
          <>
            {tieneDescuentos && (
              <button
                type="button"
                className="btn-fantasma"
                onClick={() => {
                  if (acciones.quitarDescuentos(cuenta.id, nombreDeSesion())) avisar('Descuentos quitados');
                  cerrar();
                }}
              >
                Quitar los descuentos actuales de la cuenta
              </button>
            )}
            <button type="button" className="btn-p" disabled={!valido} onClick={() => setAutorizando(true)}>
              Aplicar descuento
            </button>
          </>
        }
      >
        <div className="fila-chips" role="group" aria-label="A qué">
          <button
            type="button"
            className={`chip${!aProductos ? ` ${css.chipActivo}` : ''}`}
            aria-pressed={!aProductos}
            onClick={() => setAProductos(false)}
          >
            A la cuenta completa
          </button>
          <button
            type="button"
            className={`chip${aProductos ? ` ${css.chipActivo}` : ''}`}
            aria-pressed={aProductos}
            onClick={() => setAProductos(true)}
          >
            A productos específicos
          </button>
        </div>
        {aProductos && (
          <>
            <p className="nota">Puedes marcar varios: el descuento se aplica a cada uno.</p>
            <SelectorLineas lineas={sinPromo} seleccion={seleccion} alternar={alternar} />
          </>
        )}
        <div className="fila-chips" role="group" aria-label="Tipo">
          <button
            type="button"
            className={`chip${tipo === 'porcentaje' ? ` ${css.chipActivo}` : ''}`}
            aria-pressed={tipo === 'porcentaje'}
            onClick={() => setTipo('porcentaje')}
          >
            Por porcentaje %
          </button>
          <button
            type="button"
            className={`chip${tipo === 'monto' ? ` ${css.chipActivo}` : ''}`}
            aria-pressed={tipo === 'monto'}
            onClick={() => setTipo('monto')}
          >
            Por monto $
          </button>
        </div>
        <input
          className="campo"
          aria-label="Valor del descuento"
          inputMode="decimal"
          placeholder={tipo === 'porcentaje' ? '10 (%)' : '50 ($)'}
          value={valor}
          onChange={(e) => setValor(e.target.value)}
        />
      </Modal>
      {autorizando && (
        <PedirAutorizacion
          accion="descuento"
          titulo="Aplicar descuento"
          cerrar={() => setAutorizando(false)}
          alPasar={(por) => {
            setAutorizando(false);
            if (!descuentoValido(tipo, x)) return;
            const hecho = aProductos
              ? elegidas.map((id) => acciones.descuentoLinea(id, tipo, x, por)).some(Boolean)
              : acciones.descuentoCuenta(cuenta.id, tipo, x, por);
            if (hecho) avisar('Descuento aplicado');
            cerrar();
          }}
        />
      )}
    </>
  );
}
