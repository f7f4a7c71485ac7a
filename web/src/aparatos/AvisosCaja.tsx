// What pops up on the main register by itself: the first start's keys (it cannot be closed until they
// are chosen), then any device waiting for approval.
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { textoDe } from '../comun/numeros';
import { Campo } from '../marco/Campo';
import { avisar } from '../marco/avisos';
import { Modal } from '../marco/controles';
import { accionAparato, errorDe, leerInfoHub, listaDe, pedirCajaPrincipal, type Aparato } from './caja';
import css from './aparatos.module.css';

export const AVISOS_CAJA_MS = 4_000;

export const NOMBRES_SEGURIDAD: Record<string, string> = {
  claveLocal: 'Clave del local',
  codigoDueno: 'Código del dueño',
  codigoAutorizacion: 'Código de autorización',
  codigoPanelVentas: 'Código del panel de ventas',
};

const NOTAS_SEGURIDAD: Record<string, string> = {
  claveLocal: ' (para enlazar tabletas y teléfonos · mínimo 8)',
  codigoDueno: ' (4 a 6 dígitos · entra a Administración)',
  codigoAutorizacion: ' (cancelaciones y descuentos)',
  codigoPanelVentas: ' (burbuja 📈 de la pantalla inicial)',
};

const CODIGOS = ['codigoDueno', 'codigoAutorizacion', 'codigoPanelVentas'] as const;

const soloDigitos = (t: string) => t.replace(/\D/g, '').slice(0, 6);

export function ClavesPrimerArranque(p: { pendiente: string[]; alTerminar: () => void }) {
  const [valores, setValores] = useState<Record<string, string>>({});
  const [repetida, setRepetida] = useState('');
  const [error, setError] = useState('');
  const [guardando, setGuardando] = useState(false);
  const pide = (k: string) => p.pendiente.includes(k);
  const poner = (k: string, v: string) => setValores((x) => ({ ...x, [k]: v }));

  const guardar = async (e: FormEvent) => {
    e.preventDefault();
    if (guardando) return;
    if (pide('claveLocal') && (valores.claveLocal ?? '') !== repetida)
      return setError('Las dos claves del local no coinciden');
    setError('');
    setGuardando(true);
    try {
      const cuerpo = Object.fromEntries(
        Object.keys(NOMBRES_SEGURIDAD).map((k) => [k, pide(k) ? (valores[k] ?? '') : '']),
      );
      const r = await pedirCajaPrincipal('/api/primer-arranque', cuerpo);
      if (!r || !r.ok) return setError(errorDe(r, 'No se pudo guardar'));
      avisar('🔒 Listo: esta caja ya tiene sus propias claves');
      p.alTerminar();
    } finally {
      setGuardando(false);
    }
  };

  return (
    <Modal abierto fijo cerrar={() => undefined} titulo="🔒 Primer arranque · elige tus claves" ancho="max-w-md">
      <form className={css.pilaCaja} onSubmit={(e) => void guardar(e)}>
        <p>
          Para que nadie más pueda entrar a tu sistema, elige claves <strong>propias</strong> (las de fábrica son
          iguales en todas las cajas y ya no sirven). Anótalas en un lugar seguro: el proveedor puede ayudarte a
          recuperar el acceso del dueño, pero <strong>nunca</strong> puede verlas.
        </p>
        {pide('claveLocal') && (
          <div className={css.pilaCaja}>
            <Campo etiqueta={NOMBRES_SEGURIDAD.claveLocal + NOTAS_SEGURIDAD.claveLocal}>
              <input
                className="campo"
                type="password"
                autoComplete="new-password"
                value={valores.claveLocal ?? ''}
                onChange={(e) => poner('claveLocal', e.target.value)}
              />
            </Campo>
            <input
              className="campo"
              type="password"
              autoComplete="new-password"
              aria-label="Repite la clave"
              placeholder="Repite la clave"
              value={repetida}
              onChange={(e) => setRepetida(e.target.value)}
            />
          </div>
        )}
        {CODIGOS.filter(pide).map((k) => (
          <Campo key={k} etiqueta={NOMBRES_SEGURIDAD[k]! + NOTAS_SEGURIDAD[k]!}>
            <input
              className="campo"
              type="password"
              inputMode="numeric"
              autoComplete="new-password"
              value={valores[k] ?? ''}
              onChange={(e) => poner(k, soloDigitos(e.target.value))}
            />
          </Campo>
        ))}
        {error && (
          <p className="error-teclado" role="alert">
            {error}
          </p>
        )}
        <button type="submit" className="btn-p" disabled={guardando}>
          {guardando ? 'Guardando…' : 'Guardar y empezar'}
        </button>
        <p className="nota">La caja no acepta códigos fáciles de adivinar, como 1234 o 1111, ni los de fábrica.</p>
      </form>
    </Modal>
  );
}

