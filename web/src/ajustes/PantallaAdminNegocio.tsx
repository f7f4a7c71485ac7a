// Administración → Negocio y seguridad: business data, codes, safeguards, who captures, panel locks,
// operation, time clock and keyboard. Every control writes through `guardarAjustes`.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { esObjeto, textoDe } from '../comun/numeros';
import { lista } from '../registro/tablas';
import type { Ajustes } from '../registro/tipos';
import { Campo } from '../marco/Campo';
import { Interruptor } from '../marco/controles';
import { avisar } from '../marco/avisos';
import { codigoAGuardar } from '../acceso/codigos';
import { seguir } from '../bitacora/bitacora';
import { useRegistro } from '../sincro/registro';
import { cambiarAjustes } from './acciones';
import { EditorAtajos } from './EditorAtajos';
import { ExportarDatos } from './ExportarDatos';
import { RespaldoRestaurar } from '../respaldo/RespaldoRestaurar';
import css from './ajustes.module.css';
import { candadosDe, conZona, enteroEn, metodosDeTexto, rechazoDeCodigo, type Candados } from './negocio';

const CAMPOS_NEGOCIO = [
  ['nombreComercial', 'Nombre comercial', false],
  ['razonSocial', 'Razón social', false],
  ['rfc', 'RFC', false],
  ['telefono', 'Teléfono', false],
  ['domicilio', 'Domicilio del negocio', true],
  ['ciudad', 'Ciudad / Estado', false],
  ['cp', 'Código postal', false],
  ['redes', 'Redes / web', true],
] as const;

const ACCIONES_PROTEGIDAS = [
  ['cancelar', 'Cancelar producto'],
  ['descuento', 'Aplicar descuento'],
  ['transferir', 'Transferir productos / mover de mesa'],
  ['juntar', 'Juntar cuentas'],
  ['reabrir', 'Reabrir cuenta pagada'],
  ['dividir', 'Dividir cuenta'],
] as const;

const obj = (v: unknown): Record<string, unknown> => (esObjeto(v) ? v : {});
const metodosGuardados = (a: Ajustes | undefined): string[] => {
  const m = obj(a?.operacion).metodosPago;
  return Array.isArray(m) ? m.map(textoDe) : [];
};

/** A masked code field: never filled with the stored code; a stored one only shows in the placeholder. */
export function CampoCodigo(p: {
  guardado?: string | null;
  alGuardar: (codigo: string) => void;
  /** The input's own name, when no visible label (a `Campo`) names it. */
  etiqueta?: string;
  id?: string;
  'aria-describedby'?: string;
}) {
  const [texto, setTexto] = useState('');
  const cambiar = () => {
    const rechazo = rechazoDeCodigo(texto);
    if (rechazo) return avisar(rechazo);
    p.alGuardar(texto);
    setTexto('');
    avisar('Código cambiado');
  };
  return (
    <span className={css.campoCodigo}>
      <input
        className="campo"
        type="password"
        inputMode="numeric"
        autoComplete="new-password"
        maxLength={6}
        id={p.id}
        aria-label={p.etiqueta}
        aria-describedby={p['aria-describedby']}
        value={texto}
        placeholder={p.guardado ? '•••• guardado · escribe uno nuevo' : 'Escribe un código'}
        onChange={(e) => setTexto(e.target.value.replace(/\D/g, '').slice(0, 6))}
        onKeyDown={(e) => e.key === 'Enter' && cambiar()}
      />
      <button type="button" className="boton" disabled={texto.length < 4} onClick={cambiar}>
        Cambiar
      </button>
    </span>
  );
}

/** Stores a typed code in its stored form (protected by the hub, or as a secret without one). */
function guardarCodigo(poner: (a: Ajustes, guardado: string) => void) {
  return (codigo: string) => seguir(codigoAGuardar(codigo).then((g) => cambiarAjustes((a) => poner(a, g))));
}

