// A purchase typed by hand, or a purchase order as it arrives: each line's item, quantity, price and
// what one purchase unit holds.
import { useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { leerNumeroEscrito } from '../comun/escrito';
import { formatoDinero } from '../comun/formatos';
import { nuevoId } from '../comun/ids';
import { cantidadEnPalabras } from '../comun/letras';
import { centavos, esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import { ultimaCompra } from '../cuentas/inventario';
import { avisar } from '../marco/avisos';
import { Campo } from '../marco/Campo';
import { Modal } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Documento, Registro } from '../registro/tipos';
import { prepararImagen } from '../sincro/imagenes';
import { useRegistro } from '../sincro/registro';
import { registrarCompra } from './acciones';
import { nombreSesion, OpcionesNombre, porNombre } from './comunes';
import css from './proveedores.module.css';

interface Renglon {
  clave: string;
  insumoId: string;
  cantidad: string;
  unidad: string;
  precio: string;
  factor: string;
}

const precioTexto = (r: Pick<Registro, 'compras'>, insumoId: string) => {
  const u = insumoId ? ultimaCompra(r, insumoId) : null;
  return u ? String(u.precio) : '';
};

function renglonNuevo(
  r: Pick<Registro, 'compras'>,
  insumo: Documento | undefined,
  cantidad = '1',
  precio?: string,
): Renglon {
  const id = textoDe(insumo?.id);
  return {
    clave: nuevoId(),
    insumoId: id,
    cantidad,
    unidad: textoDe(insumo?.unidadNombre) || 'pieza',
    precio: precio ?? precioTexto(r, id),
    factor: '1',
  };
}

function hoy(): string {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** The chosen day at noon, local time, as a time text. */
function mediodia(dia: string): string {
  const [a, m, d] = dia.split('-').map(Number);
  const f = a && m && d ? new Date(a, m - 1, d, 12) : new Date();
  return (Number.isNaN(f.getTime()) ? new Date() : f).toISOString();
}

/** A content per unit as stock counts it: empty, unreadable or zero is 1. */
const factorLeido = (texto: string) => {
  const f = leerNumeroEscrito(texto);
  return f === null || f === 0 ? 1 : f;
};
const leido = (texto: string) => {
  const n = leerNumeroEscrito(texto);
  return n === null ? '—' : String(n);
};

/** The lines as a purchase stores them, or the first check that fails. */
export function revisarRenglones(renglones: readonly Renglon[]): { renglones: Documento[] } | { error: string } {
  if (renglones.length === 0) return { error: 'Agrega al menos un renglón' };
  const salida: Record<string, unknown>[] = [];
  for (const l of renglones) {
    if (!l.insumoId) return { error: 'Elige el insumo de cada renglón' };
    const cantidad = leerNumeroEscrito(l.cantidad);
    if (cantidad === null || !(cantidad > 0)) return { error: 'Cada cantidad debe ser mayor a cero' };
    const precio = l.precio.trim() ? leerNumeroEscrito(l.precio) : 0;
    if (precio === null || !(precio >= 0)) return { error: 'Revisa los precios (no pueden ser negativos)' };
    const factor = factorLeido(l.factor);
    if (!(factor > 0)) return { error: 'El contenido por unidad debe ser mayor a cero' };
    salida.push({
      insumoId: l.insumoId,
      cantidad,
      unidad: l.unidad.trim() || 'pieza',
      precioUnitario: centavos(precio),
      importe: centavos(cantidad * precio),
      factor,
    });
  }
  return { renglones: salida as Documento[] };
}

export function EditorCompra(p: { inicial: Documento | Record<string, never>; orden?: Documento; cerrar: () => void }) {
  // The items, suppliers and purchases (the last prices) it offers: a sale renders nothing.
  const r = useRegistro(
    useShallow((s) =>
      s.r ? { ajustes: s.r.ajustes, insumos: s.r.insumos, proveedores: s.r.proveedores, compras: s.r.compras } : null,
    ),
  )!;
  const insumos = [...lista(r, 'insumos')].filter((i) => i && typeof i.id === 'string').sort(porNombre);
  const porId = new Map<unknown, Documento>(insumos.map((i) => [i.id, i] as const));
  const proveedores = lista(r, 'proveedores');
  const inicial = p.inicial as Documento;
  const [proveedorId, setProveedorId] = useState<string>(textoDe(inicial.proveedorId) || textoDe(p.orden?.proveedorId));
  const [folio, setFolio] = useState('');
  const [fecha, setFecha] = useState(hoy);
  const [nota, setNota] = useState('');
  const [foto, setFoto] = useState<string | null>(null);
  const camara = useRef<HTMLInputElement>(null);
  const [renglones, setRenglones] = useState<Renglon[]>(() =>
    p.orden
      ? listaDe(p.orden.renglones)
          .filter(esObjeto)
          .map((l) =>
            renglonNuevo(
              r,
              porId.get(l.insumoId) ?? ({ id: textoDe(l.insumoId) } as Documento),
              String(num(l.cantidad)),
              num(l.precioEstimado) ? String(num(l.precioEstimado)) : '',
            ),
          )
      : [renglonNuevo(r, insumos[0])],
  );
  const opcionesProveedor = proveedores.filter((x) => x && (x.activo !== false || x.id === proveedorId));
  const cambiar = (clave: string, cambio: Partial<Renglon>) =>
    setRenglones((ls) => ls.map((l) => (l.clave === clave ? { ...l, ...cambio } : l)));
  const total = renglones.reduce(
    (s, l) => s + (leerNumeroEscrito(l.cantidad) ?? 0) * (leerNumeroEscrito(l.precio) ?? 0),
    0,
  );
  const encendido = r.ajustes?.inventarioActivo === true;

  const guardar = () => {
    const res = revisarRenglones(renglones);
    if ('error' in res) return avisar(res.error);
    const suma = centavos(res.renglones.reduce((s, l) => s + num(l.importe), 0));
    const quien = nombreSesion();
    const compra: Documento = {
      id: `comp-${nuevoId()}`,
      fecha: mediodia(fecha),
      proveedorId: proveedorId || null,
      folio: folio.trim(),
      renglones: res.renglones,
      total: suma,
      fotoUrl: foto,
      recibio: quien,
      origen: p.orden ? 'orden' : 'manual',
      ordenId: p.orden?.id ?? null,
      xml: null,
      nota: nota.trim(),
    };
    if (registrarCompra(compra, quien)) {
      avisar([`Compra registrada: ${formatoDinero(suma)}`, ...(encendido ? [' · ya está en el inventario'] : [])]);
      p.cerrar();
    }
  };
  const subirFoto = async (f: File | undefined) => {
    if (!f) return;
    const url = await prepararImagen(f, 'gastos');
    if (url) setFoto(url);
  };

  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      ancho="max-w-3xl"
      titulo={p.orden ? `📦 Recibir orden #${num(p.orden.folio)}` : '🧾 Registrar compra'}
      pie={
        <>
          <strong className="crece">{`Total: ${formatoDinero(total)}`}</strong>
          <button type="button" className="btn-p" onClick={guardar}>
            Registrar compra
          </button>
        </>
      }
    >
      <div className="fila-campos">
        <Campo etiqueta="Proveedor">
          <select className="campo" value={proveedorId} onChange={(e) => setProveedorId(e.target.value)}>
            <option value="">Sin proveedor</option>
            <OpcionesNombre filas={opcionesProveedor} />
          </select>
        </Campo>
        <Campo etiqueta="Folio / nota">
          <input className="campo" placeholder="Opcional" value={folio} onChange={(e) => setFolio(e.target.value)} />
        </Campo>
        <Campo etiqueta="Fecha">
          <input className="campo" type="date" value={fecha} onChange={(e) => setFecha(e.target.value)} />
        </Campo>
      </div>
      {renglones.map((l) => {
        const i = porId.get(l.insumoId);
        const u = l.insumoId ? ultimaCompra(r, l.insumoId) : null;
        const cantidad = leerNumeroEscrito(l.cantidad);
        const precio = leerNumeroEscrito(l.precio);
        const unidadItem = textoDe(i?.unidadNombre);
        const diferencia = u && l.precio.trim() && precio !== null ? centavos(precio - u.precio) : 0;
        return (
          <section key={l.clave} className={`tarjeta ${css.renglonCompra}`}>
            <div className="fila-campos">
              <Campo etiqueta="Insumo">
                <select
                  className="campo"
                  value={l.insumoId}
                  onChange={(e) => {
                    const nuevo = porId.get(e.target.value);
                    cambiar(l.clave, {
                      insumoId: e.target.value,
                      unidad: textoDe(nuevo?.unidadNombre) || 'pieza',
                      precio: precioTexto(r, e.target.value),
                    });
                  }}
                >
                  <option value="">—</option>
                  <OpcionesNombre filas={insumos} />
                </select>
              </Campo>
              <Campo etiqueta="Cantidad" pista={<span data-sin-traducir>{`= ${leido(l.cantidad)}`}</span>}>
                <input
                  className="campo"
                  inputMode="decimal"
                  aria-label="Cantidad comprada"
                  value={l.cantidad}
                  onChange={(e) => cambiar(l.clave, { cantidad: e.target.value })}
                />
              </Campo>
              <Campo etiqueta="Unidad">
                <input
                  className="campo"
                  aria-label="Unidad de compra"
                  value={l.unidad}
                  onChange={(e) => cambiar(l.clave, { unidad: e.target.value })}
                />
              </Campo>
              <Campo
                etiqueta={
                  <>
                    Precio<span> c/u</span>
                  </>
                }
                pista={<span data-sin-traducir>{`= ${precio === null ? '—' : formatoDinero(precio)}`}</span>}
              >
                <input
                  className="campo"
                  inputMode="decimal"
                  aria-label="Precio unitario"
                  value={l.precio}
                  onChange={(e) => cambiar(l.clave, { precio: e.target.value })}
                />
              </Campo>
              <button
                type="button"
                className="boton-redondo"
                aria-label="Quitar renglón"
                onClick={() => setRenglones((ls) => ls.filter((x) => x.clave !== l.clave))}
              >
                ✕
              </button>
            </div>
            <div className="fila-chips suave">
              <span>{`Cada ${l.unidad.trim() || 'unidad'} trae`}</span>
              <input
                className="campo corto"
                inputMode="decimal"
                aria-label="Contenido por unidad"
                value={l.factor}
                onChange={(e) => cambiar(l.clave, { factor: e.target.value })}
              />
              <span data-sin-traducir>{`${unidadItem} (= ${leido(l.factor)})`}</span>
              <span>
                {'· entran '}
                <strong data-sin-traducir>
                  {i && cantidad !== null ? cantidadEnPalabras(cantidad * factorLeido(l.factor), unidadItem) : '—'}
                </strong>
              </span>
              {u && (
                <span>
                  {`· última vez ${formatoDinero(u.precio)}`}
                  {diferencia > 0 && (
                    <strong style={{ color: '#f87171' }}>{` (subió ${formatoDinero(diferencia)})`}</strong>
                  )}
                  {diferencia < 0 && (
                    <strong style={{ color: '#34d399' }}>{` (bajó ${formatoDinero(-diferencia)})`}</strong>
                  )}
                </span>
              )}
            </div>
          </section>
        );
      })}
      <button
        type="button"
        className="btn-fantasma btn-chico"
        onClick={() => setRenglones((ls) => [...ls, renglonNuevo(r, insumos[0])])}
      >
        ＋ Otro renglón
      </button>
      <Campo etiqueta="Nota">
        <input className="campo" placeholder="Opcional" value={nota} onChange={(e) => setNota(e.target.value)} />
      </Campo>
      <div className="campo-marco">
        <span className="etiqueta">Foto del comprobante</span>
        <button type="button" className="btn-fantasma" onClick={() => camara.current?.click()}>
          {foto ? '✅ Foto lista' : '📷 Tomar / elegir foto'}
        </button>
        <input
          ref={camara}
          type="file"
          hidden
          accept="image/*"
          capture="environment"
          aria-label="Foto del comprobante"
          onChange={(e) => void subirFoto(e.target.files?.[0])}
        />
      </div>
    </Modal>
  );
}
