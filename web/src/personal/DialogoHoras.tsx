// A person's worked hours: by dates or by shifts, per day and each check-in and out, with a printable sheet.
import { useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { textoDe } from '../comun/numeros';
import { formatoHora } from '../comun/formatos';
import type { Registro } from '../registro/tipos';
import { avisar } from '../marco/avisos';
import { Modal } from '../marco/controles';
import { RangoFechas } from '../marco/RangoFechas';
import { imagenDeZona, pdfDeZona } from '../marco/zonas';
import { useRegistro } from '../sincro/registro';
import { entradaAbierta } from '../sincro/zonas';
import { fechaLocal } from '../piso/checador';
import type { Empleado } from './acciones';
import { FilaChips } from './chips';
import css from './personal.module.css';
import { archivoHoras, duracion, fechaCorta, jornadasDe, resumir, turnosDe, type Filtro } from './horas';

const haceDias = (n: number) => fechaLocal(new Date(Date.now() - n * 86_400_000).toISOString());

type Horas = Pick<Registro, 'ajustes' | 'turno' | 'jornadas' | 'checadas'>;

export function DialogoHoras(p: { empleado: Empleado; cerrar: () => void }) {
  // The worked hours, the check-ins, the open shift and the business name: a sale renders nothing.
  const r = useRegistro(
    useShallow((s): Horas | null =>
      s.r ? { ajustes: s.r.ajustes, turno: s.r.turno, jornadas: s.r.jornadas, checadas: s.r.checadas } : null,
    ),
  );
  return r ? <DialogoHorasDe r={r} {...p} /> : null;
}

function DialogoHorasDe(p: { empleado: Empleado; cerrar: () => void; r: Horas }) {
  const r = p.r;
  const [modo, setModo] = useState<'fechas' | 'turnos'>('fechas');
  const [desde, setDesde] = useState(() => haceDias(30));
  const [hasta, setHasta] = useState(() => haceDias(0));
  const [turnos, setTurnos] = useState<string[]>([]);
  const [generando, setGenerando] = useState(false);
  const hoja = useRef<HTMLDivElement>(null);
  const todas = useMemo(() => jornadasDe(r, p.empleado.id), [r, p.empleado.id]);
  const chips = useMemo(() => turnosDe(r, todas), [r, todas]);
  const filtro: Filtro = modo === 'fechas' ? { modo, desde, hasta } : { modo, turnos };
  const res = resumir(todas, filtro);
  const maximo = Math.max(1, ...res.dias.map((d) => d.minutos));
  const abierta = entradaAbierta(r, p.empleado.id);
  const periodo =
    filtro.modo === 'fechas'
      ? `Del ${fechaCorta(desde)} al ${fechaCorta(hasta)}`
      : `${turnos.length} turno(s) seleccionados`;

  const descargar = async (cual: 'imagen' | 'pdf') => {
    if (generando) return;
    setGenerando(true);
    const nombre = archivoHoras(p.empleado.nombre, filtro);
    const ok = cual === 'imagen' ? await imagenDeZona(hoja.current, nombre) : await pdfDeZona(hoja.current, nombre);
    setGenerando(false);
    avisar(ok ? (cual === 'pdf' ? '📄 PDF descargado' : '🖼️ Imagen descargada') : 'No se pudo generar la descarga');
  };
  const alternar = (id: string) => setTurnos((ts) => (ts.includes(id) ? ts.filter((t) => t !== id) : [...ts, id]));

  return (
    <Modal abierto cerrar={p.cerrar} ancho="max-w-lg" titulo={`⏰ Horas de ${p.empleado.nombre}`}>
      <FilaChips
        etiqueta="Modo"
        opciones={[
          { id: 'fechas', texto: '📅 Por fechas' },
          { id: 'turnos', texto: '🌙 Por turnos' },
        ]}
        elegida={(id) => id === modo}
        alElegir={(id) => setModo(id as 'fechas' | 'turnos')}
      />
      {modo === 'fechas' ? (
        <div className="fila-chips">
          <RangoFechas desde={desde} hasta={hasta} alDesde={setDesde} alHasta={setHasta} />
        </div>
      ) : (
        <>
          <span className="etiqueta">Elige los turnos</span>
          {chips.length ? (
            <FilaChips
              etiqueta="Elige los turnos"
              opciones={chips}
              elegida={(id) => turnos.includes(id)}
              alElegir={alternar}
            />
          ) : (
            <p className="nota">Todavía no hay turnos con horas registradas.</p>
          )}
        </>
      )}
      <section className="tarjeta" aria-label="Total del periodo">
        <span className="etiqueta">Total del periodo</span>
        <strong className="cifra-grande">{duracion(res.total)}</strong>
        <div className="nota">
          {res.jornadas.length} jornada(s) · {res.dias.length} día(s) trabajados
        </div>
        {abierta && (
          <div className="nota">
            ● Ahora mismo tiene un turno laboral en curso (entró {formatoHora(textoDe(abierta.hora))})
          </div>
        )}
      </section>
      {res.dias.length > 0 && (
        <section aria-label="Por día">
          <span className="etiqueta">Por día</span>
          {res.dias.map((d) => (
            <div key={d.fecha} className="fila-turno">
              <span>{fechaCorta(d.fecha)}</span>
              <span className={css.barraHorasFondo}>
                <span
                  className={css.barraHoras}
                  style={{ display: 'block', width: `${Math.round((d.minutos / maximo) * 100)}%` }}
                />
              </span>
              <span>{duracion(d.minutos)}</span>
            </div>
          ))}
        </section>
      )}
      <section aria-label="Cada entrada y salida">
        <span className="etiqueta">Cada entrada y salida</span>
        {res.jornadas.length ? (
          res.jornadas.map((j) => (
            <div key={j.id} className="fila-turno">
              <span>
                🌅 {formatoHora(j.entrada)} → 🌙 {formatoHora(j.salida)}
              </span>
              <span className="nota">{fechaCorta(j.fecha)}</span>
              <span>{duracion(j.minutos)}</span>
              {j.cerradaAuto && (
                <span className="chip" title="Se cerró sola al cerrar el turno">
                  auto
                </span>
              )}
            </div>
          ))
        ) : (
          <p className="nota">Sin jornadas registradas en este filtro.</p>
        )}
      </section>
      <div className="fila-chips">
        <button type="button" className="btn-s" disabled={generando} onClick={() => void descargar('imagen')}>
          {generando ? 'Generando…' : '🖼️ Imagen'}
        </button>
        <button type="button" className="btn-s" disabled={generando} onClick={() => void descargar('pdf')}>
          {generando ? 'Generando…' : '📄 PDF'}
        </button>
      </div>
      <p className="nota">Las horas se guardan para siempre; el historial del checador se reinicia en cada turno.</p>
      <div className={css.hojaFuera} aria-hidden="true">
        <div ref={hoja} style={{ width: 420, padding: 16, background: '#fff', color: '#000', fontFamily: 'monospace' }}>
          <div style={{ textAlign: 'center', fontWeight: 700 }}>
            {textoDe((r.ajustes.negocio as { nombreComercial?: unknown } | undefined)?.nombreComercial)}
          </div>
          <div style={{ textAlign: 'center' }}>— HORAS TRABAJADAS —</div>
          <div>{p.empleado.nombre}</div>
          <div>{periodo}</div>
          <hr />
          <div>TOTAL {duracion(res.total)}</div>
          <div>Jornadas {res.jornadas.length}</div>
          <div>Días trabajados {res.dias.length}</div>
          {res.dias.length > 0 && (
            <>
              <hr />
              <div>POR DÍA</div>
              {res.dias.map((d) => (
                <div key={d.fecha}>
                  {fechaCorta(d.fecha)} {duracion(d.minutos)}
                </div>
              ))}
            </>
          )}
          {res.jornadas.length > 0 && (
            <>
              <hr />
              <div>DETALLE</div>
              {res.jornadas.map((j) => (
                <div key={j.id}>
                  {fechaCorta(j.fecha)} {formatoHora(j.entrada)}-{formatoHora(j.salida)} {duracion(j.minutos)}
                </div>
              ))}
            </>
          )}
        </div>
      </div>
    </Modal>
  );
}
