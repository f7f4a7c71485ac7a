// Administración › Proveedores y compras: purchases (typed, received from an order or imported from the
// supplier's CFDI), suppliers, purchase orders and each item's price history.
import { useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero } from '../comun/formatos';
import { esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import { avisar } from '../marco/avisos';
import { Campo } from '../marco/Campo';
import { EstadoVacio, Modal } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Documento, Registro } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import { nombreSesion, nombresPorId } from './comunes';
import { cancelarCompra } from './acciones';
import { EditorCompra } from './EditorCompra';
import { HistorialPrecios } from './HistorialPrecios';
import { ImportarFacturaXml } from './ImportarFacturaXml';
import { ListaOrdenesCompra } from './ListaOrdenesCompra';
import { ListaProveedores } from './ListaProveedores';
import { fechaCorta, leerFacturaXml, MAX_BYTES_XML, ARCHIVO_GRANDE, uuidDe, type FacturaXml } from './modelo';
import cssInventario from '../inventario/inventario.module.css';
import css from './proveedores.module.css';

type Vista = 'compras' | 'proveedores' | 'ordenes' | 'historial';
const VISTAS: [Vista, string][] = [
  ['compras', '🧾 Compras'],
  ['proveedores', '🚚 Proveedores'],
  ['ordenes', '📝 Órdenes de compra'],
  ['historial', '📈 Historial de precios'],
];

export function AdminProveedores() {
  const [vista, setVista] = useState<Vista>('compras');
  return (
    <div className="columna-inventario">
      <div className="fila-chips" role="tablist">
        {VISTAS.map(([id, nombre]) => (
          <button
            key={id}
            type="button"
            role="tab"
            className="chip"
            aria-selected={vista === id}
            data-activo={vista === id ? '1' : undefined}
            onClick={() => setVista(id)}
          >
            {nombre}
          </button>
        ))}
      </div>
      {vista === 'compras' && <ListaCompras />}
      {vista === 'proveedores' && <ListaProveedores />}
      {vista === 'ordenes' && <ListaOrdenesCompra />}
      {vista === 'historial' && <HistorialPrecios />}
    </div>
  );
}

/** The names map kept while no name changed, so a sale that only moves stock keeps the list as it was. */
function useNombres(filas: readonly Documento[]): Map<unknown, string> {
  const guardado = useRef<{ filas: readonly Documento[]; mapa: Map<unknown, string> } | null>(null);
  const previo = guardado.current;
  if (previo?.filas === filas) return previo.mapa;
  const mapa = nombresPorId(filas);
  if (previo && mapa.size === previo.mapa.size && [...mapa].every(([id, nombre]) => previo.mapa.get(id) === nombre)) {
    guardado.current = { filas, mapa: previo.mapa };
    return previo.mapa;
  }
  guardado.current = { filas, mapa };
  return mapa;
}

const ICONO_ORIGEN: Record<string, string> = { xml: '📄', orden: '📝' };

function delMes(fecha: string, ahora: Date): boolean {
  const d = new Date(fecha);
  return d.getFullYear() === ahora.getFullYear() && d.getMonth() === ahora.getMonth();
}

