// Order capture: browse or search the catalogue, build the cart, and send it to the stations.
import { useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero } from '../comun/formatos';
import { textoDe } from '../comun/numeros';
import { EntrarComedor } from '../acceso/EntrarComedor';
import { acciones } from '../acciones/acciones';
import { previsualizarPromos } from '../cuentas/promos';
import { indicesDe } from '../piso/resumen';
import { avisar } from '../marco/avisos';
import { DialogoConfirmar, EncabezadoPantalla, EstadoVacio, Modal } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Documento, Registro } from '../registro/tipos';
import { ir, ponerCarrito, useConexion, useRegistro, useSesion } from '../sincro/registro';
import {
  agregarCopia,
  detallesDe,
  filasDe,
  firma,
  pedidosRepetidos,
  pideOpciones,
  piezaSimple,
  quitarUno,
  reemplazarFila,
  reglaEncargado,
  textoRepetido,
  totalCarrito,
  type ArticuloCarrito,
  type Fila,
  type Repetido,
} from './carrito';
import { OpcionesProducto } from './OpcionesProducto';
import css from './pedidos.module.css';

const articulos = (n: number) => `${n} ${n === 1 ? 'artículo' : 'artículos'}`;
const useCarrito = () => useSesion((s) => s.carrito) as ArticuloCarrito[];

/** Active products by search text (name or key, any category) or by chosen category and its direct subcategories. */
export function productosVisibles(
  r: Pick<Registro, 'productos' | 'categorias'>,
  busqueda: string,
  categoriaId: string | null,
): Documento[] {
  const activos = lista(r, 'productos').filter((p) => p.activo !== false);
  const q = busqueda.trim().toLowerCase();
  if (q)
    return activos.filter(
      (p) => textoDe(p.nombre).toLowerCase().includes(q) || textoDe(p.clave).toLowerCase().includes(q),
    );
  if (!categoriaId) return activos;
  const ids = new Set([
    categoriaId,
    ...lista(r, 'categorias')
      .filter((c) => c.padreId === categoriaId)
      .map((c) => c.id),
  ]);
  return activos.filter((p) => ids.has(textoDe(p.categoriaId)));
}

type Pregunta = { tipo: 'tomar'; encargado: string } | { tipo: 'repetido'; grupos: Repetido[]; encargado?: string };

interface Paso {
  encargadoResuelto: boolean;
  encargado?: string;
  repetidoVisto: boolean;
}

