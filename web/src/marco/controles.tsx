// The shared controls every screen uses.
import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { cambiarIdioma, IDIOMAS, useIdioma } from './idioma';
import { LimiteError } from './LimiteError';

export type Ancho =
  'max-w-xs' | 'max-w-sm' | 'max-w-md' | 'max-w-lg' | 'max-w-xl' | 'max-w-2xl' | 'max-w-3xl' | 'max-w-4xl';

/** Open dialogs, innermost last: Escape closes only the topmost one. */
const abiertos: symbol[] = [];

/** `fijo`: no close button, and neither Escape nor a click outside closes it (a choice that must be made,
 * or work that must not be left half done). */
export function Modal(p: {
  abierto: boolean;
  cerrar: () => void;
  titulo: ReactNode;
  children?: ReactNode;
  ancho?: Ancho;
  pie?: ReactNode;
  fijo?: boolean;
}) {
  const cerrar = useRef(p.cerrar);
  cerrar.current = p.fijo ? () => undefined : p.cerrar;
  const idTitulo = useId();
  useEffect(() => {
    if (!p.abierto) return;
    const yo = Symbol();
    abiertos.push(yo);
    const tecla = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || abiertos[abiertos.length - 1] !== yo) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      cerrar.current();
    };
    window.addEventListener('keydown', tecla, true);
    return () => {
      window.removeEventListener('keydown', tecla, true);
      abiertos.splice(abiertos.indexOf(yo), 1);
    };
  }, [p.abierto]);
  if (!p.abierto) return null;
  // On the body: a screen's entrance animation makes its content the frame of fixed layers, which would
  // put the dialog under the sticky header and cut it to that content's height.
  return createPortal(
    // eslint-disable-next-line jsx-a11y/no-static-element-interactions -- a tap outside closes; the keyboard has Escape
    <div className="capa-modal" onMouseDown={(e) => e.target === e.currentTarget && cerrar.current()}>
      <div
        className={`modal animar-entrada ${p.ancho ?? 'max-w-md'}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={idTitulo}
      >
        <div className="modal-asa" />
        <div className="modal-cabeza">
          {/* Named by its heading, so a title made of several nodes (a name beside a word) still names it. */}
          <h2 id={idTitulo}>{p.titulo}</h2>
          {!p.fijo && (
            <button type="button" className="boton-redondo" aria-label="Cerrar" onClick={p.cerrar}>
              ✕
            </button>
          )}
        </div>
        <div className="modal-cuerpo">
          <LimiteError nombre={typeof p.titulo === 'string' ? p.titulo : 'diálogo'} cerrar={p.cerrar}>
            {p.children}
          </LimiteError>
        </div>
        {p.pie && <div className="modal-pie">{p.pie}</div>}
      </div>
    </div>,
    document.body,
  );
}

export function DialogoConfirmar(p: {
  abierto: boolean;
  titulo: string;
  mensaje: ReactNode;
  textoSi?: string;
  peligro?: boolean;
  alSi: () => void;
  alNo: () => void;
}) {
  return (
    <Modal
      abierto={p.abierto}
      cerrar={p.alNo}
      titulo={p.titulo}
      ancho="max-w-sm"
      pie={
        <>
          <button type="button" className="btn-fantasma" onClick={p.alNo}>
            Cancelar
          </button>
          <button type="button" className={p.peligro ? 'btn-peligro' : 'btn-p'} onClick={p.alSi} autoFocus>
            {p.textoSi ?? 'Sí, continuar'}
          </button>
        </>
      }
    >
      <p>{p.mensaje}</p>
    </Modal>
  );
}

export function EncabezadoPantalla(p: {
  titulo: ReactNode;
  sub?: ReactNode;
  alAtras?: () => void;
  derecha?: ReactNode;
  acento?: string;
}) {
  return (
    <header className="encabezado lienzo">
      {p.alAtras && (
        <button type="button" className="boton-redondo" aria-label="Regresar" onClick={p.alAtras}>
          ←
        </button>
      )}
      <div className="encabezado-textos">
        <h1 style={p.acento ? { color: p.acento } : undefined}>{p.titulo}</h1>
        {p.sub && <p>{p.sub}</p>}
      </div>
      {p.derecha}
    </header>
  );
}

export function EstadoVacio(p: { icono: ReactNode; texto: ReactNode }) {
  return (
    <div className="vacio">
      <div className="vacio-icono" aria-hidden="true">
        {p.icono}
      </div>
      <div className="vacio-texto">{p.texto}</div>
    </div>
  );
}

export function LogoApp(p: { className?: string }) {
  return (
    <svg
      viewBox="0 0 64 64"
      role="img"
      aria-label="Velantro"
      className={p.className}
      width={p.className ? undefined : 64}
      height={p.className ? undefined : 64}
    >
      <defs>
        <linearGradient id="vl-fondo" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#2a241e" />
          <stop offset="1" stopColor="#12100e" />
        </linearGradient>
        <linearGradient id="vl-letra" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stopColor="#f0b45a" />
          <stop offset="1" stopColor="#c8612f" />
        </linearGradient>
      </defs>
      <rect x="1" y="1" width="62" height="62" rx="15" fill="url(#vl-fondo)" stroke="#f0b45a" strokeOpacity=".28" />
      <path d="M17 17h8l7 21 7-21h8L36 47h-8z" fill="url(#vl-letra)" />
      <circle cx="47" cy="46" r="2.6" fill="#f0b45a" />
    </svg>
  );
}

const MAX_DIGITOS = 6;

export function TecladoCodigo(p: {
  titulo: string;
  subtitulo?: string;
  alConfirmar: (codigo: string) => Promise<string | void | null | undefined>;
  cerrar: () => void;
}) {
  const [codigo, setCodigo] = useState('');
  const [error, setError] = useState('');
  const [revisando, setRevisando] = useState(false);
  const estado = useRef({ codigo, revisando });
  estado.current = { codigo, revisando };
  const alConfirmar = useRef(p.alConfirmar);
  alConfirmar.current = p.alConfirmar;

  // The ref moves with each key, not with each render: keys typed faster than React renders all count.
  const poner = (c: string) => {
    estado.current.codigo = c;
    setCodigo(c);
  };
  const pulsar = async (t: string) => {
    const { codigo: c, revisando: r } = estado.current;
    if (r) return;
    if (t === '⌫') return poner(c.slice(0, -1));
    if (t === '✓') {
      if (!c) return;
      setRevisando(true);
      estado.current.revisando = true;
      try {
        const e = await alConfirmar.current(c);
        if (e) {
          setError(e);
          poner('');
        }
      } finally {
        setRevisando(false);
      }
      return;
    }
    if (c.length < MAX_DIGITOS) {
      setError('');
      poner(c + t);
    }
  };
  const pulsarRef = useRef(pulsar);
  pulsarRef.current = pulsar;

  // Listening from the commit on, before the pad is painted: a key typed as it opens is not lost.
  useLayoutEffect(() => {
    const tecla = (e: KeyboardEvent) => {
      if (/^[0-9]$/.test(e.key)) void pulsarRef.current(e.key);
      else if (e.key === 'Backspace') void pulsarRef.current('⌫');
      else if (e.key === 'Enter') void pulsarRef.current('✓');
      else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', tecla);
    return () => window.removeEventListener('keydown', tecla);
  }, []);

  return (
    <Modal abierto cerrar={p.cerrar} titulo={p.titulo} ancho="max-w-xs">
      {p.subtitulo && <p className="nota">{p.subtitulo}</p>}
      <div className="puntos" aria-live="polite">
        {revisando
          ? 'Revisando…'
          : codigo
            ? [...codigo].map((_, i) => <span key={i} className="punto" />)
            : 'Teclea tu código'}
      </div>
      {error && (
        <p className="error-teclado" role="alert">
          {error}
        </p>
      )}
      <div className="teclas">
        {['1', '2', '3', '4', '5', '6', '7', '8', '9', '⌫', '0', '✓'].map((t) => (
          <button
            key={t}
            type="button"
            className="tecla"
            disabled={revisando}
            onClick={() => void pulsar(t)}
            aria-label={t === '⌫' ? 'Borrar' : t === '✓' ? 'Aceptar' : undefined}
          >
            {t}
          </button>
        ))}
      </div>
    </Modal>
  );
}

export function Interruptor(p: {
  activo: boolean;
  nombre: ReactNode;
  nota?: ReactNode;
  alCambiar: (v: boolean) => void;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={p.activo}
      className="interruptor"
      onClick={() => p.alCambiar(!p.activo)}
    >
      <span className="interruptor-textos">
        <span className="interruptor-nombre">{p.nombre}</span>
        {p.nota && <span className="nota">{p.nota}</span>}
      </span>
      <span className="interruptor-riel" data-activo={p.activo ? '1' : undefined} aria-hidden="true">
        <span className="interruptor-bola" />
      </span>
    </button>
  );
}

export const TEXTO_ESTADO_PEDIDO: Record<string, string> = {
  pendiente: 'Pendiente',
  preparando: 'Preparando',
  listo: 'Listo',
  entregado: 'Entregado',
};

export function ChipEstadoPedido({ estado }: { estado: string }) {
  return <span className={`chip est-${estado}`}>{TEXTO_ESTADO_PEDIDO[estado] ?? estado}</span>;
}

export function SelectorIdioma({ compacto = false }: { compacto?: boolean }) {
  const idioma = useIdioma((s) => s.idioma);
  return (
    <div
      className={compacto ? 'selector-idioma compacto' : 'selector-idioma'}
      data-sin-traducir=""
      role="group"
      aria-label="Idioma · Language · Langue"
    >
      {IDIOMAS.map((i) => (
        <button
          key={i.id}
          type="button"
          className="opcion-idioma"
          aria-pressed={idioma === i.id}
          data-activo={idioma === i.id ? '1' : undefined}
          onClick={() => void cambiarIdioma(i.id)}
        >
          {compacto ? (
            i.id.toUpperCase()
          ) : (
            <>
              <span className="bandera" aria-hidden="true">
                {i.bandera}
              </span>
              <span>{i.nombre}</span>
            </>
          )}
        </button>
      ))}
    </div>
  );
}
