// One table with its open accounts: the way into order capture and the account view.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero, formatoHora } from '../comun/formatos';
import { num, textoDe } from '../comun/numeros';
import { acciones } from '../acciones/acciones';
import { estadosCocina } from '../cuentas/tickets';
import { avisar } from '../marco/avisos';
import { Campo } from '../marco/Campo';
import { EncabezadoPantalla, EstadoVacio, Modal } from '../marco/controles';
import { funcionActiva } from '../registro/funciones';
import { lista } from '../registro/tablas';
import type { Cuenta, Linea, Mesa, Pedido } from '../registro/tipos';
import { ir, useRegistro, useSesion } from '../sincro/registro';
import { NOMBRES_EJEMPLO } from './abrir';
import { iniciarVentaRapida, PanelDomicilio, PanelPendientes, PanelTiempo } from './montajes';
import { DialogoDeAccion, type DialogoServicio } from './Pendiente';
import { ACCIONES_CUENTA, indicesDe, totalDe } from './resumen';
import css from './piso.module.css';

const NINGUNA: Linea[] = [];
const NINGUNO: Pedido[] = [];
const SIN_CUENTAS: Cuenta[] = [];

const plural = (n: number, uno: string, varios: string) => `${n} ${n === 1 ? uno : varios}`;

function TarjetaCuenta(p: { mesa: Mesa; cuenta: Cuenta; alAccion: (d: DialogoServicio) => void }) {
  const { mesa, cuenta } = p;
  // The account's own lines and tickets and its total: another account's change keeps the card.
  const r = useRegistro(
    useShallow((s) => {
      if (!s.r) return null;
      const ix = indicesDe(s.r);
      return {
        vivas: ix.lineasVivas.get(cuenta.id) ?? NINGUNA,
        pedidos: ix.pedidos.get(cuenta.id) ?? NINGUNO,
        total: totalDe(s.r, cuenta),
        porTiempo: funcionActiva(s.r, 'mesasPorTiempo'),
      };
    }),
  );
  if (!r) return null;
  const { vivas } = r;
  const estados = estadosCocina(r.pedidos);
  const ultimas = vivas.slice(-4);
  const otras = vivas.length - ultimas.length;
  return (
    <article className={`tarjeta ${css.tarjetaCuenta}`} aria-label={cuenta.nombre}>
      <div className={css.tarjetaCuentaCabeza}>
        <span aria-hidden="true">👤</span>
        <div>
          <strong>{cuenta.nombre}</strong>
          <div className="nota">{`Orden #${num(cuenta.orden)} · ${plural(vivas.length, 'producto', 'productos')} · abrió ${formatoHora(cuenta.hora)} · ${textoDe(cuenta.creadaPor)}`}</div>
        </div>
        <strong className={css.total}>{formatoDinero(r.total)}</strong>
      </div>
      {cuenta.domicilio && <PanelDomicilio cuenta={cuenta} />}
      {mesa.tarifaTiempo && r.porTiempo && <PanelTiempo cuenta={cuenta} mesa={mesa} />}
      {vivas.length > 0 && (
        <div className="fila-chips">
          {ultimas.map((l) => (
            <span key={l.id} className={`chip est-${estados.get(l.id) ?? 'entregado'}`}>
              {[...String(l.nombreProducto ?? '')].slice(0, 14).join('')}
            </span>
          ))}
          {otras > 0 && <span className="chip">{`+${otras}`}</span>}
        </div>
      )}
      <div className="fila-botones">
        <button
          type="button"
          className="btn-p"
          onClick={() => ir({ n: 'selector', mesaId: mesa.id, cuentaId: cuenta.id })}
        >
          ＋ Capturar
        </button>
        <button
          type="button"
          className="btn-fantasma"
          onClick={() => ir({ n: 'cuenta', mesaId: mesa.id, cuentaId: cuenta.id })}
        >
          Ver cuenta
        </button>
      </div>
      <div className={css.accionesCuenta}>
        {ACCIONES_CUENTA.map((a) => (
          <button
            key={a.tipo}
            type="button"
            className="btn-fantasma btn-chico"
            onClick={() => p.alAccion({ titulo: `${a.icono} ${a.etiqueta}`, cuenta, tipo: a.tipo })}
          >
            {`${a.icono} ${a.etiqueta}`}
          </button>
        ))}
      </div>
    </article>
  );
}

