// What this device captured and could not send yet: stuck entries first, each one can be thrown away.
import { useCallback, useEffect, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero, formatoHora } from '../comun/formatos';
import type { Entrada } from '../sincro/almacen';
import type { Linea } from '../registro/tipos';
import { colaDeLaPestana, descartarEntrada, useConexion, useRegistro } from '../sincro/registro';
import { DialogoConfirmar, Modal } from './controles';

export const NOMBRES_TABLAS: Record<string, string> = {
  cuentas: 'Cuentas (aperturas, cobros, cambios)',
  pedidos: 'Comandas a estaciones',
  eventos: 'Historial de movimientos',
  gastos: 'Gastos del turno',
  turnos: 'Apertura / estado del turno',
  checadas: 'Entradas y salidas del checador',
  jornadas: 'Horas trabajadas',
  mesas: 'Mesas del comedor',
  ajustes: 'Configuración del negocio',
  insumos: 'Inventario',
  productos: 'Catálogo',
  categorias: 'Categorías del catálogo',
  promos: 'Promociones',
  empleados: 'Personal',
  estaciones: 'Estaciones',
  secciones: 'Zonas del comedor',
};
const nombreTabla = (t: string) => NOMBRES_TABLAS[t] ?? t;

/** The tables an entry touches, by label. */
function tablasDe(e: Entrada): string {
  return [...new Set(e.ops.map((o) => nombreTabla(o.tabla)))].join(', ') || '—';
}

export function ColaPendiente({ cerrar }: { cerrar: () => void }) {
  const enLinea = useConexion((s) => s.enLinea);
  const pendientes = useConexion((s) => s.pendientes);
  // Only the accounts and tables the pending lines are named by.
  const r = useRegistro(useShallow((s) => (s.r ? { cuentas: s.r.cuentas, mesas: s.r.mesas } : null)));
  const [entradas, setEntradas] = useState<Entrada[]>([]);
  const [porDescartar, setPorDescartar] = useState<Entrada | null>(null);

  const leer = useCallback(async () => {
    setEntradas(
      (await colaDeLaPestana()
        ?.colaActual()
        .catch(() => [])) ?? [],
    );
  }, []);
  useEffect(() => {
    void leer();
  }, [leer, pendientes]);

  const atascadas = entradas.filter((e) => e.error);
  const lineas: Linea[] = [];
  const otros = new Map<string, number>();
  for (const e of entradas) {
    for (const o of e.ops) {
      if (o.tipo === 'upsert' && o.tabla === 'lineas') lineas.push(...o.filas.map((f) => f.datos as unknown as Linea));
      else otros.set(o.tabla, (otros.get(o.tabla) ?? 0) + (o.tipo === 'upsert' ? o.filas.length : o.ids.length));
    }
  }
  const dondeVa = (l: Linea) => {
    const c = r?.cuentas.find((x) => x.id === l.cuentaId);
    const m = c && r?.mesas.find((x) => x.id === c.mesaId);
    return `Mesa ${m?.nombre ?? '—'} · ${c?.nombre ?? ''}`;
  };

  return (
    <>
      <Modal
        abierto
        cerrar={cerrar}
        titulo={enLinea ? '📤 En espera de subir' : '📴 Capturado sin internet'}
        ancho="max-w-lg"
      >
        <p>
          Todo esto ya está <b>guardado en este aparato</b> y dentro de sus cuentas (se puede imprimir y cobrar normal).
          En cuanto vuelva el internet, sube solo a la nube y los demás aparatos se actualizan.
        </p>
        {atascadas.length > 0 && (
          <ul aria-label="Cambios atorados" style={{ listStyle: 'none', padding: 0 }}>
            {atascadas.map((e) => (
              <li key={e.idLote} className="fila-cola">
                <div>{`⛔ ${tablasDe(e)} · ${e.error}`}</div>
                <button type="button" className="btn-peligro btn-chico" onClick={() => setPorDescartar(e)}>
                  Descartar
                </button>
              </li>
            ))}
          </ul>
        )}
        {lineas.length > 0 && (
          <section>
            <h3>{`🍽️ Productos capturados · ${lineas.length}`}</h3>
            {lineas.map((l, i) => (
              <div key={`${l.id}-${i}`} className="fila-cola">
                <span aria-hidden="true">{l.cancelada ? '🚫' : l.promoGrupo ? '🅿' : '🍽️'}</span>
                <div>
                  <div>{l.nombreProducto + (l.cancelada ? ' · cancelado' : '')}</div>
                  <div className="nota">
                    {`${dondeVa(l)} · mov. #${l.movimiento} · ${l.capturadoPor} · ${formatoHora(l.hora)}`}
                    {l.promoGrupo && (
                      <>
                        {' · '}
                        <b>{`🅿$ ${l.promoNombre ?? ''}`}</b>
                      </>
                    )}
                  </div>
                </div>
                <span>{formatoDinero(l.precio)}</span>
              </div>
            ))}
          </section>
        )}
        {otros.size > 0 && (
          <section>
            <h3>📦 Otros cambios en espera</h3>
            {[...otros].map(([t, n]) => (
              <div key={t} className="fila-cola">
                <div>{nombreTabla(t)}</div>
                <span>{n}</span>
              </div>
            ))}
          </section>
        )}
        {pendientes === 0 && <p>Nada en espera: todo está en la nube. ✅</p>}
        <p className="nota">
          ⚠ Mientras no haya conexión, los demás aparatos no ven estos cambios. El cierre de turno espera a que todo
          suba.
        </p>
      </Modal>
      <DialogoConfirmar
        abierto={!!porDescartar}
        titulo="¿Descartar este cambio?"
        mensaje="Se borra de este aparato y nunca llegará a la caja."
        textoSi="Sí, descartar"
        peligro
        alNo={() => setPorDescartar(null)}
        alSi={() => {
          const e = porDescartar;
          setPorDescartar(null);
          if (e) void descartarEntrada(e.idLote).then(leer);
        }}
      />
    </>
  );
}
