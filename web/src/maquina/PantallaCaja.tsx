// The main register's machine room: the settings of this installation (local key, pairing, cloud,
// backup folder, service keys, owner's panel, updates), read from and saved to the hub's own routes.
import { useCallback, useEffect, useRef, useState } from 'react';
import { esObjeto, textoDe } from '../comun/numeros';
import { Campo } from '../marco/Campo';
import { avisar } from '../marco/avisos';
import { DialogoConfirmar, EncabezadoPantalla } from '../marco/controles';
import { hayEscritorio, invocarEscritorio } from '../sincro/caja';
import { ir, useRegistro } from '../sincro/registro';
import {
  guardarConfigCaja,
  leerConfigCaja,
  leerInfoHub,
  pedirCajaPrincipal,
  type ConfigCaja,
  type InfoHub,
} from '../aparatos/caja';
import { ConectarAparatos } from '../aparatos/Conectar';
import { PanelDueno, ServiciosCaja, TarjetaActualizaciones } from './Servicios';
import { textoNube, textoRespaldoAutomatico } from './textos';
import css from '../aparatos/aparatos.module.css';

export const INFO_MS = 5_000;
const LARGO_CLAVE_LOCAL = 8;
const alInicio = () => ir({ n: 'inicio' });

function useInfoHub(): InfoHub | null {
  const [info, setInfo] = useState<InfoHub | null>(null);
  useEffect(() => {
    let vivo = true;
    let ultimo = '';
    const leer = async () => {
      const i = await leerInfoHub();
      if (!vivo || !i) return;
      const texto = JSON.stringify(i);
      if (texto === ultimo) return;
      ultimo = texto;
      setInfo(i);
    };
    void leer();
    const t = setInterval(() => void leer(), INFO_MS);
    return () => {
      vivo = false;
      clearInterval(t);
    };
  }, []);
  return info;
}

function TarjetaNube(p: {
  cfg: ConfigCaja;
  info: InfoHub | null;
  guardar: (c: Record<string, unknown>, aviso: string) => Promise<boolean>;
}) {
  const guardada = p.cfg.nube;
  const [url, setUrl] = useState(guardada?.url ?? '');
  const [llave, setLlave] = useState(guardada?.llave ?? '');
  const [correo, setCorreo] = useState(guardada?.correo ?? '');
  const [clave, setClave] = useState('');
  const nube = p.info?.nube;
  const rechazadas = nube?.rechazadas ?? 0;
  const estadoNube = textoNube(nube);
  const reintentar = async () => {
    const r = await pedirCajaPrincipal('/api/nube/reintentar', {});
    avisar(r?.ok ? 'Se volvieron a formar para subir' : 'No se pudo');
  };
  return (
    <section className={`tarjeta ${css.pilaCaja}`} aria-label="3 · Nube del negocio (opcional)">
      <h2>3 · Nube del negocio (opcional)</h2>
      <p className="nota">
        Con la nube, el dueño entra desde su casa y el registro queda respaldado en internet. Sin nube, todo vive solo
        en esta computadora (y en los respaldos). Los datos te los entrega tu proveedor.
      </p>
      <Campo etiqueta="Dirección del proyecto">
        <input
          className="campo"
          placeholder="https://abcdefghijkl.supabase.co"
          value={url}
          onChange={(e) => setUrl(e.target.value)}
        />
      </Campo>
      <Campo etiqueta="Llave pública">
        <input className="campo" value={llave} onChange={(e) => setLlave(e.target.value)} />
      </Campo>
      <Campo etiqueta="Correo del local">
        <input className="campo" type="email" value={correo} onChange={(e) => setCorreo(e.target.value)} />
      </Campo>
      <Campo etiqueta={guardada ? 'Clave (dejar vacío = no cambiar)' : 'Clave del local en la nube'}>
        <input
          className="campo"
          type="password"
          autoComplete="new-password"
          value={clave}
          onChange={(e) => setClave(e.target.value)}
        />
      </Campo>
      <div className="fila-botones">
        <button
          type="button"
          className="btn-s"
          onClick={() =>
            void p
              .guardar(
                { nube: { url: url.trim(), llave: llave.trim(), correo: correo.trim(), clave } },
                'Nube guardada: la caja empezará a sincronizar',
              )
              .then((ok) => ok && setClave(''))
          }
        >
          Guardar nube
        </button>
        {guardada && (
          <button
            type="button"
            className="btn-fantasma"
            onClick={() => void p.guardar({ quitarNube: true }, 'Nube desconectada')}
          >
            Quitar nube
          </button>
        )}
      </div>
      <p role="status">
        {estadoNube.texto}
        {estadoNube.error && <span className={css.cajaRojo}>{` · Último error: ${estadoNube.error}`}</span>}
      </p>
      {rechazadas > 0 && (
        <div className={`${css.cajaAvisoAmbar} fila-botones`}>
          <span>{`⚠ ${rechazadas} cambio(s) que la nube rechazó están guardados aparte (no se pierden).`}</span>
          <button type="button" className="btn-fantasma btn-chico" onClick={() => void reintentar()}>
            Reintentar
          </button>
        </div>
      )}
    </section>
  );
}