export function ListaCompras() {
  // The purchases and the names they show: a sale renders nothing.
  const r = useRegistro(
    useShallow((s) =>
      s.r ? { ajustes: s.r.ajustes, compras: s.r.compras, proveedores: s.r.proveedores, insumos: s.r.insumos } : null,
    ),
  );
  const [editando, setEditando] = useState(false);
  const [factura, setFactura] = useState<FacturaXml | null>(null);
  const [detalle, setDetalle] = useState<string | null>(null);
  const archivo = useRef<HTMLInputElement>(null);
  const tablaCompras = r?.compras;
  const compras = useMemo(() => lista({ compras: tablaCompras }, 'compras'), [tablaCompras]);
  const proveedores = r ? lista(r, 'proveedores') : [];
  const insumos = r ? lista(r, 'insumos') : [];
  const nombres = useNombres(proveedores);
  const nombresInsumo = useNombres(insumos);
  const filas = useMemo(() => {
    return [...compras]
      .filter(esObjeto)
      .sort((a, b) => (textoDe(a.fecha) < textoDe(b.fecha) ? 1 : textoDe(a.fecha) > textoDe(b.fecha) ? -1 : 0))
      .map((c) => ({
        c,
        proveedor: nombres.get(c.proveedorId) || '',
        fecha: fechaCorta(c.fecha),
        cosas: listaDe(c.renglones)
          .map((l) => (esObjeto(l) ? nombresInsumo.get(l.insumoId) || textoDe(l.concepto) || '—' : '—'))
          .join(', '),
      }));
  }, [compras, nombres, nombresInsumo]);
  const delMesVigentes = useMemo(() => {
    const ahora = new Date();
    return compras.filter((c) => esObjeto(c) && !c.cancelada && delMes(textoDe(c.fecha), ahora));
  }, [compras]);
  // The same element while the purchases stand still: an event about anything else redraws no row.
  const renglones = useMemo(
    () =>
      filas.length === 0 ? (
        <EstadoVacio icono="🧾" texto="Todavía no hay compras. Registra la primera o importa el XML de una factura." />
      ) : (
        <ul className={css.listaCompras}>
          {filas.map(({ c, proveedor, fecha, cosas }) => (
            <li key={c.id} data-cancelada={c.cancelada ? '1' : undefined}>
              <button type="button" className={`tarjeta ${css.filaCompra}`} onClick={() => setDetalle(c.id)}>
                <span aria-hidden="true">{ICONO_ORIGEN[textoDe(c.origen)] ?? '🧾'}</span>
                <span className="crece">
                  {proveedor ? <strong data-sin-traducir>{proveedor}</strong> : <strong>Sin proveedor</strong>}
                  {textoDe(c.folio) && <span>{` · folio ${textoDe(c.folio)}`}</span>}
                  <span
                    className={`suave ${css.bloque}`}
                  >{`${fecha} · ${listaDe(c.renglones).length} renglón(es): ${cosas}`}</span>
                </span>
                <span className={c.cancelada ? css.tachado : undefined}>{formatoDinero(c.total)}</span>
                {!!c.cancelada && <span className="chip">cancelada</span>}
              </button>
            </li>
          ))}
        </ul>
      ),
    [filas],
  );
  if (!r) return null;
  const abierta = detalle ? compras.find((c) => c?.id === detalle) : undefined;

  const elegido = async (f: File | undefined) => {
    if (archivo.current) archivo.current.value = '';
    if (!f) return;
    if (f.size > MAX_BYTES_XML) return avisar(`⚠ ${ARCHIVO_GRANDE}`);
    let texto: string;
    try {
      texto = await f.text();
    } catch {
      return avisar('⚠ No se pudo leer el XML');
    }
    const l = leerFacturaXml(texto);
    if ('error' in l) avisar(`⚠ ${l.error || 'No se pudo leer el XML'}`);
    else setFactura(l.factura);
  };

  return (
    <>
      <div className={cssInventario.filaCifras}>
        <div className="cifra">
          <span className="suave">Compras del mes</span>
          <strong>{formatoDinero(delMesVigentes.reduce((s, c) => s + num(c.total), 0))}</strong>
        </div>
        <div className="cifra">
          <span className="suave">Registradas</span>
          <strong>{delMesVigentes.length}</strong>
        </div>
      </div>
      <div className="fila-chips">
        <button type="button" className="btn-p" onClick={() => setEditando(true)}>
          ＋ Registrar compra
        </button>
        <label className={`btn-fantasma ${css.botonArchivo}`}>
          📄 Importar XML
          <input
            ref={archivo}
            type="file"
            hidden
            accept=".xml,text/xml,application/xml"
            aria-label="Archivo XML de la factura"
            onChange={(e) => void elegido(e.target.files?.[0])}
          />
        </label>
      </div>
      {r.ajustes?.inventarioActivo !== true && (
        <p className="nota">
          El inventario está apagado: las compras se registran y actualizan los costos, pero no suman existencias.
        </p>
      )}
      {renglones}
      {editando && <EditorCompra inicial={{}} cerrar={() => setEditando(false)} />}
      {factura && <ImportarFacturaXml factura={factura} cerrar={() => setFactura(null)} />}
      {abierta && <DetalleCompra r={r} compra={abierta} cerrar={() => setDetalle(null)} />}
    </>
  );
}

