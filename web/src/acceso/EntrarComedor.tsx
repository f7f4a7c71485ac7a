// Who is doing this: the session employee when nobody is asked, else a code or a tap on a name.
import { useEffect, useRef } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { esObjeto, textoDe } from '../comun/numeros';
import type { Documento, Registro } from '../registro/tipos';
import { Modal, TecladoCodigo } from '../marco/controles';
import { enAccion, useRegistro, useSesion } from '../sincro/registro';
import { checadorExige, entradaAbierta, faltaChecar, puedeEntrar } from '../sincro/zonas';
import { revisarEmpleado } from './codigos';

export interface PropsEntrarComedor {
  titulo: string;
  nota?: string;
  zona?: string;
  alElegir: (nombre: string) => void;
  cerrar: () => void;
}

/** The name the session answers with when nobody is asked. */
export function nombreDeSesion(): string {
  return textoDe(useSesion.getState().empleado?.nombre) || '—';
}

export function capturaMesero(r: Pick<Registro, 'ajustes'> | null): { activo: boolean; pideCodigo: boolean } {
  const c = r?.ajustes.capturaMesero;
  return { activo: esObjeto(c) && c.activo === true, pideCodigo: esObjeto(c) && c.pideCodigo === true };
}

/** Answers once, on mount, without drawing anything. */
export function RespuestaInmediata({ responder }: { responder: () => void }) {
  const hecho = useRef(false);
  useEffect(() => {
    if (hecho.current) return;
    hecho.current = true;
    responder();
  }, [responder]);
  return null;
}

export function EntrarComedor({ titulo, nota, zona = 'comedor', alElegir, cerrar }: PropsEntrarComedor) {
  // The settings, the people and their clock marks: what the list and its locks are drawn from.
  const r = useRegistro(
    useShallow((s) => (s.r ? { ajustes: s.r.ajustes, empleados: s.r.empleados, checadas: s.r.checadas } : null)),
  );
  const { activo, pideCodigo } = capturaMesero(r);
  const alElegirRef = useRef(alElegir);
  alElegirRef.current = alElegir;
  const responder = useRef(() => alElegirRef.current(nombreDeSesion())).current;

  if (!r || !activo) return <RespuestaInmediata responder={responder} />;

  if (pideCodigo) {
    return (
      <TecladoCodigo
        titulo={titulo}
        subtitulo={nota ?? 'Teclea tu código para que quede registrado'}
        cerrar={cerrar}
        alConfirmar={(codigo) =>
          enAccion(async (como) => {
            // The register at the tap: the dialog holds only its settings and people.
            const actual = useRegistro.getState().r;
            if (!actual) return 'Código incorrecto';
            const res = await revisarEmpleado(actual, codigo, false);
            if ('error' in res) return res.error;
            if (!puedeEntrar(res.empleado, zona)) return 'Ese código no tiene acceso al comedor';
            const falta = faltaChecar(actual, res.empleado);
            if (falta) return falta;
            const nombre = textoDe(res.empleado.nombre);
            como(() => alElegir(nombre));
            return null;
          })
        }
      />
    );
  }

  const exige = checadorExige(r);
  const bloqueado = (e: Documento) => exige && e.esDueno !== true && !entradaAbierta(r, e.id);
  const gente = r.empleados.filter((e) => puedeEntrar(e, zona));
  return (
    <Modal abierto cerrar={cerrar} titulo={titulo} ancho="max-w-sm">
      <p className="nota">{nota ?? 'Toca tu nombre para que el movimiento quede a tu nombre.'}</p>
      {gente.length === 0 ? (
        <p>Nadie tiene acceso al comedor todavía — agrégalo en Administración → Personal.</p>
      ) : (
        <div className="lista-personas">
          {gente.map((e) => {
            const cerrado = bloqueado(e);
            return (
              <button
                key={e.id}
                type="button"
                className="persona"
                disabled={cerrado}
                onClick={() => alElegir(textoDe(e.nombre))}
              >
                <span aria-hidden="true">{cerrado ? '🔒' : e.esDueno === true ? '👑' : '🧑‍💼'}</span>
                <span className="persona-nombre">{textoDe(e.nombre)}</span>
                {cerrado && <span className="nota">Sin entrada marcada</span>}
              </button>
            );
          })}
        </div>
      )}
      {exige && <p className="nota">🔒 Quien no haya registrado su entrada en el checador no puede capturar.</p>}
    </Modal>
  );
}
