// A table's time tariff, for the dining-room settings: on or off, and its three numbers.
import { useState } from 'react';
import { Campo } from '../marco/Campo';
import { Interruptor } from '../marco/controles';
import type { TarifaTiempo } from '../registro/tipos';
import css from './cocina.module.css';

export const TARIFA_POR_DEFECTO: Readonly<Required<TarifaTiempo>> = Object.freeze({
  porHora: 100,
  redondeoMin: 15,
  minimoMin: 30,
});

type Campo = keyof TarifaTiempo;

/** A field as typed: the money never negative, the minutes whole; unreadable is the lowest allowed. */
export function leerCampoTarifa(campo: Campo, texto: string): number {
  const x = texto.trim() === '' ? NaN : Number(texto.replace(',', '.'));
  if (campo === 'porHora') return Number.isFinite(x) && x > 0 ? x : 0;
  const minimo = campo === 'redondeoMin' ? 1 : 0;
  return Number.isFinite(x) ? Math.max(minimo, Math.floor(x)) : minimo;
}

const CAMPOS: readonly { campo: Campo; etiqueta: string; paso: string }[] = [
  { campo: 'porHora', etiqueta: '$ por hora', paso: 'any' },
  { campo: 'redondeoMin', etiqueta: 'Bloques (min)', paso: '1' },
  { campo: 'minimoMin', etiqueta: 'Mínimo (min)', paso: '1' },
];

export function EditorTarifaTiempo(p: { valor: TarifaTiempo | null; poner: (t: TarifaTiempo | null) => void }) {
  const completa = (v: TarifaTiempo): Required<TarifaTiempo> => ({ ...TARIFA_POR_DEFECTO, ...v });
  // The typed texts stay as typed while the tariff takes the numbers read from them.
  const [textos, setTextos] = useState<Partial<Record<Campo, string>>>({});
  const actual = p.valor ? completa(p.valor) : null;
  return (
    <div className={css.panelServicio}>
      <Interruptor
        activo={!!p.valor}
        nombre="🎱 Mesa de juego (cobro por tiempo)"
        nota="Billar, dominó…: se cobra por hora con inicio, pausa y fin."
        alCambiar={(on) => {
          setTextos({});
          p.poner(on ? completa(p.valor ?? TARIFA_POR_DEFECTO) : null);
        }}
      />
      {actual && (
        <div className="rejilla-campos">
          {CAMPOS.map(({ campo, etiqueta, paso }) => (
            <Campo key={campo} etiqueta={etiqueta}>
              <input
                className="campo"
                type="number"
                step={paso}
                min={campo === 'redondeoMin' ? 1 : 0}
                inputMode={campo === 'porHora' ? 'decimal' : 'numeric'}
                value={textos[campo] ?? String(actual[campo])}
                onChange={(e) => {
                  const texto = e.target.value;
                  setTextos((x) => ({ ...x, [campo]: texto }));
                  p.poner({ ...actual, [campo]: leerCampoTarifa(campo, texto) });
                }}
                onBlur={() => setTextos((x) => ({ ...x, [campo]: undefined }))}
              />
            </Campo>
          ))}
        </div>
      )}
    </div>
  );
}
