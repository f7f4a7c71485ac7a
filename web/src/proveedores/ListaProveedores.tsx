// The suppliers: contact, delivery days and what was bought from each; one with purchases is only
// deactivated, so its price history stays.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero } from '../comun/formatos';
import { nuevoId } from '../comun/ids';
import { esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import { avisar } from '../marco/avisos';
import { Campo } from '../marco/Campo';
import { DialogoConfirmar, EstadoVacio, Modal } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Documento } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import { eliminarProveedor, guardarProveedor } from './acciones';
import { correoValido, rfcValido } from './modelo';
import { DIAS_SEMANA } from '../catalogo/modelo';
import css from './proveedores.module.css';

// Sunday first: `diasEntrega` counts 0 as Sunday.
export const DIAS = [0, 1, 2, 3, 4, 5, 6].map((n) => DIAS_SEMANA.find((d) => d.n === n)!.corto);
const diasDe = (p: Documento) =>
  listaDe(p.diasEntrega).filter((d): d is number => typeof d === 'number' && d >= 0 && d <= 6);

export const proveedorNuevo = (): Documento => ({
  id: `prov-${nuevoId()}`,
  nombre: '',
  contacto: '',
  telefono: '',
  correo: '',
  rfc: '',
  diasEntrega: [],
  notas: '',
  activo: true,
});

export function ListaProveedores() {
  // The suppliers and their purchases' totals: a sale renders nothing.
  const r = useRegistro(useShallow((s) => (s.r ? { proveedores: s.r.proveedores, compras: s.r.compras } : null)));
  const [editando, setEditando] = useState<{ inicial: Documento; nuevo: boolean } | null>(null);
  if (!r) return null;
  const totales = new Map<unknown, { n: number; suma: number }>();
  for (const c of lista(r, 'compras')) {
    if (!esObjeto(c) || c.cancelada) continue;
    const t = totales.get(c.proveedorId) ?? { n: 0, suma: 0 };
    t.n += 1;
    t.suma += num(c.total);
    totales.set(c.proveedorId, t);
  }
  const proveedores = [...lista(r, 'proveedores')]
    .filter(esObjeto)
    .sort(
      (a, b) =>
        Number(b.activo !== false) - Number(a.activo !== false) ||
        textoDe(a.nombre).localeCompare(textoDe(b.nombre), 'es'),
    );
  return (
    <>
      <div className="fila-chips">
        <button type="button" className="btn-p" onClick={() => setEditando({ inicial: proveedorNuevo(), nuevo: true })}>
          ＋ Nuevo proveedor
        </button>
      </div>
      {proveedores.length === 0 ? (
        <EstadoVacio icono="🚚" texto="Da de alta a tus proveedores: carnicería, verdulería, cervecería…" />
      ) : (
        <div className="rejilla-insumos">
          {proveedores.map((p) => {
            const contacto = [p.contacto, p.telefono, p.correo].map(textoDe).filter(Boolean).join(' · ');
            const t = totales.get(p.id) ?? { n: 0, suma: 0 };
            const dias = diasDe(p);
            return (
              <button
                key={p.id}
                type="button"
                className={`tarjeta ${css.tarjetaProveedor}`}
                aria-label={textoDe(p.nombre)}
                onClick={() => setEditando({ inicial: p, nuevo: false })}
              >
                <strong>
                  <span data-sin-traducir>{textoDe(p.nombre)}</span>
                  {p.activo === false && ' · inactivo'}
                </strong>
                {contacto ? (
                  <span className="suave" data-sin-traducir>
                    {contacto}
                  </span>
                ) : (
                  <span className="suave">Sin datos de contacto</span>
                )}
                {dias.length > 0 && (
                  <span className="suave">{`🚚 Entrega: ${dias.map((d) => DIAS[d]).join(', ')}`}</span>
                )}
                <span className="suave">{`${t.n} compra(s) · ${formatoDinero(t.suma)}`}</span>
              </button>
            );
          })}
        </div>
      )}
      {editando && (
        <EditorProveedor inicial={editando.inicial} nuevo={editando.nuevo} cerrar={() => setEditando(null)} />
      )}
    </>
  );
}

