// The product picker of a promotion's requisite: search, chosen chips, products grouped by category.
import { useMemo, useState } from 'react';
import { textoDe } from '../comun/numeros';
import { useRegistro } from '../sincro/registro';
import { categoriasDe, rutaCategoria, type Producto } from './modelo';
import css from './catalogo.module.css';

export function ElegirProductos(p: { productos: Producto[]; elegidos: string[]; alCambiar: (ids: string[]) => void }) {
  // A new array on every store change would redraw the picker on any event: the table, then its list.
  const tablaCategorias = useRegistro((s) => s.r?.categorias);
  const cats = useMemo(() => categoriasDe({ categorias: tablaCategorias ?? [] }), [tablaCategorias]);
  const [busqueda, setBusqueda] = useState('');
  const [abierto, setAbierto] = useState<string | null>(null);
  const q = busqueda.trim().toLowerCase();
  const vistos = q
    ? p.productos.filter(
        (x) => textoDe(x.nombre).toLowerCase().includes(q) || textoDe(x.clave).toLowerCase().includes(q),
      )
    : p.productos;
  const grupos = new Map<string, Producto[]>();
  for (const x of vistos) {
    const ruta = rutaCategoria(cats, x.categoriaId);
    grupos.set(ruta, [...(grupos.get(ruta) ?? []), x]);
  }
  const elegido = new Set(p.elegidos);
  const alternar = (id: string) =>
    p.alCambiar(elegido.has(id) ? p.elegidos.filter((y) => y !== id) : [...p.elegidos, id]);
  return (
    <div className={css.seccionEditor}>
      <input
        className="campo"
        placeholder="🔎 Buscar producto…"
        value={busqueda}
        onChange={(e) => setBusqueda(e.target.value)}
      />
      {p.elegidos.length > 0 && (
        <div className="fila-chips" aria-label="Elegidos">
          {p.elegidos.map((id) => (
            <button key={id} type="button" className={`chip ${css.chip}`} data-p2="1" onClick={() => alternar(id)}>
              {p.productos.find((x) => x.id === id)?.nombre ?? '¿?'} ✕
            </button>
          ))}
        </div>
      )}
      {vistos.length === 0 && <p className="nota">Sin productos con esa búsqueda.</p>}
      {[...grupos].map(([ruta, lista]) => {
        const abre = q !== '' || abierto === ruta;
        const n = lista.filter((x) => elegido.has(x.id)).length;
        return (
          <div key={ruta}>
            <button
              type="button"
              className={css.cabezaGrupo}
              aria-expanded={abre}
              onClick={() => setAbierto(abierto === ruta ? null : ruta)}
            >
              <span aria-hidden="true">{abre ? '▾' : '▸'}</span>
              <span className="crece">{ruta}</span>
              {n > 0 && (
                <span className={`chip ${css.chip}`} data-p2="1">
                  {n}
                </span>
              )}
              <span className="suave">{lista.length}</span>
            </button>
            {abre && (
              <div className="fila-chips">
                {lista.map((x) => (
                  <button
                    key={x.id}
                    type="button"
                    className={`chip ${css.chip}`}
                    aria-pressed={elegido.has(x.id)}
                    data-p2={elegido.has(x.id) ? '1' : undefined}
                    onClick={() => alternar(x.id)}
                  >
                    {x.nombre}
                  </button>
                ))}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
