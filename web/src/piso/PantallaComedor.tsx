// The dining room: open tables as cards or on the map, placing tables, and the service bar.
import { useCallback, useContext, useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero } from '../comun/formatos';
import { textoDe } from '../comun/numeros';
import { acciones } from '../acciones/acciones';
import { avisar } from '../marco/avisos';
import { EncabezadoPantalla, Modal } from '../marco/controles';
import { funcionActiva } from '../registro/funciones';
import { lista } from '../registro/tablas';
import type { Documento, Mesa, Registro } from '../registro/tipos';
import { ir, salir, useRegistro, useSesion } from '../sincro/registro';
import { fechaLocal } from './checador';
import { DialogoAbrirMesa } from './DialogoAbrirMesa';
import { ElegirCuentaAbierta } from './ElegirCuentaAbierta';
import { ListaMesas } from './ListaMesas';
import { lugarDe, medidasMapa, type Lugar } from './mapa';
import { MapaMesas, type InfoMesa } from './MapaMesas';
import { ClientesContexto, iniciarVentaRapida, NuevoDomicilio, PanelPendientes } from './montajes';
import { DialogoDeAccion, type DialogoServicio } from './Pendiente';
import { ACCIONES_CUENTA, cuentasTexto, indicesDe, resumenMesas, type ResumenMesa, type TipoAccion } from './resumen';
import css from './piso.module.css';

const NINGUNA: never[] = [];
export const SOLO_QUIEN_ABRIO = 'Solo quien abrió la mesa puede moverla';

/** The owner and anyone with the admin zone move any table; others only the tables they opened. */
export function puedeMoverMesa(empleado: Documento | null, mesa: Mesa): boolean {
  if (!empleado) return false;
  if (empleado.esDueno === true || (Array.isArray(empleado.zonas) && empleado.zonas.includes('admin'))) return true;
  return !!mesa.abiertaPor && mesa.abiertaPor === textoDe(empleado.nombre);
}

const VACIO = new Map<string, ResumenMesa>();

// Only the tables and rows the dining room draws: a change elsewhere (a closed table's account,
// another screen's list) leaves every piece the same and so renders nothing.
function delComedor(r: Registro) {
  return {
    mesas: lista(r, 'mesas'),
    secciones: lista(r, 'secciones'),
    ajustes: r.ajustes,
    turno: r.turno,
    reservaciones: r.reservaciones,
    resumen: resumenMesas(r),
    servicioRapido: funcionActiva(r, 'servicioRapido'),
    domicilio: funcionActiva(r, 'domicilio'),
    conReservaciones: funcionActiva(r, 'reservaciones'),
  };
}