export function PantallaSelector() {
  const destino = useSesion((s) => (s.pantalla.n === 'selector' ? s.pantalla : null));
  const carrito = useCarrito();
  const [por, setPor] = useState<string | null>(null);
  const [busqueda, setBusqueda] = useState('');
  const [categoria, setCategoria] = useState<string | null>(null);
  const [subcategoria, setSubcategoria] = useState<string | null>(null);
  const [opciones, setOpciones] = useState<{ producto: Documento; fila?: Fila } | null>(null);
  const [verCarrito, setVerCarrito] = useState(false);
  const [salir, setSalir] = useState(false);
  const [pregunta, setPregunta] = useState<Pregunta | null>(null);
  const [enviando, setEnviando] = useState(false);
  const mesaId = destino?.mesaId ?? '';
  const cuentaId = destino?.cuentaId ?? '';

  // Only this table, this account and its lines, and the menu: another account's change renders nothing.
  const r = useRegistro(
    useShallow((s) =>
      s.r
        ? {
            mesa: lista(s.r, 'mesas').find((m) => m.id === mesaId),
            cuenta: lista(s.r, 'cuentas').find((c) => c.id === cuentaId),
            vivas: indicesDe(s.r).lineasVivas.get(cuentaId),
            productos: lista(s.r, 'productos'),
            categorias: lista(s.r, 'categorias'),
            estaciones: lista(s.r, 'estaciones'),
            promos: lista(s.r, 'promos'),
            ajustes: s.r.ajustes,
          }
        : null,
    ),
  );
  const { cuenta, vivas, promos } = r ?? {};
  // The preview reads only the account, its live lines and the promotions.
  const preview = useMemo(
    () =>
      promos && carrito.length
        ? previsualizarPromos({ lineas: vivas ?? [], cuentas: cuenta ? [cuenta] : [], promos }, cuentaId, carrito)
        : {},
    [carrito, cuenta, vivas, promos, cuentaId],
  );
  const filas = useMemo(() => filasDe(carrito), [carrito]);
  const nombresPromo = useMemo(() => [...new Set(Object.values(preview))], [preview]);

  if (!r || !destino) return null;
  const { mesa, productos } = r;
  const estaciones = new Map(r.estaciones.map((e) => [e.id, e]));
  const principales = r.categorias.filter((c) => !c.padreId);
  const subcategorias = categoria ? r.categorias.filter((c) => c.padreId === categoria) : [];
  const visibles = productosVisibles(r, busqueda, subcategoria ?? categoria);
  const ejemplo = productos.find((p) => p.activo !== false && p.clave);
  const total = totalCarrito(carrito);
  const fotos = r.ajustes.fotosEnSelector === true;

  const volver = () => ir({ n: 'mesa', mesaId });
  const alAtras = () => (carrito.length ? setSalir(true) : volver());

  const agregar = (pieza: ArticuloCarrito) => {
    const nuevo = [...carrito, pieza];
    ponerCarrito(nuevo);
    const f = firma(pieza);
    const n = nuevo.filter((a) => firma(a) === f).length;
    const nombre = textoDe(pieza.producto.nombre);
    avisar(n > 1 ? `${nombre} · ya van ${n}` : `${nombre} agregado`);
  };

  const tocar = (p: Documento) => (pideOpciones(p) ? setOpciones({ producto: p }) : agregar(piezaSimple(p)));

  const editar = (fila: Fila) => {
    const captado = fila.piezas[0]!.producto;
    setOpciones({ producto: productos.find((p) => p.id === captado.id) ?? captado, fila });
  };

  const guardarEdicion = (fila: Fila, pieza: ArticuloCarrito) => {
    ponerCarrito(reemplazarFila(useSesion.getState().carrito as ArticuloCarrito[], fila.firma, pieza));
    const k = fila.piezas.length;
    avisar(`${textoDe(pieza.producto.nombre)} actualizado${k > 1 ? ` (${k} piezas)` : ''}`);
  };

  const quien = por ?? '—';

  const continuar = async (paso: Paso) => {
    // Read at the tap, not at the last render: the screen selects only part of the register.
    const actual = useRegistro.getState().r;
    if (!actual) return;
    const enCarrito = useSesion.getState().carrito as ArticuloCarrito[];
    if (!paso.encargadoResuelto) {
      const regla = reglaEncargado(actual, mesaId, quien);
      if (regla.tipo === 'tomar') return setPregunta({ tipo: 'tomar', encargado: regla.encargado });
      paso = { ...paso, encargadoResuelto: true, encargado: regla.tipo === 'registrar' ? regla.encargado : undefined };
    }
    if (!paso.repetidoVisto) {
      const grupos = pedidosRepetidos(actual, mesaId, enCarrito, quien, Date.now());
      if (grupos.length) return setPregunta({ tipo: 'repetido', grupos, encargado: paso.encargado });
    }
    setEnviando(true);
    try {
      const ok = await acciones.enviarPedido(
        cuentaId,
        enCarrito,
        quien,
        paso.encargado ? { encargado: paso.encargado } : {},
      );
      if (ok) {
        ponerCarrito([]);
        // Offline the order is only queued here: saying it reached the stations would be a false success.
        avisar(
          useConexion.getState().enLinea
            ? '📨 Pedido enviado a sus estaciones'
            : '📨 Pedido guardado en este aparato: llega a sus estaciones al volver la conexión',
        );
        ir({ n: 'cuenta', mesaId, cuentaId });
        return;
      }
      const ahora = lista(useRegistro.getState().r ?? actual, 'cuentas').find((c) => c.id === cuentaId);
      if (ahora?.estatus !== 'abierta') avisar('Esa cuenta ya no está abierta: el producto no se agregó.');
    } finally {
      setEnviando(false);
    }
  };

  const enviar = () => {
    if (!carrito.length || enviando) return;
    setVerCarrito(false);
    void continuar({ encargadoResuelto: false, repetidoVisto: false });
  };

  if (por === null) {
    return (
      <EntrarComedor
        titulo="¿Quién está capturando?"
        nota="Queda registrado en la cuenta, en cocina y en el historial de movimientos."
        alElegir={setPor}
        cerrar={volver}
      />
    );
  }

  return (
    <main className={`pantalla-piso ${css.pantallaSelector}`}>
      <EncabezadoPantalla
        titulo={`${mesa?.nombre ?? 'Mesa'} · ${cuenta?.nombre ?? 'Cuenta'}`}
        sub={`Captura ${quien} · arma la comanda y envíala`}
        alAtras={alAtras}
        derecha={
          <button
            type="button"
            className={`boton-redondo ${css.botonCarrito}`}
            aria-label="Carrito"
            onClick={() => setVerCarrito(true)}
          >
            🛒{carrito.length > 0 && <span className={css.insignia}>{carrito.length}</span>}
          </button>
        }
      />
      <div className="lienzo">
        <div className={css.buscador}>
          <span aria-hidden="true">🔎</span>
          <input
            className="campo"
            type="search"
            aria-label="Buscar"
            placeholder={`Buscar por nombre o clave…${ejemplo ? ` ej. ${textoDe(ejemplo.nombre)} o ${textoDe(ejemplo.clave)}` : ''}`}
            value={busqueda}
            onChange={(e) => setBusqueda(e.target.value)}
          />
        </div>
        {!busqueda.trim() && (
          <>
            <div className="fila-chips" role="group" aria-label="Categorías">
              <button
                type="button"
                className={`chip${categoria === null ? ` ${css.chipActivo}` : ''}`}
                aria-pressed={categoria === null}
                onClick={() => (setCategoria(null), setSubcategoria(null))}
              >
                Todo
              </button>
              {principales.map((c) => (
                <button
                  key={c.id}
                  type="button"
                  className={`chip${categoria === c.id ? ` ${css.chipActivo}` : ''}`}
                  aria-pressed={categoria === c.id}
                  onClick={() => {
                    setCategoria(categoria === c.id ? null : c.id);
                    setSubcategoria(null);
                  }}
                >
                  {textoDe(c.nombre)}
                </button>
              ))}
            </div>
            {subcategorias.length > 0 && (
              <div className="fila-chips" role="group" aria-label="Subcategorías">
                {subcategorias.map((c) => (
                  <button
                    key={c.id}
                    type="button"
                    className={`chip${subcategoria === c.id ? ` ${css.chipActivo}` : ''}`}
                    aria-pressed={subcategoria === c.id}
                    onClick={() => setSubcategoria(subcategoria === c.id ? null : c.id)}
                  >
                    {`↳ ${textoDe(c.nombre)}`}
                  </button>
                ))}
              </div>
            )}
          </>
        )}
        {visibles.length === 0 ? (
          <EstadoVacio icono="🔎" texto="Nada con ese nombre o clave" />
        ) : (
          <div className={css.rejillaCaptura}>
            {visibles.map((p) => {
              const estacion = estaciones.get(textoDe(p.estacionId));
              return (
                <button key={p.id} type="button" className={`tarjeta ${css.tarjetaProducto}`} onClick={() => tocar(p)}>
                  {fotos && p.fotoVisible === true && textoDe(p.fotoUrl) && (
                    <img className={css.fotoProducto} src={textoDe(p.fotoUrl)} alt="" />
                  )}
                  <span className={css.productoCabeza}>
                    <strong>{textoDe(p.nombre)}</strong>
                    {p.tipo === 'compuesto' ? (
                      <span title="Producto compuesto">🧩</span>
                    ) : (
                      estacion && <span title={textoDe(estacion.nombre)}>{textoDe(estacion.icono)}</span>
                    )}
                  </span>
                  <span className={`nota ${css.dosLineas}`}>{textoDe(p.descripcion) || textoDe(p.clave)}</span>
                  <span className={css.precio}>{formatoDinero(p.precio)}</span>
                </button>
              );
            })}
          </div>
        )}
      </div>

      {carrito.length > 0 && (
        <div className={`${css.barraCarrito} panel-flotante`}>
          <button type="button" className={css.barraCarritoTexto} onClick={() => setVerCarrito(true)}>
            <strong>{`${articulos(carrito.length)} · ${formatoDinero(total)}`}</strong>
            <span className="nota">
              {nombresPromo.length
                ? `🅿$ Va a aplicar: ${nombresPromo.join(' · ')}`
                : filas
                    .map(
                      (f) =>
                        `${f.piezas.length > 1 ? `${f.piezas.length}× ` : ''}${textoDe(f.piezas[0]!.producto.nombre)}`,
                    )
                    .join(', ')}
            </span>
          </button>
          <button type="button" className={`btn-p ${css.pulso}${enviando ? ` ${css.apagado}` : ''}`} onClick={enviar}>
            📨 ENVIAR PEDIDO
          </button>
        </div>
      )}

      {verCarrito && (
        <DialogoCarrito
          cuenta={textoDe(cuenta?.nombre)}
          filas={filas}
          productos={productos}
          preview={preview}
          nombresPromo={nombresPromo}
          total={total}
          cerrar={() => setVerCarrito(false)}
          editar={editar}
          enviar={enviar}
        />
      )}

      {opciones && (
        <OpcionesProducto
          producto={opciones.producto}
          productos={productos}
          inicial={opciones.fila?.piezas[0]}
          piezas={opciones.fila?.piezas.length ?? 1}
          cerrar={() => setOpciones(null)}
          confirmar={(pieza) => {
            const fila = opciones.fila;
            setOpciones(null);
            if (fila) guardarEdicion(fila, pieza);
            else agregar(pieza);
          }}
        />
      )}

      <DialogoConfirmar
        abierto={salir}
        peligro
        titulo="¿Salir del selector?"
        mensaje="¿Deseas salir y cancelar los productos agregados a la comanda? Lo que hay en el carrito aún no se envía y se perderá."
        textoSi="Sí, salir y cancelar"
        alNo={() => setSalir(false)}
        alSi={() => {
          ponerCarrito([]);
          volver();
        }}
      />

      {pregunta?.tipo === 'tomar' && (
        <Modal
          abierto
          cerrar={() => setPregunta(null)}
          titulo="Esta mesa la atiende otra persona"
          ancho="max-w-sm"
          pie={
            <>
              <button type="button" className="btn-fantasma" onClick={() => setPregunta(null)}>
                Cancelar
              </button>
              <button
                type="button"
                className="btn-p"
                onClick={() => {
                  setPregunta(null);
                  acciones.tomarMesa(mesaId, quien, cuentaId);
                  void continuar({ encargadoResuelto: true, repetidoVisto: false });
                }}
              >
                Tomar la mesa y enviar
              </button>
            </>
          }
        >
          <p>{`La mesa ${mesa?.nombre ?? ''} la abrió ${pregunta.encargado}. Si la tomas, tú pasas a ser el encargado y queda registrado en el historial de la cuenta.`}</p>
        </Modal>
      )}
      {pregunta?.tipo === 'repetido' && (
        <Modal
          abierto
          cerrar={() => setPregunta(null)}
          titulo="⚠️ ¿Pedido repetido?"
          ancho="max-w-md"
          pie={
            <>
              <button type="button" className="btn-fantasma" onClick={() => setPregunta(null)}>
                Revisar
              </button>
              <button
                type="button"
                className="btn-p"
                onClick={() => {
                  const encargado = pregunta.encargado;
                  setPregunta(null);
                  void continuar({ encargadoResuelto: true, encargado, repetidoVisto: true });
                }}
              >
                Sí, es un pedido nuevo
              </button>
            </>
          }
        >
          <p>En esta mesa ya capturaron hace poco lo mismo que vas a enviar:</p>
          <ul>
            {pregunta.grupos.map((g) => (
              <li key={`${g.por}|${g.producto}|${g.cuenta}`}>{textoRepetido(g)}</li>
            ))}
          </ul>
          <p className="nota">
            Si la mesa pidió otra ronda, envía normal. Si fue un error, cancela y revisa la cuenta.
          </p>
        </Modal>
      )}
    </main>
  );
}

