// The supplier's invoice, read from its XML: each concept linked to a stock item (remembered for the next
// invoice of the same supplier), then recorded as a purchase. Every value is shown as text only.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { leerNumeroEscrito } from '../comun/escrito';
import { formatoDinero } from '../comun/formatos';
import { nuevoId } from '../comun/ids';
import { centavos, textoDe } from '../comun/numeros';
import { avisar } from '../marco/avisos';
import { Modal } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Documento } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import { guardarProveedor, registrarCompra } from './acciones';
import { nombreSesion, OpcionesNombre, porNombre } from './comunes';
import { claveConcepto, facturaRegistrada, fechaCorta, idEquivalencia, type FacturaXml } from './modelo';
import css from './proveedores.module.css';

interface Eleccion {
  insumoId: string;
  factor: string;
  recordado: boolean;
}

/** A typed content per unit as the import stores it: empty, unreadable or zero is 1; a negative one stays. */
function factorTecleado(texto: string): number {
  const f = leerNumeroEscrito(texto);
  return f === null || f === 0 ? 1 : f;
}

/** The invoice's date as a time text, now when it cannot be read. */
function fechaFactura(fecha: string): string {
  const d = new Date(fecha);
  return Number.isNaN(d.getTime()) ? new Date().toISOString() : d.toISOString();
}

