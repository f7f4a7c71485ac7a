// Administración › Tiempos de producción: how long each station takes per dish, from capture to ready.
import { useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoFechaHora } from '../comun/formatos';
import { textoDe } from '../comun/numeros';
import { avisar } from '../marco/avisos';
import { descargarArchivo, libroXlsx } from '../marco/archivo';
import { EstadoVacio } from '../marco/controles';
import { lista } from '../registro/tablas';
import { useRegistro } from '../sincro/registro';
import {
  AMBAR_BARRA,
  AMBAR_TILE,
  avisoEnPreparacion,
  filasTiempos,
  hojaTiempos,
  nivel,
  nombreExcelTiempos,
  ROJO_BARRA,
  ROJO_TILE,
  tilesTiempos,
  type Periodo,
} from './tiempos';
import css from './cocina.module.css';

const PERIODOS: [Periodo, string][] = [
  [0, 'Turno en curso'],
  [7, 'Últimos 7 días'],
  [30, 'Últimos 30 días'],
];
const minutos = (x: number) => `${x.toFixed(1)} min`;

export function AdminTiempos() {
  const [periodo, setPeriodo] = useState<Periodo>(0);
  const [estacion, setEstacion] = useState('');
  // Only what the rows are made of (the shift's tickets today, the cuts before): an event about tables or
  // accounts renders nothing, and a ticket changing renders nothing while the history is shown.
  const r = useRegistro(
    useShallow((s) =>
      s.r ? { pedidos: periodo === 0 ? s.r.pedidos : undefined, cortes: s.r.cortes, estaciones: s.r.estaciones } : null,
    ),
  );
  const pedidos = r?.pedidos;
  const deCortes = periodo === 0 ? undefined : r?.cortes;
  const estaciones = r?.estaciones;
  const todas = useMemo(
    () => filasTiempos({ pedidos, cortes: deCortes, estaciones }, periodo),
    [pedidos, deCortes, estaciones, periodo],
  );
  if (!r) return null;
  const filas = estacion ? todas.filter((f) => f.estacionId === estacion) : todas;
  const tiles = tilesTiempos(todas);
  const iconos = new Map(lista(r, 'estaciones').map((e) => [e?.id, textoDe(e?.icono)] as const));
  const aviso = periodo === 0 ? avisoEnPreparacion(r) : null;
  const mayor = Math.max(1, ...filas.map((f) => f.promedioMin));
  const cortes = lista(r, 'cortes');
  const ultimo = cortes.reduce<string>((m, c) => (textoDe(c?.fecha) > m ? textoDe(c?.fecha) : m), '');
  const excel = async () => {
    const ruta = await descargarArchivo(nombreExcelTiempos(), await libroXlsx({ Tiempos: hojaTiempos(filas) }));
    if (ruta) avisar(ruta);
  };
  return (
    <div className="columna-inventario">
      <div className="fila-chips" role="tablist">
        {PERIODOS.map(([d, nombre]) => (
          <button
            key={d}
            type="button"
            role="tab"
            className="chip"
            aria-selected={periodo === d}
            data-activo={periodo === d ? '1' : undefined}
            onClick={() => setPeriodo(d)}
          >
            {nombre}
          </button>
        ))}
        <select aria-label="Estación" value={estacion} onChange={(e) => setEstacion(e.target.value)}>
          <option value="">Todas las estaciones</option>
          {lista(r, 'estaciones')
            .filter((e) => e && e.activa !== false)
            .map((e) => (
              <option key={e.id} value={e.id} data-sin-traducir>{`${textoDe(e.icono)} ${textoDe(e.nombre)}`}</option>
            ))}
        </select>
        <button
          type="button"
          className="btn-fantasma btn-chico"
          disabled={filas.length === 0}
          onClick={() => void excel()}
        >
          ⬇ Excel
        </button>
      </div>
      {tiles.length > 0 && (
        <div className={css.tiemposTiles}>
          {tiles.map((t) => {
            const n = nivel(t.promedio);
            return (
              <div key={t.estacionId} className="cifra" aria-label={t.estacion}>
                <span data-sin-traducir>{`${iconos.get(t.estacionId) ?? ''} ${t.estacion}`}</span>
                <strong style={{ color: n === 'rojo' ? ROJO_TILE : n === 'ambar' ? AMBAR_TILE : undefined }}>
                  {minutos(t.promedio)}
                </strong>
                <span className="suave">{`${t.n} platillo(s) · promedio${t.recuperados ? ` · ${t.recuperados} recuperado(s)` : ''}`}</span>
              </div>
            );
          })}
        </div>
      )}
      {aviso && (
        <p className={aviso.tarde ? 'caja-roja' : css.avisoAzul} role="status">
          {aviso.texto}
        </p>
      )}
      {filas.length === 0 ? (
        <EstadoVacio
          icono="⏱"
          texto={
            periodo === 0
              ? 'Todavía no hay platillos marcados como listos en este turno'
              : 'No hay turnos cerrados con tiempos en este periodo'
          }
        />
      ) : (
        <table className="tabla-costeo">
          <thead>
            <tr>
              <th>Platillo</th>
              <th>Estación</th>
              <th>Cant.</th>
              <th>Promedio</th>
              <th>Máximo</th>
            </tr>
          </thead>
          <tbody>
            {filas.map((f) => {
              const n = nivel(f.promedioMin);
              return (
                <tr key={`${f.estacionId}\u0000${f.producto}`}>
                  <td>
                    <span data-sin-traducir>{f.producto}</span>
                    {f.recuperados > 0 && (
                      <span style={{ display: 'block', color: AMBAR_BARRA }}>{`⟲ ${f.recuperados} recuperado(s)`}</span>
                    )}
                  </td>
                  <td data-sin-traducir>{f.estacion}</td>
                  <td>{f.n}</td>
                  <td>
                    <span className={css.barraTiempo}>
                      <span
                        style={{
                          width: `${(f.promedioMin / mayor) * 100}%`,
                          background: n === 'rojo' ? ROJO_BARRA : n === 'ambar' ? AMBAR_BARRA : 'rgb(var(--p2))',
                        }}
                      />
                    </span>
                    {minutos(f.promedioMin)}
                  </td>
                  <td>{minutos(f.maxMin)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <p className="nota">
        {
          'Se mide desde que el mesero captura el platillo hasta que la estación lo marca «Listo». En la pantalla de cada estación las tarjetas cambian de color: verde al llegar, ámbar a los 10 min y rojo a los 20. '
        }
        {ultimo && <span>{`Último corte: ${formatoFechaHora(ultimo)}.`}</span>}
      </p>
    </div>
  );
}
