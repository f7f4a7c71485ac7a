// The home screen: one tile per working area, the login to each zone with a code, the hidden
// service door, the sales panel, the ranking and the notice after the owner's access was reset.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoHora } from '../comun/formatos';
import { textoDe } from '../comun/numeros';
import { entrarConCodigo } from '../acceso/codigos';
import { DialogoConectar } from '../aparatos/Conectar';
import { avisar } from '../marco/avisos';
import { LogoApp, Modal, SelectorIdioma, TecladoCodigo } from '../marco/controles';
import type { Documento } from '../registro/tipos';
import { entrar, ir, useRegistro, type Pantalla } from '../sincro/registro';
import { faltaChecar, puedeEntrar, sesionVigente } from '../sincro/zonas';
import { accesosInicio, formaInicio, type Acceso } from './inicio';
import { PanelVentas } from './PanelVentas';
import { RankingTurno } from './RankingTurno';
import { TarjetasInicio } from './TarjetasInicio';
import css from './piso.module.css';

export const SUB_ENTRAR = 'Entra con tu código · queda abierto 12 horas en este aparato';
const FRAGMENTOS_PUERTA = ['#servicio', '#proveedor', '#admin'];
export const ESPERA_PUERTA = 3_000;

/** The screen a zone opens. */
export function pantallaDeZona(zona: string): Pantalla {
  if (zona === 'comedor') return { n: 'comedor' };
  if (zona === 'admin') return { n: 'admin' };
  if (zona === 'repartidor') return { n: 'entregas' };
  return { n: 'estacion', estacionId: zona };
}

function entrarAZona(e: Documento, zona: string): void {
  entrar(e, zona);
  ir(pantallaDeZona(zona));
}

function avisoChecar(e: Documento): string {
  return `⛔ ${textoDe(e.nombre)} no ha registrado su entrada. Teclea el código de quien va a capturar (el dueño siempre puede entrar).`;
}

/** The login of one zone: a stored session enters at once, else the PIN pad. */
function usarAcceso(
  a: Pick<Acceso, 'id' | 'nombre'>,
  pedir: (p: { zona: string; titulo: string; subtitulo: string }) => void,
): void {
  if (a.id === 'checador') return ir({ n: 'checador' });
  const r = useRegistro.getState().r;
  const e = sesionVigente(r, a.id);
  if (e) {
    if (a.id === 'comedor' && faltaChecar(r, e))
      return pedir({ zona: a.id, titulo: a.nombre, subtitulo: avisoChecar(e) });
    return entrarAZona(e, a.id);
  }
  pedir({ zona: a.id, titulo: a.nombre, subtitulo: SUB_ENTRAR });
}

function PuertaServicio(p: { abierta: boolean; cerrar: () => void; alAdmin: () => void }) {
  const modo = useRegistro((s) => s.modo);
  return (
    <Modal abierto={p.abierta} cerrar={p.cerrar} titulo="🔑 Puerta de servicio" ancho="max-w-sm">
      <p>
        Esta puerta no aparece en la pantalla principal. Sirve para entrar a Administración aunque esté oculta, y para
        el acceso del proveedor del sistema.
      </p>
      <div className="pila">
        <button type="button" className="btn-p" onClick={p.alAdmin}>
          🔐 Entrar a Administración
        </button>
        <button type="button" className="btn-fantasma" onClick={() => ir({ n: 'super' })}>
          🛡️ Acceso del proveedor
        </button>
        {modo === 'caja' && (
          <button type="button" className="btn-fantasma" onClick={() => ir({ n: 'caja' })}>
            🖥️ Caja principal (aparatos, nube, respaldos)
          </button>
        )}
      </div>
      <p className="nota">
        {'También se abre escribiendo '}
        <code>#servicio</code>
        {' al final de la dirección del sistema.'}
      </p>
    </Modal>
  );
}

