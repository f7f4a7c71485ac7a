// Categories and subcategories: create at the root or inside a main category, rename in place, delete.
import { useMemo, useState } from 'react';
import { nuevoId } from '../comun/ids';
import { textoDe } from '../comun/numeros';
import { avisar } from '../marco/avisos';
import { Modal } from '../marco/controles';
import { useRegistro } from '../sincro/registro';
import { eliminarCategoria, guardarCategoria } from './acciones';
import { principales, subcategorias } from './filtro';
import { categoriasDe, type Categoria } from './modelo';
import css from './catalogo.module.css';

export function DialogoCategorias(p: { cerrar: () => void }) {
  const tablaCategorias = useRegistro((s) => s.r?.categorias);
  const [nombre, setNombre] = useState('');
  const [padre, setPadre] = useState('');
  const cats = useMemo(() => categoriasDe({ categorias: tablaCategorias ?? [] }), [tablaCategorias]);
  const mains = principales(cats);
  const crear = () => {
    const n = nombre.trim();
    if (!n) return;
    guardarCategoria({ id: 'cat-' + nuevoId(), nombre: n, padreId: mains.some((c) => c.id === padre) ? padre : null });
    setNombre('');
    avisar('Categoría creada');
  };
  return (
    <Modal abierto cerrar={p.cerrar} titulo="Categorías y subcategorías" ancho="max-w-md">
      <div className="fila-campos">
        <input
          className="campo"
          placeholder="Nombre nuevo…"
          value={nombre}
          onChange={(e) => setNombre(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && crear()}
        />
        <select className="campo" aria-label="Dónde" value={padre} onChange={(e) => setPadre(e.target.value)}>
          <option value="">Categoría raíz</option>
          {mains.map((c) => (
            <option key={c.id} value={c.id}>
              {`Dentro de ${textoDe(c.nombre)}`}
            </option>
          ))}
        </select>
        <button type="button" className="btn-p" aria-label="Crear categoría" onClick={crear}>
          ＋
        </button>
      </div>
      <div>
        {mains.map((c) => (
          <div key={c.id}>
            <FilaCategoria c={c} />
            {subcategorias(cats, c.id).map((s) => (
              <FilaCategoria key={s.id} c={s} sub />
            ))}
          </div>
        ))}
      </div>
    </Modal>
  );
}

function FilaCategoria(p: { c: Categoria; sub?: boolean }) {
  const [editando, setEditando] = useState(false);
  const [texto, setTexto] = useState('');
  const terminar = () => {
    const n = texto.trim();
    if (n && n !== p.c.nombre) guardarCategoria({ ...p.c, nombre: n });
    setEditando(false);
  };
  return (
    <div className={`${css.filaCategoria}${p.sub ? ` ${css.sub}` : ''}`}>
      {editando ? (
        <input
          className="campo crece"
          autoFocus
          aria-label="Nombre de la categoría"
          value={texto}
          onChange={(e) => setTexto(e.target.value)}
          onBlur={terminar}
          onKeyDown={(e) => e.key === 'Enter' && terminar()}
        />
      ) : (
        <span className="crece">
          {p.sub ? '↳ ' : ''}
          {textoDe(p.c.nombre)}
        </span>
      )}
      <button
        type="button"
        className="btn-fantasma btn-chico"
        aria-label={`Renombrar ${textoDe(p.c.nombre)}`}
        onClick={() => {
          setTexto(textoDe(p.c.nombre));
          setEditando(true);
        }}
      >
        ✏️
      </button>
      <button
        type="button"
        className="btn-fantasma btn-chico"
        aria-label={`Borrar ${textoDe(p.c.nombre)}`}
        onClick={() => eliminarCategoria(p.c.id)}
      >
        🗑️
      </button>
    </div>
  );
}