function TarjetaRespaldo(p: {
  cfg: ConfigCaja;
  guardar: (c: Record<string, unknown>, aviso: string) => Promise<boolean>;
}) {
  // Its one line of text from the settings: nothing else of the register redraws the card.
  const texto = useRegistro((s) => textoRespaldoAutomatico(s.r));
  const [respaldando, setRespaldando] = useState(false);
  const escritorio = hayEscritorio();
  const carpeta = p.cfg.carpetaRespaldo || `${p.cfg.carpetaDatos}/respaldos`;
  const elegir = async () => {
    const ruta = await invocarEscritorio('elegir_carpeta');
    if (typeof ruta === 'string' && ruta) await p.guardar({ carpetaRespaldo: ruta }, 'Carpeta de respaldo cambiada');
  };
  const ahora = async () => {
    setRespaldando(true);
    try {
      const res = await pedirCajaPrincipal('/api/respaldo-ahora', {});
      avisar(res?.ok ? '💾 Respaldo guardado' : 'No se pudo respaldar');
    } finally {
      setRespaldando(false);
    }
  };
  return (
    <section className={`tarjeta ${css.pilaCaja}`} aria-label="4 · Respaldo automático">
      <h2>4 · Respaldo automático</h2>
      <p>{texto}</p>
      <p className="nota">
        Elige una carpeta que también esté en OneDrive, Google Drive o una USB para tener copia fuera de la computadora.
      </p>
      <p>
        {'Carpeta actual: '}
        <code>{carpeta}</code>
      </p>
      <div className="fila-botones">
        {escritorio && (
          <button type="button" className="btn-fantasma" onClick={() => void elegir()}>
            📁 Elegir carpeta…
          </button>
        )}
        <button type="button" className="btn-s" disabled={respaldando} onClick={() => void ahora()}>
          💾 Respaldar ahora
        </button>
        {escritorio && (
          <button
            type="button"
            className="btn-fantasma"
            onClick={() => void invocarEscritorio('abrir_carpeta', { cual: 'respaldos' })}
          >
            Abrir carpeta
          </button>
        )}
      </div>
    </section>
  );
}

function TarjetaDatos(p: {
  cfg: ConfigCaja;
  info: InfoHub | null;
  guardar: (c: Record<string, unknown>, aviso: string) => Promise<boolean>;
}) {
  const negocio = useRegistro((s) =>
    textoDe((esObjeto(s.r?.ajustes.negocio) ? s.r.ajustes.negocio : {}).nombreComercial),
  );
  const [nombre, setNombre] = useState(p.cfg.nombre ?? '');
  const lan = p.info?.lan;
  return (
    <section className={`tarjeta ${css.datosCaja}`} aria-label="Datos de esta caja">
      <Campo etiqueta="Nombre en la red:">
        <input
          className="campo"
          value={nombre}
          onChange={(e) => setNombre(e.target.value)}
          onBlur={() => {
            if (nombre.trim() && nombre.trim() !== p.cfg.nombre) void p.guardar({ nombre: nombre.trim() }, 'Guardado');
          }}
        />
      </Campo>
      <p>
        {'Dirección en el wifi: '}
        {lan?.enlace ? (
          <code>{`http://${lan.enlace}:${lan.puerto}/`}</code>
        ) : (
          <span className={css.cajaRojo}>sin red local</span>
        )}
      </p>
      <p>
        {'Versión: '}
        <code>{p.info?.version ?? ''}</code>
      </p>
      <p>
        {'Identificador: '}
        <code>{p.info?.idInstalacion ?? ''}</code>
      </p>
      <p>
        {'Carpeta de datos: '}
        <code>{p.cfg.carpetaDatos}</code>
      </p>
      <p>
        {'Negocio en el registro: '}
        <strong>{negocio}</strong>
      </p>
    </section>
  );
}

