// Purchase orders: a draft, sent to the supplier by mail or as text, received as a purchase.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero } from '../comun/formatos';
import { ahoraIso, nuevoId } from '../comun/ids';
import { esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import { ultimaCompra } from '../cuentas/inventario';
import { avisar } from '../marco/avisos';
import { Campo } from '../marco/Campo';
import { EstadoVacio, Modal } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Documento } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import { copiarOrdenCompra, enviarOrdenCompra, guardarOrdenCompra } from './acciones';
import { nombreSesion, nombresPorId, OpcionesNombre, porNombre } from './comunes';
import { EditorCompra } from './EditorCompra';
import { cantidadInicialOrden, fechaCorta } from './modelo';
import css from './proveedores.module.css';

export const ESTADOS_ORDEN: Record<string, string> = {
  borrador: '✏️ Borrador',
  enviada: '📨 Enviada',
  recibida: '✅ Recibida',
  cancelada: '✖️ Cancelada',
};

export function ListaOrdenesCompra() {
  // The orders and the suppliers they name; sending or copying reads the register when tapped.
  const r = useRegistro(
    useShallow((s) => (s.r ? { ordenesCompra: s.r.ordenesCompra, proveedores: s.r.proveedores } : null)),
  );
  const [editando, setEditando] = useState<Documento | null>(null);
  const [recibiendo, setRecibiendo] = useState<Documento | null>(null);
  if (!r) return null;
  const ordenes = [...lista(r, 'ordenesCompra')].filter(esObjeto).sort((a, b) => num(b.folio) - num(a.folio));
  const nombres = nombresPorId(lista(r, 'proveedores'));
  const nueva = () => {
    const activo = lista(r, 'proveedores').find((p) => p && p.activo !== false);
    if (!activo) return avisar('Primero da de alta un proveedor');
    const folio = ordenes.reduce((m, o) => Math.max(m, num(o.folio)), 0) + 1;
    setEditando({
      id: `oc-${nuevoId()}`,
      folio,
      proveedorId: activo.id,
      estado: 'borrador',
      renglones: [],
      creada: ahoraIso(),
      enviada: null,
      recibida: null,
      compraId: null,
      nota: '',
      por: nombreSesion(),
    });
  };
  return (
    <>
      <p className="nota">Borrador → enviada al proveedor → recibida (se vuelve compra y entra al inventario).</p>
      <div className="fila-chips">
        <button type="button" className="btn-p" onClick={nueva}>
          ＋ Nueva orden
        </button>
      </div>
      {ordenes.length === 0 ? (
        <EstadoVacio icono="📝" texto="Sin órdenes de compra" />
      ) : (
        <ul className={css.listaCompras}>
          {ordenes.map((o) => {
            const estado = textoDe(o.estado);
            const renglones = listaDe(o.renglones).filter(esObjeto);
            const aprox = renglones.reduce((s, l) => s + num(l.cantidad) * num(l.precioEstimado), 0);
            return (
              <li key={o.id} className="tarjeta">
                <strong>
                  {`Orden #${num(o.folio)} · `}
                  {nombres.has(o.proveedorId) ? (
                    <span data-sin-traducir>{nombres.get(o.proveedorId)}</span>
                  ) : (
                    'Sin proveedor'
                  )}
                </strong>
                <div className="suave">{`${fechaCorta(o.creada)} · ${renglones.length} renglón(es) · aprox. ${formatoDinero(aprox)}`}</div>
                <div className="fila-chips">
                  <span className="chip">{ESTADOS_ORDEN[estado] ?? estado}</span>
                  {estado === 'borrador' && (
                    <>
                      <button type="button" className="btn-fantasma btn-chico" onClick={() => setEditando(o)}>
                        Editar
                      </button>
                      <button
                        type="button"
                        className="btn-fantasma btn-chico"
                        onClick={() => void enviarOrdenCompra(useRegistro.getState().r!, o)}
                      >
                        📨 Enviar
                      </button>
                    </>
                  )}
                  {estado === 'enviada' && (
                    <button type="button" className="btn-fantasma btn-chico" onClick={() => setRecibiendo(o)}>
                      📦 Recibir
                    </button>
                  )}
                  {(estado === 'borrador' || estado === 'enviada') && (
                    <button
                      type="button"
                      className="btn-fantasma btn-chico"
                      onClick={() => guardarOrdenCompra({ ...o, estado: 'cancelada' })}
                    >
                      Cancelar
                    </button>
                  )}
                  {estado !== 'cancelada' && (
                    <button
                      type="button"
                      className="btn-fantasma btn-chico"
                      onClick={() => void copiarOrdenCompra(useRegistro.getState().r!, o)}
                    >
                      📋 Copiar texto
                    </button>
                  )}
                </div>
              </li>
            );
          })}
        </ul>
      )}
      {editando && <EditorOrdenCompra inicial={editando} cerrar={() => setEditando(null)} />}
      {recibiendo && <EditorCompra inicial={{}} orden={recibiendo} cerrar={() => setRecibiendo(null)} />}
    </>
  );
}