export function PantallaInicio() {
  // The settings, the stations (their tiles) and the shift: an order or a line renders nothing here.
  const r = useRegistro(
    useShallow((s) => (s.r ? { ajustes: s.r.ajustes, estaciones: s.r.estaciones, turno: s.r.turno } : null)),
  );
  const modo = useRegistro((s) => s.modo);
  const accesos = useMemo(() => (r ? accesosInicio(r) : []), [r]);
  const forma = r ? formaInicio(r) : 'tarjetas';
  const [pad, setPad] = useState<{ zona: string; titulo: string; subtitulo: string } | null>(null);
  const [puerta, setPuerta] = useState(false);
  const [aparatos, setAparatos] = useState(false);
  const sostener = useRef<ReturnType<typeof setTimeout> | null>(null);

  const soltar = () => {
    if (sostener.current) clearTimeout(sostener.current);
    sostener.current = null;
  };
  useEffect(() => soltar, []);

  useEffect(() => {
    const revisar = () => {
      if (FRAGMENTOS_PUERTA.includes(window.location.hash.toLowerCase())) setPuerta(true);
    };
    revisar();
    window.addEventListener('hashchange', revisar);
    return () => window.removeEventListener('hashchange', revisar);
  }, []);

  const cerrarPuerta = () => {
    setPuerta(false);
    if (window.location.hash)
      history.replaceState(history.state, '', window.location.pathname + window.location.search);
  };

  const confirmar = async (codigo: string): Promise<string | void> => {
    const actual = useRegistro.getState().r;
    if (!actual || !pad) return;
    const res = await entrarConCodigo(actual, codigo, pad.zona);
    if ('error' in res) return res.error || 'Código no reconocido';
    const e = res.empleado;
    if (!puedeEntrar(e, pad.zona)) return `${textoDe(e.nombre)} no tiene acceso aquí`;
    if (pad.zona === 'comedor') {
      const falta = faltaChecar(useRegistro.getState().r, e);
      if (falta) return falta;
    }
    setPad(null);
    entrarAZona(e, pad.zona);
  };

  if (!r) return null;
  const negocio =
    textoDe((r.ajustes.negocio as { nombreComercial?: unknown } | undefined)?.nombreComercial) || 'Velantro';
  const logo = textoDe(r.ajustes.logoUrl);
  const sostenerLogo = {
    onPointerDown: () => {
      soltar();
      sostener.current = setTimeout(() => {
        sostener.current = null;
        avisar('🔑 Puerta de servicio');
        setPuerta(true);
      }, ESPERA_PUERTA);
    },
    onPointerUp: soltar,
    onPointerLeave: soltar,
    onPointerCancel: soltar,
    onContextMenu: (e: React.MouseEvent) => e.preventDefault(),
  };

  return (
    <main className="pantalla-piso">
      <div className={`lienzo ${css.inicio}`}>
        <header className={`tarjeta ${css.inicioCabeza}`}>
          <span className={css.logo} data-testid="logo-inicio" {...sostenerLogo}>
            {logo ? <img src={logo} alt="" className={css.logo} draggable={false} /> : <LogoApp className={css.logo} />}
          </span>
          <div>
            <h1>{negocio}</h1>
            <p>
              {r.turno
                ? `● Turno abierto desde las ${formatoHora(r.turno.horaApertura)}`
                : '○ Sin turno abierto · se abre en Administración → Turno y Caja'}
            </p>
          </div>
        </header>

        {r.ajustes.codigoRecuperacion ? (
          <div className={`tarjeta ${css.avisoDueno}`} role="note">
            <strong>🔑 Acceso restablecido:</strong> el dueño tiene un código temporal (te lo dio tu proveedor). Entra a
            Administración → Personal y cámbialo de inmediato.
          </div>
        ) : null}

        <TarjetasInicio accesos={accesos} forma={forma} alTocar={(a) => usarAcceso(a, setPad)} />

        <RankingTurno />

        <footer className={css.pieInicio}>
          <span>Velantro · Punto de Venta · </span>
          <SelectorIdioma compacto />
          {modo === 'caja' && (
            <>
              <span> · </span>
              <button type="button" className={css.enlacePie} onClick={() => setAparatos(true)}>
                📱 Conectar aparatos
              </button>
            </>
          )}
        </footer>
      </div>

      <PanelVentas />
      <PuertaServicio
        abierta={puerta}
        cerrar={cerrarPuerta}
        alAdmin={() => {
          cerrarPuerta();
          usarAcceso({ id: 'admin', nombre: 'Administración' }, setPad);
        }}
      />
      {aparatos && <DialogoConectar cerrar={() => setAparatos(false)} />}
      {pad && (
        <TecladoCodigo
          titulo={pad.titulo}
          subtitulo={pad.subtitulo}
          alConfirmar={confirmar}
          cerrar={() => setPad(null)}
        />
      )}
    </main>
  );
}
