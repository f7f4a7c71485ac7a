// Catálogo: the products by category, with search, the categories dialog and the product editor.
import { useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero } from '../comun/formatos';
import { textoDe } from '../comun/numeros';
import { avisar } from '../marco/avisos';
import { DialogoConfirmar, EstadoVacio } from '../marco/controles';
import { useRegistro } from '../sincro/registro';
import { eliminarProducto, guardarProducto } from './acciones';
import { DialogoCategorias } from './DialogoCategorias';
import { EditorProducto } from './EditorProducto';
import {
  cuentaEn,
  filtrar,
  principalDe,
  principales,
  SIN_CATEGORIA,
  sinCategoria,
  subcategorias,
  tocarPrincipal,
  tocarSinCategoria,
  tocarSub,
} from './filtro';
import { categoriasDe, productosDe, rutaCategoria, type Producto } from './modelo';
import css from './catalogo.module.css';

export function AdminCatalogo() {
  // The catalogue's own tables: a change on the floor renders nothing here.
  const r = useRegistro(
    useShallow((s) =>
      s.r ? { categorias: s.r.categorias, productos: s.r.productos, estaciones: s.r.estaciones } : null,
    ),
  );
  const [busqueda, setBusqueda] = useState('');
  const [filtro, setFiltro] = useState('');
  const [categorias, setCategorias] = useState(false);
  const [editando, setEditando] = useState<Producto | null | undefined>(undefined);
  const [borrando, setBorrando] = useState<Producto | null>(null);
  const tablaCategorias = r?.categorias;
  const tablaProductos = r?.productos;
  const cats = useMemo(() => categoriasDe({ categorias: tablaCategorias ?? [] }), [tablaCategorias]);
  const productos = useMemo(() => productosDe({ productos: tablaProductos ?? [] }), [tablaProductos]);
  if (!r) return null;
  const mains = principales(cats);
  const principal = filtro && filtro !== SIN_CATEGORIA ? principalDe(cats, filtro) : null;
  const subs = principal ? subcategorias(cats, principal) : [];
  const sinCat = sinCategoria(productos);
  const mostrados = filtrar(cats, productos, filtro, busqueda);

  return (
    <div className={css.columnaCatalogo}>
      <div className="fila-arriba">
        <label className={css.buscador}>
          <span aria-hidden="true">🔎</span>
          <input
            className="campo"
            type="search"
            placeholder="Buscador universal: nombre o clave…"
            value={busqueda}
            onChange={(e) => setBusqueda(e.target.value)}
          />
        </label>
        <button type="button" className="btn-s" onClick={() => setCategorias(true)}>
          🗂️ Categorías
        </button>
        <button type="button" className="btn-p" onClick={() => setEditando(null)}>
          ＋ Producto
        </button>
      </div>
      <div className={css.tiraChips} role="group" aria-label="Categorías">
        <button
          type="button"
          className={`chip ${css.chip}`}
          data-activo={filtro === '' ? '1' : undefined}
          onClick={() => setFiltro('')}
        >
          {`Todas · ${productos.length}`}
        </button>
        {mains.map((c) => (
          <button
            key={c.id}
            type="button"
            className={`chip ${css.chip}`}
            data-activo={principal === c.id ? '1' : undefined}
            onClick={() => setFiltro(tocarPrincipal(filtro, c.id))}
          >
            {`${textoDe(c.nombre)} · ${cuentaEn(cats, productos, c.id)}`}
          </button>
        ))}
        {sinCat > 0 && (
          <button
            type="button"
            className={`chip ${css.chip}`}
            data-activo={filtro === SIN_CATEGORIA ? '1' : undefined}
            onClick={() => setFiltro(tocarSinCategoria(filtro))}
          >
            {`Sin categoría · ${sinCat}`}
          </button>
        )}
      </div>
      {subs.length > 0 && (
        <div className={css.tiraChips} role="group" aria-label="Subcategorías">
          {subs.map((c) => (
            <button
              key={c.id}
              type="button"
              className={`chip ${css.chip}`}
              data-p2={filtro === c.id ? '1' : undefined}
              onClick={() => setFiltro(tocarSub(cats, filtro, c.id))}
            >
              {`↳ ${textoDe(c.nombre)} · ${cuentaEn(cats, productos, c.id)}`}
            </button>
          ))}
        </div>
      )}
      <p className="suave">{`Mostrando ${mostrados.length} de ${productos.length} producto(s).`}</p>
      {mostrados.length === 0 ? (
        <EstadoVacio icono="📖" texto="Sin productos con esa búsqueda o categoría" />
      ) : (
        <div className={css.rejillaProductos}>
          {mostrados.map((p) => (
            <TarjetaProducto
              key={p.id}
              p={p}
              ruta={rutaCategoria(cats, p.categoriaId)}
              partes={detallePartes(r.estaciones, p)}
              editar={() => setEditando(p)}
              borrar={() => setBorrando(p)}
            />
          ))}
        </div>
      )}
      {categorias && <DialogoCategorias cerrar={() => setCategorias(false)} />}
      {editando !== undefined && <EditorProducto inicial={editando} cerrar={() => setEditando(undefined)} />}
      <DialogoConfirmar
        abierto={borrando !== null}
        peligro
        titulo="¿Eliminar producto?"
        mensaje={`"${textoDe(borrando?.nombre)}" se quitará del catálogo (y su registro de inventario). Las ventas ya registradas no se tocan.`}
        textoSi="Sí, eliminar"
        alNo={() => setBorrando(null)}
        alSi={() => {
          if (borrando) eliminarProducto(borrando.id);
          setBorrando(null);
          avisar('Producto eliminado');
        }}
      />
    </div>
  );
}

