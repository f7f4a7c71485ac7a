// The connection banner: what this device could not send yet, and why.
import { useState } from 'react';
import { useConexion, useEstadoCaja, type Modo } from '../sincro/registro';
import { ColaPendiente } from './ColaPendiente';

export const cambios = (n: number) => `${n} ${n === 1 ? 'cambio' : 'cambios'}`;

export function BarraConexion({ modo }: { modo: Modo }) {
  const { enLinea, pendientes, enviando, recuperando, almacenFalla } = useConexion();
  const { pendientesCaja, nubeEnLinea } = useEstadoCaja();
  const [viendo, setViendo] = useState(false);
  const nube = modo === 'nube';
  const destino = nube ? 'la nube' : 'la caja principal';
  const sinRed = nube ? 'Sin internet' : 'Sin conexión con la caja principal';
  const tranquilo = enLinea && pendientes === 0 && !recuperando;
  const avisoNube = !nube && tranquilo && (!nubeEnLinea || pendientesCaja > 0);

  if (tranquilo && !almacenFalla && !avisoNube) return null;
  if (tranquilo && !avisoNube) {
    return (
      <div className="panel-flotante barra-abajo barra-ambar" role="status">
        {`⚠ Este aparato no pudo guardar su copia local (espacio lleno o bloqueado). Sigue funcionando con ${destino}, pero no podría trabajar sin conexión.`}
      </div>
    );
  }
  if (avisoNube) {
    return (
      <div className="panel-flotante barra-abajo barra-nube" role="status">
        {'☁️ '}
        {!nubeEnLinea && 'La caja principal no tiene internet · '}
        {pendientesCaja > 0
          ? `${cambios(pendientesCaja)} esperando subir a la nube`
          : 'el local sigue trabajando normal'}
      </div>
    );
  }
  let texto: string;
  if (!enLinea)
    texto = `📴 ${sinRed} · guardando en este aparato${pendientes > 0 ? ` · ${cambios(pendientes)} en espera` : ''}`;
  else if (enviando || recuperando) texto = `📤 Conexión de vuelta · enviando ${cambios(pendientes)}…`;
  else texto = `📤 ${cambios(pendientes)} esperando subir a ${destino}`;
  return (
    <>
      <button
        type="button"
        className={`panel-flotante barra-arriba ${enLinea ? 'barra-ambar' : 'barra-roja'}`}
        onClick={() => setViendo(true)}
      >
        {texto}
        {pendientes > 0 && (
          <>
            {' '}
            <u>ver qué</u>
          </>
        )}
      </button>
      {viendo && <ColaPendiente cerrar={() => setViendo(false)} />}
    </>
  );
}
