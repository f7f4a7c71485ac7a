// Promociones: automatic bundles sold at one price, with their requisites and week days.
import { useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero } from '../comun/formatos';
import { textoDe } from '../comun/numeros';
import { Campo } from '../marco/Campo';
import { avisar } from '../marco/avisos';
import { DialogoConfirmar, EstadoVacio, Interruptor, Modal } from '../marco/controles';
import type { Promo } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import { eliminarPromo, guardarPromo } from './acciones';
import { ElegirProductos } from './ElegirProductos';
import {
  DIAS_SEMANA,
  enteroTecleado,
  numeroTecleado,
  productosDe,
  promoNueva,
  promoParaGuardar,
  textoDias,
  textoRequisitos,
} from './modelo';
import css from './catalogo.module.css';

export function AdminPromos() {
  // The promotions and the products they name: nothing else redraws the list.
  const r = useRegistro(useShallow((s) => (s.r ? { productos: s.r.productos, promos: s.r.promos } : null)));
  const [editando, setEditando] = useState<Promo | null | undefined>(undefined);
  const [borrando, setBorrando] = useState<Promo | null>(null);
  const tablaProductos = r?.productos;
  const productos = useMemo(() => productosDe({ productos: tablaProductos ?? [] }), [tablaProductos]);
  if (!r) return null;
  const promos = (r.promos ?? []).filter((x) => x && typeof x.id === 'string');
  return (
    <div className={css.columnaCatalogo}>
      <div className="fila-arriba">
        <button type="button" className="btn-p" onClick={() => setEditando(null)}>
          ＋ Promoción
        </button>
      </div>
      {promos.length === 0 ? (
        <EstadoVacio icono="🅿️" texto="Crea tu primera promo, por ejemplo «2 caguamas por $150»" />
      ) : (
        <div className={css.listaTarjetas}>
          {promos.map((x) => (
            <article
              key={x.id}
              className={`tarjeta ${css.tarjetaPromo}`}
              aria-label={textoDe(x.nombre)}
              data-pausado={x.activa ? undefined : '1'}
            >
              <div className={css.cabeza}>
                <span aria-hidden="true">{x.activa ? '🅿️' : '⏸️'}</span>
                <span className="crece">{textoDe(x.nombre)}</span>
                <span className={css.precioP2}>{formatoDinero(x.precio)}</span>
              </div>
              <div>{textoRequisitos(x, productos)}</div>
              <div className={x.autopromo ? css.textoP3 : 'suave'}>
                {x.autopromo ? '✨ Autopromo: se aplica sola al capturar los elegibles' : 'Autopromo apagada'}
              </div>
              <div className="suave">{`📅 ${textoDias(x.dias)}`}</div>
              {!x.activa && <div className="suave">⏸ Pausada — no se aplica, pero aquí queda guardada</div>}
              <div className={css.botonesTarjeta}>
                <button
                  type="button"
                  className="btn-fantasma btn-chico"
                  onClick={() => guardarPromo({ ...x, activa: !x.activa })}
                >
                  {x.activa ? 'Pausar' : 'Activar'}
                </button>
                <button
                  type="button"
                  className="btn-fantasma btn-chico"
                  aria-label="Editar"
                  onClick={() => setEditando(x)}
                >
                  ✏️
                </button>
                <button
                  type="button"
                  className="btn-fantasma btn-chico"
                  aria-label="Eliminar"
                  onClick={() => setBorrando(x)}
                >
                  🗑️
                </button>
              </div>
            </article>
          ))}
        </div>
      )}
      {editando !== undefined && <EditorPromo inicial={editando} cerrar={() => setEditando(undefined)} />}
      <DialogoConfirmar
        abierto={borrando !== null}
        peligro
        titulo="¿Eliminar promoción?"
        mensaje={`"${textoDe(borrando?.nombre)}" dejará de aplicarse. Las cuentas ya capturadas no se tocan.`}
        textoSi="Sí, eliminar"
        alNo={() => setBorrando(null)}
        alSi={() => {
          if (borrando) eliminarPromo(borrando.id);
          setBorrando(null);
        }}
      />
    </div>
  );
}

