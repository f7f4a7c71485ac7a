// The vendor technician's screen: a login (the installation's vendor password, or a signed service
// ticket the hub checks), then support only: the owner's temporary code, backup and restore, three
// counters and this installation's vendor password. No sales, accounts or reports, on purpose.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { textoDe } from '../comun/numeros';
import { Campo } from '../marco/Campo';
import { avisar } from '../marco/avisos';
import { DialogoConfirmar, EncabezadoPantalla } from '../marco/controles';
import { lista } from '../registro/tablas';
import { RespaldoRestaurar } from '../respaldo/RespaldoRestaurar';
import { ir, useRegistro } from '../sincro/registro';
import {
  cambiarClaveSuper,
  entrarProveedor,
  idInstalacionPagina,
  MINIMO_CLAVE_SUPER,
  restablecerDueno,
} from './proveedor';
import cssAparatos from '../aparatos/aparatos.module.css';
import cssRespaldo from '../respaldo/respaldo.module.css';

const alInicio = () => ir({ n: 'inicio' });

function VistaEntrar(p: { alEntrar: () => void }) {
  const [boleto, setBoleto] = useState(false);
  const [texto, setTexto] = useState('');
  const [error, setError] = useState('');
  const [revisando, setRevisando] = useState(false);
  const [id, setId] = useState('');
  const enCurso = useRef(false);
  useEffect(() => {
    let vivo = true;
    void idInstalacionPagina().then((v) => vivo && setId(v));
    return () => {
      vivo = false;
    };
  }, []);
  const enviar = async (e?: FormEvent) => {
    e?.preventDefault();
    if (enCurso.current) return;
    enCurso.current = true;
    setRevisando(true);
    try {
      const r = useRegistro.getState().r;
      const res = await entrarProveedor(r, boleto ? { boletoServicio: texto } : { clave: texto });
      if (res) setError(res);
      else {
        setError('');
        p.alEntrar();
      }
    } finally {
      enCurso.current = false;
      setRevisando(false);
    }
  };
  const cambiarModo = () => {
    setBoleto((b) => !b);
    setTexto('');
    setError('');
  };
  return (
    <main>
      <EncabezadoPantalla titulo="🛡️ Velantro · Acceso del proveedor" alAtras={alInicio} />
      <div className="lienzo">
        <form
          className={`tarjeta ${cssAparatos.pilaCaja} ${cssAparatos.accesoProveedor}`}
          onSubmit={(e) => void enviar(e)}
        >
          <p>Este acceso es del proveedor del sistema. Desde aquí no se ve nada de la operación del restaurante.</p>
          {id && id !== 'DEMO' && (
            <p>
              {'Instalación: '}
              <code>{id}</code>
            </p>
          )}
          {boleto ? (
            <Campo etiqueta="Boleto de servicio (lo genera tu consola para ESTA instalación)">
              <textarea
                className={`campo ${cssAparatos.campoBoleto}`}
                rows={5}
                placeholder="eyJpbnN0YWxhY2lvbiI6…"
                value={texto}
                onChange={(e) => setTexto(e.target.value)}
              />
            </Campo>
          ) : (
            <Campo etiqueta="Contraseña del proveedor (de esta instalación)">
              <input
                className="campo"
                type="password"
                autoComplete="current-password"
                autoFocus
                value={texto}
                onChange={(e) => setTexto(e.target.value)}
              />
            </Campo>
          )}
          {error && (
            <p className="error-teclado" role="alert">
              {error}
            </p>
          )}
          <button type="submit" className="btn-p" disabled={revisando}>
            {revisando ? 'Revisando…' : 'Entrar'}
          </button>
          <button type="button" className={cssAparatos.enlaceModo} onClick={cambiarModo}>
            {boleto ? 'Entrar con contraseña' : 'Entrar con boleto de servicio'}
          </button>
        </form>
      </div>
    </main>
  );
}

