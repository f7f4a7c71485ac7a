// The customer editor, its duplicate question for a new customer, and the customer picker of the
// reservation and delivery dialogs.
import { useMemo, useState, type ReactNode } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { nuevoId } from '../../comun/ids';
import { textoDe } from '../../comun/numeros';
import { avisar } from '../../marco/avisos';
import { Campo } from '../../marco/Campo';
import { DialogoConfirmar, Modal } from '../../marco/controles';
import type { Registro } from '../../registro/tipos';
import { useRegistro } from '../../sincro/registro';
import { eliminarCliente, guardarCliente } from './acciones';
import {
  buscarDuplicado,
  clientesDe,
  correoValido,
  cumpleValido,
  digitos,
  nombreNormal,
  nuevoCliente,
  unirClientes,
  type Cliente,
  type Direccion,
  type Origen,
} from './modelo';
import css from './clientes.module.css';

const dos = (n: number) => String(n).padStart(2, '0');
const MESES = Array.from({ length: 12 }, (_, i) =>
  new Date(2024, i, 1).toLocaleDateString('es-MX', { month: 'short' }),
);

/** "¿Es el mismo cliente?": a new customer, or the values joined to the one found. */
export function DialogoMismoCliente(p: {
  cerrar: () => void;
  alOtro: () => void;
  alMismo: () => void;
  children: ReactNode;
}) {
  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      titulo="¿Es el mismo cliente?"
      ancho="max-w-sm"
      pie={
        <>
          <button type="button" className="btn-fantasma" onClick={p.alOtro}>
            No, es otro
          </button>
          <button type="button" className="btn-p" onClick={p.alMismo}>
            Sí, es el mismo
          </button>
        </>
      }
    >
      {p.children}
    </Modal>
  );
}

/** Only the customers: the editor and the picker check names and numbers against them. */
const soloClientes = (s: { r: Registro | null }) => (s.r ? { clientes: s.r.clientes } : null);