function DetalleCompra({
  r,
  compra,
  cerrar,
}: {
  r: Pick<Registro, 'insumos' | 'proveedores'>;
  compra: Documento;
  cerrar: () => void;
}) {
  const [cancelando, setCancelando] = useState(false);
  const insumos = new Map<unknown, Documento>(lista(r, 'insumos').map((i) => [i?.id, i] as const));
  const proveedor = lista(r, 'proveedores').find((p) => p?.id === compra.proveedorId);
  const cancelada = esObjeto(compra.cancelada) ? compra.cancelada : null;
  return (
    <Modal
      abierto
      cerrar={cerrar}
      ancho="max-w-lg"
      titulo={proveedor ? <span data-sin-traducir>{`🧾 ${textoDe(proveedor.nombre)}`}</span> : '🧾 Sin proveedor'}
      pie={
        !cancelada && (
          <button type="button" className="btn-peligro" onClick={() => setCancelando(true)}>
            Cancelar esta compra
          </button>
        )
      }
    >
      <p className="suave">
        <span>{`${fechaCorta(compra.fecha)} · recibió ${textoDe(compra.recibio) || '—'}`}</span>
        {compra.origen === 'xml' && <span>{` · UUID ${uuidDe(compra) || '—'}`}</span>}
        {cancelada && <span>{` · CANCELADA por ${textoDe(cancelada.por)}: ${textoDe(cancelada.motivo)}`}</span>}
      </p>
      <table className="tabla-costeo">
        <tbody>
          {listaDe(compra.renglones)
            .filter(esObjeto)
            .map((l, n) => {
              const i = insumos.get(l.insumoId);
              const f = num(l.factor);
              const conFactor =
                f && f !== 1
                  ? ` × ${f} = ${Math.round(num(l.cantidad) * f * 100) / 100} ${textoDe(i?.unidadNombre)}`
                  : '';
              return (
                <tr key={n}>
                  <td>
                    <span data-sin-traducir>{textoDe(i?.nombre) || textoDe(l.concepto) || '—'}</span>
                    <span
                      className={`suave ${css.bloque}`}
                    >{`${num(l.cantidad)} ${textoDe(l.unidad)}${conFactor} · ${formatoDinero(l.precioUnitario)} c/u`}</span>
                  </td>
                  <td className={css.derecha}>{formatoDinero(l.importe)}</td>
                </tr>
              );
            })}
          <tr>
            <th>Total</th>
            <th className={css.derecha}>{formatoDinero(compra.total)}</th>
          </tr>
        </tbody>
      </table>
      {textoDe(compra.nota) && <p data-sin-traducir>{`📝 ${textoDe(compra.nota)}`}</p>}
      {textoDe(compra.fotoUrl) && (
        <img className={css.fotoComprobante} src={textoDe(compra.fotoUrl)} alt="Comprobante" />
      )}
      {cancelando && (
        <DialogoCancelarCompra
          compra={compra}
          cerrar={() => {
            setCancelando(false);
            cerrar();
          }}
        />
      )}
    </Modal>
  );
}

export function DialogoCancelarCompra({ compra, cerrar }: { compra: Documento; cerrar: () => void }) {
  const [motivo, setMotivo] = useState('');
  const limpio = motivo.trim();
  return (
    <Modal
      abierto
      cerrar={cerrar}
      ancho="max-w-sm"
      titulo="Cancelar compra"
      pie={
        <button
          type="button"
          className="btn-peligro"
          disabled={!limpio}
          onClick={() => {
            cancelarCompra(compra.id, nombreSesion(), limpio);
            avisar('Compra cancelada: se regresó lo que había sumado al inventario');
            cerrar();
          }}
        >
          Sí, cancelar
        </button>
      }
    >
      <p>
        Lo que sumó al inventario se regresa y el costo vuelve al de la compra anterior. La compra queda en el historial
        marcada como cancelada.
      </p>
      <Campo etiqueta="Motivo">
        <input
          className="campo"
          placeholder="Ej. se capturó dos veces"
          value={motivo}
          onChange={(e) => setMotivo(e.target.value)}
          autoFocus
        />
      </Campo>
    </Modal>
  );
}
