// The new-delivery dialog: who, where, the delivery fee and what they pay with, then order capture.
import { useContext, useState } from 'react';
import { acciones } from '../acciones/acciones';
import { Campo } from '../marco/Campo';
import { avisar } from '../marco/avisos';
import { Modal } from '../marco/controles';
import { funcionActiva } from '../registro/funciones';
import { useRegistro } from '../sincro/registro';
import { ClientesContexto, type ClienteElegido } from './clientes';
import { envioPorDefecto, leerMonto, porDe } from './entregas';

export function NuevoDomicilio(p: { cerrar: () => void; alAbrir: (mesaId: string, cuentaId: string) => void }) {
  const [f, setF] = useState(() => {
    const r = useRegistro.getState().r;
    return {
      nombre: '',
      telefono: '',
      direccion: '',
      referencias: '',
      envio: String(r ? envioPorDefecto(r) : 0),
      pagaCon: '',
    };
  });
  const [clienteId, setClienteId] = useState<string | null>(null);
  const { SelectorCliente } = useContext(ClientesContexto);
  const conClientes = useRegistro((s) => (s.r ? funcionActiva(s.r, 'clientes') : false));
  const elegir = (c: ClienteElegido | null) => {
    setClienteId(c?.id ?? null);
    if (!c) return;
    const d = c.direcciones?.find((x) => x.texto);
    setF((x) => ({
      ...x,
      nombre: c.nombre,
      telefono: c.telefono || x.telefono,
      ...(d ? { direccion: d.texto, referencias: d.referencias || x.referencias } : {}),
    }));
  };
  const campo = (k: keyof typeof f) => ({
    value: f[k],
    onChange: (e: { target: { value: string } }) => setF((x) => ({ ...x, [k]: e.target.value })),
  });

  const abrir = () => {
    if (!useRegistro.getState().r?.turno) return avisar('Primero abre el turno');
    const nombre = f.nombre.trim();
    const direccion = f.direccion.trim();
    if (!nombre) return avisar('¿A nombre de quién?');
    if (!direccion) return avisar('Escribe la dirección de entrega');
    const hecho = acciones.abrirDomicilio(
      {
        clienteId,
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
      {conClientes && SelectorCliente && (
        <div className={`etiqueta`}>
          Cliente
          <SelectorCliente valor={clienteId} alElegir={elegir} origen="domicilio" />
        </div>
      )}
      <div className="rejilla-campos">
        <Campo etiqueta="Nombre">
          <input className="campo" autoFocus autoComplete="off" {...campo('nombre')} />
        </Campo>
        <Campo etiqueta="Teléfono">
          <input className="campo" type="tel" autoComplete="off" {...campo('telefono')} />
        </Campo>
      </div>
      <Campo etiqueta="Dirección">
        <input className="campo" placeholder="Calle, número, colonia" autoComplete="off" {...campo('direccion')} />
      </Campo>
      <Campo etiqueta="Referencias">
        <input
          className="campo"
          placeholder="Entre calles, color de la casa…"
          autoComplete="off"
          {...campo('referencias')}
        />
      </Campo>
      <div className="rejilla-campos">
        <Campo etiqueta="Cargo de envío">
          <input className="campo" type="number" min={0} step="any" inputMode="decimal" {...campo('envio')} />
        </Campo>
        <Campo etiqueta="Paga con (para el cambio)">
          <input
            className="campo"
            type="number"
            min={0}
            step="any"
            inputMode="decimal"
            placeholder="Opcional"
            {...campo('pagaCon')}
          />
        </Campo>
      </div>
    </Modal>
  );
}