export function AprobarAparato(p: { lista: Aparato[]; alCambiar: () => void }) {
  const [ocupado, setOcupado] = useState(false);
  const primero = p.lista[0];
  if (!primero) return null;
  const decidir = async (accion: 'aprobar' | 'rechazar') => {
    setOcupado(true);
    try {
      const r = await accionAparato({ accion, id: primero.id });
      if (r?.ok) avisar(accion === 'aprobar' ? '✅ Aparato aprobado' : 'Aparato rechazado');
      else avisar(errorDe(r, 'No se pudo'));
    } finally {
      setOcupado(false);
      p.alCambiar();
    }
  };
  const otros = p.lista.length - 1;
  return (
    <div
      className={`tarjeta ${css.aprobarAparato} animar-entrada`}
      role="alertdialog"
      aria-label="📱 Un aparato quiere enlazarse"
    >
      <h2>📱 Un aparato quiere enlazarse</h2>
      <p>
        {'«'}
        <strong>{textoDe(primero.nombre)}</strong>
        {'» escribió la clave del local'}
        {primero.ip ? ` desde ${primero.ip}` : ''}
        {'. Apruébalo solo si es de tu equipo.'}
      </p>
      <div className="fila-botones">
        <button type="button" className="btn-p" disabled={ocupado} onClick={() => void decidir('aprobar')}>
          Aprobar
        </button>
        <button type="button" className="btn-fantasma" disabled={ocupado} onClick={() => void decidir('rechazar')}>
          Rechazar
        </button>
      </div>
      {otros > 0 && <p className="nota">{`Hay ${otros} más esperando.`}</p>}
    </div>
  );
}

/** Placed by the page root while it runs as the main register: /api/info now and every 4 s. */
export function AvisosCaja() {
  const [estado, setEstado] = useState<{ seguridad: string[]; aparatos: Aparato[] }>({ seguridad: [], aparatos: [] });
  const vivo = useRef(true);
  const ultimo = useRef('');
  const leer = useCallback(async () => {
    const info = await leerInfoHub();
    if (!vivo.current || !info) return;
    const nuevo = {
      seguridad: listaDe<string>(info.seguridadPendiente),
      aparatos: listaDe<Aparato>(info.aparatosPorAprobar),
    };
    // Every page of the main register polls this: an unchanged answer draws nothing.
    const texto = JSON.stringify(nuevo);
    if (texto === ultimo.current) return;
    ultimo.current = texto;
    setEstado(nuevo);
  }, []);
  useEffect(() => {
    vivo.current = true;
    void leer();
    const t = setInterval(() => void leer(), AVISOS_CAJA_MS);
    return () => {
      vivo.current = false;
      clearInterval(t);
    };
  }, [leer]);
  if (estado.seguridad.length)
    return <ClavesPrimerArranque pendiente={estado.seguridad} alTerminar={() => void leer()} />;
  if (estado.aparatos.length) return <AprobarAparato lista={estado.aparatos} alCambiar={() => void leer()} />;
  return null;
}
