// The product editor: works on a copy and writes it whole on "Guardar producto".
import { useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { nuevoId } from '../comun/ids';
import { textoDe } from '../comun/numeros';
import { formatoDinero } from '../comun/formatos';
import { Campo } from '../marco/Campo';
import { avisar } from '../marco/avisos';
import { Modal } from '../marco/controles';
import { prepararImagen } from '../sincro/imagenes';
import type { ClienteNube } from '../sincro/nube';
import { transporteActivo, useRegistro } from '../sincro/registro';
import { guardarProducto } from './acciones';
import { DialogoCategorias } from './DialogoCategorias';
import { principales, subcategorias } from './filtro';
import {
  cantidadParte,
  categoriasDe,
  enteroTecleado,
  numeroTecleado,
  precioTecleado,
  productoCompleto,
  productoNuevo,
  productoParaGuardar,
  productosDe,
  type GrupoEleccion,
  type GrupoOpciones,
  type Producto,
} from './modelo';
import css from './catalogo.module.css';

export function EditorProducto(p: { inicial: Producto | null; cerrar: () => void }) {
  // The tables its pickers offer: an event on the floor leaves a half-typed product alone.
  const r = useRegistro(
    useShallow((s) =>
      s.r ? { categorias: s.r.categorias, productos: s.r.productos, estaciones: s.r.estaciones } : null,
    ),
  );
  const [x, setX] = useState<Producto>(() => (p.inicial ? productoCompleto(r, p.inicial) : productoNuevo(r)));
  const [precio, setPrecio] = useState(x.precio ? String(x.precio) : '');
  const [categorias, setCategorias] = useState(false);
  const cambiar = (c: Partial<Producto>) => setX((v) => ({ ...v, ...c }));
  const tablaCategorias = r?.categorias;
  const tablaProductos = r?.productos;
  const cats = useMemo(() => categoriasDe({ categorias: tablaCategorias ?? [] }), [tablaCategorias]);
  const todos = useMemo(() => productosDe({ productos: tablaProductos ?? [] }), [tablaProductos]);
  if (!r) return null;
  const estaciones = (r.estaciones ?? []).filter((e) => e && e.activa !== false);
  const unicos = todos.filter((y) => y.tipo !== 'compuesto' && y.id !== x.id);

  const guardar = () => {
    const res = productoParaGuardar(x);
    if ('error' in res) return avisar(res.error);
    guardarProducto(res.producto);
    avisar('Producto guardado');
    p.cerrar();
  };

  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      ancho="max-w-2xl"
      titulo={p.inicial ? 'Editar producto' : 'Nuevo producto'}
      pie={
        <button type="button" className="btn-p" onClick={guardar}>
          Guardar producto
        </button>
      }
    >
      <FotoProducto x={x} cambiar={cambiar} />
      <Campo etiqueta="Nombre" className={css.seccionEditor}>
        <input
          className="campo"
          placeholder="Ej. Cerveza Victoria 355 ml"
          value={x.nombre}
          onChange={(e) => cambiar({ nombre: e.target.value })}
        />
      </Campo>
      <Campo
        etiqueta="Descripción corta (opcional)"
        className={css.seccionEditor}
        pista="La ve el mesero al capturar; ayuda cuando alguien es nuevo o el cliente pregunta."
      >
        <input
          className="campo"
          maxLength={120}
          placeholder="Ej. Trozos de pechuga empanizados, bañados en tu salsa"
          value={x.descripcion}
          onChange={(e) => cambiar({ descripcion: e.target.value.slice(0, 120) })}
        />
      </Campo>
      <div className={`fila-campos ${css.seccionEditor}`}>
        <Campo etiqueta="Clave (buscador)" className="crece">
          <input
            className="campo"
            placeholder="Ej. VIC"
            value={x.clave}
            onChange={(e) => cambiar({ clave: e.target.value })}
          />
        </Campo>
        <Campo etiqueta="Precio" className="crece">
          <input
            className="campo"
            type="number"
            inputMode="decimal"
            placeholder="0"
            value={precio}
            onChange={(e) => {
              setPrecio(e.target.value);
              cambiar({ precio: numeroTecleado(e.target.value) });
            }}
          />
        </Campo>
      </div>
      <div className={css.seccionEditor}>
        <span className="fila-campos">
          <span className="etiqueta">Categoría</span>
          <button type="button" className={css.enlace} onClick={() => setCategorias(true)}>
            🗂️ Crear / editar categorías
          </button>
        </span>
        <select
          className="campo"
          aria-label="Categoría"
          value={x.categoriaId ?? ''}
          onChange={(e) => cambiar({ categoriaId: e.target.value || null })}
        >
          <option value="">Sin categoría</option>
          {principales(cats).flatMap((c) => [
            <option key={c.id} value={c.id}>
              {textoDe(c.nombre)}
            </option>,
            ...subcategorias(cats, c.id).map((s) => (
              <option key={s.id} value={s.id}>
                {'\u00a0\u00a0↳ '}
                {textoDe(s.nombre)}
              </option>
            )),
          ])}
        </select>
      </div>
      <div className={`${css.tiposProducto} ${css.seccionEditor}`} role="group" aria-label="Tipo">
        <button
          type="button"
          aria-pressed={x.tipo === 'unico'}
          data-activo={x.tipo === 'unico' ? '1' : undefined}
          onClick={() => cambiar({ tipo: 'unico' })}
        >
          Producto único<small>Se vende tal cual (una cerveza de botella, hamburguesa)</small>
        </button>
        <button
          type="button"
          aria-pressed={x.tipo === 'compuesto'}
          data-activo={x.tipo === 'compuesto' ? '1' : undefined}
          onClick={() => cambiar({ tipo: 'compuesto' })}
        >
          🧩 Producto compuesto<small>Se arma con productos únicos existentes</small>
        </button>
      </div>
      {x.tipo === 'unico' ? (
        <div className={css.seccionEditor}>
          <h4>¿A qué estación viaja?</h4>
          <div className="fila-chips">
            {estaciones.map((e) => (
              <button
                key={e.id}
                type="button"
                className={`chip ${css.chip}`}
                aria-pressed={x.estacionId === e.id}
                style={x.estacionId === e.id ? { background: e.color, color: '#111' } : undefined}
                onClick={() => cambiar({ estacionId: e.id })}
              >
                {e.icono} {e.nombre}
              </button>
            ))}
          </div>
        </div>
      ) : (
        <Compuesto x={x} unicos={unicos} cambiar={cambiar} />
      )}
      <Ingredientes lista={x.ingredientes} cambiar={(ingredientes) => cambiar({ ingredientes })} />
      <div className={css.seccionEditor}>
        <h4>Opciones incluidas (elecciones que son parte del producto)</h4>
        <p className="nota">
          Para cosas como el sabor de las alitas o el término de la carne: el mesero elige al capturar, cocina lo ve,
          queda en los movimientos y <b>no se imprime en el ticket</b> mientras no cueste nada. Si le pones precio a una
          opción, entonces sí se cobra y aparece en el ticket como extra.
        </p>
        {x.opciones.map((g) => (
          <EditorEleccion
            key={g.id}
            g={g}
            alCambiar={(c) => cambiar({ opciones: x.opciones.map((y) => (y.id === g.id ? { ...y, ...c } : y)) })}
            alBorrar={() => cambiar({ opciones: x.opciones.filter((y) => y.id !== g.id) })}
          />
        ))}
        <button
          type="button"
          className="btn-fantasma btn-chico"
          onClick={() =>
            cambiar({
              opciones: [...x.opciones, { id: 'ge-' + nuevoId(), nombre: '', max: 1, obligatorio: true, opciones: [] }],
            })
          }
        >
          ＋ Agregar una elección (ej. «Salsa (hasta 2)»)
        </button>
      </div>
      <Extras lista={x.extras} cambiar={(extras) => cambiar({ extras })} />
      {categorias && <DialogoCategorias cerrar={() => setCategorias(false)} />}
    </Modal>
  );
}

