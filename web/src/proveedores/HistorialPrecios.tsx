// How each item's price moved across purchases, and which supplier sells it cheapest.
import { useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero } from '../comun/formatos';
import { esObjeto, listaDe, textoDe } from '../comun/numeros';
import { preciosDeInsumo, type PrecioInsumo } from '../cuentas/inventario';
import { Campo } from '../marco/Campo';
import { EstadoVacio } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Registro } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import { nombresPorId, OpcionesNombre, porNombre } from './comunes';
import { fechaCorta } from './modelo';
import css from './proveedores.module.css';

interface FilaProveedor {
  nombre: string;
  ultimo: number;
  minimo: number;
  promedio: number;
}

/** One row per supplier (purchases without one, or of a supplier since deleted, together), cheapest newest price first. */
export function comparativo(precios: readonly PrecioInsumo[], nombres: Map<unknown, string>): FilaProveedor[] {
  const grupos = new Map<string | null, PrecioInsumo[]>();
  for (const p of precios) {
    const id = p.proveedorId !== null && nombres.has(p.proveedorId) ? p.proveedorId : null;
    grupos.set(id, [...(grupos.get(id) ?? []), p]);
  }
  return [...grupos.entries()]
    .map(([id, ps]) => ({
      nombre: (id !== null && nombres.get(id)) || 'Sin proveedor',
      ultimo: ps[0]!.precio,
      minimo: Math.min(...ps.map((x) => x.precio)),
      promedio: ps.reduce((s, x) => s + x.precio, 0) / ps.length,
    }))
    .sort((a, b) => a.ultimo - b.ultimo);
}

function insumosComprados(r: Partial<Pick<Registro, 'compras'>>): Set<unknown> {
  const ids = new Set<unknown>();
  for (const c of lista(r, 'compras'))
    if (esObjeto(c) && !c.cancelada) for (const l of listaDe(c.renglones)) if (esObjeto(l)) ids.add(l.insumoId);
  return ids;
}

export function HistorialPrecios() {
  // The purchases, items and suppliers: an event about anything else renders and recomputes nothing.
  const r = useRegistro(
    useShallow((s) => (s.r ? { compras: s.r.compras, insumos: s.r.insumos, proveedores: s.r.proveedores } : null)),
  );
  const compras = r?.compras;
  const comprados = useMemo(() => insumosComprados({ compras }), [compras]);
  const insumos = (r ? lista(r, 'insumos') : []).filter((i) => i && comprados.has(i.id)).sort(porNombre);
  const [elegido, setElegido] = useState('');
  const actual = insumos.find((i) => i.id === elegido) ?? insumos[0];
  const actualId = actual?.id;
  const precios = useMemo(() => (actualId ? preciosDeInsumo({ compras }, actualId) : []), [compras, actualId]);
  const proveedores = r?.proveedores;
  const nombres = useMemo(() => nombresPorId(lista({ proveedores }, 'proveedores')), [proveedores]);
  if (!r) return null;
  if (!actual)
    return <EstadoVacio icono="📈" texto="Aquí aparece cómo cambian los precios en cuanto registres compras" />;
  const nuevo = precios[0];
  const viejo = precios[precios.length - 1];
  const filas = comparativo(precios, nombres);
  const sentido =
    nuevo && viejo ? (nuevo.precio > viejo.precio ? 'subió' : nuevo.precio < viejo.precio ? 'bajó' : 'se mantuvo') : '';
  return (
    <>
      <Campo etiqueta="Insumo">
        <select className="campo" value={actual.id} onChange={(e) => setElegido(e.target.value)}>
          <OpcionesNombre filas={insumos} />
        </select>
      </Campo>
      {precios.length > 1 && nuevo && viejo && (
        <p
          className="tarjeta"
          style={{ color: sentido === 'subió' ? '#f87171' : sentido === 'bajó' ? '#34d399' : undefined }}
        >
          {`${textoDe(actual.nombre)} ${sentido} de ${formatoDinero(viejo.precio)} a ${formatoDinero(nuevo.precio)} (${fechaCorta(viejo.fecha)} → ${fechaCorta(nuevo.fecha)})`}
        </p>
      )}
      <h3>¿Quién lo da más barato?</h3>
      <table className="tabla-costeo">
        <thead>
          <tr>
            <th>Proveedor</th>
            <th>Último</th>
            <th>Mínimo</th>
            <th>Promedio</th>
          </tr>
        </thead>
        <tbody>
          {filas.map((f, n) => (
            <tr key={n}>
              <td data-sin-traducir={f.nombre === 'Sin proveedor' ? undefined : ''}>
                {n === 0 ? `🏆 ${f.nombre}` : f.nombre}
              </td>
              <td>{formatoDinero(f.ultimo)}</td>
              <td>{formatoDinero(f.minimo)}</td>
              <td>{formatoDinero(f.promedio)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <h3>Todas las compras</h3>
      <ul className={css.listaCompras}>
        {precios.map((p, n) => {
          const proveedor = p.proveedorId !== null ? nombres.get(p.proveedorId) : undefined;
          return (
            <li key={n} className="fila-renglon">
              <span
                className="crece"
                data-sin-traducir={proveedor ? '' : undefined}
              >{`${fechaCorta(p.fecha)} · ${proveedor || 'Sin proveedor'} · ${p.cantidad}`}</span>
              <span>{formatoDinero(p.precio)}</span>
            </li>
          );
        })}
      </ul>
    </>
  );
}
