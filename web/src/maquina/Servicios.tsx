// Cards 5–7 of the machine room: the service keys, the owner's phone panel and the program updates.
// Key fields never show a stored key: the hub only says whether one is there.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Campo } from '../marco/Campo';
import { avisar } from '../marco/avisos';
import { transporteActivo } from '../sincro/registro';
import { errorDe, pedirCajaPrincipal, type ConfigCaja } from '../aparatos/caja';
import { ImagenQR } from '../aparatos/Conectar';
import {
  actualizacionOcupada,
  hayVersionNueva,
  partesActualizacion,
  textoPanel,
  type EstadoActualizacion,
  type EstadoPanel,
} from './textos';
import css from '../aparatos/aparatos.module.css';

export const PANEL_MS = 5_000;
export const ACTUALIZACION_MS = 3_000;
const LARGO_CLAVE_PANEL = 8;

type Guardar = (cambios: Record<string, unknown>, aviso?: string) => Promise<boolean>;

/** A status read now and every `ms` while the card is shown; a failed read keeps the last answer. */
function useSondeo<T>(ruta: string, ms: number): [T | null, (v: T) => void] {
  const [estado, setEstado] = useState<T | null>(null);
  const vivo = useRef(true);
  // Every answer draws again, even an equal one: the cards' "hace …" texts move with the clock.
  const leer = useCallback(async () => {
    const r = await pedirCajaPrincipal(ruta);
    if (vivo.current && r?.ok) setEstado(r.json as T);
  }, [ruta]);
  useEffect(() => {
    vivo.current = true;
    void leer();
    const t = setInterval(() => void leer(), ms);
    return () => {
      vivo.current = false;
      clearInterval(t);
    };
  }, [leer, ms]);
  return [estado, (v: T) => vivo.current && setEstado(v)];
}

function CampoLlave(p: { etiqueta: string; placeholder: string; valor: string; poner: (v: string) => void }) {
  return (
    <Campo etiqueta={p.etiqueta}>
      <input
        className="campo"
        type="password"
        autoComplete="new-password"
        placeholder={p.placeholder}
        value={p.valor}
        onChange={(e) => p.poner(e.target.value)}
      />
    </Campo>
  );
}

interface TransporteCorreo {
  correo?: (cuerpo: unknown) => Promise<{ ok?: boolean; error?: string }>;
}