export function EditorOrdenCompra({ inicial, cerrar }: { inicial: Documento; cerrar: () => void }) {
  // The items (stock and last price) and the suppliers: a sale renders nothing.
  const r = useRegistro(
    useShallow((s) => (s.r ? { insumos: s.r.insumos, compras: s.r.compras, proveedores: s.r.proveedores } : null)),
  )!;
  const [o, setO] = useState<Documento>(() => ({
    ...inicial,
    renglones: listaDe(inicial.renglones)
      .filter(esObjeto)
      .map((l) => ({ ...l })),
  }));
  const insumos = [...lista(r, 'insumos')].filter((i) => i && typeof i.id === 'string').sort(porNombre);
  const porId = new Map<unknown, Documento>(insumos.map((i) => [i.id, i] as const));
  const renglones = listaDe(o.renglones).filter(esObjeto);
  const dentro = new Set(renglones.map((l) => l.insumoId));
  const bajos = insumos.filter((i) => typeof i.stockMinimo === 'number' && num(i.existencia) < i.stockMinimo);
  const agregar = (id: string) => {
    const i = porId.get(id);
    if (!i || dentro.has(id)) return;
    setO({
      ...o,
      renglones: [
        ...renglones,
        { insumoId: id, cantidad: cantidadInicialOrden(i), precioEstimado: ultimaCompra(r, id)?.precio ?? 0 },
      ],
    });
  };
  const poner = (n: number, cambio: Record<string, unknown>) =>
    setO({ ...o, renglones: renglones.map((l, i) => (i === n ? { ...l, ...cambio } : l)) });
  const activos = lista(r, 'proveedores').filter((p) => p && p.activo !== false);
  return (
    <Modal
      abierto
      cerrar={cerrar}
      ancho="max-w-lg"
      titulo={`📝 Orden #${num(o.folio)}`}
      pie={
        <button
          type="button"
          className="btn-p"
          onClick={() => {
            if (renglones.length === 0) return avisar('Agrega al menos un insumo');
            guardarOrdenCompra(o);
            avisar('Orden guardada');
            cerrar();
          }}
        >
          Guardar borrador
        </button>
      }
    >
      <Campo etiqueta="Proveedor">
        <select
          className="campo"
          value={textoDe(o.proveedorId)}
          onChange={(e) => setO({ ...o, proveedorId: e.target.value })}
        >
          <OpcionesNombre filas={activos} />
        </select>
      </Campo>
      {bajos.length > 0 && (
        <div className="fila-chips">
          <span className="suave">Con stock bajo (toca para agregar):</span>
          {bajos.map((i) => (
            <button key={i.id} type="button" className="chip" onClick={() => agregar(i.id)}>
              {'＋ '}
              <span data-sin-traducir>{textoDe(i.nombre)}</span>
            </button>
          ))}
        </div>
      )}
      {renglones.map((l, n) => {
        const i = porId.get(l.insumoId);
        return (
          <div key={textoDe(l.insumoId) || n} className="fila-renglon">
            <span className="crece" data-sin-traducir>
              {textoDe(i?.nombre) || '—'}
            </span>
            <input
              type="number"
              min={0}
              step={0.5}
              aria-label="Cantidad"
              value={String(num(l.cantidad))}
              onChange={(e) => {
                const v = Number(e.target.value);
                poner(n, { cantidad: Number.isFinite(v) && v > 0 ? v : 0 });
              }}
            />
            <span className="suave" data-sin-traducir>
              {textoDe(i?.unidadNombre)}
            </span>
            <button
              type="button"
              className="boton-redondo"
              aria-label="Quitar"
              onClick={() => setO({ ...o, renglones: renglones.filter((_, k) => k !== n) })}
            >
              ✕
            </button>
          </div>
        );
      })}
      <select aria-label="Agregar insumo" value="" onChange={(e) => agregar(e.target.value)}>
        <option value="">＋ Agregar insumo…</option>
        <OpcionesNombre filas={insumos.filter((i) => !dentro.has(i.id))} />
      </select>
      <Campo etiqueta="Nota para el proveedor">
        <textarea className="campo" value={textoDe(o.nota)} onChange={(e) => setO({ ...o, nota: e.target.value })} />
      </Campo>
    </Modal>
  );
}
