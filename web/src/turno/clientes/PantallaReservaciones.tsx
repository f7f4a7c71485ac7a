// The reservation book (Administración's tab, and compact in the dining room) and its editor.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { ahoraIso, nuevoId } from '../../comun/ids';
import { sha256Hex } from '../../comun/cripto';
import { textoDe } from '../../comun/numeros';
import { avisar } from '../../marco/avisos';
import { Campo } from '../../marco/Campo';
import { Modal } from '../../marco/controles';
import { cambiarAjustes } from '../../ajustes/acciones';
import { ajuste } from '../../registro/ajustes';
import { funcionActiva } from '../../registro/funciones';
import { lista } from '../../registro/tablas';
import { useRegistro, useSesion } from '../../sincro/registro';
import { claveCancelacion } from '../mensajeria/correo';
import { fechaLocal } from '../cortes';
import { abrirMesaDeReservacion, guardarCliente, guardarReservacion } from './acciones';
import { enviarConfirmacion } from './correo';
import { DialogoMismoCliente, SelectorCliente } from './EditorCliente';
import {
  buscarDuplicado,
  correoValido,
  fechaHoraValidas,
  nuevoCliente,
  personasDe,
  reservacionesDe,
  unirClientes,
  type Cliente,
  type Reservacion,
} from './modelo';
import css from './clientes.module.css';

const HORAS = [1, 2, 3, 4, 6, 12, 24];
const ESTADOS: Record<string, string> = {
  confirmada: 'Confirmada',
  llego: 'Llegó',
  'no-llego': 'No llegó',
  cancelada: 'Cancelada',
};

const porDe = () => textoDe(useSesion.getState().empleado?.nombre).trim() || '—';

function masDias(fecha: string, n: number): string {
  const [a, m, d] = fecha.split('-').map(Number);
  return fechaLocal(new Date(a!, m! - 1, d! + n, 12).toISOString());
}

export function nuevaReservacion(fecha: string): Reservacion {
  return {
    id: 'res-' + nuevoId(),
    clienteId: null,
    nombre: '',
    personas: 2,
    fecha,
    hora: '20:00',
    seccionId: null,
    mesaId: null,
    telefono: '',
    correo: '',
    notas: '',
    estado: 'confirmada',
    creada: ahoraIso(),
    por: porDe(),
    avisos: { confirmacion: null, recordatorio: null },
  };
}

const porHora = (a: Reservacion, b: Reservacion) => textoDe(a.hora).localeCompare(textoDe(b.hora));

