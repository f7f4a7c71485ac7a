// The floating sales-panel button: the shift's sales behind their own code, asked on every opening.
import { useState } from 'react';
import { revisarPanelVentas } from '../acceso/codigos';
import { Modal, TecladoCodigo } from '../marco/controles';
import { useRegistro } from '../sincro/registro';
import { VentasTurno } from './VentasTurno';
import css from './piso.module.css';

export function PanelVentas() {
  const [paso, setPaso] = useState<'cerrado' | 'codigo' | 'abierto'>('cerrado');
  const confirmar = async (codigo: string): Promise<string | void> => {
    const r = useRegistro.getState().r;
    if (!r) return 'Código incorrecto';
    const error = await revisarPanelVentas(r, codigo);
    if (error) return error;
    setPaso('abierto');
  };
  return (
    <>
      <button
        type="button"
        className={css.botonVentas}
        title="Ventas del turno (con código)"
        aria-label="Ventas del turno (con código)"
        onClick={() => setPaso('codigo')}
      >
        📈
      </button>
      {paso === 'codigo' && (
        <TecladoCodigo
          titulo="Ventas del turno"
          subtitulo="Este panel pide el código cada vez"
          alConfirmar={confirmar}
          cerrar={() => setPaso('cerrado')}
        />
      )}
      <Modal
        abierto={paso === 'abierto'}
        cerrar={() => setPaso('cerrado')}
        titulo="📈 Ventas del turno en curso"
        ancho="max-w-2xl"
      >
        <VentasTurno />
      </Modal>
    </>
  );
}
