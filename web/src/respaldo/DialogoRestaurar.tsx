// Restoring from a backup file: the card with its file chooser, and the dialog that asks for the word.
import { useRef, useState } from 'react';
import { formatoFechaHora } from '../comun/formatos';
import { esObjeto, textoDe } from '../comun/numeros';
import { Campo } from '../marco/Campo';
import { avisar } from '../marco/avisos';
import { Modal } from '../marco/controles';
import { useRegistro } from '../sincro/registro';
import type { Respaldo } from './respaldo';
import {
  confirmacionRestaurar,
  LIMITE_RESTAURAR,
  PALABRA_RESTAURAR,
  RESPALDO_DEMASIADO_GRANDE,
  restaurarRespaldo,
  validarRespaldo,
} from './restaurar';
import css from './respaldo.module.css';

export function DialogoRestaurar(p: { respaldo: Respaldo; cerrar: () => void }) {
  const actual = useRegistro((s) =>
    textoDe((esObjeto(s.r?.ajustes.negocio) ? s.r.ajustes.negocio : {}).nombreComercial),
  );
  const [palabra, setPalabra] = useState('');
  const [progreso, setProgreso] = useState('');
  const [restaurando, setRestaurando] = useState(false);
  const { respaldo } = p;
  const negocio = textoDe(respaldo.negocio);
  const chips = Object.entries(esObjeto(respaldo.resumen) ? respaldo.resumen : {}).filter(
    ([, n]) => typeof n === 'number' && n > 0,
  );
  const restaurar = async () => {
    if (restaurando || palabra !== PALABRA_RESTAURAR) return;
    setRestaurando(true);
    setProgreso('Preparando…');
    try {
      const error = await restaurarRespaldo(respaldo.registro, setProgreso);
      if (error) {
        setProgreso('');
        avisar(`⛔ No se pudo restaurar: ${error}`);
        return;
      }
      avisar('✅ Información restaurada');
      p.cerrar();
    } finally {
      setRestaurando(false);
    }
  };
  return (
    <Modal
      abierto
      fijo={restaurando}
      cerrar={p.cerrar}
      titulo="¿Restaurar este respaldo?"
      ancho="max-w-sm"
      pie={
        <>
          <button type="button" className="btn-fantasma" disabled={restaurando} onClick={p.cerrar}>
            Cancelar
          </button>
          <button
            type="button"
            className="btn-peligro"
            disabled={restaurando || palabra !== PALABRA_RESTAURAR}
            onClick={() => void restaurar()}
          >
            {restaurando ? 'Restaurando…' : 'Sí, restaurar'}
          </button>
        </>
      }
    >
      <div className={css.respaldoDialogo}>
        <p>
          <strong>{negocio}</strong>
        </p>
        <p className="nota">{typeof respaldo.fecha === 'string' ? formatoFechaHora(respaldo.fecha) : ''}</p>
        <p className={css.respaldoChips}>
          {chips.map(([k, n]) => (
            <span key={k} className="chip">
              {String(n)} {k}
            </span>
          ))}
        </p>
        {negocio !== actual && (
          <p
            className={css.respaldoAjeno}
          >{`⚠️ Ojo: ese respaldo es de «${negocio}» y este sistema es de «${actual}». Restaurarlo mezclaría la información de dos negocios.`}</p>
        )}
        <Campo
          etiqueta={
            <>
              {'Escribe '}
              <strong>RESTAURAR</strong>
              {' para confirmar:'}
            </>
          }
        >
          <input
            className="campo"
            placeholder="RESTAURAR"
            value={palabra}
            disabled={restaurando}
            onChange={(e) => setPalabra(confirmacionRestaurar(e.target.value))}
          />
        </Campo>
        {progreso && (
          <p className="nota" role="status" aria-live="polite">
            {progreso}
          </p>
        )}
      </div>
    </Modal>
  );
}

export function TarjetaRestaurar() {
  const entrada = useRef<HTMLInputElement>(null);
  const [respaldo, setRespaldo] = useState<Respaldo | null>(null);
  const elegido = async (archivo: File | undefined) => {
    if (!archivo) return;
    if (archivo.size > LIMITE_RESTAURAR) return avisar(RESPALDO_DEMASIADO_GRANDE);
    let texto: string;
    try {
      texto = await archivo.text();
    } catch {
      return avisar('⛔ El archivo no se puede leer: ¿seguro que es un respaldo de Velantro?');
    }
    const v = validarRespaldo(texto);
    if ('error' in v) return avisar(`⛔ ${v.error}`);
    setRespaldo(v.ok);
  };
  return (
    <div className={css.respaldoTarjeta} role="group" aria-label="♻️ Restaurar desde un respaldo">
      <p className={css.respaldoEstado}>
        <strong>♻️ Restaurar desde un respaldo</strong>
      </p>
      <p className="nota">
        Vuelve a poner en el sistema lo que trae el archivo. No borra nada de lo que exista hoy: solo repone lo que
        falte; lo que ya existe no se toca.
      </p>
      <input
        ref={entrada}
        type="file"
        accept=".json,application/json"
        hidden
        aria-label="Archivo de respaldo"
        onChange={(e) => {
          const archivo = e.target.files?.[0];
          // Emptied so the same file can be chosen again.
          e.target.value = '';
          void elegido(archivo);
        }}
      />
      <button type="button" className="btn-s" onClick={() => entrada.current?.click()}>
        📂 Elegir archivo de respaldo
      </button>
      {respaldo && <DialogoRestaurar respaldo={respaldo} cerrar={() => setRespaldo(null)} />}
    </div>
  );
}