export function ServiciosCaja(p: { cfg: ConfigCaja; guardar: Guardar }) {
  const { cfg, guardar } = p;
  const [remitente, setRemitente] = useState(cfg.correo?.remitente ?? '');
  const [llave, setLlave] = useState('');
  const [banxico, setBanxico] = useState('');
  const [whatsapp, setWhatsapp] = useState('');
  const [mandando, setMandando] = useState(false);
  const tieneLlave = !!cfg.correo?.tieneLlave;

  const probar = async () => {
    const correo = (transporteActivo() as TransporteCorreo | null)?.correo;
    setMandando(true);
    try {
      const r = correo
        ? await correo({
            asunto: 'Prueba de correo · Velantro',
            html: '<p>¡Listo! La caja ya puede mandar correos.</p>',
            tipo: 'prueba',
          })
        : { error: '' };
      avisar(
        r.ok ? '✉️ Correo de prueba enviado a los destinatarios de Mensajería' : `⚠ ${r.error || 'No se pudo mandar'}`,
      );
    } finally {
      setMandando(false);
    }
  };

  return (
    <section className={`tarjeta ${css.pilaCaja}`} aria-label="✉️ Correo y tipo de cambio">
      <h2>✉️ Correo y tipo de cambio</h2>
      <p className="nota">
        Las llaves se guardan SOLO en esta computadora: ningún teléfono o tableta las ve. Con el correo, la caja manda
        los cortes, las confirmaciones de reservación y los avisos del antifraude (servicio Resend, con tu dominio).
      </p>
      <Campo etiqueta="Remitente">
        <input
          className="campo"
          placeholder="Mi Restaurante <cortes@mirestaurante.mx>"
          value={remitente}
          onChange={(e) => setRemitente(e.target.value)}
        />
      </Campo>
      <CampoLlave
        etiqueta="Llave del servicio de correo"
        placeholder={
          tieneLlave ? 'Llave de Resend (guardada · vacío = no cambiar)' : 'Llave de Resend (empieza con re_)'
        }
        valor={llave}
        poner={setLlave}
      />
      <div className="fila-botones">
        <button
          type="button"
          className="btn-s"
          onClick={() =>
            void guardar({ correo: { remitente: remitente.trim(), apiKey: llave.trim() } }, 'Correo guardado').then(
              (ok) => {
                if (ok) setLlave('');
              },
            )
          }
        >
          Guardar correo
        </button>
        {tieneLlave && (
          <>
            <button type="button" className="btn-fantasma" disabled={mandando} onClick={() => void probar()}>
              {mandando ? 'Mandando…' : 'Mandar correo de prueba'}
            </button>
            <button
              type="button"
              className="btn-fantasma"
              onClick={() => void guardar({ correo: { quitar: true } }, 'Correo quitado')}
            >
              Quitar
            </button>
          </>
        )}
      </div>
      <CampoLlave
        etiqueta="Token de Banxico (tipo de cambio oficial del día)"
        placeholder={
          cfg.tieneBanxico
            ? 'Guardado · vacío = no cambiar'
            : 'Se pide gratis en el portal de datos de Banxico (SIE API)'
        }
        valor={banxico}
        poner={setBanxico}
      />
      <div className="fila-botones">
        <button
          type="button"
          className="btn-s"
          onClick={() => {
            if (!banxico.trim()) return;
            void guardar({ banxicoToken: banxico.trim() }, 'Token de Banxico guardado').then(
              (ok) => ok && setBanxico(''),
            );
          }}
        >
          Guardar token
        </button>
      </div>
      <CampoLlave
        etiqueta="Token de WhatsApp (API de Meta · extra que habilita tu proveedor)"
        placeholder={
          cfg.tieneWhatsapp ? 'Guardado · vacío = no cambiar' : 'Token permanente del usuario del sistema en Meta'
        }
        valor={whatsapp}
        poner={setWhatsapp}
      />
      <div className="fila-botones">
        <button
          type="button"
          className="btn-s"
          onClick={() => {
            if (!whatsapp.trim()) return;
            void guardar({ whatsappToken: whatsapp.trim() }, 'Token de WhatsApp guardado').then(
              (ok) => ok && setWhatsapp(''),
            );
          }}
        >
          Guardar token
        </button>
      </div>
    </section>
  );
}

async function copiar(texto: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(texto);
    avisar('Enlace copiado');
  } catch {
    avisar(texto);
  }
}

export function PanelDueno(p: { avisa?: (t: string) => void }) {
  const avisa = p.avisa ?? avisar;
  const [estado, poner] = useSondeo<EstadoPanel>('/api/panel', PANEL_MS);
  const [clave, setClave] = useState('');
  if (!estado) return null;
  const enviar = async (cuerpo: Record<string, unknown>, aviso: string) => {
    const r = await pedirCajaPrincipal('/api/panel', cuerpo);
    if (!r?.ok) {
      avisa(errorDe(r, 'No se pudo guardar'));
      return false;
    }
    poner(r.json as EstadoPanel);
    avisa(aviso);
    return true;
  };
  const linea = textoPanel(estado);
  return (
    <section className={`tarjeta ${css.pilaCaja}`} aria-label="5 · Panel del dueño (celular)">
      <h2>5 · Panel del dueño (celular)</h2>
      <p className="nota">
        {
          'El dueño ve, desde su celular y solo con internet, la venta del turno, las mesas abiertas y los pedidos pendientes. Es '
        }
        <strong>solo lectura</strong>
        {
          ': desde ahí no se puede cambiar nada. Elige una clave (la que el dueño escribirá en su celular) y enciende el panel. La clave no se guarda en ningún lado, solo una huella.'
        }
      </p>
      <CampoLlave
        etiqueta="Clave del panel"
        placeholder={
          estado.tieneCodigo
            ? 'Nueva clave del panel (dejar vacío = no cambiar)'
            : 'Clave del panel (mínimo 8 caracteres)'
        }
        valor={clave}
        poner={setClave}
      />
      <div className="fila-botones">
        <button
          type="button"
          className="btn-s"
          disabled={clave.trim().length < LARGO_CLAVE_PANEL}
          onClick={() =>
            void enviar({ codigo: clave.trim() }, 'Clave del panel guardada').then((ok) => ok && setClave(''))
          }
        >
          Guardar clave
        </button>
        {estado.activo ? (
          <button
            type="button"
            className="btn-fantasma"
            onClick={() => void enviar({ activo: false }, 'Panel apagado: ya no se envía nada')}
          >
            ⏸ Apagar panel
          </button>
        ) : (
          <button
            type="button"
            className="btn-p"
            disabled={!estado.tieneCodigo}
            onClick={() => void enviar({ activo: true }, 'Panel encendido')}
          >
            ▶ Encender panel
          </button>
        )}
      </div>
      <p className={linea.error ? css.cajaRojo : 'nota'} role="status">
        {linea.texto}
      </p>
      {estado.activo && estado.enlace && (
        <>
          <ImagenQR texto={estado.enlace} tamano={220} alt="QR del panel del dueño" />
          <p>Enlace del dueño (ábrelo en su celular y «Agregar a pantalla de inicio»):</p>
          <p className={css.cajaEnlace}>{estado.enlace}</p>
          <button type="button" className="btn-fantasma" onClick={() => void copiar(estado.enlace!)}>
            Copiar enlace
          </button>
        </>
      )}
    </section>
  );
}