function VistaSoporte() {
  // The owner's name, a pending code and three head counts: all this screen shows of the register.
  const datos = useRegistro(
    useShallow((s) => {
      if (!s.r) return null;
      const dueno = s.r.empleados.find((e) => e.esDueno === true);
      return {
        dueno: dueno ? textoDe(dueno.nombre) : '—',
        pendiente: !!s.r.ajustes.codigoRecuperacion,
        empleados: s.r.empleados.filter((e) => e.activo !== false).length,
        productos: lista(s.r, 'productos').length,
        estaciones: lista(s.r, 'estaciones').length,
      };
    }),
  );
  const [confirmar, setConfirmar] = useState(false);
  const [codigo, setCodigo] = useState<string | null>(null);
  const [clave, setClave] = useState('');
  if (!datos) return null;
  const generar = async () => {
    setConfirmar(false);
    const c = await restablecerDueno();
    if (c) setCodigo(c);
    else avisar('No se pudo generar el código');
  };
  const cambiar = async () => {
    if (clave.length < MINIMO_CLAVE_SUPER) return avisar('Mínimo 10 caracteres');
    const error = await cambiarClaveSuper(clave);
    if (error) return avisar(error);
    setClave('');
    avisar('Contraseña del proveedor actualizada (solo para esta instalación)');
  };
  return (
    <main>
      <EncabezadoPantalla
        titulo="🛡️ Súper Admin · Velantro"
        sub="Pantalla de soporte: no tiene acceso a la operación del restaurante"
        alAtras={alInicio}
      />
      <div className={`lienzo ${cssAparatos.salaMaquinas}`}>
        <section className={`tarjeta ${cssAparatos.pilaCaja}`} aria-label="🔑 Recuperar acceso del dueño">
          <h2>🔑 Recuperar acceso del dueño</h2>
          <p>
            {'Si el dueño ('}
            {datos.dueno}
            {
              ') perdió su contraseña maestra: esto genera un código temporal y NO toca ni un solo dato del sistema. Verifica su identidad antes de usarlo.'
            }
          </p>
          {codigo ? (
            <div className={cssAparatos.codigoTemporal} role="status">
              <p>Código temporal del dueño</p>
              <p className={cssAparatos.codigoGrande}>{codigo}</p>
              <p className="nota">
                Díselo solo al dueño. Debe entrar a Administración → Personal y cambiarlo de inmediato.
              </p>
            </div>
          ) : (
            <>
              {/* The code itself is shown only right after it was made; later only that one is pending. */}
              {datos.pendiente ? (
                <p className="nota">
                  Ya hay un código temporal pendiente: el dueño todavía no elige el suyo. Generar otro anula el
                  anterior.
                </p>
              ) : null}
              <button type="button" className="btn-s" onClick={() => setConfirmar(true)}>
                Generar código temporal
              </button>
            </>
          )}
        </section>
        <section className={`tarjeta ${cssAparatos.pilaCaja}`} aria-label="💾 Respaldo del restaurante">
          <h2>💾 Respaldo del restaurante</h2>
          <RespaldoRestaurar conRestaurar />
        </section>
        <section className={`tarjeta ${cssAparatos.pilaCaja}`} aria-label="📈 Datos generales (sin operación)">
          <h2>📈 Datos generales (sin operación)</h2>
          <dl className={cssRespaldo.respaldoContadores}>
            <div>
              <dt>empleados</dt>
              <dd>{datos.empleados}</dd>
            </div>
            <div>
              <dt>productos</dt>
              <dd>{datos.productos}</dd>
            </div>
            <div>
              <dt>estaciones</dt>
              <dd>{datos.estaciones}</dd>
            </div>
          </dl>
          <p className="nota">A propósito aquí no se ven ventas, cuentas ni reportes: son del restaurante.</p>
        </section>
        <section
          className={`tarjeta ${cssAparatos.pilaCaja}`}
          aria-label="🔒 Contraseña del proveedor de ESTA instalación"
        >
          <h2>🔒 Contraseña del proveedor de ESTA instalación</h2>
          <p className="nota">
            Cada caja tiene la suya (ya no hay una igual para todas). Sin contraseña, se entra con un boleto de servicio
            de tu consola.
          </p>
          <div className="fila-botones">
            <input
              className={`campo ${cssAparatos.campoClave}`}
              type="password"
              autoComplete="new-password"
              aria-label="Nueva contraseña"
              placeholder="Nueva contraseña"
              value={clave}
              onChange={(e) => setClave(e.target.value)}
            />
            <button type="button" className="btn-s" onClick={() => void cambiar()}>
              Cambiar
            </button>
          </div>
        </section>
      </div>
      <DialogoConfirmar
        abierto={confirmar}
        titulo="¿Generar código temporal del dueño?"
        mensaje="El código actual del dueño dejará de funcionar y se mostrará uno temporal. Ningún dato del sistema se toca."
        textoSi="Sí, generar"
        alNo={() => setConfirmar(false)}
        alSi={() => void generar()}
      />
    </main>
  );
}

/** The login lives only in this screen: leaving it (or reloading) asks again. */
export function PantallaProveedor() {
  const [dentro, setDentro] = useState(false);
  return dentro ? <VistaSoporte /> : <VistaEntrar alEntrar={() => setDentro(true)} />;
}
