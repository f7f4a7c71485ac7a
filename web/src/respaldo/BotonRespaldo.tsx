// The one button that downloads the register as a backup file (Administración's card and the summary).
import { useRef, useState } from 'react';
import { avisar } from '../marco/avisos';
import { descargarRespaldo, marcarRespaldo, registroParaRespaldo } from './respaldo';

export function BotonRespaldo(p: { compacto?: boolean }) {
  const [generando, setGenerando] = useState(false);
  const enCurso = useRef(false);
  const bajar = async () => {
    if (enCurso.current) return;
    enCurso.current = true;
    setGenerando(true);
    try {
      const registro = await registroParaRespaldo();
      if (registro && descargarRespaldo(registro)) {
        marcarRespaldo();
        avisar('💾 Respaldo descargado — guárdalo en un lugar seguro');
      } else avisar('No se pudo generar el respaldo');
    } catch {
      avisar('No se pudo generar el respaldo');
    } finally {
      enCurso.current = false;
      setGenerando(false);
    }
  };
  return (
    <button
      type="button"
      className={p.compacto ? 'btn-s btn-chico' : 'btn-p'}
      disabled={generando}
      onClick={() => void bajar()}
    >
      {generando ? 'Generando…' : p.compacto ? '💾 Descargar respaldo' : '💾 Descargar respaldo ahora'}
    </button>
  );
}