function FotoProducto(p: { x: Producto; cambiar: (c: Partial<Producto>) => void }) {
  const selector = useRef<HTMLInputElement>(null);
  const elegir = async (archivo: File | undefined) => {
    if (selector.current) selector.current.value = ''; // the same file can be chosen again
    if (!archivo) return;
    avisar('Subiendo foto…');
    const nube = (transporteActivo() as { cliente?: ClienteNube } | null)?.cliente ?? null;
    const url = await prepararImagen(archivo, 'productos', nube);
    if (!url) return avisar('No se pudo subir la foto');
    p.cambiar({ fotoUrl: url });
    avisar('Foto lista');
  };
  return (
    <div className={`fila-campos ${css.seccionEditor}`}>
      <button type="button" className={css.fotoProducto} aria-label="Foto" onClick={() => selector.current?.click()}>
        {p.x.fotoUrl ? <img src={p.x.fotoUrl} alt="" /> : '📷'}
      </button>
      <input
        ref={selector}
        type="file"
        accept="image/*"
        hidden
        data-prueba="foto"
        onChange={(e) => void elegir(e.target.files?.[0])}
      />
      {p.x.fotoUrl && (
        <div className="fila-chips">
          <button
            type="button"
            className={`chip ${css.chip}`}
            onClick={() => p.cambiar({ fotoVisible: !p.x.fotoVisible })}
          >
            {p.x.fotoVisible ? '👁 Foto visible' : '🚫 Foto oculta'}
          </button>
          <button type="button" className={`chip ${css.chip}`} onClick={() => p.cambiar({ fotoUrl: null })}>
            Quitar foto
          </button>
        </div>
      )}
    </div>
  );
}

