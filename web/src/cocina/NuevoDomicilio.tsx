// The new-delivery dialog: who, where, the delivery fee and what they pay with, then order capture.
import { useState } from 'react';
import { acciones } from '../acciones/acciones';
import { avisar } from '../marco/avisos';
import { Modal } from '../marco/controles';
import { useRegistro } from '../sincro/registro';
import { envioPorDefecto, leerMonto, porDe } from './entregas';
import './cocina.css';

export function NuevoDomicilio(p: { cerrar: () => void; alAbrir: (mesaId: string, cuentaId: string) => void }) {
  const [f, setF] = useState(() => {
    const r = useRegistro.getState().r;
    return { nombre: '', telefono: '', direccion: '', referencias: '', envio: String(r ? envioPorDefecto(r) : 0), pagaCon: '' };
  });
  const campo = (k: keyof typeof f) => ({ value: f[k], onChange: (e: { target: { value: string } }) => setF((x) => ({ ...x, [k]: e.target.value })) });

  const abrir = () => {
    if (!useRegistro.getState().r?.turno) return avisar('Primero abre el turno');
    const nombre = f.nombre.trim();
    const direccion = f.direccion.trim();
    if (!nombre) return avisar('¿A nombre de quién?');
    if (!direccion) return avisar('Escribe la dirección de entrega');
    const hecho = acciones.abrirDomicilio(
      {
        clienteId: null,
        nombre,
        telefono: f.telefono.trim(),
        direccion,
        referencias: f.referencias.trim(),
        envio: leerMonto(f.envio) ?? 0,
        pagaCon: leerMonto(f.pagaCon, true),
        repartidor: null,
      },
      porDe(),
    );
    if (!hecho) return avisar('No se pudo abrir el pedido');
    p.alAbrir(hecho.mesaId, hecho.cuentaId);
  };

  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      titulo="🛵 Pedido a domicilio"
      pie={
        <>
          <button type="button" className="btn-fantasma" onClick={p.cerrar}>
            Cancelar
          </button>
          <button type="button" className="btn-p" onClick={abrir}>
            Abrir pedido y capturar
          </button>
        </>
      }
    >
      <div className="rejilla-campos">
        <label className="etiqueta">
          Nombre
          <input className="campo" autoFocus autoComplete="off" {...campo('nombre')} />
        </label>
        <label className="etiqueta">
          Teléfono
          <input className="campo" type="tel" autoComplete="off" {...campo('telefono')} />
        </label>
      </div>
      <label className="etiqueta">
        Dirección
        <input className="campo" placeholder="Calle, número, colonia" autoComplete="off" {...campo('direccion')} />
      </label>
      <label className="etiqueta">
        Referencias
        <input className="campo" placeholder="Entre calles, color de la casa…" autoComplete="off" {...campo('referencias')} />
      </label>
      <div className="rejilla-campos">
        <label className="etiqueta">
          Cargo de envío
          <input className="campo" type="number" min={0} step="any" inputMode="decimal" {...campo('envio')} />
        </label>
        <label className="etiqueta">
          Paga con (para el cambio)
          <input className="campo" type="number" min={0} step="any" inputMode="decimal" placeholder="Opcional" {...campo('pagaCon')} />
        </label>
      </div>
    </Modal>
  );
}