export function EditorCliente(p: { inicial: Cliente; cerrar: () => void; alGuardar?: (id: string) => void }) {
  const r = useRegistro(useShallow(soloClientes));
  const guardado = r ? clientesDe(r).some((c) => c.id === p.inicial.id) : false;
  const cumple = cumpleValido(p.inicial.cumpleanos);
  const [f, setF] = useState({
    nombre: textoDe(p.inicial.nombre),
    telefono: textoDe(p.inicial.telefono),
    correo: textoDe(p.inicial.correo),
    dia: cumple ? dos(cumple.dia) : '',
    mes: cumple ? dos(cumple.mes) : '',
    notas: textoDe(p.inicial.notas),
    direcciones: (Array.isArray(p.inicial.direcciones) ? p.inicial.direcciones : []).map((d) => ({ ...d })),
  });
  const [duplicado, setDuplicado] = useState<{ cliente: Cliente; por: string; valores: Cliente } | null>(null);
  const [borrar, setBorrar] = useState(false);
  const campo = (k: 'nombre' | 'telefono' | 'correo' | 'notas') => ({
    value: f[k],
    onChange: (e: { target: { value: string } }) => setF((x) => ({ ...x, [k]: e.target.value })),
  });
  const direccion = (i: number, k: keyof Direccion, v: string) =>
    setF((x) => ({ ...x, direcciones: x.direcciones.map((d, j) => (j === i ? { ...d, [k]: v } : d)) }));

  const terminar = (c: Cliente, aviso: string) => {
    guardarCliente(c);
    avisar(aviso);
    p.alGuardar?.(c.id);
    p.cerrar();
  };

  const guardar = () => {
    const nombre = f.nombre.trim();
    const correo = f.correo.trim();
    if (!nombre) return avisar('Escribe el nombre del cliente');
    if (correo && !correoValido(correo)) return avisar('El correo no es válido');
    if (!f.dia !== !f.mes) return avisar('Para el cumpleaños elige día y mes');
    const valores: Cliente = {
      ...p.inicial,
      nombre,
      telefono: f.telefono.trim(),
      correo,
      cumpleanos: f.dia && f.mes ? `${f.mes}-${f.dia}` : null,
      notas: f.notas.trim(),
      direcciones: f.direcciones
        .map((d) => ({ ...d, etiqueta: d.etiqueta.trim(), texto: d.texto.trim(), referencias: d.referencias.trim() }))
        .filter((d) => d.texto),
    };
    const otro = !guardado && r ? buscarDuplicado(r, valores, valores.id) : null;
    if (otro) return setDuplicado({ ...otro, valores });
    terminar(valores, 'Cliente guardado');
  };

  if (duplicado) {
    const o = duplicado.cliente;
    return (
      <DialogoMismoCliente
        cerrar={() => setDuplicado(null)}
        alOtro={() => terminar(duplicado.valores, 'Cliente nuevo guardado')}
        alMismo={() => terminar(unirClientes(o, duplicado.valores), `Se unió al historial de ${o.nombre}`)}
      >
        <p>{`Ya existe ${o.nombre} con el mismo ${duplicado.por}.`}</p>
        <p className="nota">{[o.telefono, o.correo].filter(Boolean).join(' · ')}</p>
        <p className="nota">Si es la misma persona, sus datos se unen a su historial (no se duplica).</p>
      </DialogoMismoCliente>
    );
  }

  return (
    <>
      <Modal
        abierto
        cerrar={p.cerrar}
        titulo={guardado ? `🧑 ${textoDe(p.inicial.nombre)}` : '🧑 Nuevo cliente'}
        ancho="max-w-lg"
        pie={
          <>
            {guardado && (
              <button type="button" className="btn-peligro" onClick={() => setBorrar(true)}>
                Borrar
              </button>
            )}
            <button type="button" className="btn-p" onClick={guardar}>
              Guardar
            </button>
          </>
        }
      >
        <Campo etiqueta="Nombre">
          <input className="campo" autoFocus={!guardado} autoComplete="off" {...campo('nombre')} />
        </Campo>
        <div className="rejilla-campos">
          <Campo etiqueta="Teléfono">
            <input className="campo" type="tel" autoComplete="off" {...campo('telefono')} />
          </Campo>
          <Campo etiqueta="Correo">
            <input className="campo" type="email" autoComplete="off" {...campo('correo')} />
          </Campo>
        </div>
        <fieldset className={css.cumpleCliente}>
          <legend className="etiqueta">Cumpleaños</legend>
          <Campo etiqueta="Día">
            <select className="campo" value={f.dia} onChange={(e) => setF((x) => ({ ...x, dia: e.target.value }))}>
              <option value="">—</option>
              {Array.from({ length: 31 }, (_, i) => dos(i + 1)).map((d) => (
                <option key={d} value={d}>
                  {d}
                </option>
              ))}
            </select>
          </Campo>
          <Campo etiqueta="Mes">
            <select className="campo" value={f.mes} onChange={(e) => setF((x) => ({ ...x, mes: e.target.value }))}>
              <option value="">—</option>
              {MESES.map((m, i) => (
                <option key={m} value={dos(i + 1)}>
                  {m}
                </option>
              ))}
            </select>
          </Campo>
        </fieldset>
        <fieldset className={css.direccionesCliente}>
          <legend className="etiqueta">Direcciones</legend>
          {f.direcciones.map((d, i) => (
            <div key={d.id} className={css.direccionCliente}>
              <input
                className="campo"
                aria-label="Etiqueta"
                placeholder="Casa"
                value={d.etiqueta}
                onChange={(e) => direccion(i, 'etiqueta', e.target.value)}
              />
              <input
                className="campo"
                aria-label="Dirección"
                placeholder="Calle, número, colonia"
                value={d.texto}
                onChange={(e) => direccion(i, 'texto', e.target.value)}
              />
              <button
                type="button"
                className="btn-fantasma btn-chico"
                aria-label="Quitar dirección"
                onClick={() => setF((x) => ({ ...x, direcciones: x.direcciones.filter((_, j) => j !== i) }))}
              >
                ✕
              </button>
              <input
                className="campo"
                aria-label="Referencias"
                placeholder="Referencias (entre calles, color de la casa…)"
                value={d.referencias}
                onChange={(e) => direccion(i, 'referencias', e.target.value)}
              />
            </div>
          ))}
          <button
            type="button"
            className="btn-fantasma btn-chico"
            onClick={() =>
              setF((x) => ({
                ...x,
                direcciones: [...x.direcciones, { id: nuevoId(), etiqueta: '', texto: '', referencias: '' }],
              }))
            }
          >
            ＋ Dirección
          </button>
        </fieldset>
        <Campo etiqueta="Notas">
          <textarea className="campo" rows={2} placeholder="Alergias, mesa favorita, ocasiones…" {...campo('notas')} />
        </Campo>
      </Modal>
      <DialogoConfirmar
        abierto={borrar}
        titulo="¿Borrar los datos de este cliente?"
        mensaje="Se borran su contacto y direcciones (derecho del cliente). Sus reservaciones y consumos pasados se conservan solo con su nombre."
        textoSi="Sí, borrar"
        peligro
        alNo={() => setBorrar(false)}
        alSi={() => {
          eliminarCliente(p.inicial.id);
          avisar('Datos del cliente borrados');
          p.cerrar();
        }}
      />
    </>
  );
}