export function PantallaMesa() {
  const mesaId = useSesion((s) => (s.pantalla.n === 'mesa' ? s.pantalla.mesaId : ''));
  // The table and its open accounts; each card takes its own lines.
  const mesa = useRegistro((s) => (s.r ? lista(s.r, 'mesas').find((m) => m.id === mesaId) : undefined));
  const cuentas = useRegistro(
    useShallow((s) => (s.r ? (indicesDe(s.r).abiertasPorMesa.get(mesaId) ?? SIN_CUENTAS) : null)),
  );
  const [renombrando, setRenombrando] = useState<string | null>(null);
  const [nueva, setNueva] = useState<string | null>(null);
  const [dialogo, setDialogo] = useState<DialogoServicio | null>(null);
  if (!cuentas) return null;
  const n = cuentas.length;
  const por = () => textoDe(useSesion.getState().empleado?.nombre) || '—';

  const guardarNombre = () => {
    const nombre = (renombrando ?? '').trim();
    if (!nombre) return avisar('Ponle un nombre');
    acciones.renombrarMesa(mesaId, nombre);
    setRenombrando(null);
    avisar('Nombre actualizado');
  };

  const abrirOtra = () => {
    const nombre = (nueva ?? '').trim() || `Cuenta ${n + 1}`;
    const id = acciones.abrirCuenta(mesaId, nombre, por());
    setNueva(null);
    if (!id) return avisar('Se llegó al máximo de cuentas por mesa');
    ir({ n: 'selector', mesaId, cuentaId: id });
  };

  return (
    <main className="pantalla-piso">
      <EncabezadoPantalla
        titulo={mesa?.nombre ?? 'Mesa'}
        sub={`${plural(n, 'cuenta abierta', 'cuentas abiertas')}${mesa?.abiertaPor ? ` · abrió ${mesa.abiertaPor}` : ''}`}
        alAtras={() => ir({ n: 'comedor' })}
        derecha={
          mesa && !mesa.especial ? (
            <button type="button" className="btn-fantasma btn-chico" onClick={() => setRenombrando(mesa.nombre)}>
              ✏️ Nombre
            </button>
          ) : undefined
        }
      />
      <div className="lienzo pila">
        {n === 0 ? (
          <EstadoVacio icono="🧾" texto="Sin cuentas abiertas en esta mesa" />
        ) : (
          mesa && cuentas.map((c) => <TarjetaCuenta key={c.id} mesa={mesa} cuenta={c} alAccion={setDialogo} />)
        )}
        {mesa?.especial === 'mostrador' && (
          <button type="button" className="btn-s" onClick={iniciarVentaRapida}>
            🧾 Nueva venta rápida
          </button>
        )}
        {mesa && !mesa.especial && (
          <button type="button" className="btn-fantasma" onClick={() => setNueva('')}>
            ＋ Abrir otra cuenta en esta mesa
          </button>
        )}
      </div>
      <PanelPendientes />

      {renombrando !== null && (
        <Modal
          abierto
          cerrar={() => setRenombrando(null)}
          titulo="Nombre de la mesa"
          ancho="max-w-sm"
          pie={
            <>
              <button type="button" className="btn-fantasma" onClick={() => setRenombrando(null)}>
                Cancelar
              </button>
              <button type="button" className="btn-p" onClick={guardarNombre}>
                Guardar
              </button>
            </>
          }
        >
          <Campo etiqueta="¿Cómo se llama esta mesa?">
            <input
              className="campo"
              autoFocus
              placeholder="Terraza 1, Barra A, VIP…"
              value={renombrando}
              onChange={(e) => setRenombrando(e.target.value)}
            />
          </Campo>
        </Modal>
      )}
      {nueva !== null && (
        <Modal
          abierto
          cerrar={() => setNueva(null)}
          titulo="Nueva cuenta en esta mesa"
          ancho="max-w-sm"
          pie={
            <>
              <button type="button" className="btn-fantasma" onClick={() => setNueva(null)}>
                Cancelar
              </button>
              <button type="button" className="btn-p" onClick={abrirOtra}>
                Abrir cuenta
              </button>
            </>
          }
        >
          <Campo etiqueta="¿A nombre de quién?">
            <input
              className="campo"
              autoFocus
              placeholder={`Ej. ${NOMBRES_EJEMPLO[n % NOMBRES_EJEMPLO.length]}`}
              value={nueva}
              onChange={(e) => setNueva(e.target.value)}
              onKeyDown={(e) => e.key === 'Enter' && abrirOtra()}
            />
          </Campo>
        </Modal>
      )}
      {dialogo && <DialogoDeAccion dialogo={dialogo} cerrar={() => setDialogo(null)} />}
    </main>
  );
}
