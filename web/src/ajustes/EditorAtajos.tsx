// The shortcut editor: one row per shortcut, a target and a key captured from the next key press.
import { useEffect, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import { avisar } from '../marco/avisos';
import { nombreTecla } from '../marco/teclado';
import { useRegistro } from '../sincro/registro';
import { cambiarAjustes } from './acciones';
import css from './ajustes.module.css';

export interface Atajo {
  tecla: string;
  accion: string;
}

const DEL_NAVEGADOR = /^Ctrl\+([0-9]|[TWN])$/i;

/** Why a captured key cannot be row `fila`'s, or null when it can. */
export function rechazoDeTecla(nombre: string, atajos: readonly Atajo[], fila: number): string | null {
  if (DEL_NAVEGADOR.test(nombre)) return 'Esa combinación la usa el navegador: prueba con F2–F12 o Alt+letra';
  if (atajos.some((a, i) => i !== fila && a.tecla === nombre)) return 'Esa tecla ya está usada en otro atajo';
  return null;
}

const atajosDe = (v: unknown): Atajo[] =>
  Array.isArray(v)
    ? v.map((a: Partial<Atajo> | null) => ({ tecla: textoDe(a?.tecla), accion: textoDe(a?.accion) || 'inicio' }))
    : [];

export function EditorAtajos() {
  // The settings and the stations: the shortcuts and their targets.
  const r = useRegistro(useShallow((s) => (s.r ? { ajustes: s.r.ajustes, estaciones: s.r.estaciones } : null)));
  const [capturando, setCapturando] = useState<number | null>(null);
  const atajos = atajosDe(r?.ajustes.atajos);
  const guardar = (nuevos: Atajo[]) => cambiarAjustes((x) => (x.atajos = nuevos));

  useEffect(() => {
    if (capturando === null) return;
    const alPulsar = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.key === 'Escape') return setCapturando(null);
      const nombre = nombreTecla(e);
      if (!nombre) return;
      const actuales = atajosDe(useRegistro.getState().r?.ajustes.atajos);
      const rechazo = rechazoDeTecla(nombre, actuales, capturando);
      if (rechazo) return avisar(rechazo);
      guardar(actuales.map((a, i) => (i === capturando ? { ...a, tecla: nombre } : a)));
      setCapturando(null);
    };
    window.addEventListener('keydown', alPulsar, true);
    return () => window.removeEventListener('keydown', alPulsar, true);
  }, [capturando]);

  if (!r) return null;
  const objetivos = [
    { id: 'inicio', texto: '🏠 Pantalla de inicio' },
    { id: 'comedor', texto: '🤵 Comedor' },
    { id: 'admin', texto: '🔐 Administración' },
    ...((r.ajustes.checador as { activo?: unknown } | undefined)?.activo === true
      ? [{ id: 'checador', texto: '⏰ Checador' }]
      : []),
    ...lista(r, 'estaciones')
      .filter((e) => e.activa !== false)
      .map((e) => ({ id: textoDe(e.id), texto: `${textoDe(e.icono)} ${textoDe(e.nombre)}` })),
  ];
  return (
    <div className={css.editorAtajos}>
      <h3>Atajos: una tecla lleva directo a una zona</h3>
      {atajos.map((a, i) => {
        const opciones = objetivos.some((o) => o.id === a.accion)
          ? objetivos
          : [...objetivos, { id: a.accion, texto: a.accion }];
        return (
          <div key={i} className="campo-ajuste en-linea">
            <select
              className="campo"
              aria-label={`Zona del atajo ${i + 1}`}
              value={a.accion}
              onChange={(e) => guardar(atajos.map((x, j) => (j === i ? { ...x, accion: e.target.value } : x)))}
            >
              {opciones.map((o) => (
                <option key={o.id} value={o.id}>
                  {o.texto}
                </option>
              ))}
            </select>
            <button
              type="button"
              className="boton"
              data-capturando={capturando === i ? '1' : undefined}
              onClick={() => setCapturando(capturando === i ? null : i)}
            >
              {capturando === i ? 'Presiona una tecla…' : a.tecla || 'Elegir tecla'}
            </button>
            <button
              type="button"
              className="boton-mini"
              title="Quitar atajo"
              aria-label="Quitar atajo"
              onClick={() => {
                setCapturando(null);
                guardar(atajos.filter((_, j) => j !== i));
              }}
            >
              ✕
            </button>
          </div>
        );
      })}
      <button type="button" className="boton" onClick={() => guardar([...atajos, { tecla: '', accion: 'inicio' }])}>
        ＋ Agregar atajo
      </button>
      <p className="nota">
        Funcionan mejor F2–F12 y Alt+letra (Ctrl+número lo usa el navegador para sus pestañas). Si la zona pide código y
        el aparato no tiene sesión abierta, el atajo te lleva a la pantalla de inicio para teclearlo.
      </p>
    </div>
  );
}
