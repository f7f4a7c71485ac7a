// One labelled field: every screen's inputs look and read the same, and a hint or an error is tied to its
// control so a screen reader says it when the control takes the focus.
import { cloneElement, isValidElement, useId, type ReactElement, type ReactNode } from 'react';

type Control = ReactElement<{
  id?: string;
  'aria-describedby'?: string;
  'aria-invalid'?: boolean | 'true' | 'false';
}>;

export function Campo(p: {
  etiqueta: ReactNode;
  /** The one input, select or textarea the label names. */
  children: Control;
  pista?: ReactNode;
  /** Shown (and announced) in place of nothing; the control is marked invalid while it stands. */
  error?: ReactNode;
  /** Label and control on one line (short numbers beside their name). */
  enLinea?: boolean;
  className?: string;
}) {
  const id = useId();
  const idPista = p.pista != null && p.pista !== false ? `${id}-pista` : undefined;
  const hayError = p.error != null && p.error !== false && p.error !== '';
  const idError = hayError ? `${id}-error` : undefined;
  const control = p.children;
  const propias = isValidElement(control) ? control.props['aria-describedby'] : undefined;
  const idControl = (isValidElement(control) ? control.props.id : undefined) ?? `${id}-control`;
  const describe = [propias, idPista, idError].filter(Boolean).join(' ') || undefined;
  const clases = ['campo-marco', p.enLinea ? 'en-linea' : '', p.className ?? ''].filter(Boolean).join(' ');
  // The label holds only its words: the hint and the error describe the control, they do not name it.
  return (
    <div className={clases}>
      <label className="etiqueta" htmlFor={idControl}>
        {p.etiqueta}
      </label>
      {cloneElement(control, {
        id: idControl,
        'aria-describedby': describe,
        ...(hayError ? { 'aria-invalid': true } : {}),
      })}
      {idPista && (
        <span id={idPista} className="campo-pista">
          {p.pista}
        </span>
      )}
      {idError && (
        <span id={idError} className="campo-error" role="alert">
          {p.error}
        </span>
      )}
    </div>
  );
}
