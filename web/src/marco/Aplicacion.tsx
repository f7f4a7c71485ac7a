// The page's root: starts the store once, shows the splash until it is ready, then one screen.
import { useEffect } from 'react';
import { iniciar } from '../sincro/entorno';
import { ponerAvisadorNube, useRegistro, useSesion } from '../sincro/registro';
import { avisar, ContenedorAvisos } from './avisos';
import { BarraConexion } from './BarraConexion';
import { EncabezadoPantalla, EstadoVacio, LogoApp } from './controles';

let iniciado = false;

/** Once per page, whatever strict mode does with effects. */
function arrancar(): void {
  if (iniciado) return;
  iniciado = true;
  ponerAvisadorNube(avisar);
  void iniciar();
}

function alAvisoDeLaCaja(e: Event): void {
  const texto = (e as CustomEvent).detail;
  if (typeof texto === 'string' && texto) avisar(texto);
}

/** Every screen of the descriptor until its own component lands. */
export const PANTALLAS = ['inicio', 'comedor', 'mesa', 'selector', 'cuenta', 'estacion', 'entregas', 'checador', 'admin', 'caja', 'super'] as const;

function PantallaPendiente({ titulo }: { titulo: string }) {
  return (
    <main>
      <EncabezadoPantalla titulo={titulo} />
      <div className="lienzo">
        <EstadoVacio icono="🚧" texto="Esta pantalla todavía no está lista" />
      </div>
    </main>
  );
}

export function Aplicacion() {
  const listo = useRegistro((s) => s.listo);
  const modoNube = useRegistro((s) => s.modoNube);
  const conectado = useRegistro((s) => s.conectado);
  const modo = useRegistro((s) => s.modo);
  const hayRegistro = useRegistro((s) => !!s.r);
  const nombre = useRegistro((s) => String((s.r?.ajustes.negocio as { nombreComercial?: unknown } | undefined)?.nombreComercial ?? ""));
  const pantalla = useSesion((s) => s.pantalla);

  useEffect(() => {
    window.addEventListener('velantro-aviso', alAvisoDeLaCaja);
    arrancar();
    return () => window.removeEventListener('velantro-aviso', alAvisoDeLaCaja);
  }, []);

  useEffect(() => {
    if (nombre) document.title = `${nombre} · Velantro`;
  }, [nombre]);

  if (!listo) {
    return (
      <div className="portada animar-entrada">
        <LogoApp />
        <h1>Velantro</h1>
        <p>Abriendo el registro…</p>
      </div>
    );
  }
  if (modoNube && !conectado) {
    return (
      <>
        <PantallaPendiente titulo="Conectar este aparato" />
        <ContenedorAvisos />
      </>
    );
  }
  if (!hayRegistro) {
    return (
      <div className="portada">
        <div className="vacio-icono">📡</div>
        <p>Leyendo el registro del restaurante…</p>
      </div>
    );
  }
  const conocida = (PANTALLAS as readonly string[]).includes(pantalla.n);
  return (
    <>
      <PantallaPendiente key={conocida ? pantalla.n : 'inicio'} titulo={nombre || 'Velantro'} />
      {modoNube && <BarraConexion modo={modo} />}
      <ContenedorAvisos />
    </>
  );
}
