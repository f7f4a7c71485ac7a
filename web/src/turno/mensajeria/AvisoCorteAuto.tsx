// The automatic close's floating banner, drawn over every screen while its warning is set.
import { ir, useSesion } from '../../sincro/registro';
import { posponerCorte, useAvisoCorte } from './corteAuto';
import css from './mensajeria.module.css';

export function AvisoCorteAuto() {
  const aviso = useAvisoCorte((s) => s.aviso);
  const enAdmin = useSesion((s) => s.pantalla.n === 'admin');
  if (!aviso) return null;
  return (
    <div className={css.avisoCorteAuto} role="status">
      <span className={css.avisoCorteIcono} aria-hidden="true">
        🌙
      </span>
      <div className={css.avisoCorteTextos}>
        <strong>{`El turno se cierra solo a las ${aviso.hora}`}</strong>
        <span className="nota">
          {aviso.cuentasAbiertas > 0
            ? `Hay ${aviso.cuentasAbiertas} cuenta(s) abiertas: el corte espera a que se cobren.`
            : 'Corte automático. El dinero contado se declara después.'}
        </span>
      </div>
      <div className={css.avisoCorteBotones}>
        {!enAdmin && (
          <button type="button" className="btn-fantasma btn-chico" onClick={() => ir({ n: 'inicio' })}>
            Cerrar yo ahora
          </button>
        )}
        <button type="button" className="btn-p btn-chico" onClick={() => posponerCorte(60)}>
          Posponer 1 h
        </button>
      </div>
    </div>
  );
}