export function PantallaAdminNegocio() {
  // The settings, and the stations for the panel locks.
  const r = useRegistro(useShallow((s) => (s.r ? { ajustes: s.r.ajustes, estaciones: s.r.estaciones } : null)));
  const [metodos, setMetodos] = useState(() => metodosGuardados(r?.ajustes).join(', '));
  if (!r) return null;
  const a = r.ajustes;
  const negocio = obj(a.negocio);
  const seguridad = obj(a.seguridad);
  const pide = obj(seguridad.pide);
  const candados = candadosDe(a);
  const captura = obj(a.capturaMesero);
  const checador = obj(a.checador);
  const operacion = obj(a.operacion);
  const zonas = [
    { id: 'comedor', texto: '🤵 Comedor' },
    { id: 'admin', texto: '🔐 Administración' },
    ...lista(r, 'estaciones')
      .filter((e) => e.activa !== false)
      .map((e) => ({ id: textoDe(e.id), texto: `${textoDe(e.icono)} ${textoDe(e.nombre)}` })),
  ];
  const bloqueadas = Array.isArray(a.pideCodigoSiempre) ? (a.pideCodigoSiempre as unknown[]) : [];
  const ponerCandados = (cambio: (c: Candados) => void) =>
    cambiarAjustes((x) => {
      const c = candadosDe(x);
      cambio(c);
      x.candados = c;
    });
  const ponerEn = (miembro: string, cambio: Record<string, unknown>) =>
    cambiarAjustes((x) => (x[miembro] = { ...obj(x[miembro]), ...cambio }));
  const guardarMetodos = () => {
    const lista = metodosDeTexto(metodos);
    if (!lista) return setMetodos(metodosGuardados(a).join(', '));
    setMetodos(lista.join(', '));
    ponerEn('operacion', { metodosPago: lista });
    avisar('Métodos de pago actualizados');
  };

  return (
    <section className="admin-ajustes">
      <section className="tarjeta" aria-label="Datos del negocio">
        <h2>Datos del negocio</h2>
        <div className="rejilla-ajustes">
          {CAMPOS_NEGOCIO.map(([k, etiqueta, ancho]) => (
            <Campo key={k} etiqueta={etiqueta} className={ancho ? 'ancho-completo' : undefined}>
              <input
                className="campo"
                value={textoDe(negocio[k])}
                onChange={(e) =>
                  ponerEn('negocio', { [k]: k === 'rfc' ? e.target.value.toUpperCase() : e.target.value })
                }
              />
            </Campo>
          ))}
        </div>
        <p className="nota">Estos datos alimentan el encabezado del ticket (se prenden y apagan en Ticket).</p>
      </section>

      <section className="tarjeta" aria-label="Seguridad">
        <h2>Seguridad</h2>
        <Campo
          etiqueta="Código de autorización"
          pista="Se pide en las acciones sensibles marcadas abajo. El código del dueño también autoriza."
        >
          <CampoCodigo
            guardado={textoDe(seguridad.codigoAutorizacion)}
            alGuardar={guardarCodigo((x, g) => (x.seguridad = { ...obj(x.seguridad), codigoAutorizacion: g }))}
          />
        </Campo>
        <Campo
          etiqueta="Código del panel de ventas (pantalla inicial)"
          pista="Se pide CADA vez que alguien abre ese panel."
        >
          <CampoCodigo
            etiqueta="Código del panel de ventas"
            guardado={textoDe(a.codigoPanelVentas)}
            alGuardar={guardarCodigo((x, g) => (x.codigoPanelVentas = g))}
          />
        </Campo>
        <h3>Acciones que piden código</h3>
        {ACCIONES_PROTEGIDAS.map(([k, nombre]) => (
          <Interruptor
            key={k}
            activo={pide[k] === true}
            nombre={nombre}
            alCambiar={(v) =>
              cambiarAjustes(
                (x) => (x.seguridad = { ...obj(x.seguridad), pide: { ...obj(obj(x.seguridad).pide), [k]: v } }),
              )
            }
          />
        ))}
      </section>

      <section className="tarjeta" aria-label="Respaldo de tu información">
        <h2>💾 Respaldo de tu información</h2>
        <RespaldoRestaurar />
        <ExportarDatos />
      </section>

      <section className="tarjeta" aria-label="Candados contra pedidos duplicados">
        <h2>🛡️ Candados contra pedidos duplicados</h2>
        <p className="nota">
          Para cuando dos meseros capturan lo mismo a la misma mesa sin saberlo. Ninguno borra ni bloquea ventas: avisan
          y dejan rastro.
        </p>
        <Interruptor
          activo={candados.avisoDuplicado.activo}
          nombre="Avisar antes de enviar si ya capturaron lo mismo hace poco"
          nota="Al enviar, si en esa mesa alguien capturó el mismo producto dentro del tiempo elegido, pregunta «¿es un pedido nuevo?»"
          alCambiar={(v) => ponerCandados((c) => (c.avisoDuplicado.activo = v))}
        />
        {candados.avisoDuplicado.activo && (
          <>
            <Campo etiqueta="Avisar si fue hace menos de" enLinea pista="minutos">
              <input
                className="campo corto"
                type="number"
                min={1}
                max={60}
                key={`m${candados.avisoDuplicado.minutos}`}
                defaultValue={candados.avisoDuplicado.minutos}
                onBlur={(e) => ponerCandados((c) => (c.avisoDuplicado.minutos = enteroEn(e.target.value, 1, 60)))}
              />
            </Campo>
            <Interruptor
              activo={candados.avisoDuplicado.tambienMismaPersona}
              nombre="Avisar también si fue la misma persona"
              nota="Apagado: solo avisa cuando lo capturó OTRO mesero (la misma persona suele estar pidiendo otra ronda)"
              alCambiar={(v) => ponerCandados((c) => (c.avisoDuplicado.tambienMismaPersona = v))}
            />
          </>
        )}
        <Interruptor
          activo={candados.duenoDeMesa.activo}
          nombre="Cada mesa tiene encargado (quien la abrió)"
          nota="Si otro mesero captura en una mesa ajena, el sistema hace lo que elijas abajo. El dueño del negocio siempre puede."
          alCambiar={(v) => ponerCandados((c) => (c.duenoDeMesa.activo = v))}
        />
        {candados.duenoDeMesa.activo && (
          <div className="opciones-ajuste" role="radiogroup">
            {(
              [
                ['tomar', 'Debe tomar la mesa', 'pasa a ser el encargado; queda en el historial'],
                ['registrar', 'Solo registrar', 'captura normal, pero el historial dice que fue otra persona'],
              ] as const
            ).map(([modo, nombre, nota]) => (
              <button
                key={modo}
                type="button"
                role="radio"
                className="chip"
                aria-checked={candados.duenoDeMesa.modo === modo}
                data-activo={candados.duenoDeMesa.modo === modo ? '1' : undefined}
                onClick={() => ponerCandados((c) => (c.duenoDeMesa.modo = modo))}
              >
                <b>{nombre}</b> <span className="nota">{nota}</span>
              </button>
            ))}
          </div>
        )}
      </section>

      <section className="tarjeta" aria-label="¿Quién captura?">
        <h2>¿Quién captura?</h2>
        <p className="nota">
          Para locales donde varios meseros usan la MISMA pantalla: antes de capturar (y antes de cancelar, descontar,
          mover o juntar) el sistema pregunta quién lo está haciendo, y lo guarda en el historial de la cuenta.
        </p>
        <Interruptor
          activo={captura.activo === true}
          nombre="Preguntar quién captura cada producto"
          nota="Si está apagado, todo queda a nombre de quien abrió la sesión en este aparato"
          alCambiar={(v) => ponerEn('capturaMesero', { activo: v, pideCodigo: captura.pideCodigo === true })}
        />
        {captura.activo === true && (
          <Interruptor
            activo={captura.pideCodigo === true}
            nombre="Además, pedir su código"
            nota="Encendido: teclea su código (nadie puede capturar a nombre de otro). Apagado: solo toca su nombre en una lista"
            alCambiar={(v) => ponerEn('capturaMesero', { activo: true, pideCodigo: v })}
          />
        )}
      </section>

      <section className="tarjeta" aria-label="Bloqueo de cada panel">
        <h2>Bloqueo de cada panel</h2>
        <p className="nota">
          Normalmente, al entrar con tu código el panel queda abierto 12 horas en ese aparato. Enciende aquí los paneles
          que deban pedir el código <b>cada vez</b> que se entra — útil si el dueño y los meseros comparten pantalla.
        </p>
        {zonas.map((z) => {
          const on = bloqueadas.includes(z.id);
          return (
            <Interruptor
              key={z.id}
              activo={on}
              nombre={z.texto}
              nota={on ? 'Pide el código cada vez' : 'Queda abierto 12 horas'}
              alCambiar={(v) => cambiarAjustes((x) => (x.pideCodigoSiempre = conZona(x.pideCodigoSiempre, z.id, v)))}
            />
          );
        })}
      </section>

      <section className="tarjeta" aria-label="Operación">
        <h2>Operación</h2>
        <Campo etiqueta="Cuentas por mesa (máx)">
          <input
            className="campo corto"
            type="number"
            min={1}
            max={30}
            key={`c${String(operacion.cuentasPorMesaMax)}`}
            defaultValue={typeof operacion.cuentasPorMesaMax === 'number' ? String(operacion.cuentasPorMesaMax) : '10'}
            onBlur={(e) => ponerEn('operacion', { cuentasPorMesaMax: enteroEn(e.target.value, 1, 30) })}
          />
        </Campo>
        <Campo etiqueta="Métodos de pago" pista="Separados por coma.">
          <input
            className="campo"
            value={metodos}
            onChange={(e) => setMetodos(e.target.value)}
            onBlur={guardarMetodos}
          />
        </Campo>
        <p className="nota">El comedor empieza vacío: las mesas existen conforme se abren, hasta el límite.</p>
      </section>

      <section className="tarjeta" aria-label="Checador">
        <h2>Checador</h2>
        <Interruptor
          activo={checador.activo === true}
          nombre="Checador de entrada / salida en la pantalla inicial"
          nota="El personal marca con su código; las horas se ven en Personal"
          alCambiar={(v) => ponerEn('checador', { activo: v })}
        />
        {checador.activo === true && (
          <>
            <h3>Verificación al marcar</h3>
            <div className="opciones-ajuste" role="radiogroup">
              {(
                [
                  ['ninguna', 'Sin verificación'],
                  ['admin', 'Código de admin'],
                  ['codigo', 'Código del checador'],
                ] as const
              ).map(([v, nombre]) => {
                const elegida = (checador.verificacion ?? 'ninguna') === v;
                return (
                  <button
                    key={v}
                    type="button"
                    role="radio"
                    className="chip"
                    aria-checked={elegida}
                    data-activo={elegida ? '1' : undefined}
                    onClick={() => ponerEn('checador', { verificacion: v })}
                  >
                    {nombre}
                  </button>
                );
              })}
            </div>
            {checador.verificacion === 'codigo' && (
              <CampoCodigo
                etiqueta="Código del checador"
                guardado={textoDe(checador.codigo)}
                alGuardar={guardarCodigo((x, g) => (x.checador = { ...obj(x.checador), codigo: g }))}
              />
            )}
            <p className="nota">
              Con verificación, tú confirmas cada entrada/salida para que nadie registre horas de más.
            </p>
            <Interruptor
              activo={checador.exigeParaCapturar !== false}
              nombre="Exigir entrada marcada para poder capturar"
              nota="Nadie entra al comedor ni captura productos si no registró su entrada (el dueño siempre puede)"
              alCambiar={(v) => ponerEn('checador', { exigeParaCapturar: v })}
            />
            <p className="nota">
              En el checador solo se ve el turno en curso: quién marcó entrada o salida y a qué hora. Al cerrar el turno
              esa lista se borra — el registro de horas queda para siempre en Administración → Personal.
            </p>
          </>
        )}
      </section>

      <section className="tarjeta" aria-label="Teclado y atajos">
        <h2>⌨️ Teclado y atajos (computadora)</h2>
        <Interruptor
          activo={a.tecladoNavega !== false}
          nombre="Manejar el sistema con el teclado"
          nota="Flechas para moverse entre botones, Enter para entrar o aceptar, Esc para regresar. El mouse y el dedo siguen funcionando igual."
          alCambiar={(v) => cambiarAjustes((x) => (x.tecladoNavega = v))}
        />
        <EditorAtajos />
      </section>
    </section>
  );
}