export function PantallaComedor() {
  const r = useRegistro(useShallow((s) => (s.r ? delComedor(s.r) : null)));
  const empleado = useSesion((s) => s.empleado);
  const [vista, setVista] = useState<'lista' | 'mapa'>('lista');
  const [piso, setPiso] = useState(1);
  const [colocando, setColocando] = useState<string | null>(null);
  const [eligiendoMesa, setEligiendoMesa] = useState(false);
  const [abriendo, setAbriendo] = useState(false);
  const [reservas, setReservas] = useState(false);
  const { Reservaciones } = useContext(ClientesContexto);
  const [eligiendo, setEligiendo] = useState<{ titulo: string; etiqueta: string; tipo: TipoAccion } | null>(null);
  const [dialogo, setDialogo] = useState<DialogoServicio | null>(null);
  const [domicilio, setDomicilio] = useState(false);

  const mesas = r?.mesas ?? NINGUNA;
  const secciones = r?.secciones ?? NINGUNA;
  const resumen = r?.resumen ?? VACIO;
  const abiertas = useMemo(() => mesas.filter((m) => resumen.has(m.id)), [mesas, resumen]);
  const medidas = medidasMapa(r?.ajustes);
  const mapaActivo = r?.ajustes.mapaActivo === true;
  const enMapa = mapaActivo && vista === 'mapa';

  const irAMesa = useCallback((id: string) => ir({ n: 'mesa', mesaId: id }), []);
  const puedeMover = useCallback((m: Mesa) => puedeMoverMesa(useSesion.getState().empleado, m), []);
  const infoMesa = useCallback(
    (id: string): InfoMesa => {
      const s = resumen.get(id);
      return s
        ? { abierta: true, texto: `${cuentasTexto(s.cuentas)} · ${formatoDinero(s.total)}` }
        : { abierta: false, texto: 'Cerrada' };
    },
    [resumen],
  );
  const visibles = useMemo(
    () => [...abiertas.map((m) => m.id), ...(colocando ? [colocando] : [])],
    [abiertas, colocando],
  );

  const colocar = (mesaId: string, lugar: Lugar | null) => {
    const mesa = lista(useRegistro.getState().r!, 'mesas').find((m) => m.id === mesaId);
    if (!mesa || !puedeMoverMesa(useSesion.getState().empleado, mesa)) return avisar(SOLO_QUIEN_ABRIO);
    acciones.ponerPosMesa(mesaId, lugar);
    if (lugar) {
      setColocando(null);
      avisar(`Mesa ${mesa.nombre} colocada`);
    }
  };

  const conTurno = (f: () => void) => () => (useRegistro.getState().r?.turno ? f() : avisar('Primero abre el turno'));

  const accionDeBarra = (a: (typeof ACCIONES_CUENTA)[number]) => {
    const todas = indicesDe(useRegistro.getState().r!).abiertas;
    const titulo = `${a.icono} ${a.etiqueta}`;
    if (todas.length === 0) return avisar('No hay cuentas abiertas');
    if (todas.length === 1) return setDialogo({ titulo, cuenta: todas[0], tipo: a.tipo });
    setEligiendo({ titulo, etiqueta: a.etiqueta, tipo: a.tipo });
  };

  if (!r) return null;
  const hoy = fechaLocal(new Date().toISOString());
  const reservasHoy = (r.reservaciones ?? []).filter((x) => x?.fecha === hoy && x.estado === 'confirmada').length;
  const sinLugar = abiertas.filter((m) => !m.especial && !lugarDe(m, medidas));

  return (
    <main className="pantalla-piso">
      <EncabezadoPantalla
        titulo="Comedor"
        sub={`${textoDe(empleado?.nombre) || '—'} · las mesas aparecen conforme se abren`}
        alAtras={() => void salir()}
        derecha={
          <>
            {!r.turno && <span className="chip">Sin turno</span>}
            {mapaActivo && (
              <span className="interruptor-vista" role="group" aria-label="Vista">
                <button
                  type="button"
                  data-activo={!enMapa ? '1' : undefined}
                  aria-pressed={!enMapa}
                  onClick={() => setVista('lista')}
                >
                  ☰ Lista
                </button>
                <button
                  type="button"
                  data-activo={enMapa ? '1' : undefined}
                  aria-pressed={enMapa}
                  onClick={() => setVista('mapa')}
                >
                  🗺️ Mapa
                </button>
              </span>
            )}
          </>
        }
      />
      <div className="lienzo">
        {!r.turno && (
          <div className="tarjeta aviso-turno">⛔ No hay turno abierto. Se abre en Administración → Turno y Caja.</div>
        )}
        {enMapa ? (
          <div className="pila">
            <MapaMesas
              mesasVisibles={visibles}
              colocando={colocando}
              alColocar={colocar}
              alTocarMesa={(id) => !colocando && ir({ n: 'mesa', mesaId: id })}
              infoMesa={infoMesa}
              piso={piso}
              alCambiarPiso={setPiso}
              arrastrable
              puedeMover={puedeMover}
            />
            <div className="fila-botones">
              {colocando ? (
                <button type="button" className="btn-p" onClick={() => setColocando(null)}>
                  Listo, dejar de acomodar
                </button>
              ) : (
                <button type="button" className="btn-fantasma" onClick={() => setEligiendoMesa(true)}>
                  📍 Acomodar / mover una mesa
                </button>
              )}
            </div>
            {sinLugar.length > 0 && (
              <p className="nota">{`Sin lugar en el mapa: ${sinLugar.map((m) => m.nombre).join(', ')}`}</p>
            )}
          </div>
        ) : (
          <ListaMesas
            mesas={abiertas}
            resumen={resumen}
            secciones={secciones}
            seccionesActivas={r.ajustes.seccionesActivas === true}
            pisos={medidas.pisos}
            piso={piso}
            alCambiarPiso={setPiso}
            alTocar={irAMesa}
          />
        )}
      </div>

      <nav className={css.barraServicio} aria-label="Servicio">
        <button type="button" className="btn-p" onClick={conTurno(() => setAbriendo(true))}>
          ＋ Abrir mesa
        </button>
        {r.servicioRapido && (
          <button type="button" className="btn-s" onClick={iniciarVentaRapida}>
            🧾 Venta rápida
          </button>
        )}
        {r.domicilio && (
          <button type="button" className="btn-s" onClick={conTurno(() => setDomicilio(true))}>
            🛵 Domicilio
          </button>
        )}
        {r.conReservaciones && (
          <button
            type="button"
            className="btn-fantasma"
            onClick={() => (Reservaciones ? setReservas(true) : setDialogo({ titulo: '📅 Reservaciones' }))}
          >
            {`📅 Reservaciones${reservasHoy ? ` · ${reservasHoy}` : ''}`}
          </button>
        )}
        {ACCIONES_CUENTA.map((a) => (
          <button key={a.tipo} type="button" className="btn-fantasma" onClick={() => accionDeBarra(a)}>
            {`${a.icono} ${a.etiqueta}`}
          </button>
        ))}
      </nav>

      <PanelPendientes />

      {eligiendoMesa && (
        <Modal abierto cerrar={() => setEligiendoMesa(false)} titulo="¿Qué mesa quieres acomodar?">
          {abiertas.length === 0 ? (
            <p className="nota">No hay mesas abiertas.</p>
          ) : (
            <div className="fila-chips">
              {abiertas.map((m) => {
                const libre = puedeMoverMesa(empleado, m);
                return (
                  <button
                    key={m.id}
                    type="button"
                    className="chip"
                    disabled={!libre}
                    onClick={() => {
                      setEligiendoMesa(false);
                      setColocando(m.id);
                    }}
                  >
                    {`🪑 ${m.nombre}${libre ? '' : ' 🔒'}`}
                  </button>
                );
              })}
            </div>
          )}
          <p className="nota">Solo quien abrió la mesa (o administración) puede moverla de lugar.</p>
        </Modal>
      )}
      {abriendo && (
        <DialogoAbrirMesa
          cerrar={() => setAbriendo(false)}
          alAbierta={(id) => {
            setAbriendo(false);
            if (mapaActivo) {
              setVista('mapa');
              setColocando(id);
            } else ir({ n: 'mesa', mesaId: id });
          }}
        />
      )}
      {eligiendo && (
        <ElegirCuentaAbierta
          titulo={`${eligiendo.etiqueta}: ¿a cuál cuenta?`}
          cerrar={() => setEligiendo(null)}
          alElegir={(c) => {
            setDialogo({ titulo: eligiendo.titulo, cuenta: c, tipo: eligiendo.tipo });
            setEligiendo(null);
          }}
        />
      )}
      {domicilio && (
        <NuevoDomicilio
          cerrar={() => setDomicilio(false)}
          alAbrir={(mesaId, cuentaId) => {
            setDomicilio(false);
            ir({ n: 'selector', mesaId, cuentaId });
          }}
        />
      )}
      {dialogo && <DialogoDeAccion dialogo={dialogo} cerrar={() => setDialogo(null)} />}
      {reservas && Reservaciones && (
        <Modal abierto cerrar={() => setReservas(false)} titulo="📅 Reservaciones" ancho="max-w-2xl">
          <Reservaciones
            compacta
            alAbrirMesa={(mesaId) => {
              setReservas(false);
              ir({ n: 'mesa', mesaId });
            }}
          />
        </Modal>
      )}
    </main>
  );
}