function Compuesto(p: { x: Producto; unicos: Producto[]; cambiar: (c: Partial<Producto>) => void }) {
  const { x, unicos } = p;
  const nombreDe = (id: string) => unicos.find((u) => u.id === id)?.nombre ?? '—';
  const cambiarGrupo = (id: string, c: Partial<GrupoOpciones>) =>
    p.cambiar({ grupos: x.grupos.map((g) => (g.id === id ? { ...g, ...c } : g)) });
  return (
    <>
      <div className={css.seccionEditor}>
        <h4>Partes fijas (siempre incluidas; acepta fracciones: 0.5 = media orden)</h4>
        {x.componentes.map((c, i) => (
          <div key={i} className="fila-campos">
            <span className="crece">
              {c.cantidad}× {nombreDe(c.productoId)}
            </span>
            <button
              type="button"
              className="btn-fantasma btn-chico"
              aria-label="Quitar parte"
              onClick={() => p.cambiar({ componentes: x.componentes.filter((_, j) => j !== i) })}
            >
              🗑️
            </button>
          </div>
        ))}
        <AgregarComponente
          unicos={unicos}
          alAgregar={(productoId, cantidad) => p.cambiar({ componentes: [...x.componentes, { productoId, cantidad }] })}
        />
      </div>
      <div className={css.seccionEditor}>
        <h4>Grupos de opciones (el mesero elige)</h4>
        {x.grupos.map((g) => (
          <div key={g.id} className={css.cajaGrupo}>
            <div className="fila-campos">
              <input
                className="campo"
                placeholder="Nombre del grupo, ej. Cervezas"
                value={g.nombre}
                onChange={(e) => cambiarGrupo(g.id, { nombre: e.target.value })}
              />
              <input
                className="campo corto"
                type="number"
                min={1}
                step={1}
                title="Cuántas elige"
                aria-label="Cuántas elige"
                defaultValue={g.cantidad}
                onChange={(e) => cambiarGrupo(g.id, { cantidad: enteroTecleado(e.target.value) })}
              />
              <button
                type="button"
                className="btn-fantasma btn-chico"
                aria-label="Borrar grupo"
                onClick={() => p.cambiar({ grupos: x.grupos.filter((y) => y.id !== g.id) })}
              >
                🗑️
              </button>
            </div>
            <span className="nota">Elegibles (el extra se suma solo y se muestra como extra en el ticket):</span>
            <div className="fila-chips">
              {unicos.map((u) => {
                const el = g.elegibles.find((y) => y.productoId === u.id);
                return (
                  <span key={u.id} className="fila-campos">
                    <button
                      type="button"
                      className={`chip ${css.chip}`}
                      aria-pressed={!!el}
                      onClick={() =>
                        cambiarGrupo(g.id, {
                          elegibles: el
                            ? g.elegibles.filter((y) => y.productoId !== u.id)
                            : [...g.elegibles, { productoId: u.id, extra: 0 }],
                        })
                      }
                    >
                      {el ? '☑' : '☐'} {u.nombre}
                    </button>
                    {el && (
                      <input
                        className="campo corto"
                        type="number"
                        inputMode="decimal"
                        placeholder="+extra"
                        aria-label={`Extra de ${u.nombre}`}
                        defaultValue={el.extra || ''}
                        onChange={(e) => {
                          const extra = precioTecleado(e.target.value);
                          cambiarGrupo(g.id, {
                            elegibles: g.elegibles.map((y) => (y.productoId === u.id ? { ...y, extra } : y)),
                          });
                        }}
                      />
                    )}
                  </span>
                );
              })}
            </div>
          </div>
        ))}
        <button
          type="button"
          className="btn-fantasma btn-chico"
          onClick={() =>
            p.cambiar({ grupos: [...x.grupos, { id: 'g-' + nuevoId(), nombre: '', cantidad: 1, elegibles: [] }] })
          }
        >
          ＋ Agregar grupo de opciones
        </button>
        <span className="nota">
          Cada parte viaja sola a la estación de su producto único, y descuenta su propio inventario.
        </span>
      </div>
    </>
  );
}

