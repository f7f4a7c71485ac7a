// One product's options, composite choices, removed ingredients, extras and note: the dialog that
// makes a cart piece, or edits a row of them.
import { useMemo, useState } from 'react';
import { formatoDinero } from '../comun/formatos';
import { textoDe } from '../comun/numeros';
import { Campo } from '../marco/Campo';
import { Modal } from '../marco/controles';
import type { Documento } from '../registro/tipos';
import {
  armarPieza,
  estadoSeleccion,
  extrasDe,
  gruposCompuesto,
  gruposOpciones,
  ingredientesDe,
  seleccionDesde,
  seleccionVacia,
  type ArticuloCarrito,
  type Seleccion,
} from './carrito';
import css from './pedidos.module.css';

export interface PropsOpciones {
  producto: Documento;
  productos: readonly Documento[];
  cerrar: () => void;
  confirmar: (pieza: ArticuloCarrito) => void;
  inicial?: ArticuloCarrito;
  piezas?: number;
}

const alternar = (xs: readonly string[], x: string) => (xs.includes(x) ? xs.filter((y) => y !== x) : [...xs, x]);

export function OpcionesProducto({ producto, productos, cerrar, confirmar, inicial, piezas = 1 }: PropsOpciones) {
  const [s, setS] = useState<Seleccion>(() => (inicial ? seleccionDesde(inicial, producto) : seleccionVacia()));
  const porId = useMemo(() => new Map(productos.map((p) => [p.id, p])), [productos]);
  const pieza = useMemo(() => armarPieza(producto, productos, s, inicial?.uid), [producto, productos, s, inicial?.uid]);
  const { completa, obligatoriasListas } = estadoSeleccion(producto, s);
  const nombre = textoDe(producto.nombre);
  const titulo = inicial ? `✏️ Editar · ${nombre}` : producto.tipo === 'compuesto' ? `🧩 ${nombre}` : nombre;
  const boton = inicial
    ? `Guardar cambios · ${piezas > 1 ? `${piezas} × ` : ''}${formatoDinero(pieza.precioFinal)}`
    : `Agregar al carrito · ${formatoDinero(pieza.precioFinal)}`;

  return (
    <Modal
      abierto
      cerrar={cerrar}
      titulo={titulo}
      ancho="max-w-lg"
      pie={
        <div className={css.pieOpciones}>
          {!completa && (
            <p className="nota">
              {obligatoriasListas
                ? 'Completa las opciones para continuar'
                : 'Falta elegir lo obligatorio (por ejemplo, la salsa)'}
            </p>
          )}
          <button type="button" className="btn-p" disabled={!completa} onClick={() => confirmar(pieza)}>
            {boton}
          </button>
        </div>
      }
    >
      {textoDe(producto.descripcion) && <p className="nota">{textoDe(producto.descripcion)}</p>}
      {inicial && piezas > 1 && (
        <p
          className={css.avisoPiezas}
        >{`Este renglón tiene ${piezas} piezas: los cambios se aplican a las ${piezas}. Si solo una lleva algo distinto, baja la cantidad con «−» y agrega esa por separado.`}</p>
      )}

      {gruposCompuesto(producto).map((g) => {
        const elegidos = s.eleccion[g.id] ?? [];
        const poner = (ids: string[]) => setS((x) => ({ ...x, eleccion: { ...x.eleccion, [g.id]: ids } }));
        return (
          <section key={g.id} className={css.grupoOpciones} aria-label={g.nombre}>
            <h3 className={elegidos.length === g.cantidad ? css.grupoListo : undefined}>
              {g.nombre} <span className={css.contador}>{`${elegidos.length} / ${g.cantidad}`}</span>
            </h3>
            {g.elegibles.map((e) => {
              const p = porId.get(e.productoId);
              if (!p) return null;
              const n = elegidos.filter((id) => id === e.productoId).length;
              const quitar = () => {
                const i = elegidos.lastIndexOf(e.productoId);
                if (i >= 0) poner([...elegidos.slice(0, i), ...elegidos.slice(i + 1)]);
              };
              return (
                <div key={e.productoId} className={css.filaElegible}>
                  <span className={css.elegibleNombre}>
                    {textoDe(p.nombre)}
                    {e.extra > 0 && <span className="nota">{` +${formatoDinero(e.extra)} extra`}</span>}
                  </span>
                  <button
                    type="button"
                    className={`boton-redondo${n === 0 ? ` ${css.apagado}` : ''}`}
                    aria-label={`Quitar ${textoDe(p.nombre)}`}
                    onClick={quitar}
                  >
                    −
                  </button>
                  <span className={css.cuentaElegible}>{n}</span>
                  <button
                    type="button"
                    className="boton-redondo"
                    aria-label={`Agregar ${textoDe(p.nombre)}`}
                    onClick={() => elegidos.length < g.cantidad && poner([...elegidos, e.productoId])}
                  >
                    ＋
                  </button>
                </div>
              );
            })}
          </section>
        );
      })}

      {gruposOpciones(producto).map((g) => {
        const elegidas = s.opciones[g.nombre] ?? [];
        const lleno = elegidas.length >= g.max;
        return (
          <section key={g.id || g.nombre} className={css.grupoOpciones} aria-label={g.nombre}>
            <h3 className={elegidas.length > 0 ? css.grupoListo : undefined}>
              {g.nombre}{' '}
              <span className={css.contador}>
                {elegidas.length} / {g.max}
                {g.obligatorio && ' · obligatorio'}
              </span>
            </h3>
            <div className="fila-chips">
              {g.opciones.map((o) => {
                const elegida = elegidas.includes(o.nombre);
                return (
                  <button
                    key={o.nombre}
                    type="button"
                    className={`chip${elegida ? ` ${css.chipActivo}` : ''}${lleno && !elegida ? ` ${css.apagado}` : ''}`}
                    aria-pressed={elegida}
                    onClick={() => {
                      if (!elegida && lleno) return;
                      setS((x) => ({ ...x, opciones: { ...x.opciones, [g.nombre]: alternar(elegidas, o.nombre) } }));
                    }}
                  >
                    {o.nombre + (o.precio > 0 ? ` · +${formatoDinero(o.precio)}` : '')}
                  </button>
                );
              })}
            </div>
            <p className="nota">
              Va incluido en el precio: se ve en cocina y en los movimientos, pero no se imprime en el ticket.
            </p>
          </section>
        );
      })}

      {ingredientesDe(producto).length > 0 && (
        <section className={css.grupoOpciones} aria-label="Quitar ingredientes">
          <h3>Quitar ingredientes</h3>
          <div className="fila-chips">
            {ingredientesDe(producto).map((i) => {
              const quitado = s.sinIngredientes.includes(i);
              return (
                <button
                  key={i}
                  type="button"
                  className={`chip${quitado ? ` chip-quitado ${css.chipQuitado}` : ''}`}
                  aria-pressed={quitado}
                  onClick={() => setS((x) => ({ ...x, sinIngredientes: alternar(x.sinIngredientes, i) }))}
                >
                  {i}
                </button>
              );
            })}
          </div>
        </section>
      )}

      {extrasDe(producto).length > 0 && (
        <section className={css.grupoOpciones} aria-label="Agregar extras (con costo)">
          <h3>Agregar extras (con costo)</h3>
          <div className="fila-chips">
            {extrasDe(producto).map((e) => {
              const elegido = s.extras.includes(e.nombre);
              return (
                <button
                  key={e.nombre}
                  type="button"
                  className={`chip${elegido ? ` ${css.chipActivo}` : ''}`}
                  aria-pressed={elegido}
                  onClick={() => setS((x) => ({ ...x, extras: alternar(x.extras, e.nombre) }))}
                >
                  {`＋ ${e.nombre} · ${formatoDinero(e.precio)}`}
                </button>
              );
            })}
          </div>
        </section>
      )}

      <Campo etiqueta="Nota libre">
        <textarea
          className="campo"
          rows={2}
          placeholder="Ej. sin salsas, bien cocida…"
          value={s.nota}
          onChange={(e) => setS((x) => ({ ...x, nota: e.target.value }))}
        />
      </Campo>
    </Modal>
  );
}
