// The page's root: starts the store once, shows the splash until it is ready, then one screen. Which
// component draws each screen, and the link screen, come from the descriptor at the top of src/.
import { useEffect, type ComponentType } from 'react';
import { miembro, textoDe } from '../comun/numeros';
import { iniciar } from '../sincro/entorno';
import { ponerAlertador, ponerAvisadorNube, useRegistro, useSesion, type NombrePantalla } from '../sincro/registro';
import { avisar, ContenedorAvisos } from './avisos';
import { BarraConexion } from './BarraConexion';
import { EncabezadoPantalla, EstadoVacio, LogoApp } from './controles';
import { LimiteError } from './LimiteError';
import { NavegacionTeclado } from './NavegacionTeclado';
import { notificar, prepararAudio, sonarAviso } from './sonido';
import { aplicarTema, temaEfectivo } from './tema';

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
  const texto = (e as CustomEvent<unknown>).detail;
  if (typeof texto === 'string' && texto) avisar(texto);
}

export const NOMBRES_PANTALLAS: readonly NombrePantalla[] = [
  'inicio',
  'comedor',
  'mesa',
  'selector',
  'cuenta',
  'estacion',
  'entregas',
  'checador',
  'admin',
  'caja',
  'super',
];

export type Descriptor = Record<NombrePantalla, ComponentType>;

/** A screen whose own Part has not landed yet: the business name over the building sign. */
export function PantallaPendiente() {
  const nombre = useRegistro((s) => textoDe(miembro(s.r?.ajustes.negocio, 'nombreComercial')));
  return (
    <main>
      <EncabezadoPantalla titulo={nombre || 'Velantro'} />
      <div className="lienzo">
        <EstadoVacio icono="🚧" texto="Esta pantalla todavía no está lista" />
      </div>
    </main>
  );
}

const MIEMBROS_TEMA = ['colores', 'plantillaId', 'plantillasPropias', 'fondo', 'acomodo'] as const;

const clavesPorAjustes = new WeakMap<object, string>();

/** The settings members the theme depends on, as one comparable text (empty without a register); kept per
 * settings object, since own templates carry their pictures and most register changes leave the settings
 * object as it was. */
export function claveTema(ajustes: Record<string, unknown> | undefined): string {
  if (!ajustes) return '';
  let clave = clavesPorAjustes.get(ajustes);
  if (clave === undefined) {
    const negocio = ajustes.negocio as { nombreComercial?: unknown } | undefined;
    clave = JSON.stringify([...MIEMBROS_TEMA.map((k) => ajustes[k] ?? null), negocio?.nombreComercial ?? null]);
    clavesPorAjustes.set(ajustes, clave);
  }
  return clave;
}

export interface PropsAplicacion {
  pantallas: Descriptor;
  enlace: ComponentType;
  /** Drawn over every screen while the page runs as the main register (its own notices). */
  avisosCaja?: ComponentType;
  /** Drawn over every screen (the automatic close's banner). */
  avisoCorte?: ComponentType;
  /** Called once the register is loaded and connected (the background runner's start). */
  alConectar?: () => void;
}

export function Aplicacion({
  pantallas,
  enlace: Enlace,
  avisosCaja: AvisosCaja,
  avisoCorte: AvisoCorte,
  alConectar,
}: PropsAplicacion) {
  const listo = useRegistro((s) => s.listo);
  const modoNube = useRegistro((s) => s.modoNube);
  const conectado = useRegistro((s) => s.conectado);
  const modo = useRegistro((s) => s.modo);
  const hayRegistro = useRegistro((s) => !!s.r);
  const nombre = useRegistro((s) => textoDe(miembro(s.r?.ajustes.negocio, 'nombreComercial')));
  const pantalla = useSesion((s) => s.pantalla);
  const tema = useRegistro((s) => claveTema(s.r?.ajustes));

  useEffect(() => {
    window.addEventListener('velantro-aviso', alAvisoDeLaCaja);
    arrancar();
    return () => window.removeEventListener('velantro-aviso', alAvisoDeLaCaja);
  }, []);

  useEffect(() => {
    if (!tema) return;
    aplicarTema(temaEfectivo(useRegistro.getState().r?.ajustes));
    if (nombre) document.title = `${nombre} · Velantro`;
  }, [tema, nombre]);

  useEffect(() => {
    if (listo && conectado && hayRegistro) alConectar?.();
  }, [listo, conectado, hayRegistro, alConectar]);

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
      {modo === 'caja' && AvisosCaja && <AvisosCaja />}
      {modoNube && <BarraConexion modo={modo} />}
      {AvisoCorte && <AvisoCorte />}
      <NavegacionTeclado />
      <ContenedorAvisos />
    </>
  );
}
