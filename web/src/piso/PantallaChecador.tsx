// The time clock: staff mark their check-in and check-out with their own code, verified by an
// administrator or the time clock's code when the settings ask for it.
import { useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoHora } from '../comun/formatos';
import { esObjeto, textoDe } from '../comun/numeros';
import { revisarChecador, revisarEmpleado, entrarChecador } from '../acceso/codigos';
import { avisar } from '../marco/avisos';
import { EncabezadoPantalla, TecladoCodigo } from '../marco/controles';
import type { Documento } from '../registro/tipos';
import { ir, useRegistro } from '../sincro/registro';
import { entradaAbierta } from '../sincro/zonas';
import { marcarChecada, type TipoChecada } from './checador';
import css from './piso.module.css';

const NO_RECONOCIDO = 'Código no reconocido';
const NO_ADMIN = 'Ese código no es de un administrador';
const CHECADOR_INCORRECTO = 'Código del checador incorrecto';

/** A hub's lock-out after too many wrong codes is shown as it comes; any other failure is the screen's own text. */
function textoDeFalla(error: string, propio: string): string {
  return /^Demasiados intentos/.test(error) ? error : propio;
}

export function PantallaChecador() {
  // The settings, the people and their marks: an account or a ticket renders nothing here.
  const r = useRegistro(
    useShallow((s) => (s.r ? { ajustes: s.r.ajustes, empleados: s.r.empleados, checadas: s.r.checadas } : null)),
  );
  const [tipo, setTipo] = useState<TipoChecada>('entrada');
  const [pidiendo, setPidiendo] = useState(false);
  const [verificando, setVerificando] = useState<Documento | null>(null);
  const checador = esObjeto(r?.ajustes.checador) ? r.ajustes.checador : {};
  const verificacion =
    checador.verificacion === 'admin' || checador.verificacion === 'codigo' ? checador.verificacion : 'ninguna';

  const cerrarTodo = () => {
    setPidiendo(false);
    setVerificando(null);
  };

  const registrar = async (e: Documento, verificadaPor: string | null): Promise<string | void> => {
    const error = await marcarChecada(e, tipo, verificadaPor);
    if (error) {
      avisar(`⛔ ${error}`);
      return error;
    }
    avisar(
      tipo === 'entrada' ? `🌅 Entrada registrada: ${textoDe(e.nombre)}` : `🌙 Salida registrada: ${textoDe(e.nombre)}`,
    );
    cerrarTodo();
  };

  const identificar = async (codigo: string): Promise<string | void> => {
    const actual = useRegistro.getState().r;
    if (!actual) return NO_RECONOCIDO;
    const e = await entrarChecador(actual, codigo);
    if (!e) return NO_RECONOCIDO;
    const abierta = entradaAbierta(useRegistro.getState().r ?? actual, e.id);
    const nombre = textoDe(e.nombre);
    if (tipo === 'entrada' && abierta)
      return `${nombre} ya tiene un turno laboral en curso (entró ${formatoHora(textoDe(abierta.hora))})`;
    if (tipo === 'salida' && !abierta) return `${nombre} no tiene una entrada registrada en este turno`;
    if (verificacion === 'ninguna') return registrar(e, null);
    setPidiendo(false);
    setVerificando(e);
  };

  const verificar = async (codigo: string): Promise<string | void> => {
    const actual = useRegistro.getState().r;
    if (!actual || !verificando) return;
    if (verificacion === 'admin') {
      const res = await revisarEmpleado(actual, codigo, true);
      if ('error' in res) return textoDeFalla(res.error, NO_ADMIN);
      return registrar(verificando, textoDe(res.empleado.nombre));
    }
    const error = await revisarChecador(actual, codigo);
    if (error) return textoDeFalla(error, CHECADOR_INCORRECTO);
    return registrar(verificando, 'código del checador');
  };

  const marcas = useMemo(() => (Array.isArray(r?.checadas) ? r.checadas : []), [r]);
  const enCurso = useMemo(() => {
    if (!r) return [];
    return r.empleados
      .filter((e) => e.activo === true)
      .map((e) => ({ e, abierta: entradaAbierta(r, e.id) }))
      .filter((x) => x.abierta);
  }, [r]);
  const ultimas = useMemo(
    () =>
      marcas
        .filter((m) => m?.tipo === tipo)
        .sort((a, b) => (textoDe(a.hora) < textoDe(b.hora) ? 1 : textoDe(a.hora) > textoDe(b.hora) ? -1 : 0))
        .slice(0, 10),
    [marcas, tipo],
  );
  const palabra = tipo === 'entrada' ? 'entradas' : 'salidas';

  return (
    <main className="pantalla-piso">
      <EncabezadoPantalla titulo="⏰ Registra tu entrada / salida" alAtras={() => ir({ n: 'inicio' })} />
      <div className={`lienzo ${css.checador}`}>
        <div className={css.selectorTipo} role="group" aria-label="Tipo de marca">
          <button
            type="button"
            data-activo={tipo === 'entrada' ? '1' : undefined}
            aria-pressed={tipo === 'entrada'}
            onClick={() => setTipo('entrada')}
          >
            🌅 Entrada
          </button>
          <button
            type="button"
            data-activo={tipo === 'salida' ? '1' : undefined}
            aria-pressed={tipo === 'salida'}
            onClick={() => setTipo('salida')}
          >
            🌙 Salida
          </button>
        </div>
        <button type="button" className="btn-p" onClick={() => setPidiendo(true)}>
          {`Marcar ${tipo} con mi código`}
        </button>

        {enCurso.length > 0 && (
          <section className="tarjeta">
            <h3 className={css.seccionPiso}>🟢 Con turno laboral en curso</h3>
            <div className="fila-chips">
              {enCurso.map(({ e, abierta }) => (
                <span
                  key={e.id}
                  className="chip"
                >{`${textoDe(e.nombre)} · desde ${formatoHora(textoDe(abierta!.hora))}`}</span>
              ))}
            </div>
          </section>
        )}

        <section className="tarjeta">
          <h3 className={css.seccionPiso}>{tipo === 'entrada' ? 'Entradas de este turno' : 'Salidas de este turno'}</h3>
          {ultimas.length === 0 ? (
            <p className="nota">
              {`Todavía no hay ${palabra} en este turno. Al cerrar el turno esta lista se reinicia, pero las horas trabajadas quedan guardadas en Administración → Personal.`}
            </p>
          ) : (
            <ul className={css.listaMarcas}>
              {ultimas.map((m) => (
                <li key={m.id} className="fila-cola">
                  <span aria-hidden="true">{m.tipo === 'entrada' ? '🌅' : '🌙'}</span>
                  <div>{textoDe(m.nombre)}</div>
                  <span className="nota">
                    {formatoHora(textoDe(m.hora))}
                    {m.verificadaPor ? ` · verificó ${textoDe(m.verificadaPor)}` : ''}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>

      {pidiendo && (
        <TecladoCodigo
          titulo={`Marcar ${tipo}`}
          subtitulo="Teclea tu código de empleado"
          alConfirmar={identificar}
          cerrar={cerrarTodo}
        />
      )}
      {verificando && (
        <TecladoCodigo
          titulo={`Verificación de ${tipo} · ${textoDe(verificando.nombre)}`}
          subtitulo={
            verificacion === 'admin'
              ? 'Un administrador confirma con su código'
              : 'Se confirma con el código del checador'
          }
          alConfirmar={verificar}
          cerrar={cerrarTodo}
        />
      )}
    </main>
  );
}