export function ImportarFacturaXml({ factura, cerrar }: { factura: FacturaXml; cerrar: () => void }) {
  // The items, suppliers, purchases (an invoice already taken) and remembered links: a sale renders nothing.
  const r = useRegistro(
    useShallow((s) =>
      s.r
        ? { insumos: s.r.insumos, proveedores: s.r.proveedores, compras: s.r.compras, equivalencias: s.r.equivalencias }
        : null,
    ),
  )!;
  const rfc = factura.emisor.rfc;
  const insumos = [...lista(r, 'insumos')].filter((i) => i && typeof i.id === 'string').sort(porNombre);
  const reconocido = rfc ? lista(r, 'proveedores').find((p) => textoDe(p?.rfc).toUpperCase() === rfc) : undefined;
  const registrada = facturaRegistrada(r, factura.uuid);
  const [darDeAlta, setDarDeAlta] = useState(true);
  const [elecciones, setElecciones] = useState<Eleccion[]>(() => {
    const ligas = new Map(
      lista(r, 'equivalencias').map((e) => [`${textoDe(e?.rfcProveedor)}\u0000${textoDe(e?.concepto)}`, e] as const),
    );
    const existe = new Set(insumos.map((i) => i.id));
    return factura.conceptos.map((c) => {
      const e = ligas.get(`${rfc}\u0000${claveConcepto(c)}`);
      return e && existe.has(textoDe(e.insumoId))
        ? {
            insumoId: textoDe(e.insumoId),
            factor: String(typeof e.factor === 'number' ? e.factor : 1),
            recordado: true,
          }
        : { insumoId: '', factor: '1', recordado: false };
    });
  });
  const cambiar = (n: number, cambio: Partial<Eleccion>) =>
    setElecciones((es) => es.map((e, i) => (i === n ? { ...e, ...cambio } : e)));
  const folio = [factura.serie, factura.folio].filter(Boolean).join('-');

  const registrar = () => {
    if (registrada) return avisar('Esa factura ya se registró antes');
    const ligados = factura.conceptos.map((c, n) => ({ c, e: elecciones[n]! })).filter((x) => x.e.insumoId);
    if (ligados.length === 0) return avisar('Liga al menos un concepto con un insumo');
    let proveedorId: string | null = reconocido?.id ?? null;
    if (!reconocido && darDeAlta) {
      proveedorId = `prov-${nuevoId()}`;
      guardarProveedor({
        id: proveedorId,
        nombre: factura.emisor.nombre || rfc,
        contacto: '',
        telefono: '',
        correo: '',
        rfc,
        diasEntrega: [],
        notas: 'Dado de alta al importar su factura',
        activo: true,
      });
    }
    const renglones = ligados.map(({ c, e }) => ({
      insumoId: e.insumoId,
      cantidad: c.cantidad,
      unidad: c.unidad,
      precioUnitario: centavos(c.valorUnitario),
      importe: centavos(c.importe),
      concepto: c.descripcion,
      factor: factorTecleado(e.factor),
    }));
    const ligas = ligados.map(({ c, e }) => {
      const concepto = claveConcepto(c);
      return {
        id: idEquivalencia(rfc, concepto),
        rfcProveedor: rfc,
        concepto,
        insumoId: e.insumoId,
        factor: factorTecleado(e.factor),
      };
    });
    const sueltos = factura.conceptos.length - ligados.length;
    const quien = nombreSesion();
    const compra: Documento = {
      id: `comp-${nuevoId()}`,
      fecha: fechaFactura(factura.fecha),
      proveedorId,
      folio,
      renglones: renglones as unknown as Documento[],
      total: centavos(renglones.reduce((s, l) => s + l.importe, 0)),
      fotoUrl: null,
      recibio: quien,
      origen: 'xml',
      ordenId: null,
      xml: { uuid: factura.uuid, rfcEmisor: rfc, nombreEmisor: factura.emisor.nombre, total: factura.total },
      nota: sueltos > 0 ? `${sueltos} concepto(s) del XML no se ligaron a inventario` : '',
    };
    if (registrarCompra(compra, quien, ligas)) {
      avisar('Compra importada del XML: ya está en el inventario');
      cerrar();
    }
  };

  return (
    <Modal
      abierto
      cerrar={cerrar}
      ancho="max-w-2xl"
      titulo="📄 Importar factura del proveedor"
      pie={
        <button type="button" className="btn-p" disabled={registrada} onClick={registrar}>
          Registrar compra
        </button>
      }
    >
      <section className="tarjeta">
        <strong data-sin-traducir>{factura.emisor.nombre || '—'}</strong> <span>{`RFC ${rfc}`}</span>
        <div className="suave">
          {`${fechaCorta(factura.fecha)} · folio ${folio || '—'} · total con impuestos ${formatoDinero(factura.total)} · UUID ${factura.uuid || '—'}`}
        </div>
        {registrada && (
          <p className={css.rojo} role="alert">
            Esta factura ya se registró antes (mismo folio fiscal).
          </p>
        )}
        {reconocido ? (
          <p className={css.verde}>
            {'✓ Proveedor reconocido: '}
            <span data-sin-traducir>{textoDe(reconocido.nombre)}</span>
          </p>
        ) : (
          <label>
            <input type="checkbox" checked={darDeAlta} onChange={(e) => setDarDeAlta(e.target.checked)} /> Dar de alta a
            este proveedor con su nombre y RFC
          </label>
        )}
      </section>
      <h3>Liga cada concepto con tu insumo (se recuerda para la próxima)</h3>
      {factura.conceptos.map((c, n) => {
        const e = elecciones[n]!;
        return (
          <section key={n} className={`tarjeta ${css.renglonCompra}`}>
            <strong data-sin-traducir>{c.descripcion}</strong>
            <div
              className="suave"
              data-sin-traducir
            >{`${c.cantidad} ${c.unidad} × ${formatoDinero(c.valorUnitario)}`}</div>
            <div className="fila-chips">
              <select
                aria-label={`Insumo para ${c.descripcion}`}
                value={e.insumoId}
                onChange={(ev) => cambiar(n, { insumoId: ev.target.value, recordado: false })}
              >
                <option value="">— No entra al inventario —</option>
                <OpcionesNombre filas={insumos} />
              </select>
              <span>{`Cada ${c.unidad || 'unidad'} trae`}</span>
              <input
                className="campo corto"
                inputMode="decimal"
                aria-label="Contenido por unidad"
                value={e.factor}
                onChange={(ev) => cambiar(n, { factor: ev.target.value })}
              />
              <span className="suave" data-sin-traducir>{`= ${leerNumeroEscrito(e.factor) ?? '—'}`}</span>
              {e.recordado && <span className={css.verde}>✓ Recordado de la vez pasada</span>}
            </div>
          </section>
        );
      })}
      <p className="nota">Se toma el precio unitario SIN IVA como costo. Solo se lee el XML: esto no es facturar.</p>
    </Modal>
  );
}
