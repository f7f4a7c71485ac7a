// The automatic close's floating banner, drawn over every screen while its warning is set.
import { ir, useSesion } from '../../sincro/registro';
import { posponerCorte, useAvisoCorte } from './corteAuto';
import './mensajeria.css';

export function AvisoCorteAuto() {
  const aviso = useAvisoCorte((s) => s.aviso);
  const enAdmin = useSesion((s) => s.pantalla.n === 'admin');
  if (!aviso) return null;
  return (
    <div className="aviso-corte-auto" role="status">
      <span className="aviso-corte-icono" aria-hidden="true">
        🌙
      </span>
      <div className="aviso-corte-textos">
        <strong>{`El turno se cierra solo a las ${aviso.hora}`}</strong>
        <span className="nota">
          {aviso.cuentasAbiertas > 0
            ? `Hay ${aviso.cuentasAbiertas} cuenta(s) abiertas: el corte espera a que se cobren.`
            : 'Corte automático. El dinero contado se declara después.'}
        </span>
      </div>
      <div className="aviso-corte-botones">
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