export function PantallaCaja() {
  const [cfg, setCfg] = useState<ConfigCaja | null | undefined>(undefined);
  const [olvidar, setOlvidar] = useState(false);
  const [clave, setClave] = useState('');
  const vivo = useRef(true);
  const info = useInfoHub();

  const leer = useCallback(async () => {
    const c = await leerConfigCaja();
    if (vivo.current) setCfg((antes) => c ?? (antes === undefined ? null : antes));
  }, []);
  useEffect(() => {
    vivo.current = true;
    void leer();
    return () => {
      vivo.current = false;
    };
  }, [leer]);

  const guardar = useCallback(async (cambios: Record<string, unknown>, aviso = 'Guardado'): Promise<boolean> => {
    const nueva = await guardarConfigCaja(cambios);
    if (!nueva) {
      avisar('No se pudo guardar');
      return false;
    }
    if (vivo.current) setCfg(nueva);
    avisar(aviso);
    return true;
  }, []);

  if (cfg === undefined) {
    return (
      <main>
        <EncabezadoPantalla
          titulo="🖥️ Caja principal"
          sub="Sala de máquinas del programa instalado"
          alAtras={alInicio}
        />
      </main>
    );
  }
  if (cfg === null) {
    return (
      <main>
        <EncabezadoPantalla titulo="🖥️ Caja principal" alAtras={alInicio} />
        <div className="lienzo">
          <p className="tarjeta">
            Esta pantalla solo está disponible en la computadora donde está instalada la caja principal.
          </p>
        </div>
      </main>
    );
  }

  const cambiarClave = () => {
    if (clave.length < LARGO_CLAVE_LOCAL) return avisar('Mínimo 8 caracteres');
    void guardar({ claveLocal: clave }, 'Clave del local cambiada').then((ok) => ok && setClave(''));
  };

  return (
    <main>
      <EncabezadoPantalla titulo="🖥️ Caja principal" sub="Sala de máquinas del programa instalado" alAtras={alInicio} />
      <div className={`lienzo ${css.salaMaquinas}`}>
        {!cfg.asistenteHecho && (
          <section className={`tarjeta ${css.pilaCaja}`} aria-label="👋 Primer arranque">
            <h2>👋 Primer arranque</h2>
            <p>
              Revisa los cuatro puntos de abajo (1 minuto): la clave del local, cómo se conectan las tabletas, la nube
              (opcional) y dónde se guarda el respaldo diario. Cuando termines, marca «Listo».
            </p>
            <button
              type="button"
              className="btn-p"
              onClick={() => void guardar({ asistenteHecho: true }, 'La caja quedó configurada')}
            >
              ✓ Listo, ya revisé todo
            </button>
          </section>
        )}

        <section className={`tarjeta ${css.pilaCaja}`} aria-label="1 · Clave del local">
          <h2>1 · Clave del local</h2>
          <p>
            {
              'Con esta clave se enlazan los aparatos que no usen el QR (se escribe una sola vez en cada aparato y luego alguien lo '
            }
            <strong>aprueba aquí</strong>
            {'). Tras 5 intentos fallidos la caja frena 15 minutos. '}
            {!cfg.claveLista && <span className={css.cajaRojo}>Todavía no hay clave: elígela.</span>}
          </p>
          <div className="fila-botones">
            <input
              className={`campo ${css.campoClave}`}
              type="password"
              autoComplete="new-password"
              aria-label="Nueva clave del local (mínimo 8)"
              placeholder="Nueva clave del local (mínimo 8)"
              value={clave}
              onChange={(e) => setClave(e.target.value)}
              onKeyDown={(e) => e.key === 'Enter' && cambiarClave()}
            />
            <button type="button" className="btn-s" onClick={cambiarClave}>
              Cambiar
            </button>
          </div>
          <p className="nota">
            💡 Si el wifi de tus clientes es el mismo de la caja, pide a tu proveedor de internet una red aparte para
            clientes.
          </p>
        </section>

        <ConectarAparatos
          qr={cfg.qr}
          lan={cfg.lan}
          aparatos={cfg.aparatos}
          conLista
          alNuevo={() => void leer()}
          alOlvidar={() => setOlvidar(true)}
          alElegirIp={(ip) =>
            void guardar({ ipPreferida: ip }, ip ? `El QR usará ${ip}` : 'El QR elige la dirección solo')
          }
        />

        <TarjetaNube cfg={cfg} info={info} guardar={guardar} />
        <TarjetaRespaldo cfg={cfg} guardar={guardar} />
        <ServiciosCaja cfg={cfg} guardar={guardar} />
        <PanelDueno />
        <TarjetaActualizaciones />
        <TarjetaDatos cfg={cfg} info={info} guardar={guardar} />
      </div>
      <DialogoConfirmar
        abierto={olvidar}
        peligro
        titulo="¿Olvidar todos los aparatos enlazados?"
        mensaje="Cada tableta o teléfono tendrá que volver a escanear el QR o escribir la clave del local. Ningún dato se toca."
        textoSi="Sí, olvidar"
        alNo={() => setOlvidar(false)}
        alSi={() => {
          setOlvidar(false);
          void guardar({ olvidarAparatos: true }, 'Aparatos olvidados: vuelve a enlazarlos');
        }}
      />
    </main>
  );
}
