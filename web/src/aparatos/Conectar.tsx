// Pairing phones and tablets with the main register: the QR card with its address choice and network
// help, the device list, and the home screen's dialog that shows the same card.
import { useCallback, useEffect, useRef, useState } from 'react';
import { textoDe } from '../comun/numeros';
import { Campo } from '../marco/Campo';
import { avisar } from '../marco/avisos';
import { Modal } from '../marco/controles';
import {
  accionAparato,
  errorDe,
  LARGO_NOMBRE_APARATO,
  leerConfigCaja,
  listaDe,
  pedirCajaPrincipal,
  type Aparato,
  type ConfigCaja,
  type RedLocal,
} from './caja';
import css from './aparatos.module.css';

export const APARATOS_MS = 6_000;

export const COLORES_QR = { dark: '#0e1a14', light: '#ffffff' };

/** A link drawn as a QR image (the library is loaded the first time one is needed). */
export function ImagenQR(p: { texto: string; tamano: number; alt: string }) {
  const [src, setSrc] = useState('');
  useEffect(() => {
    let vivo = true;
    void import('qrcode')
      .then((q) => q.toDataURL(p.texto, { width: p.tamano, margin: 1, color: COLORES_QR }))
      .then((u) => vivo && setSrc(u))
      .catch(() => vivo && setSrc(''));
    return () => {
      vivo = false;
    };
  }, [p.texto, p.tamano]);
  if (!src) return <div className={p.tamano < 260 ? `${css.cajaQr} ${css.chico}` : css.cajaQr} aria-busy="true" />;
  return (
    <img
      className={p.tamano < 260 ? `${css.cajaQr} ${css.chico}` : css.cajaQr}
      src={src}
      width={p.tamano}
      height={p.tamano}
      alt={p.alt}
    />
  );
}

export function AyudaRed(p: { abierta: boolean }) {
  return (
    <details className={css.ayudaRed} open={p.abierta}>
      <summary>¿El celular no abre la página? Revisa esto en la computadora de la caja</summary>
      <ol>
        <li>
          El celular y la computadora deben estar en el <strong>mismo wifi</strong> (no en la red de invitados).
        </li>
        <li>
          En la configuración de red de Windows, marca el perfil como «Red privada». En «Red pública» Windows no deja
          entrar a nadie.
        </li>
        <li>Si Windows pregunta si Velantro puede usar la red, elige «Permitir».</li>
        <li>
          Si no hay dirección IPv4, activa «Protocolo de Internet versión 4 (TCP/IPv4)» en las propiedades del adaptador
          de red.
        </li>
        <li>Luego toca «🔄 Revisar de nuevo» y escanea el QR nuevo.</li>
      </ol>
    </details>
  );
}

const FORMATO_VISTO = new Intl.DateTimeFormat('es-MX', {
  day: '2-digit',
  month: 'short',
  hour: '2-digit',
  minute: '2-digit',
});

export function textoVisto(visto: unknown): string {
  return typeof visto === 'number' && visto > 0 ? `visto ${FORMATO_VISTO.format(new Date(visto))}` : 'sin actividad';
}

function FilaAparato(p: {
  a: Aparato;
  alAccion: (c: { accion: 'aprobar' | 'quitar' | 'renombrar'; id: string; nombre?: string }) => void;
}) {
  const { a } = p;
  const [editando, setEditando] = useState(false);
  const [nombre, setNombre] = useState('');
  const cancelado = useRef(false);
  const empezar = () => {
    cancelado.current = false;
    setNombre(textoDe(a.nombre));
    setEditando(true);
  };
  const terminar = (porEnter: boolean) => {
    if (cancelado.current) return;
    const limpio = nombre.trim().slice(0, LARGO_NOMBRE_APARATO);
    setEditando(false);
    if (limpio && (porEnter || limpio !== textoDe(a.nombre)))
      p.alAccion({ accion: 'renombrar', id: a.id, nombre: limpio });
  };
  return (
    <li>
      <span aria-hidden="true">{a.aprobado ? '📱' : '⏳'}</span>
      <span className={css.aparatoTextos}>
        {editando ? (
          <input
            className="campo"
            autoFocus
            aria-label="Nombre del aparato"
            maxLength={LARGO_NOMBRE_APARATO}
            value={nombre}
            onChange={(e) => setNombre(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                terminar(true);
                cancelado.current = true;
              } else if (e.key === 'Escape') {
                e.preventDefault();
                e.stopPropagation();
                cancelado.current = true;
                setEditando(false);
              }
            }}
            onBlur={() => terminar(false)}
          />
        ) : (
          <strong>{textoDe(a.nombre)}</strong>
        )}{' '}
        <span className="nota">
          {'· '}
          {textoVisto(a.visto)}
          {a.ip ? ` · ${a.ip}` : ''}
        </span>
      </span>
      {!a.aprobado && (
        <button type="button" className="btn-s btn-chico" onClick={() => p.alAccion({ accion: 'aprobar', id: a.id })}>
          Aprobar
        </button>
      )}
      <button type="button" className="btn-fantasma btn-chico" onClick={empezar}>
        Nombre
      </button>
      <button
        type="button"
        className="btn-fantasma btn-chico"
        onClick={() => p.alAccion({ accion: 'quitar', id: a.id })}
      >
        Quitar
      </button>
    </li>
  );
}