export function AgregarComponente(p: {
  unicos: Producto[];
  alAgregar: (productoId: string, cantidad: number) => void;
}) {
  const [id, setId] = useState('');
  const [cantidad, setCantidad] = useState('1');
  return (
    <div className="fila-campos">
      <select className="campo" aria-label="Parte" value={id} onChange={(e) => setId(e.target.value)}>
        <option value="">Elegir producto único…</option>
        {p.unicos.map((u) => (
          <option key={u.id} value={u.id}>
            {u.nombre}
          </option>
        ))}
      </select>
      <input
        className="campo corto"
        type="number"
        min={0.05}
        step={0.05}
        aria-label="Cantidad"
        value={cantidad}
        onChange={(e) => setCantidad(e.target.value)}
      />
      <button
        type="button"
        className="btn-s btn-chico"
        aria-label="Agregar parte"
        onClick={() => {
          if (!id) return;
          p.alAgregar(id, cantidadParte(cantidad));
          setId('');
          setCantidad('1');
        }}
      >
        ＋
      </button>
    </div>
  );
}

export function EditorEleccion(p: {
  g: GrupoEleccion;
  alCambiar: (c: Partial<GrupoEleccion>) => void;
  alBorrar: () => void;
}) {
  const { g } = p;
  const [nombre, setNombre] = useState('');
  const [precio, setPrecio] = useState('');
  const agregar = () => {
    const n = nombre.trim();
    if (!n || g.opciones.some((o) => o.nombre === n)) return;
    p.alCambiar({ opciones: [...g.opciones, { nombre: n, precio: precioTecleado(precio) }] });
    setNombre('');
    setPrecio('');
  };
  return (
    <div className={css.cajaGrupo}>
      <div className="fila-campos">
        <input
          className="campo"
          placeholder="Nombre, ej. Salsa"
          value={g.nombre}
          onChange={(e) => p.alCambiar({ nombre: e.target.value })}
        />
        <input
          className="campo corto"
          type="number"
          min={1}
          step={1}
          title="Cuántas puede elegir"
          aria-label="Cuántas puede elegir"
          defaultValue={g.max}
          onChange={(e) => p.alCambiar({ max: enteroTecleado(e.target.value) })}
        />
        <button type="button" className="btn-fantasma btn-chico" aria-label="Borrar elección" onClick={p.alBorrar}>
          🗑️
        </button>
      </div>
      <div className="fila-chips">
        <button
          type="button"
          className={`chip ${css.chip}`}
          data-activo={g.obligatorio ? '1' : undefined}
          onClick={() => p.alCambiar({ obligatorio: !g.obligatorio })}
        >
          {g.obligatorio ? '✔ Obligatorio: debe elegir' : 'Opcional: puede dejarlo vacío'}
        </button>
      </div>
      <div className="fila-campos">
        <input
          className="campo"
          placeholder="Opción, ej. BBQ"
          value={nombre}
          onChange={(e) => setNombre(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && agregar()}
        />
        <input
          className="campo corto"
          type="number"
          inputMode="decimal"
          placeholder="$0"
          title="Déjalo en 0 si va incluido"
          aria-label="Precio de la opción"
          value={precio}
          onChange={(e) => setPrecio(e.target.value)}
        />
        <button type="button" className="btn-s btn-chico" aria-label="Agregar opción" onClick={agregar}>
          ＋
        </button>
      </div>
      <div className="fila-chips">
        {g.opciones.length === 0 && <span className="nota">Agrega las opciones de esta elección.</span>}
        {g.opciones.map((o) => (
          <button
            key={o.nombre}
            type="button"
            className={`chip ${css.chip}${o.precio ? ` ${css.p3}` : ''}`}
            onClick={() => p.alCambiar({ opciones: g.opciones.filter((y) => y.nombre !== o.nombre) })}
          >
            {`${o.nombre} · ${o.precio ? formatoDinero(o.precio) : 'incluida'} ✕`}
          </button>
        ))}
      </div>
    </div>
  );
}

function Ingredientes(p: { lista: string[]; cambiar: (l: string[]) => void }) {
  const [texto, setTexto] = useState('');
  const agregar = () => {
    const t = texto.trim();
    if (!t) return;
    p.cambiar([...p.lista, t]);
    setTexto('');
  };
  return (
    <div className={css.seccionEditor}>
      <h4>Lista de ingredientes (para poder QUITARLOS)</h4>
      <div className="fila-campos">
        <input
          className="campo"
          placeholder="Ej. mayonesa"
          value={texto}
          onChange={(e) => setTexto(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && agregar()}
        />
        <button type="button" className="btn-s btn-chico" aria-label="Agregar ingrediente" onClick={agregar}>
          ＋
        </button>
      </div>
      <div className="fila-chips">
        {p.lista.map((i, k) => (
          <button
            key={k}
            type="button"
            className={`chip ${css.chip}`}
            onClick={() => p.cambiar(p.lista.filter((y) => y !== i))}
          >
            {i} ✕
          </button>
        ))}
      </div>
    </div>
  );
}

function Extras(p: {
  lista: { nombre: string; precio: number }[];
  cambiar: (l: { nombre: string; precio: number }[]) => void;
}) {
  const [nombre, setNombre] = useState('');
  const [precio, setPrecio] = useState('');
  const agregar = () => {
    const n = nombre.trim();
    if (!n) return;
    p.cambiar([...p.lista, { nombre: n, precio: precioTecleado(precio) }]);
    setNombre('');
    setPrecio('');
  };
  return (
    <div className={css.seccionEditor}>
      <h4>Lista de extras (para poder AGREGARLOS con costo)</h4>
      <div className="fila-campos">
        <input
          className="campo"
          placeholder="Ej. Vaso michelado"
          value={nombre}
          onChange={(e) => setNombre(e.target.value)}
        />
        <input
          className="campo corto"
          type="number"
          inputMode="decimal"
          placeholder="$"
          aria-label="Precio del extra"
          value={precio}
          onChange={(e) => setPrecio(e.target.value)}
        />
        <button type="button" className="btn-s btn-chico" aria-label="Agregar extra" onClick={agregar}>
          ＋
        </button>
      </div>
      <div className="fila-chips">
        {p.lista.map((e, k) => (
          <button
            key={k}
            type="button"
            className={`chip ${css.chip} ${css.p3}`}
            onClick={() => p.cambiar(p.lista.filter((y) => y.nombre !== e.nombre))}
          >
            ＋ {e.nombre} · {formatoDinero(e.precio)} ✕
          </button>
        ))}
      </div>
    </div>
  );
}
