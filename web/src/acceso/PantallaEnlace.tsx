// The link screen: this device is not connected to the register yet. The local key (or the cloud
// account's password) links it; a hub may still have to approve it, and then the page enters by itself.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Campo } from '../marco/Campo';
import { LogoApp } from '../marco/controles';
import { conectar, transporteActivo, useRegistro } from '../sincro/registro';

export const ESPERA_APROBACION_MS = 3_000;

export function PantallaEnlace({ alAprobar = () => globalThis.location.reload() }: { alAprobar?: () => void }) {
  const errorNube = useRegistro((s) => s.errorNube);
  const [clave, setClave] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const [esperando, setEsperando] = useState(false);
  const ocupadoRef = useRef(false);
  const alAprobarRef = useRef(alAprobar);
  alAprobarRef.current = alAprobar;

  useEffect(() => {
    if (!esperando) return;
    let vivo = true;
    let preguntando = false;
    const t = setInterval(() => {
      const tr = transporteActivo();
      if (!tr || preguntando) return;
      preguntando = true;
      // haySesion answers true only from a reachable hub: the reload never lands on a dead network.
      void tr
        .haySesion()
        .then((si) => {
          if (si && vivo) {
            vivo = false;
            clearInterval(t);
            alAprobarRef.current();
          }
        })
        .catch(() => undefined)
        .finally(() => {
          preguntando = false;
        });
    }, ESPERA_APROBACION_MS);
    return () => {
      vivo = false;
      clearInterval(t);
    };
  }, [esperando]);

  const enviar = async (e: FormEvent) => {
    e.preventDefault();
    if (!clave || ocupadoRef.current) return;
    ocupadoRef.current = true;
    setOcupado(true);
    try {
      const res = await conectar(clave);
      if (res === 'PENDIENTE') setEsperando(true);
      else if (res) setError(res);
    } finally {
      ocupadoRef.current = false;
      setOcupado(false);
    }
  };

  if (esperando) {
    return (
      <main className="portada lienzo">
        <div className="tarjeta tarjeta-enlace animar-entrada" role="status">
          <div className="vacio-icono" aria-hidden="true">
            ⏳
          </div>
          <h1>Falta aprobar este aparato</h1>
          <p>
            La clave es correcta. Ahora alguien en la computadora de la caja debe tocar «Aprobar» en el aviso que le
            apareció. En cuanto lo haga, este aparato entra solo.
          </p>
        </div>
      </main>
    );
  }

  const mostrado = error ?? errorNube;
  return (
    <main className="portada lienzo">
      <form className="tarjeta tarjeta-enlace animar-entrada" onSubmit={(e) => void enviar(e)}>
        <LogoApp />
        <h1>Velantro</h1>
        <p>Conecta este aparato al registro del restaurante. Solo se hace una vez por aparato.</p>
        <Campo etiqueta="Clave del local">
          <input
            className="campo"
            type="password"
            autoComplete="current-password"
            autoFocus
            value={clave}
            onChange={(e) => setClave(e.target.value)}
          />
        </Campo>
        {mostrado && (
          <p className="error-teclado" role="alert">
            {mostrado}
          </p>
        )}
        <button type="submit" className="btn-p" disabled={ocupado}>
          {ocupado ? 'Conectando…' : 'Conectar este aparato'}
        </button>
        <p className="nota">
          En el local, lo más fácil es escanear el código QR que muestra la caja principal. La clave del local la elige
          el dueño en la caja.
        </p>
      </form>
    </main>
  );
}
