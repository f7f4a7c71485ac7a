// Recording or correcting an expense: what, how much, how it was paid and whose money it was.
import { useRef, useState } from 'react';
import { listaDe, num } from '../comun/numeros';
import type { Gasto } from '../registro/tipos';
import { avisar } from '../marco/avisos';
import { Campo } from '../marco/Campo';
import { Modal } from '../marco/controles';
import { prepararImagen } from '../sincro/imagenes';
import type { ClienteNube } from '../sincro/nube';
import { transporteActivo, useRegistro } from '../sincro/registro';
import { agregarGasto, editarGasto, revisarGasto } from './gastos';
import css from './turno.module.css';

export function DialogoGasto(p: { cerrar: () => void; gasto?: Gasto }) {
  const metodos = useRegistro((s) =>
    listaDe((s.r?.ajustes.operacion as { metodosPago?: unknown } | undefined)?.metodosPago)
      .filter((m): m is string => typeof m === 'string')
      .slice(0, 4),
  );
  const g = p.gasto;
  const [concepto, setConcepto] = useState(g?.concepto ?? '');
  const [monto, setMonto] = useState(g ? String(num(g.monto)) : '');
  const [metodo, setMetodo] = useState(g?.metodo ?? 'Efectivo');
  const [deCaja, setDeCaja] = useState(g?.afectaCaja !== false);
  const [foto, setFoto] = useState<string | null>(typeof g?.fotoUrl === 'string' && g.fotoUrl ? g.fotoUrl : null);
  const [subiendo, setSubiendo] = useState(false);
  const selector = useRef<HTMLInputElement>(null);

  const adjuntar = async (archivo: File | undefined) => {
    if (selector.current) selector.current.value = ''; // the same file can be picked again
    if (!archivo) return;
    setSubiendo(true);
    const nube = (transporteActivo() as { cliente?: ClienteNube } | null)?.cliente ?? null;
    const url = await prepararImagen(archivo, 'gastos', nube);
    setSubiendo(false);
    if (!url) return avisar('No se pudo subir el comprobante');
    setFoto(url);
    avisar('Comprobante adjuntado');
  };

  const guardar = () => {
    const error = revisarGasto(concepto, monto);
    if (error) return avisar(error);
    const valores = {
      concepto: concepto.trim(),
      monto: Number(monto.trim().replace(',', '.')),
      metodo,
      fotoUrl: foto,
      afectaCaja: deCaja,
    };
    if (g) {
      editarGasto(g.id, valores);
      avisar('Gasto actualizado');
    } else {
      agregarGasto(valores.concepto, valores.monto, valores.metodo, valores.fotoUrl, valores.afectaCaja);
      avisar('Gasto registrado');
    }
    p.cerrar();
  };

  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      ancho="max-w-sm"
      titulo={g ? 'Corregir gasto' : 'Registrar gasto'}
      pie={
        <button type="button" className="btn-p" onClick={guardar}>
          {g ? 'Guardar cambios' : 'Guardar gasto'}
        </button>
      }
    >
      <Campo etiqueta="Concepto">
        <input
          className="campo"
          autoFocus
          placeholder="Ej. $200 de hielo"
          value={concepto}
          onChange={(e) => setConcepto(e.target.value)}
        />
      </Campo>
      <Campo etiqueta="Monto">
        <input
          className="campo"
          type="number"
          inputMode="decimal"
          placeholder="0.00"
          value={monto}
          onChange={(e) => setMonto(e.target.value)}
        />
      </Campo>
      <div className="fila-chips" role="group" aria-label="Método">
        {metodos.map((m) => (
          <button
            key={m}
            type="button"
            className="chip"
            aria-pressed={metodo === m}
            data-activo={metodo === m ? '1' : undefined}
            onClick={() => setMetodo(m)}
          >
            {m === 'Efectivo' ? '💵' : '💳'} {m}
          </button>
        ))}
      </div>
      <span className="etiqueta">¿De dónde salió el dinero?</span>
      <div className={css.opcionesGasto} role="radiogroup" aria-label="¿De dónde salió el dinero?">
        <button
          type="button"
          role="radio"
          aria-checked={deCaja}
          className="chip"
          data-activo={deCaja ? '1' : undefined}
          onClick={() => setDeCaja(true)}
        >
          💼 De la caja <small>Dinero del negocio: sí entra al corte</small>
        </button>
        <button
          type="button"
          role="radio"
          aria-checked={!deCaja}
          className="chip"
          data-activo={!deCaja ? '1' : undefined}
          onClick={() => setDeCaja(false)}
        >
          🙋 Dinero de fuera <small>Lo puso el dueño u otro: NO toca la caja ni el corte</small>
        </button>
      </div>
      <p className="nota">Sea de donde sea, el gasto queda guardado con su comprobante en Administración → Gastos.</p>
      <button
        type="button"
        className={`btn-s ${css.btnFoto}`}
        disabled={subiendo}
        onClick={() => selector.current?.click()}
      >
        {subiendo ? 'Subiendo…' : foto ? '📎 Comprobante adjuntado ✓ (cambiar)' : '📎 Adjuntar foto del comprobante'}
      </button>
      <input
        ref={selector}
        type="file"
        accept="image/*"
        capture="environment"
        hidden
        aria-label="Foto del comprobante"
        onChange={(e) => void adjuntar(e.target.files?.[0])}
      />
    </Modal>
  );
}
