// The driver's list: deliveries to take or on their way with this driver.
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero } from '../comun/formatos';
import { textoDe } from '../comun/numeros';
import { acciones } from '../acciones/acciones';
import { avisar } from '../marco/avisos';
import { EncabezadoPantalla, EstadoVacio } from '../marco/controles';
import type { Cuenta } from '../registro/tipos';
import { salir, useRegistro, useSesion } from '../sincro/registro';
import { enlaceTelefono, entregaDe, entregasDeRepartidor, totalCuenta } from './entregas';
import { ChipEntrega } from './PanelDomicilio';
import css from './cocina.module.css';

function TarjetaEntrega(p: { cuenta: Cuenta; yo: string }) {
  // A number: the card redraws when its own account's total moves, not for any line.
  const total = useRegistro((s) => (s.r ? totalCuenta(s.r, p.cuenta) : 0));
  const d = entregaDe(p.cuenta)!;
  const tel = enlaceTelefono(d.telefono);
  const pasar = (estatus: 'en-camino' | 'entregado') => {
    const no =
      estatus === 'en-camino'
        ? acciones.estatusDomicilio(p.cuenta.id, estatus, p.yo, p.yo)
        : acciones.estatusDomicilio(p.cuenta.id, estatus, p.yo);
    if (no) avisar(no);
  };
  return (
    <article className={`tarjeta ${css.panelServicio}`} aria-label={d.nombre}>
      <div className="fila-botones">
        <strong style={{ flex: 1, fontSize: '1.1rem' }}>{d.nombre}</strong>
        <ChipEntrega estatus={d.estatus} />
      </div>
      <div>{`📍 ${d.direccion}`}</div>
      {d.referencias && <div className="nota">{d.referencias}</div>}
      <div className="nota">{`📞 ${d.telefono || '—'} · cobrar ${formatoDinero(total)}${d.pagaCon !== null ? ` · paga con ${formatoDinero(d.pagaCon)}` : ''}`}</div>
      <div className="fila-botones">
        {d.estatus === 'preparando' && (
          <button type="button" className="btn-p" onClick={() => pasar('en-camino')}>
            🛵 Me lo llevo
          </button>
        )}
        {d.estatus === 'en-camino' && (
          <button type="button" className="btn-p" onClick={() => pasar('entregado')}>
            ✅ Entregado
          </button>
        )}
        {tel && (
          <a className="btn-fantasma" href={tel}>
            📞 Llamar
          </a>
        )}
      </div>
    </article>
  );
}

export function PantallaEntregas() {
  const yo = useSesion((s) => textoDe(s.empleado?.nombre));
  // The deliveries themselves, compared one by one: another account's change renders nothing.
  const cuentas = useRegistro(useShallow((s) => (s.r ? entregasDeRepartidor(s.r, yo) : null)));
  if (!cuentas) return null;
  return (
    <main className={css.pantallaEstacion}>
      <EncabezadoPantalla titulo="🛵 Entregas" sub={yo || '—'} alAtras={() => void salir()} />
      <div className="lienzo pila">
        {cuentas.length === 0 ? (
          <EstadoVacio icono="🛵" texto="No hay pedidos por entregar" />
        ) : (
          <div className={css.listaEntregas}>
            {cuentas.map((c) => (
              <TarjetaEntrega key={c.id} cuenta={c} yo={yo || '—'} />
            ))}
          </div>
        )}
      </div>
    </main>
  );
}