function textoPromoFila(fila: Fila, preview: Record<string, string>): string[] {
  const k = fila.piezas.length;
  const cuentas = new Map<string, number>();
  for (const a of fila.piezas) {
    const nombre = preview[a.uid];
    if (nombre) cuentas.set(nombre, (cuentas.get(nombre) ?? 0) + 1);
  }
  return [...cuentas].map(
    ([nombre, m]) => `🅿$ ${k === 1 ? 'Forma' : m === k ? 'Forman' : `${m} de ${k} forman`} la promo «${nombre}»`,
  );
}

function DialogoCarrito(p: {
  cuenta: string;
  filas: Fila[];
  productos: readonly Documento[];
  preview: Record<string, string>;
  nombresPromo: string[];
  total: number;
  cerrar: () => void;
  editar: (f: Fila) => void;
  enviar: () => void;
}) {
  const carrito = () => useSesion.getState().carrito as ArticuloCarrito[];
  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      titulo={`Carrito · ${p.cuenta}`}
      ancho="max-w-lg"
      pie={
        p.filas.length > 0 ? (
          <button type="button" className="btn-p" onClick={p.enviar}>
            {`📨 ENVIAR PEDIDO · ${formatoDinero(p.total)}`}
          </button>
        ) : undefined
      }
    >
      {p.filas.length === 0 ? (
        <EstadoVacio icono="🛒" texto="El carrito está vacío" />
      ) : (
        <>
          {p.nombresPromo.length > 0 && (
            <div className={css.cajaPromo}>
              <strong>🅿$ Se va a aplicar sola</strong>{' '}
              {`${p.nombresPromo.join(' · ')} — los productos marcados abajo son los que la forman.`}
            </div>
          )}
          {p.filas.map((f) => {
            const a = f.piezas[0]!;
            const k = f.piezas.length;
            const nombre = textoDe(a.producto.nombre);
            return (
              <article key={f.firma} className={`tarjeta ${css.filaCarrito}`} aria-label={nombre}>
                <div className={css.filaCarritoCabeza}>
                  <div>
                    <strong>{`${k > 1 ? `${k}× ` : ''}${nombre}`}</strong>
                    <div className="nota">{detallesDe(a, p.productos).join(' · ')}</div>
                    {textoPromoFila(f, p.preview).map((t) => (
                      <div key={t} className={`nota ${css.promoFila}`}>
                        {t}
                      </div>
                    ))}
                  </div>
                  <div className={css.precioFila}>
                    <strong>{formatoDinero(a.precioFinal * k)}</strong>
                    {k > 1 && <div className="nota">{`${formatoDinero(a.precioFinal)} c/u`}</div>}
                  </div>
                </div>
                <div className="fila-botones">
                  <button type="button" className="btn-fantasma btn-chico" onClick={() => p.editar(f)}>
                    ✏️ Editar
                  </button>
                  <button
                    type="button"
                    className="boton-redondo"
                    aria-label={k === 1 ? 'Quitar del carrito' : 'Quitar uno'}
                    onClick={() => ponerCarrito(quitarUno(carrito(), f.firma))}
                  >
                    {k === 1 ? '🗑️' : '−'}
                  </button>
                  <span className={css.cuentaElegible}>{k}</span>
                  <button
                    type="button"
                    className="boton-redondo"
                    aria-label="Agregar uno más"
                    onClick={() => ponerCarrito(agregarCopia(carrito(), a))}
                  >
                    ＋
                  </button>
                </div>
              </article>
            );
          })}
        </>
      )}
    </Modal>
  );
}