/** GET /api/aparatos now and every 6 s while shown; a failed read keeps the list it had. */
export function ListaAparatos() {
  const [lista, setLista] = useState<Aparato[]>([]);
  const vivo = useRef(true);
  const ultimo = useRef('');
  const tomar = (json: Record<string, unknown>) => {
    if (!vivo.current || !Array.isArray(json.aparatos)) return;
    const texto = JSON.stringify(json.aparatos);
    if (texto === ultimo.current) return;
    ultimo.current = texto;
    setLista(listaDe<Aparato>(json.aparatos));
  };
  const leer = useCallback(async () => {
    const r = await pedirCajaPrincipal('/api/aparatos');
    if (r?.ok) tomar(r.json);
  }, []);
  useEffect(() => {
    vivo.current = true;
    void leer();
    const t = setInterval(() => void leer(), APARATOS_MS);
    return () => {
      vivo.current = false;
      clearInterval(t);
    };
  }, [leer]);
  const alAccion = async (c: Parameters<typeof accionAparato>[0]) => {
    const r = await accionAparato(c);
    if (r?.ok) tomar(r.json);
    else avisar(errorDe(r, 'No se pudo'));
  };
  if (!lista.length) return <p className="nota">Todavía no hay aparatos enlazados.</p>;
  return (
    <ul className={css.listaAparatos} aria-label="Aparatos enlazados">
      {lista.map((a) => (
        <FilaAparato key={a.id} a={a} alAccion={(c) => void alAccion(c)} />
      ))}
    </ul>
  );
}

export interface PropsConectar {
  qr: string | null | undefined;
  lan: RedLocal | null | undefined;
  aparatos?: number;
  alOlvidar?: () => void;
  alNuevo: () => void;
  alElegirIp?: (ip: string) => void;
  conLista?: boolean;
  titulo?: string;
}

export function ConectarAparatos(p: PropsConectar) {
  const { qr, lan } = p;
  const opciones = lan?.opciones ?? [];
  return (
    <section className={`tarjeta ${css.pilaCaja}`} aria-label={p.titulo ?? '2 · Conectar tabletas y teléfonos'}>
      <h2>{p.titulo ?? '2 · Conectar tabletas y teléfonos'}</h2>
      <p>
        {'Con el aparato en el '}
        <strong>mismo wifi</strong>
        {
          ' del local, escanea este código con la cámara: abre Velantro conectado a esta caja. Después, en el teléfono, «Agregar a pantalla de inicio» para tenerla como app. Funciona aunque no haya internet.'
        }
        <strong> Cada QR sirve una sola vez y vence en 10 minutos</strong>
        {': una foto vieja del QR ya no sirve.'}
      </p>
      {qr ? (
        <>
          {lan?.problema && <p className={css.cajaAvisoAmbar}>{`⚠ ${lan.problema}`}</p>}
          <ImagenQR texto={qr} tamano={260} alt="QR para enlazar" />
          <p>O escribe esta dirección en el navegador del aparato:</p>
          <p className={css.cajaEnlace}>{qr.split('?')[0]}</p>
          <p>y luego la clave del local (después lo apruebas aquí).</p>
          <div className="fila-botones">
            <button type="button" className="btn-s" onClick={p.alNuevo}>
              🔄 QR nuevo
            </button>
            {p.alOlvidar && (
              <button type="button" className="btn-fantasma" onClick={p.alOlvidar}>
                {`Olvidar todos (${p.aparatos ?? 0})`}
              </button>
            )}
          </div>
          {p.alElegirIp && opciones.length > 1 && (
            <Campo
              etiqueta="Dirección que va en el QR"
              pista="Si la computadora tiene varias redes (wifi y cable, o programas de VPN), elige la del wifi del local."
            >
              <select className="campo" value={lan?.preferida ?? ''} onChange={(e) => p.alElegirIp!(e.target.value)}>
                <option value="">{`Automática (recomendada: ${opciones[0]!.ip})`}</option>
                {opciones.map((o) => (
                  <option key={o.ip} value={o.ip}>
                    {`${o.ip} · ${o.adaptador}${o.tipo === 'ipv6' ? ' (IPv6)' : ''}`}
                  </option>
                ))}
              </select>
            </Campo>
          )}
          <AyudaRed abierta={false} />
        </>
      ) : (
        <>
          <div className={css.cajaAvisoRojo} role="alert">
            <strong>⚠ Los celulares no pueden conectarse todavía</strong>
            <span>{lan?.problema || 'Esta computadora no tiene dirección en la red del local.'}</span>
            <button type="button" className="btn-s" onClick={p.alNuevo}>
              🔄 Revisar de nuevo
            </button>
          </div>
          <AyudaRed abierta />
        </>
      )}
      {p.conLista && <ListaAparatos />}
    </section>
  );
}

/** The home screen's "📱 Conectar aparatos": the pairing card of GET /api/config, read once. */
export function DialogoConectar(p: { cerrar: () => void }) {
  const [cfg, setCfg] = useState<ConfigCaja | null | undefined>(undefined);
  const leer = useCallback(async () => {
    const c = await leerConfigCaja();
    setCfg((antes) => c ?? (antes ? antes : null));
  }, []);
  useEffect(() => {
    void leer();
  }, [leer]);
  return (
    <Modal abierto cerrar={p.cerrar} titulo="📱 Conectar aparatos a esta caja" ancho="max-w-lg">
      {cfg === undefined ? (
        <p className="nota">Cargando…</p>
      ) : cfg === null ? (
        <p>Solo disponible en la computadora de la caja principal.</p>
      ) : (
        <ConectarAparatos
          qr={cfg.qr}
          lan={cfg.lan}
          alNuevo={() => void leer()}
          titulo="Escanea con la cámara del aparato"
        />
      )}
    </Modal>
  );
}