export function EditorProveedor(p: { inicial: Documento; nuevo?: boolean; cerrar: () => void }) {
  const existente = useRegistro((s) => !!s.r && lista(s.r, 'proveedores').some((x) => x?.id === p.inicial.id));
  const [f, setF] = useState<Documento>(() => ({ ...p.inicial }));
  const [borrando, setBorrando] = useState(false);
  const campo = (nombre: string, etiqueta: string, extra: { placeholder?: string; mayusculas?: boolean } = {}) => (
    <Campo etiqueta={etiqueta}>
      <input
        className="campo"
        placeholder={extra.placeholder}
        style={extra.mayusculas ? { textTransform: 'uppercase' } : undefined}
        value={textoDe(f[nombre])}
        onChange={(e) => setF({ ...f, [nombre]: e.target.value })}
      />
    </Campo>
  );
  const dias = diasDe(f);
  const guardar = () => {
    const nombre = textoDe(f.nombre).trim();
    const rfc = textoDe(f.rfc).trim().toUpperCase();
    const correo = textoDe(f.correo).trim();
    if (!nombre) return avisar('Escribe el nombre del proveedor');
    if (rfc && !rfcValido(rfc)) return avisar('El RFC no tiene un formato válido');
    if (correo && !correoValido(correo)) return avisar('El correo no es válido');
    guardarProveedor({ ...f, nombre, rfc, correo });
    avisar('Proveedor guardado');
    p.cerrar();
  };
  const borrar = () => {
    setBorrando(false);
    if (eliminarProveedor(f.id)) avisar('Proveedor borrado');
    else {
      avisar('Tiene compras registradas: se desactivó en lugar de borrarse');
      guardarProveedor({ ...f, activo: false });
    }
    p.cerrar();
  };
  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      ancho="max-w-lg"
      titulo={existente ? <span data-sin-traducir>{`🚚 ${textoDe(p.inicial.nombre)}`}</span> : '🚚 Nuevo proveedor'}
      pie={
        <>
          {existente && (
            <button type="button" className="btn-peligro" onClick={() => setBorrando(true)}>
              Borrar
            </button>
          )}
          <button type="button" className="btn-p" onClick={guardar}>
            Guardar
          </button>
        </>
      }
    >
      {campo('nombre', 'Nombre', { placeholder: 'Carnicería El Toro' })}
      <div className="fila-campos">
        {campo('contacto', 'Contacto')}
        {campo('telefono', 'Teléfono')}
        {campo('correo', 'Correo')}
        {campo('rfc', 'RFC', { mayusculas: true })}
      </div>
      <div className="campo-marco">
        <span className="etiqueta">Días de entrega</span>
        <div className="fila-chips">
          {DIAS.map((d, n) => (
            <button
              key={d}
              type="button"
              className="chip"
              aria-pressed={dias.includes(n)}
              data-activo={dias.includes(n) ? '1' : undefined}
              onClick={() =>
                setF({
                  ...f,
                  diasEntrega: dias.includes(n) ? dias.filter((x) => x !== n) : [...dias, n].sort((a, b) => a - b),
                })
              }
            >
              {d}
            </button>
          ))}
        </div>
      </div>
      <Campo etiqueta="Notas">
        <textarea className="campo" value={textoDe(f.notas)} onChange={(e) => setF({ ...f, notas: e.target.value })} />
      </Campo>
      <label>
        <input
          type="checkbox"
          checked={f.activo !== false}
          onChange={(e) => setF({ ...f, activo: e.target.checked })}
        />{' '}
        Activo
      </label>
      <DialogoConfirmar
        abierto={borrando}
        peligro
        titulo="¿Borrar proveedor?"
        mensaje="Si ya tiene compras registradas no se puede borrar (su historial de precios se conserva): desactívalo."
        textoSi="Sí, borrar"
        alSi={borrar}
        alNo={() => setBorrando(false)}
      />
    </Modal>
  );
}
