// The error boundary around each screen and each dialog: a render fault stays inside what failed. The
// store, the outgoing queue and the other tabs are never touched here, so nothing captured is lost; the
// person goes home or reloads.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { create } from 'zustand';
import { ir } from '../sincro/registro';

/** The browser tests' probe names a screen or dialog here to make it throw on its next render. */
export const useFalloProvocado = create<{ nombre: string | null }>(() => ({ nombre: null }));

function Provocado({ nombre }: { nombre: string }) {
  const provocado = useFalloProvocado((s) => s.nombre);
  if (provocado === nombre) throw new Error(`fallo provocado en «${nombre}»`);
  return null;
}

interface Props {
  /** What failed, as the console names it: a screen's name or a dialog's title. */
  nombre: string;
  children?: ReactNode;
  /** Inside a dialog: closes it before going home. */
  cerrar?: () => void;
}

export class LimiteError extends Component<Props, { error: Error | null }> {
  override state: { error: Error | null } = { error: null };

  static getDerivedStateFromError(error: unknown): { error: Error } {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`Falló al dibujarse «${this.props.nombre}»:`, error, info.componentStack ?? '');
  }

  private volver = () => {
    this.props.cerrar?.();
    this.setState({ error: null });
    ir({ n: 'inicio' });
  };

  override render() {
    if (!this.state.error) {
      return (
        <>
          <Provocado nombre={this.props.nombre} />
          {this.props.children}
        </>
      );
    }
    return (
      <div className="limite-error" role="alert">
        <div className="vacio-icono" aria-hidden="true">
          ⚠️
        </div>
        <p className="limite-error-titulo">Algo falló en esta pantalla</p>
        <p className="nota">Lo capturado está a salvo en este aparato y sigue su camino a la caja.</p>
        <div className="limite-error-botones">
          <button type="button" className="btn-p" onClick={this.volver}>
            Volver al inicio
          </button>
          <button type="button" className="btn-fantasma" onClick={() => window.location.reload()}>
            Recargar
          </button>
        </div>
      </div>
    );
  }
}