export const MAX_SUGERENCIAS = 6;

/** Customers whose name or phone contain the search, from 2 characters on. */
export function sugerencias(clientes: readonly Cliente[], busqueda: string): Cliente[] {
  if (busqueda.trim().length < 2) return [];
  const n = nombreNormal(busqueda);
  const d = digitos(busqueda);
  const salida: Cliente[] = [];
  for (const c of clientes) {
    if (nombreNormal(c.nombre).includes(n) || (d.length >= 3 && digitos(c.telefono).includes(d))) salida.push(c);
    if (salida.length === MAX_SUGERENCIAS) break;
  }
  return salida;
}

export function SelectorCliente(p: { valor: string | null; alElegir: (c: Cliente | null) => void; origen: Origen }) {
  const r = useRegistro(useShallow(soloClientes));
  const todos = useMemo(() => (r ? clientesDe(r) : []), [r]);
  const [busqueda, setBusqueda] = useState('');
  const [nuevo, setNuevo] = useState<Cliente | null>(null);
  const elegido = p.valor ? todos.find((c) => c.id === p.valor) : undefined;
  if (elegido) {
    return (
      <div className={`${css.selectorCliente} ${css.elegido}`}>
        <b>{elegido.nombre}</b>
        {elegido.telefono && <span className="nota">{elegido.telefono}</span>}
        <button type="button" className="btn-fantasma btn-chico" onClick={() => p.alElegir(null)}>
          Cambiar
        </button>
      </div>
    );
  }
  const lista = sugerencias(todos, busqueda);
  const abrirNuevo = () => {
    const t = busqueda.trim();
    setNuevo(nuevoCliente({ origen: p.origen, ...(/\d/.test(t) ? { telefono: t } : { nombre: t }) }));
  };
  return (
    <div className={css.selectorCliente}>
      <div className={css.filaSelector}>
        <input
          className="campo"
          placeholder="Buscar cliente por nombre o teléfono…"
          aria-label="Buscar cliente"
          value={busqueda}
          onChange={(e) => setBusqueda(e.target.value)}
        />
        <button type="button" className="btn-fantasma btn-chico" onClick={abrirNuevo}>
          ＋ Nuevo
        </button>
      </div>
      {lista.length > 0 && (
        <ul className={css.sugerenciasCliente} aria-label="Clientes">
          {lista.map((c) => (
            <li key={c.id}>
              <button
                type="button"
                className="btn-fantasma btn-chico"
                onClick={() => {
                  setBusqueda('');
                  p.alElegir(c);
                }}
              >
                {`${c.nombre} ${c.telefono}`.trim()}
              </button>
            </li>
          ))}
        </ul>
      )}
      {nuevo && (
        <EditorCliente
          inicial={nuevo}
          cerrar={() => setNuevo(null)}
          alGuardar={(id) => {
            const c = useRegistro.getState().r && clientesDe(useRegistro.getState().r!).find((x) => x.id === id);
            setBusqueda('');
            if (c) p.alElegir(c);
          }}
        />
      )}
    </div>
  );
}
