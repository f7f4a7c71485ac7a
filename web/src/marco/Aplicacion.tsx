// The page's root: starts the store once, shows the splash until it is ready, then one screen. Which
// component draws each screen, and the link screen, come from the descriptor at the top of src/.
import { useEffect, type ComponentType } from 'react';
import { iniciar } from '../sincro/entorno';
import { ponerAlertador, ponerAvisadorNube, useRegistro, useSesion, type NombrePantalla } from '../sincro/registro';
import { avisar, ContenedorAvisos } from './avisos';
import { BarraConexion } from './BarraConexion';
import { EncabezadoPantalla, EstadoVacio, LogoApp } from './controles';
import { LimiteError } from './LimiteError';
import { NavegacionTeclado } from './NavegacionTeclado';
import { notificar, prepararAudio, sonarAviso } from './sonido';

let iniciado = false;

/** Once per page, whatever strict mode does with effects. */
function arrancar(): void {
  if (iniciado) return;
  iniciado = true;
  ponerAvisadorNube(avisar);
  prepararAudio();
  ponerAlertador((a) => {
    if (a.sonido) sonarAviso();
    if (a.aviso) notificar('Pedido listo 🛎️', a.aviso);
  });
  void iniciar();
}

function alAvisoDeLaCaja(e: Event): void {
  const texto = (e as CustomEvent).detail;
  if (typeof texto === 'string' && texto) avisar(texto);
}

export const NOMBRES_PANTALLAS: readonly NombrePantalla[] = ['inicio', 'comedor', 'mesa', 'selector', 'cuenta', 'estacion', 'entregas', 'checador', 'admin', 'caja', 'super'];

export type Descriptor = Record<NombrePantalla, ComponentType>;

/** A screen whose own Part has not landed yet: the business name over the building sign. */
export function PantallaPendiente() {
  const nombre = useRegistro((s) => String((s.r?.ajustes.negocio as { nombreComercial?: unknown } | undefined)?.nombreComercial ?? ''));
  return (
    <main>
      <EncabezadoPantalla titulo={nombre || 'Velantro'} />
      <div className="lienzo">
        <EstadoVacio icono="🚧" texto="Esta pantalla todavía no está lista" />
      </div>
    </main>
  );
}

export interface PropsAplicacion {
  pantallas: Descriptor;
  enlace: ComponentType;
}

export function Aplicacion({ pantallas, enlace: Enlace }: PropsAplicacion) {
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
        <Enlace />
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
  const Pantalla = pantallas[pantalla.n] ?? pantallas.inicio;
  return (
    <>
      <LimiteError key={pantalla.n} nombre={pantalla.n}>
        <Pantalla />
      </LimiteError>
      {modoNube && <BarraConexion modo={modo} />}
      <NavegacionTeclado />
      <ContenedorAvisos />
    </>
  );
}
