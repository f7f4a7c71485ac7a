// Administración's log viewer: a period, a type and a search over the unchangeable log, grouped by day,
// with its Excel export.
import { useEffect, useMemo, useRef, useState } from 'react';
import { formatoHora } from '../comun/formatos';
import { funcionActiva } from '../registro/funciones';
import { Campo } from '../marco/Campo';
import { descargarArchivo } from '../marco/archivo';
import { avisar } from '../marco/avisos';
import { EstadoVacio } from '../marco/controles';
import { useRegistro } from '../sincro/registro';
import { leerBitacora, LIMITE_LECTURA, TIPOS_BITACORA, tipoBitacora, type EntradaBitacora } from './bitacora';
import {
  agruparPorDia,
  diaLocal,
  diasAntes,
  esAlertaValida,
  libroExcel,
  nombreExcel,
  rangoDeDias,
  textoAlertas,
} from './vista';

const RANGOS: [string, number][] = [
  ['Hoy', 0],
  ['7 días', 6],
  ['30 días', 29],
];

export function PestanaBitacora() {
  const hoy = diaLocal(new Date());
  const [desde, setDesde] = useState(() => diasAntes(hoy, 6));
  const [hasta, setHasta] = useState(hoy);
  const [tipo, setTipo] = useState('');
  const [buscar, setBuscar] = useState('');
  const [refrescar, setRefrescar] = useState(0);
  const [entradas, setEntradas] = useState<EntradaBitacora[] | null>(null);
  const rev = useRegistro((s) => s.r?.rev ?? 0);
  const antifraude = useRegistro((s) => (s.r ? funcionActiva(s.r, 'antifraude') : false));
  const conHub = useRegistro((s) => s.modo === 'caja' || s.modo === 'lan');
  const lectura = useRef(0);

  const periodo = `${desde}|${hasta}|${tipo}`;
  const ultimoPeriodo = useRef('');

  useEffect(() => {
    const mia = ++lectura.current;
    // A new period shows the reading notice; a change of the register reads again behind what is shown.
    if (ultimoPeriodo.current !== periodo) setEntradas(null);
    ultimoPeriodo.current = periodo;
    void leerBitacora({ ...rangoDeDias(desde, hasta), ...(tipo ? { tipo } : {}), limite: LIMITE_LECTURA }).then(
      (e) => mia === lectura.current && setEntradas(e),
      () => mia === lectura.current && setEntradas([]),
    );
  }, [desde, hasta, tipo, periodo, rev, refrescar]);

  const vistas = useMemo(() => {
    const t = buscar.trim().toLowerCase();
    if (!entradas || !t) return entradas;
    return entradas.filter(
      (e) =>
        String(e.texto ?? '')
          .toLowerCase()
          .includes(t) ||
        String(e.por ?? '')
          .toLowerCase()
          .includes(t),
    );
  }, [entradas, buscar]);
  const dias = useMemo(() => (vistas ? agruparPorDia(vistas) : []), [vistas]);
  const alertas = vistas?.filter((e) => esAlertaValida(e, conHub)).length ?? 0;

  const exportar = async () => {
    if (!vistas?.length) return;
    try {
      const ruta = await descargarArchivo(nombreExcel(desde, hasta), await libroExcel(vistas));
      if (ruta) avisar(ruta);
    } catch {
      avisar('No se pudo exportar');
    }
  };

  return (
    <div className="lienzo">
      <section className="tarjeta">
        <div aria-hidden="true">📜</div>
        <h2>Bitácora inalterable</h2>
        <p className="nota">
          Cancelaciones, descuentos, reaperturas, cambios de pago y de precio, traspasos, entradas a Administración…
          Nadie puede cambiar ni borrar una entrada.{antifraude ? ' El antifraude vigila esta bitácora.' : ''}
        </p>
        <button type="button" className="btn-s" disabled={!vistas?.length} onClick={() => void exportar()}>
          ⬇ Excel
        </button>
      </section>

      <section className="tarjeta">
        <div role="group" aria-label="Periodo">
          {RANGOS.map(([nombre, dias]) => (
            <button
              key={nombre}
              type="button"
              className="chip"
              aria-pressed={hasta === hoy && desde === diasAntes(hoy, dias)}
              onClick={() => {
                setDesde(diasAntes(hoy, dias));
                setHasta(hoy);
              }}
            >
              {nombre}
            </button>
          ))}
        </div>
        <Campo etiqueta="Desde">
          <input
            className="campo"
            type="date"
            value={desde}
            max={hasta}
            onChange={(e) => e.target.value && e.target.value <= hasta && setDesde(e.target.value)}
          />
        </Campo>
        <Campo etiqueta="Hasta">
          <input
            className="campo"
            type="date"
            value={hasta}
            min={desde}
            onChange={(e) => e.target.value && e.target.value >= desde && setHasta(e.target.value)}
          />
        </Campo>
        <Campo etiqueta="Tipo">
          <select className="campo" value={tipo} onChange={(e) => setTipo(e.target.value)}>
            <option value="">Todo</option>
            {Object.entries(TIPOS_BITACORA).map(([clave, t]) => (
              <option key={clave} value={clave}>
                {t.emoji} {t.label}
              </option>
            ))}
          </select>
        </Campo>
        <Campo etiqueta="Buscar">
          <input
            className="campo"
            type="search"
            placeholder="persona, producto…"
            value={buscar}
            onChange={(e) => setBuscar(e.target.value)}
          />
        </Campo>
      </section>

      {alertas > 0 && (
        <div className="barra-roja" role="alert">
          {textoAlertas(alertas)}
        </div>
      )}

      {!vistas ? (
        <p className="nota">Leyendo la bitácora…</p>
      ) : !vistas.length ? (
        <EstadoVacio icono="📜" texto="No hay movimientos en este periodo" />
      ) : (
        dias.map((d) => (
          <section key={d.dia} className="tarjeta" aria-label={d.titulo}>
            <h3>
              {d.titulo} · {d.entradas.length}
            </h3>
            <ul>
              {d.entradas.map((e) => {
                const t = tipoBitacora(String(e.tipo));
                const alerta = esAlertaValida(e, conHub);
                return (
                  <li key={e.id}>
                    <span aria-hidden="true">{t.emoji}</span>{' '}
                    <span style={alerta ? { fontWeight: 700, color: 'rgb(200 55 50)' } : undefined}>
                      {String(e.texto ?? '')}
                    </span>
                    <div className="nota">
                      {String(e.por ?? '')} · {formatoHora(String(e.hora ?? ''))} · {t.label}
                    </div>
                  </li>
                );
              })}
            </ul>
          </section>
        ))
      )}

      <button type="button" className="btn-fantasma" onClick={() => setRefrescar((n) => n + 1)}>
        Actualizar
      </button>
    </div>
  );
}
