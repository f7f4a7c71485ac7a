// Fields of the settings tabs whose typing must not write the whole settings document per key.
import { useEffect, useRef, useState, type InputHTMLAttributes } from 'react';

export const ESPERA_TECLEO_MS = 400;

/**
 * A text field that shows what is typed and saves it `espera` ms after the last key and on leaving the
 * field; while it is not being edited it follows the stored value.
 */
export function CampoDiferido(
  p: { valor: string; alGuardar: (texto: string) => void; espera?: number } & Omit<
    InputHTMLAttributes<HTMLInputElement>,
    'value' | 'onChange' | 'onBlur'
  >,
) {
  const { valor, alGuardar, espera = ESPERA_TECLEO_MS, ...resto } = p;
  const [texto, setTexto] = useState(valor);
  const pendiente = useRef<{ t: ReturnType<typeof setTimeout>; texto: string } | null>(null);
  const guardar = useRef(alGuardar);
  guardar.current = alGuardar;
  const editando = useRef(false);

  useEffect(() => {
    if (!editando.current && !pendiente.current) setTexto(valor);
  }, [valor]);

  const vaciar = () => {
    const p = pendiente.current;
    if (!p) return;
    clearTimeout(p.t);
    pendiente.current = null;
    guardar.current(p.texto);
  };
  // Leaving the screen with a key still waiting saves it.
  useEffect(() => vaciar, []);

  return (
    <input
      {...resto}
      value={texto}
      onFocus={() => (editando.current = true)}
      onChange={(e) => {
        const t = e.target.value;
        setTexto(t);
        if (pendiente.current) clearTimeout(pendiente.current.t);
        pendiente.current = { t: setTimeout(vaciar, espera), texto: t };
      }}
      onBlur={() => {
        editando.current = false;
        vaciar();
      }}
    />
  );
}
