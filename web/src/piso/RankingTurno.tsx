// Who sold the most this shift, when the owner turned the ranking on.
import { formatoDinero } from '../comun/formatos';
import { useRegistro } from '../sincro/registro';
import { rankingTurno } from './ventas';
import css from './piso.module.css';

const NINGUNA: ReturnType<typeof rankingTurno> = [];
const MARCAS = ['🥇', '🥈', '🥉', '4°', '5°'];

export function RankingTurno() {
  const filas = useRegistro((s) => (s.r ? rankingTurno(s.r) : NINGUNA));
  if (!filas.length) return null;
  const tope = filas[0]!.monto;
  return (
    <section className={`tarjeta ${css.ranking}`} aria-label="Ranking del turno">
      <h3>🏆 Ranking del turno · ventas registradas</h3>
      <ol>
        {filas.map((f, i) => (
          <li key={f.nombre}>
            <span className="ranking-marca">{MARCAS[i]}</span>
            <span className={css.rankingNombre}>{f.nombre}</span>
            <span className={css.rankingBarra} aria-hidden="true">
              <span style={{ width: `${tope > 0 ? (f.monto / tope) * 100 : 0}%` }} />
            </span>
            <strong>{formatoDinero(f.monto)}</strong>
          </li>
        ))}
      </ol>
    </section>
  );
}