export function PantallaReservaciones(p: { alAbrirMesa?: (mesaId: string) => void; compacta?: boolean }) {
  // The book's reservations, its reminder setting, and the zones and tables they name: a sale renders nothing.
  const r = useRegistro(
    useShallow((s) =>
      s.r
        ? { reservaciones: s.r.reservaciones, ajustes: s.r.ajustes, secciones: s.r.secciones, mesas: s.r.mesas }
        : null,
    ),
  );
  const hoy = fechaLocal(new Date().toISOString());
  const [dia, setDia] = useState(hoy);
  const [semana, setSemana] = useState(false);
  const [editando, setEditando] = useState<Reservacion | null>(null);
  if (!r) return null;
  const dias = semana ? Array.from({ length: 7 }, (_, i) => masDias(dia, i)) : [dia];
  const todas = reservacionesDe(r);
  const porDia = dias.map((d) => ({ d, lista: todas.filter((x) => x.fecha === d).sort(porHora) }));
  const vivas = porDia.flatMap((x) => x.lista).filter((x) => x.estado !== 'cancelada');
  const personas = vivas.reduce((s, x) => s + (Number(x.personas) || 0), 0);
  const horas = Number((ajuste(r.ajustes, 'reservas') as { recordatorioHoras?: unknown }).recordatorioHoras) || 3;
  const secciones = lista(r, 'secciones');
  const mesas = lista(r, 'mesas');

  const llego = (x: Reservacion) => {
    const mesaId = abrirMesaDeReservacion(x.id, porDe());
    if (!mesaId) return;
    avisar(`Mesa abierta para ${x.nombre}`);
    p.alAbrirMesa?.(mesaId);
  };

  return (
    <section className={p.compacta ? 'libro-reservas compacto' : 'libro-reservas'}>
      <div className={p.compacta ? css.barraReservas : `${css.barraReservas} tarjeta`}>
        <button
          type="button"
          className="btn-fantasma btn-chico"
          aria-label="Anterior"
          onClick={() => setDia(masDias(dia, semana ? -7 : -1))}
        >
          ‹
        </button>
        <input
          className="campo"
          type="date"
          aria-label="Fecha"
          value={dia}
          onChange={(e) => e.target.value && setDia(e.target.value)}
        />
        <button
          type="button"
          className="btn-fantasma btn-chico"
          aria-label="Siguiente"
          onClick={() => setDia(masDias(dia, semana ? 7 : 1))}
        >
          ›
        </button>
        {dia !== hoy && (
          <button type="button" className="btn-fantasma btn-chico" onClick={() => setDia(hoy)}>
            Hoy
          </button>
        )}
        <div className={css.chipsVista} role="group">
          <button type="button" className="chip" aria-pressed={!semana} onClick={() => setSemana(false)}>
            Día
          </button>
          <button type="button" className="chip" aria-pressed={semana} onClick={() => setSemana(true)}>
            Semana
          </button>
        </div>
        <span className="nota">{`${vivas.length} reservación(es) · ${personas} personas`}</span>
        <button type="button" className="btn-p" onClick={() => setEditando(nuevaReservacion(dia))}>
          ＋ Reservación
        </button>
      </div>
      {!p.compacta && (
        <p className={`nota ${css.recordatorioReservas}`}>
          <label>
            🔔 Recordatorio por correo{' '}
            <select
              className="campo"
              aria-label="Horas antes"
              value={horas}
              onChange={(e) => {
                const v = Number(e.target.value);
                cambiarAjustes((a) => {
                  a.reservas = { ...(a.reservas as object), recordatorioHoras: v };
                });
              }}
            >
              {HORAS.map((h) => (
                <option key={h} value={h}>{`${h} h`}</option>
              ))}
            </select>
          </label>{' '}
          antes, con opción de cancelar desde el correo. Lo manda la caja principal (encendida y con internet).
        </p>
      )}
      {!semana && porDia[0]!.lista.length === 0 ? (
        <div className={css.vacioReservas}>
          <span aria-hidden="true">📅</span>
          <p>{dia === hoy ? 'Sin reservaciones para hoy' : 'Sin reservaciones este día'}</p>
        </div>
      ) : (
        porDia
          .filter((x) => x.lista.length > 0)
          .map(({ d, lista: deDia }) => (
            <div key={d} className="dia-reservas">
              {semana && (
                <h3>
                  {new Date(`${d}T12:00`).toLocaleDateString('es-MX', {
                    weekday: 'long',
                    day: 'numeric',
                    month: 'long',
                  })}
                </h3>
              )}
              {deDia.map((x) => {
                const seccion = secciones.find((s) => s.id === x.seccionId);
                const mesa = mesas.find((m) => m.id === x.mesaId);
                const lugar = [
                  seccion ? textoDe(seccion.nombre) : '',
                  mesa ? `mesa ${textoDe(mesa.nombre)}` : '',
                  textoDe(x.telefono),
                ]
                  .filter(Boolean)
                  .join(' · ');
                const avisos = x.avisos ?? { confirmacion: null, recordatorio: null };
                const correo = avisos.confirmacion
                  ? '✉️ confirmación enviada'
                  : textoDe(x.correo)
                    ? '✉️ confirmación pendiente'
                    : 'sin correo';
                return (
                  <article
                    key={x.id}
                    className={`tarjeta ${css.tarjetaReserva}`}
                    data-estado={x.estado}
                    aria-label={textoDe(x.nombre)}
                  >
                    <div className={css.cabezaReserva}>
                      <b>{textoDe(x.hora) || '—'}</b>
                      <span>{`👥 ${textoDe(String(x.personas ?? ''))}`}</span>
                      <b>{textoDe(x.nombre)}</b>
                      <span className={`chip ${css.chipReserva}`} data-estado={x.estado}>
                        {ESTADOS[String(x.estado)] ?? textoDe(x.estado)}
                      </span>
                    </div>
                    <p className="nota">{lugar || 'sin área'}</p>
                    {textoDe(x.notas) && <p className="nota">{`📝 ${x.notas}`}</p>}
                    <p className="nota">{correo + (avisos.recordatorio ? ' · 🔔 recordatorio enviado' : '')}</p>
                    {x.estado === 'confirmada' && (
                      <div className={css.accionesReserva}>
                        {x.fecha === hoy && (
                          <button type="button" className="btn-p btn-chico" onClick={() => llego(x)}>
                            ✅ Llegó · abrir mesa
                          </button>
                        )}
                        <button type="button" className="btn-fantasma btn-chico" onClick={() => setEditando(x)}>
                          Editar
                        </button>
                        <button
                          type="button"
                          className="btn-fantasma btn-chico"
                          onClick={() => guardarReservacion({ ...x, estado: 'no-llego' })}
                        >
                          No llegó
                        </button>
                        <button
                          type="button"
                          className="btn-fantasma btn-chico"
                          onClick={() => guardarReservacion({ ...x, estado: 'cancelada' })}
                        >
                          Cancelar
                        </button>
                      </div>
                    )}
                  </article>
                );
              })}
            </div>
          ))
      )}
      {editando && <EditorReservacion inicial={editando} cerrar={() => setEditando(null)} />}
    </section>
  );
}