export function EditorPromo(p: { inicial: Promo | null; cerrar: () => void }) {
  const tablaProductos = useRegistro((s) => s.r?.productos);
  const productos = useMemo(
    () => productosDe({ productos: tablaProductos ?? [] }).filter((x) => x.activo !== false),
    [tablaProductos],
  );
  const [x, setX] = useState<Promo>(() =>
    p.inicial ? { ...promoNueva(), ...(JSON.parse(JSON.stringify(p.inicial)) as Promo) } : promoNueva(),
  );
  const [precio, setPrecio] = useState(x.precio ? String(x.precio) : '');
  const cambiar = (c: Partial<Promo>) => setX((v) => ({ ...v, ...c }));
  const requisitos = x.requisitos ?? [];
  const dias = x.dias ?? [];
  const cambiarReq = (i: number, c: Partial<Promo['requisitos'][number]>) =>
    cambiar({ requisitos: requisitos.map((q, j) => (j === i ? { ...q, ...c } : q)) });
  const guardar = () => {
    const res = promoParaGuardar({ ...x, requisitos, dias });
    if ('error' in res) return avisar(res.error);
    guardarPromo(res.promo);
    avisar('Promoción guardada');
    p.cerrar();
  };
  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      ancho="max-w-xl"
      titulo={p.inicial ? 'Editar promoción' : 'Nueva promoción'}
      pie={
        <button type="button" className="btn-p" onClick={guardar}>
          Guardar promoción
        </button>
      }
    >
      <Campo etiqueta="Nombre (así aparece en el ticket)" className={css.seccionEditor}>
        <input
          className="campo"
          placeholder="2 caguamas por $150"
          value={x.nombre}
          onChange={(e) => cambiar({ nombre: e.target.value })}
        />
      </Campo>
      <Campo etiqueta="Precio de la promo" className={css.seccionEditor}>
        <input
          className="campo"
          type="number"
          inputMode="decimal"
          value={precio}
          onChange={(e) => {
            setPrecio(e.target.value);
            cambiar({ precio: numeroTecleado(e.target.value) });
          }}
        />
      </Campo>
      <div className={css.seccionEditor}>
        <h4>Qué la arma (requisitos)</h4>
        {requisitos.map((q, i) => (
          <div key={i} className={css.cajaGrupo} aria-label={`Requisito ${i + 1}`} role="group">
            <div className="fila-campos">
              <span className="etiqueta">Cantidad:</span>
              <input
                className="campo corto"
                type="number"
                min={1}
                step={1}
                aria-label="Cantidad"
                defaultValue={q.cantidad}
                onChange={(e) => cambiarReq(i, { cantidad: enteroTecleado(e.target.value) })}
              />
              <span className="crece nota">de los productos elegibles marcados:</span>
              {requisitos.length > 1 && (
                <button
                  type="button"
                  className="btn-fantasma btn-chico"
                  aria-label="Quitar requisito"
                  onClick={() => cambiar({ requisitos: requisitos.filter((_, j) => j !== i) })}
                >
                  🗑️
                </button>
              )}
            </div>
            <ElegirProductos
              productos={productos}
              elegidos={q.productoIds}
              alCambiar={(productoIds) => cambiarReq(i, { productoIds })}
            />
          </div>
        ))}
        <button
          type="button"
          className="btn-fantasma btn-chico"
          onClick={() => cambiar({ requisitos: [...requisitos, { cantidad: 1, productoIds: [] }] })}
        >
          ＋ Otro requisito (ej. + 1 orden de alitas)
        </button>
      </div>
      <div className={css.seccionEditor}>
        <h4>📅 ¿Qué días aplica?</h4>
        <div className="fila-chips" role="group" aria-label="Días">
          <button
            type="button"
            className={`chip ${css.chip}`}
            aria-pressed={dias.length === 0}
            data-activo={dias.length === 0 ? '1' : undefined}
            onClick={() => cambiar({ dias: [] })}
          >
            Todos los días
          </button>
          {DIAS_SEMANA.map((d) => {
            const dentro = dias.includes(d.n);
            return (
              <button
                key={d.n}
                type="button"
                className={`chip ${css.chip}`}
                aria-pressed={dentro}
                data-activo={dentro ? '1' : undefined}
                onClick={() => cambiar({ dias: dentro ? dias.filter((y) => y !== d.n) : [...dias, d.n] })}
              >
                {d.corto}
              </button>
            );
          })}
        </div>
        <p className="nota">
          Fuera de esos días la promo no se aplica sola (así puedes tener «Miércoles de alitas» sin borrarla el resto de
          la semana).
        </p>
      </div>
      <Interruptor
        activo={x.activa}
        nombre="Promoción encendida"
        nota="Apágala para pausarla sin borrarla: se guarda tal cual y la vuelves a encender cuando quieras"
        alCambiar={(activa) => cambiar({ activa })}
      />
      <Interruptor
        activo={x.autopromo}
        nombre="Autopromo"
        nota="Al capturar los productos elegibles, la promo se aplica sola sin que nadie haga nada"
        alCambiar={(autopromo) => cambiar({ autopromo })}
      />
      <p className="nota">
        El ticket del cliente muestra «{textoDe(x.nombre).trim() || 'nombre de la promo'}» con su precio; los
        movimientos internos siguen desglosados con su indicador, y el inventario descuenta los productos reales. Si un
        producto de la promo se cancela o se divide a otra cuenta, la promo se deshace sola.
      </p>
    </Modal>
  );
}
