// The export card: which information, which period, which format. One export at a time.
import { useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { Modal } from '../marco/controles';
import { avisar } from '../marco/avisos';
import { useRegistro } from '../sincro/registro';
import {
  exportarCsv,
  exportarExcel,
  exportarRespaldo,
  filasPorTabla,
  rangoDePeriodo,
  tablasExportacion,
  TIPOS_EXPORTACION,
  type Rango,
  type Tablas,
  type TipoExportacion,
} from './exportar';
import css from './ajustes.module.css';

const PERIODOS = [
  ['hoy', 'Hoy'],
  ['semana', 'Esta semana'],
  ['mes', 'Este mes'],
  ['anio', 'Este año'],
  ['todo', 'Todo'],
  ['personalizado', 'Personalizado'],
] as const;
type Periodo = (typeof PERIODOS)[number][0];
type Formato = 'xlsx' | 'csv' | 'json';
const FILAS_VISTA = 30;

function VistaPrevia(p: { tablas: Tablas; cerrar: () => void }) {
  return (
    <Modal abierto cerrar={p.cerrar} titulo="Vista previa" ancho="max-w-4xl">
      {Object.entries(p.tablas).map(([nombre, filas]) => {
        const columnas = filas.length ? Object.keys(filas[0]!) : ['(vacío)'];
        return (
          <section key={nombre} className={css.vistaExportar} aria-label={nombre}>
            <h3>
              <span>{nombre}</span> · {filas.length}
            </h3>
            <div className={css.tablaDesliza}>
              <table>
                <thead>
                  <tr>
                    {columnas.map((c) => (
                      <th key={c}>{c}</th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {filas.slice(0, FILAS_VISTA).map((f, i) => (
                    <tr key={i}>
                      {columnas.map((c) => (
                        <td key={c}>{f[c] ?? ''}</td>
                      ))}
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          </section>
        );
      })}
    </Modal>
  );
}

export function ExportarDatos(p: { compacto?: boolean }) {
  // The lists it counts: an "ops" event about tables or accounts leaves the card alone. Whole tables
  // wait for the preview or an export, which read the register as it is then.
  const t = useRegistro(
    useShallow((s) =>
      s.r
        ? {
            cortes: s.r.cortes,
            gastos: s.r.gastos,
            compras: s.r.compras,
            jornadas: s.r.jornadas,
            productos: s.r.productos,
            insumos: s.r.insumos,
            facturas: s.r.facturas,
          }
        : null,
    ),
  );
  const [tipos, setTipos] = useState<TipoExportacion[]>(['cortes', 'productos']);
  const [periodo, setPeriodo] = useState<Periodo>('mes');
  const [propio, setPropio] = useState<Rango>(() => rangoDePeriodo('mes'));
  const [vista, setVista] = useState<Tablas | null>(null);
  const [trabajando, setTrabajando] = useState(false);
  const ocupado = useRef(false);
  const rango = periodo === 'personalizado' ? propio : rangoDePeriodo(periodo);
  const claveTipos = tipos.join(',');
  // Counting rows only, and only again when a list it counts changed.
  const resumen = useMemo(
    () => (t ? filasPorTabla(t, tipos, rango) : []),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- keyed on the chosen kinds and the dates, not their arrays
    [t, claveTipos, rango.desde, rango.hasta],
  );
  if (!t) return null;

  const alternar = (t: TipoExportacion) =>
    setTipos((ts) =>
      ts.includes(t)
        ? ts.filter((x) => x !== t)
        : TIPOS_EXPORTACION.map((x) => x.id).filter((x) => x === t || ts.includes(x)),
    );

  const exportar = async (formato: Formato) => {
    if (ocupado.current) return;
    const registro = useRegistro.getState().r;
    if (!registro) return;
    const conTablas = tipos.some((t) => t !== 'respaldo');
    const soloRespaldo = formato === 'json' || (tipos.includes('respaldo') && !conTablas);
    if (!soloRespaldo && !conTablas) return avisar('Elige qué exportar');
    ocupado.current = true;
    setTrabajando(true);
    try {
      let ruta: string | null;
      if (soloRespaldo) ruta = await exportarRespaldo(registro);
      else {
        ruta =
          formato === 'xlsx' ? await exportarExcel(registro, tipos, rango) : await exportarCsv(registro, tipos, rango);
        if (tipos.includes('respaldo')) await exportarRespaldo(registro);
      }
      avisar(ruta ? `📤 Guardado en ${ruta}` : '📤 Exportación descargada');
    } catch {
      avisar('No se pudo exportar');
    } finally {
      ocupado.current = false;
      setTrabajando(false);
    }
  };

  const contenido = (
    <>
      <h2>📤 Exportar a selección</h2>
      <p className="nota">
        Elige qué información, de qué periodo y en qué formato. En la caja principal el archivo se guarda en su carpeta
        de exportaciones; en los demás aparatos se descarga.
      </p>
      <div className="campo-ajuste" role="group" aria-label="Qué exportar">
        <span>Qué exportar</span>
        <div className="opciones-ajuste">
          {TIPOS_EXPORTACION.map((t) => (
            <button
              key={t.id}
              type="button"
              className="chip"
              title={t.nota}
              aria-pressed={tipos.includes(t.id)}
              data-activo={tipos.includes(t.id) ? '1' : undefined}
              onClick={() => alternar(t.id)}
            >
              {tipos.includes(t.id) ? '☑' : '☐'} {t.nombre}
            </button>
          ))}
        </div>
      </div>
      <div className="campo-ajuste" role="group" aria-label="Periodo">
        <span>Periodo</span>
        <div className="opciones-ajuste">
          {PERIODOS.map(([id, nombre]) => (
            <button
              key={id}
              type="button"
              className="chip"
              aria-pressed={periodo === id}
              data-activo={periodo === id ? '1' : undefined}
              onClick={() => setPeriodo(id)}
            >
              {nombre}
            </button>
          ))}
        </div>
        {periodo === 'personalizado' && (
          <div className="campo-ajuste en-linea">
            <input
              className="campo"
              type="date"
              aria-label="Desde"
              value={propio.desde}
              onChange={(e) => setPropio({ ...propio, desde: e.target.value })}
            />
            <span>a</span>
            <input
              className="campo"
              type="date"
              aria-label="Hasta"
              value={propio.hasta}
              onChange={(e) => setPropio({ ...propio, hasta: e.target.value })}
            />
          </div>
        )}
      </div>
      <p className={css.resumenExportar} aria-label="Resumen de la exportación">
        {resumen.length === 0 ? (
          'Sin datos en el periodo'
        ) : (
          <>
            {resumen.map(([tabla, n], i) => (
              <span key={tabla}>
                {i > 0 && ' · '}
                <span>{tabla}</span>: {n}
              </span>
            ))}
            {' · '}
            <button
              type="button"
              className="btn-fantasma btn-chico"
              onClick={() => {
                const registro = useRegistro.getState().r;
                if (registro) setVista(tablasExportacion(registro, tipos, rango));
              }}
            >
              ver vista previa
            </button>
          </>
        )}
      </p>
      <div className="campo-ajuste" role="group" aria-label="Formato">
        <span>Formato</span>
        <div className="opciones-ajuste">
          <button
            type="button"
            className="btn-p"
            style={trabajando ? { opacity: 0.6 } : undefined}
            onClick={() => void exportar('xlsx')}
          >
            📊 Excel (.xlsx)
          </button>
          <button type="button" className="btn-s" onClick={() => void exportar('csv')}>
            CSV
          </button>
          <button type="button" className="btn-s" onClick={() => void exportar('json')}>
            💾 Respaldo completo (.json)
          </button>
        </div>
        <p className="nota">
          Los cortes en PDF o imagen se descargan desde Cortes y reportes (ahí llevan el encabezado del ticket).
        </p>
      </div>
      {vista && <VistaPrevia tablas={vista} cerrar={() => setVista(null)} />}
    </>
  );
  return p.compacto ? (
    <div className="exportar-datos">{contenido}</div>
  ) : (
    <section className="tarjeta exportar-datos" aria-label="Exportar a selección">
      {contenido}
    </section>
  );
}
