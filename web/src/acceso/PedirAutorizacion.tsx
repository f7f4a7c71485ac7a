// An authorised step: who does it (when the waiter is asked), then the authorisation code (when the
// settings ask for it for this action), then the step itself.
import { useRef, useState } from 'react';
import { esObjeto } from '../comun/numeros';
import { TecladoCodigo } from '../marco/controles';
import { useRegistro } from '../sincro/registro';
import { revisarAutorizacion } from './codigos';
import { capturaMesero, EntrarComedor, nombreDeSesion, RespuestaInmediata } from './EntrarComedor';

export type AccionAutorizada = 'cancelar' | 'descuento' | 'transferir' | 'juntar' | 'reabrir' | 'dividir';

export interface PropsPedirAutorizacion {
  accion: AccionAutorizada;
  titulo: string;
  alPasar: (nombre: string) => void;
  cerrar: () => void;
}

export function PedirAutorizacion({ accion, titulo, alPasar, cerrar }: PropsPedirAutorizacion) {
  const r = useRegistro((s) => s.r);
  // The settings at opening decide the steps; a change while the dialog is open does not reshuffle them.
  const pasos = useRef<{ pideCodigo: boolean; preguntaQuien: boolean } | null>(null);
  if (!pasos.current) {
    const seguridad = r?.ajustes.seguridad;
    const pide = esObjeto(seguridad) && esObjeto(seguridad.pide) ? seguridad.pide : {};
    pasos.current = { pideCodigo: pide[accion] === true, preguntaQuien: capturaMesero(r).activo };
  }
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
      alConfirmar={async (codigo) => {
        const actual = useRegistro.getState().r;
        if (!actual) return 'Código incorrecto';
        const error = await revisarAutorizacion(actual, codigo);
        if (error) return error;
        alPasar(quien);
        return null;
      }}
    />
  );
}
