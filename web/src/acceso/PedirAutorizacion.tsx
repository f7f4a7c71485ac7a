// An authorised step: who does it (when the waiter is asked), then the authorisation code (when the
// settings ask for it for this action), then the step itself.
import { useRef, useState } from 'react';
import { esObjeto } from '../comun/numeros';
import { TecladoCodigo } from '../marco/controles';
import type { Registro } from '../registro/tipos';
import { enAccion, useRegistro } from '../sincro/registro';
import { revisarAutorizacion } from './codigos';
import { capturaMesero, EntrarComedor, nombreDeSesion, RespuestaInmediata } from './EntrarComedor';

export type AccionAutorizada = 'cancelar' | 'descuento' | 'transferir' | 'juntar' | 'reabrir' | 'dividir';

export interface PropsPedirAutorizacion {
  accion: AccionAutorizada;
  titulo: string;
  alPasar: (nombre: string) => void;
  cerrar: () => void;
  /** The step hands a discount to other lines or accounts: the discount's own code is asked too. */
  llevaDescuento?: boolean;
}

export interface PasosAutorizacion {
  preguntaQuien: boolean;
  pideCodigo: boolean;
}

/** Which prompts a step needs. One code covers the step and a discount it carries: the hub's permit is one. */
export function pasosAutorizacion(
  r: Registro | null,
  accion: AccionAutorizada,
  llevaDescuento = false,
): PasosAutorizacion {
  const seguridad = r?.ajustes.seguridad;
  const pide = esObjeto(seguridad) && esObjeto(seguridad.pide) ? seguridad.pide : {};
  return {
    pideCodigo: pide[accion] === true || (llevaDescuento && pide.descuento === true),
    preguntaQuien: capturaMesero(r).activo,
  };
}

export function PedirAutorizacion({ accion, titulo, alPasar, cerrar, llevaDescuento = false }: PropsPedirAutorizacion) {
  // The settings at opening decide the steps; a change while the dialog is open does not reshuffle them,
  // so the register is read once and not subscribed to.
  const pasos = useRef<PasosAutorizacion | null>(null);
  if (!pasos.current) pasos.current = pasosAutorizacion(useRegistro.getState().r, accion, llevaDescuento);
  const { pideCodigo, preguntaQuien } = pasos.current;
  const [quien, setQuien] = useState<string | null>(preguntaQuien ? null : nombreDeSesion());

  if (quien === null) {
    return (
      <EntrarComedor
        titulo={`${titulo} · ¿quién lo hace?`}
        nota="Queda guardado en el historial de la cuenta durante el turno."
        cerrar={cerrar}
        alElegir={(nombre) => (pideCodigo ? setQuien(nombre) : alPasar(nombre))}
      />
    );
  }
  if (!pideCodigo) return <RespuestaInmediata responder={() => alPasar(quien)} />;
  return (
    <TecladoCodigo
      titulo={titulo}
      subtitulo={`Autoriza el movimiento de ${quien}`}
      cerrar={cerrar}
      alConfirmar={(codigo) =>
        // The step is this session's even when the zone is left while the hub checks the code.
        enAccion(async (como) => {
          const actual = useRegistro.getState().r;
          if (!actual) return 'Código incorrecto';
          const error = await revisarAutorizacion(actual, codigo);
          if (error) return error;
          como(() => alPasar(quien));
          return null;
        })
      }
    />
  );
}