/** What follows the category path on a card: the station of a single product, the parts of a composite. */
export function detallePartes(
  estaciones: readonly { id: string; nombre: string; icono: string; activa?: boolean }[],
  p: Producto,
): string {
  if (p.tipo === 'compuesto') return ` · ${(p.componentes?.length ?? 0) + (p.grupos?.length ?? 0)} parte(s)`;
  const e = estaciones.find((x) => x?.id === p.estacionId);
  return e ? ` · ${e.icono} ${e.nombre}` : ' · ⚠️ sin estación';
}

function TarjetaProducto(props: { p: Producto; ruta: string; partes: string; editar: () => void; borrar: () => void }) {
  const { p } = props;
  const pausado = p.activo === false;
  return (
    <article
      className={`tarjeta ${css.tarjetaProducto}`}
      data-pausado={pausado ? '1' : undefined}
      aria-label={textoDe(p.nombre)}
    >
      <div className={css.cabeza}>
        {p.fotoUrl && (
          <img
            className={css.miniatura}
            src={p.fotoUrl}
            alt=""
            data-oculta={p.fotoVisible === false ? '1' : undefined}
          />
        )}
        <div>
          <div className="nombre-producto">
            {p.tipo === 'compuesto' ? '🧩 ' : ''}
            {textoDe(p.nombre)}
          </div>
          {textoDe(p.descripcion) && <div className={css.descripcion}>{p.descripcion}</div>}
          <div className={css.lineaClave}>
            {textoDe(p.clave)} · {props.ruta}
            {props.partes}
          </div>
        </div>
        <span className={css.precioP2}>{formatoDinero(p.precio)}</span>
      </div>
      <div className={css.botonesTarjeta}>
        <button type="button" className="btn-fantasma btn-chico" onClick={props.editar}>
          ✏️ Editar
        </button>
        <button
          type="button"
          className="btn-fantasma btn-chico"
          onClick={() => guardarProducto({ ...p, activo: pausado })}
        >
          {pausado ? 'Activar' : 'Pausar'}
        </button>
        <button type="button" className="btn-fantasma btn-chico" aria-label="Eliminar" onClick={props.borrar}>
          🗑️
        </button>
      </div>
    </article>
  );
}