export function EditorReservacion(p: { inicial: Reservacion; cerrar: () => void }) {
  // As the book, with the customers a new name is checked against.
  const r = useRegistro(
    useShallow((s) =>
      s.r
        ? {
            reservaciones: s.r.reservaciones,
            ajustes: s.r.ajustes,
            secciones: s.r.secciones,
            mesas: s.r.mesas,
            clientes: s.r.clientes,
          }
        : null,
    ),
  );
  const nueva = !(r && reservacionesDe(r).some((x) => x.id === p.inicial.id));
  const [f, setF] = useState({ ...p.inicial, personas: String(p.inicial.personas) as unknown as string });
  const [duplicado, setDuplicado] = useState<{ cliente: Cliente; por: string; res: Reservacion } | null>(null);
  if (!r) return null;
  const conClientes = funcionActiva(r, 'clientes');
  const set = (cambios: Partial<typeof f>) => setF((x) => ({ ...x, ...cambios }));
  const campo = (k: 'nombre' | 'telefono' | 'correo' | 'notas' | 'hora' | 'fecha' | 'personas') => ({
    value: textoDe(f[k]),
    onChange: (e: { target: { value: string } }) => set({ [k]: e.target.value }),
  });
  const secciones = lista(r, 'secciones');
  const mesas = lista(r, 'mesas').filter(
    (m) => m.guardada !== false && !m.especial && (!f.seccionId || m.seccionId === f.seccionId),
  );

  const terminar = async (res: Reservacion) => {
    const clave = nueva ? claveCancelacion() : '';
    const lista2 = nueva ? { ...res, clavesCancelar: [await sha256Hex(clave)] } : res;
    guardarReservacion(lista2);
    p.cerrar();
    if (nueva && lista2.correo) {
      const ok = await enviarConfirmacion(lista2, clave);
      avisar(
        ok
          ? `Reservación registrada · confirmación enviada a ${lista2.correo}`
          : 'Reservación registrada (no se pudo mandar la confirmación)',
      );
    } else avisar(nueva ? 'Reservación registrada' : 'Reservación actualizada');
  };

  const ligar = (res: Reservacion, cliente: Cliente) => {
    guardarCliente(cliente);
    void terminar({ ...res, clienteId: cliente.id });
  };
  const clienteNuevo = (res: Reservacion) =>
    nuevoCliente({ nombre: res.nombre, telefono: res.telefono, correo: res.correo, origen: 'reservacion' });

  const guardar = () => {
    const res: Reservacion = {
      ...f,
      nombre: textoDe(f.nombre).trim(),
      telefono: textoDe(f.telefono).trim(),
      correo: textoDe(f.correo).trim(),
      personas: personasDe(f.personas),
    };
    if (!res.nombre) return avisar('¿A nombre de quién?');
    if (!fechaHoraValidas(res.fecha, res.hora)) return avisar('Revisa la fecha y la hora');
    if (res.correo && !correoValido(res.correo)) return avisar('El correo no es válido');
    if (nueva && conClientes && !res.clienteId) {
      const otro = buscarDuplicado(r, res);
      if (otro) return setDuplicado({ ...otro, res });
      return ligar(res, clienteNuevo(res));
    }
    void terminar(res);
  };

  if (duplicado) {
    const o = duplicado.cliente;
    const contacto = [o.telefono, o.correo].filter(Boolean).join(' · ');
    return (
      <DialogoMismoCliente
        cerrar={() => setDuplicado(null)}
        alOtro={() => ligar(duplicado.res, clienteNuevo(duplicado.res))}
        alMismo={() =>
          ligar(duplicado.res, unirClientes(o, { telefono: duplicado.res.telefono, correo: duplicado.res.correo }))
        }
      >
        <p>{`Ya existe ${o.nombre} con el mismo ${duplicado.por} (${contacto}).`}</p>
        <p className="nota">Si es la misma persona, la reservación se suma a su historial.</p>
      </DialogoMismoCliente>
    );
  }

  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      titulo={nueva ? '📅 Nueva reservación' : `📅 ${textoDe(p.inicial.nombre)}`}
      ancho="max-w-lg"
      pie={
        <button type="button" className="btn-p" onClick={guardar}>
          {nueva ? 'Registrar' : 'Guardar cambios'}
        </button>
      }
    >
      {nueva && conClientes && (
        <div className="etiqueta">
          Cliente
          <SelectorCliente
            valor={f.clienteId}
            origen="reservacion"
            alElegir={(c) =>
              c
                ? set({
                    clienteId: c.id,
                    nombre: c.nombre,
                    telefono: c.telefono || textoDe(f.telefono),
                    correo: c.correo || textoDe(f.correo),
                  })
                : set({ clienteId: null })
            }
          />
        </div>
      )}
      <Campo etiqueta="A nombre de">
        <input className="campo" autoComplete="off" {...campo('nombre')} />
      </Campo>
      <div className="rejilla-campos">
        <Campo etiqueta="Teléfono">
          <input className="campo" type="tel" autoComplete="off" {...campo('telefono')} />
        </Campo>
        <Campo etiqueta="Correo (confirmación)">
          <input className="campo" type="email" autoComplete="off" {...campo('correo')} />
        </Campo>
      </div>
      <div className="rejilla-campos">
        <Campo etiqueta="Personas">
          <input className="campo" type="number" min={1} max={200} {...campo('personas')} />
        </Campo>
        <Campo etiqueta="Hora">
          <input className="campo" type="time" {...campo('hora')} />
        </Campo>
        <Campo etiqueta="Fecha">
          <input className="campo" type="date" {...campo('fecha')} />
        </Campo>
      </div>
      <div className="rejilla-campos">
        <Campo etiqueta="Área">
          <select
            className="campo"
            value={f.seccionId ?? ''}
            onChange={(e) => set({ seccionId: e.target.value || null, mesaId: null })}
          >
            <option value="">Cualquiera</option>
            {secciones.map((s) => (
              <option key={s.id} value={s.id}>
                {textoDe(s.nombre)}
              </option>
            ))}
          </select>
        </Campo>
        <Campo etiqueta="Mesa (opcional)">
          <select className="campo" value={f.mesaId ?? ''} onChange={(e) => set({ mesaId: e.target.value || null })}>
            <option value="">Sin asignar</option>
            {mesas.map((m) => (
              <option key={m.id} value={m.id}>
                {textoDe(m.nombre)}
              </option>
            ))}
          </select>
        </Campo>
      </div>
      {textoDe(f.correo).trim() && (
        <Campo etiqueta="Idioma del correo">
          <select className="campo" value={f.idioma ?? 'es'} onChange={(e) => set({ idioma: e.target.value })}>
            <option value="es">Español</option>
            <option value="en">English</option>
            <option value="fr">Français</option>
          </select>
        </Campo>
      )}
      <Campo etiqueta="Notas">
        <textarea className="campo" rows={2} placeholder="Cumpleaños, silla para bebé, alergias…" {...campo('notas')} />
      </Campo>
    </Modal>
  );
}