export function TarjetaActualizaciones(p: { avisa?: (t: string) => void }) {
  const avisa = p.avisa ?? avisar;
  const [estado, poner] = useSondeo<EstadoActualizacion>('/api/actualizacion', ACTUALIZACION_MS);
  if (!estado) return null;
  const ocupada = actualizacionOcupada(estado);
  const nueva = hayVersionNueva(estado);
  const linea = partesActualizacion(estado);
  const enviar = async (cuerpo: Record<string, unknown>): Promise<boolean> => {
    const r = await pedirCajaPrincipal('/api/actualizacion', cuerpo);
    if (!r?.ok) {
      avisa(errorDe(r, 'No se pudo'));
      return false;
    }
    poner(r.json as EstadoActualizacion);
    return true;
  };
  return (
    <section className={`tarjeta ${css.pilaCaja}`} aria-label="6 · Actualizaciones del programa">
      <h2>6 · Actualizaciones del programa</h2>
      <p className="nota">
        {'La caja busca versiones nuevas sola y las instala '}
        <strong>solo con el turno cerrado</strong>
        {', después de un respaldo completo. Los datos del negocio no se tocan al actualizar.'}
      </p>
      <p>
        {/* Two texts, so each translates whole. */}
        {`Versión instalada: ${estado.version ?? ''}`}
        {nueva && ` · Nueva: ${estado.versionNueva}`}
      </p>
      <p className={estado.estado === 'error' ? css.cajaRojo : estado.estado === 'al-dia' ? css.cajaBien : undefined}>
        {linea.texto}
        {linea.progreso}
        {linea.revisado}
      </p>
      {estado.error && <p className={css.cajaRojo}>{estado.error.slice(0, 200)}</p>}
      {nueva && estado.notas && <p className={`nota ${css.notasVersion}`}>{estado.notas.slice(0, 400)}</p>}
      <div className="fila-botones">
        <button
          type="button"
          className="btn-s"
          disabled={ocupada || estado.estado === 'no-disponible'}
          onClick={() =>
            void enviar({ ahora: true }).then((ok) => {
              if (ok && !estado.turnoAbierto) avisa('Buscando e instalando si hay versión nueva…');
            })
          }
        >
          {nueva ? '⬆️ Actualizar ahora' : '⬆️ Buscar actualización'}
        </button>
      </div>
      <label className={css.casilla}>
        <input
          type="checkbox"
          checked={!!estado.actualizarSolo}
          onChange={(e) => {
            const v = e.target.checked;
            void enviar({ actualizarSolo: v }).then(
              (ok) =>
                ok &&
                avisa(v ? 'Se actualizará sola (con el turno cerrado)' : 'Solo te avisará cuando haya versión nueva'),
            );
          }}
        />
        Instalar sola las versiones nuevas
      </label>
      {estado.turnoAbierto && (
        <p className="nota">Hay un turno abierto: cualquier actualización espera a que se cierre.</p>
      )}
    </section>
  );
}
