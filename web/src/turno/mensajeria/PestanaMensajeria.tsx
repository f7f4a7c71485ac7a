// Administración → Mensajería: who gets the cut mails, which reports go out, and the WhatsApp channel.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { formatoDinero } from '../../comun/formatos';
import { esObjeto, listaDe, textoDe } from '../../comun/numeros';
import { ajuste } from '../../registro/ajustes';
import { funcionActiva } from '../../registro/funciones';
import type { Ajustes } from '../../registro/tipos';
import { avisar } from '../../marco/avisos';
import { Campo } from '../../marco/Campo';
import { guardarAjustes } from '../../ajustes/acciones';
import { transporteActivo, useRegistro } from '../../sincro/registro';
import type { CorteGuardado } from '../cierre';
import { mandarCorreo, mandarWhatsapp, plantillaCorreo, TIPOS_AVISO } from './correo';
import { mandarResumenCorte } from './reportes';
import {
  agregarDestinatario,
  conCorreos,
  conWhatsapp,
  cuentaDelMes,
  enteroNoNegativo,
  nombrePlantilla,
  numeroNoNegativo,
  soloDigitos,
} from './reglas';
import css from './mensajeria.module.css';

export const GUARDAR_TEXTO_MS = 400;
const EJEMPLO_TELEFONO = '5215512345678';
const VARIABLES =
  'Variables de las plantillas — reservaciones: {{1}} nombre, {{2}} cuándo, {{3}} personas, {{4}} negocio · corte: {{1}} negocio, {{2}} fecha, {{3}} venta, {{4}} diferencia · antifraude: {{1}} negocio, {{2}} qué pasó.';

function guardarCon(f: (a: Ajustes) => Ajustes): void {
  const r = useRegistro.getState().r;
  if (r) guardarAjustes(f(structuredClone(r.ajustes)));
}

export function InterruptorCanal(p: {
  activo: boolean;
  alCambiar: (v: boolean) => void;
  etiqueta: string;
  inerte?: boolean;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={p.activo}
      aria-label={p.etiqueta}
      className={`interruptor-riel ${css.interruptorCanal}`}
      data-activo={p.activo ? '1' : undefined}
      disabled={p.inerte}
      onClick={() => p.alCambiar(!p.activo)}
    >
      <span className="interruptor-bola" />
    </button>
  );
}

/** A text field saved 400 ms after the last key and on leaving it. */
function CampoTexto(p: {
  valor: string;
  guardar: (v: string) => void;
  limpiar?: (v: string) => string;
  /** The accessible name where no visible label names the field. */
  etiqueta?: string;
  placeholder?: string;
  className?: string;
  type?: string;
  paso?: number;
  id?: string;
  'aria-describedby'?: string;
}) {
  const [texto, setTexto] = useState(p.valor);
  const espera = useRef<ReturnType<typeof setTimeout> | null>(null);
  const ultimo = useRef(p.valor);
  useEffect(() => {
    if (!espera.current) setTexto(p.valor);
    ultimo.current = p.valor;
  }, [p.valor]);
  const guardarYa = (v: string) => {
    if (espera.current) clearTimeout(espera.current);
    espera.current = null;
    if (v !== ultimo.current) {
      ultimo.current = v;
      p.guardar(v);
    }
  };
  useEffect(
    () => () => {
      if (espera.current) clearTimeout(espera.current);
    },
    [],
  );
  return (
    <input
      id={p.id}
      aria-describedby={p['aria-describedby']}
      className={`campo ${p.className ?? ''}`}
      aria-label={p.etiqueta}
      placeholder={p.placeholder}
      type={p.type ?? 'text'}
      step={p.paso}
      value={texto}
      onChange={(e) => {
        const v = p.limpiar ? p.limpiar(e.target.value) : e.target.value;
        setTexto(v);
        if (espera.current) clearTimeout(espera.current);
        espera.current = setTimeout(() => guardarYa(v), GUARDAR_TEXTO_MS);
      }}
      onBlur={() => guardarYa(texto)}
    />
  );
}

const FILAS_CORREO = [
  { titulo: '🧾 Corte de cada turno', nota: 'Al cerrar el turno', k: 'diario' },
  { titulo: '📅 Resumen semanal', nota: 'Cada lunes, de la semana anterior', k: 'semanal' },
  { titulo: '🗓️ Resumen mensual', nota: 'El día 1, del mes anterior', k: 'mensual' },
  {
    titulo: '📜 Adjuntar la bitácora del periodo',
    nota: 'Quién hizo qué y a qué hora (CSV para Excel)',
    k: 'adjuntarBitacora',
  },
] as const;

const FECHA_CORTE = new Intl.DateTimeFormat('es-MX', { dateStyle: 'medium', timeStyle: 'short' });

export function CanalCorreo(p: { ir: (id: string) => void }) {
  const ajustes = useRegistro((s) => s.r?.ajustes);
  const encendido = useRegistro((s) => (s.r ? funcionActiva(s.r, 'correos') : false));
  const cortes = useRegistro((s) => s.r?.cortes);
  const [nuevo, setNuevo] = useState('');
  const [mandando, setMandando] = useState(false);
  const c = ajuste(ajustes, 'correos');
  const lista = listaDe(c.destinatarios).map(textoDe).filter(Boolean);
  const negocio =
    textoDe((ajustes?.negocio as { nombreComercial?: unknown } | undefined)?.nombreComercial).trim() ||
    'Tu restaurante';
  const cortesLista = listaDe(cortes).filter(esObjeto) as CorteGuardado[];
  const enviado = esObjeto(c.enviados) ? textoDe(c.enviados.diario) : '';
  const corteEnviado = enviado ? cortesLista.find((x) => x.id === enviado) : undefined;

  const agregar = () => {
    const res = agregarDestinatario(lista, nuevo);
    if ('error' in res) return avisar(res.error);
    guardarCon((a) => conCorreos(a, { destinatarios: res.lista }));
    setNuevo('');
  };
  const alTecla = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      agregar();
    }
  };
  const conEspera = async (f: () => Promise<void>) => {
    if (mandando) return;
    setMandando(true);
    try {
      await f();
    } finally {
      setMandando(false);
    }
  };
  const prueba = () =>
    conEspera(async () => {
      if (!lista.length) return avisar('Agrega al menos un destinatario');
      const html = plantillaCorreo(
        negocio,
        '¡Listo!',
        '<p>Este correo confirma que tu restaurante ya puede mandarte los cortes y los avisos.</p>',
      );
      const r = await mandarCorreo({ tipo: 'prueba', para: lista, asunto: 'Prueba de correo · Velantro', html });
      avisar(r.ok ? `✉️ Prueba enviada a ${lista.length} correo(s)` : `⚠ ${r.error || 'No se pudo mandar'}`);
    });
  const ultimo = () =>
    conEspera(async () => {
      const corte = cortesLista[0];
      if (!corte) return avisar('Todavía no hay cortes');
      if (!lista.length) return avisar('Agrega al menos un destinatario');
      const fecha = new Date(textoDe(corte.fecha));
      const error = await mandarResumenCorte('diario', [corte], new Date(fecha.getTime() - 86_400_000), fecha);
      avisar(error === null ? '🧾 Último corte enviado' : `⚠ ${error}`);
    });

  return (
    <section className="tarjeta" aria-label="Correo">
      <div className={css.canalCabeza}>
        <span className={css.canalIcono} aria-hidden="true">
          ✉️
        </span>
        <div>
          <h2>
            Correo <span className="chip">Activo</span>
          </h2>
          <p className="nota">
            Cortes de caja, confirmaciones y recordatorios de reservaciones, y alertas del antifraude. Lo manda la caja
            principal con el servicio de correo configurado en ella.
          </p>
        </div>
      </div>
      <div className={css.filaAgregar}>
        <Campo etiqueta="¿A quién le llegan los cortes y avisos?">
          <input
            className="campo"
            type="email"
            placeholder="dueno@mirestaurante.com"
            value={nuevo}
            onChange={(e) => setNuevo(e.target.value)}
            onKeyDown={alTecla}
          />
        </Campo>
        <button type="button" className="btn-s" onClick={agregar}>
          Agregar
        </button>
      </div>
      {lista.length ? (
        <ul className={css.destinatarios}>
          {lista.map((d) => (
            <li key={d} className="chip" data-sin-traducir="">
              {d}
              <button
                type="button"
                aria-label={`Quitar ${d}`}
                onClick={() => guardarCon((a) => conCorreos(a, { destinatarios: lista.filter((x) => x !== d) }))}
              >
                ✕
              </button>
            </li>
          ))}
        </ul>
      ) : (
        <p className="nota">Sin destinatarios todavía.</p>
      )}
      <div className={css.cajaInterruptores} data-apagado={encendido ? undefined : '1'}>
        {!encendido && (
          <div className={css.filaApagado}>
            <span>Los cortes por correo están apagados.</span>
            <button type="button" className="btn-fantasma btn-chico" onClick={() => p.ir('funciones')}>
              Encender en Funciones
            </button>
          </div>
        )}
        <div className={css.interruptores} {...(encendido ? {} : { inert: '' })}>
          {FILAS_CORREO.map((f) => (
            <div key={f.k} className={css.filaAviso} style={{ gridTemplateColumns: '1fr auto' }}>
              <div>
                <div>{f.titulo}</div>
                <div className="nota">{f.nota}</div>
              </div>
              <InterruptorCanal
                activo={c[f.k] !== false}
                etiqueta={f.titulo}
                inerte={!encendido}
                alCambiar={(v) => guardarCon((a) => conCorreos(a, { [f.k]: v }))}
              />
            </div>
          ))}
        </div>
      </div>
      <p className="nota">
        Cada correo trae el resumen arriba (ventas, métodos de pago, gastos, balance y diferencia de caja), el desglose
        abajo y el PDF del corte.
        {enviado && ' · Último corte enviado: '}
        {enviado && (
          <span data-sin-traducir="">
            {corteEnviado ? FECHA_CORTE.format(new Date(textoDe(corteEnviado.fecha))) : '—'}
          </span>
        )}
      </p>
      <div className={css.botonesCanal}>
        <button type="button" className="btn-p" disabled={mandando} onClick={() => void prueba()}>
          {mandando ? 'Mandando…' : 'Mandar correo de prueba'}
        </button>
        <button
          type="button"
          className="btn-fantasma"
          disabled={mandando || !cortesLista.length}
          onClick={() => void ultimo()}
        >
          {mandando ? 'Mandando…' : 'Mandar el último corte ahora'}
        </button>
      </div>
    </section>
  );
}

const IDIOMAS_PLANTILLA = [
  { id: 'es_MX', nombre: 'Español (México)' },
  { id: 'es', nombre: 'Español' },
  { id: 'en_US', nombre: 'Inglés' },
  { id: 'fr', nombre: 'Francés' },
];

export function CanalWhatsapp() {
  const ajustes = useRegistro((s) => s.r?.ajustes);
  const w = ajuste(ajustes, 'mensajeria').whatsapp;
  const [numero, setNumero] = useState('');
  const [mandando, setMandando] = useState(false);
  const [info, setInfo] = useState<Record<string, unknown> | null | undefined>(undefined);
  const t = transporteActivo() as { info?: () => Promise<Record<string, unknown> | null> } | null;
  const conCaja = typeof t?.info === 'function';
  useEffect(() => {
    let vivo = true;
    if (conCaja)
      void t!.info!().then(
        (x) => vivo && setInfo(x),
        () => vivo && setInfo(null),
      );
    return () => {
      vivo = false;
    };
    // once per mount: the count is read when the tab opens
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [conCaja]);
  const poner = (cambio: Record<string, unknown>) => guardarCon((a) => conWhatsapp(a, cambio));
  const plantillas = esObjeto(w.plantillas) ? w.plantillas : {};
  const avisos = esObjeto(w.avisos) ? w.avisos : {};
  const limite = Number(w.limiteMensual) || 0;
  const costo = Number(w.costoPorMensaje) || 0;
  const cuenta = conCaja && info === undefined ? null : cuentaDelMes(info, new Date(), conCaja);

  const prueba = async () => {
    if (mandando || !w.activo) return;
    if (numero.replace(/\D/g, '').length < 10) return avisar('Escribe el número con lada (10 dígitos o más)');
    setMandando(true);
    try {
      const r = await mandarWhatsapp('prueba', numero, []);
      avisar(r.ok ? '💬 Mensaje de prueba enviado' : `⚠ ${r.error || 'No se pudo mandar'}`);
    } finally {
      setMandando(false);
    }
  };

  return (
    <section className="tarjeta" aria-label="WhatsApp automático">
      <div className={css.canalCabeza}>
        <span className={css.canalIcono} aria-hidden="true">
          💬
        </span>
        <div>
          <h2>WhatsApp automático</h2>
          <p className="nota">
            Los avisos van con PLANTILLAS aprobadas en tu cuenta de Meta. El token se guarda solo en la caja principal
            (Configuración de la caja).
          </p>
        </div>
        <InterruptorCanal
          activo={w.activo === true}
          etiqueta="WhatsApp encendido"
          alCambiar={(v) => poner({ activo: v })}
        />
      </div>
      <div className={css.rejillaCanal}>
        <Campo etiqueta="Phone number ID">
          <CampoTexto
            className={css.mono}
            valor={textoDe(w.phoneNumberId)}
            limpiar={(v) => soloDigitos(v)}
            guardar={(v) => poner({ phoneNumberId: v })}
          />
        </Campo>
        <Campo etiqueta="WhatsApp Business Account ID">
          <CampoTexto
            className={css.mono}
            valor={textoDe(w.wabaId)}
            limpiar={(v) => soloDigitos(v)}
            guardar={(v) => poner({ wabaId: v })}
          />
        </Campo>
        <Campo etiqueta="Tu WhatsApp (cortes y alertas)">
          <CampoTexto
            placeholder={EJEMPLO_TELEFONO}
            valor={textoDe(w.telefonoDueno)}
            limpiar={(v) => v.slice(0, 20)}
            guardar={(v) => poner({ telefonoDueno: v })}
          />
        </Campo>
        <Campo etiqueta="Idioma de las plantillas">
          <select
            className="campo"
            value={textoDe(w.idioma) || 'es_MX'}
            onChange={(e) => poner({ idioma: e.target.value })}
          >
            {IDIOMAS_PLANTILLA.map((i) => (
              <option key={i.id} value={i.id}>
                {i.nombre}
              </option>
            ))}
          </select>
        </Campo>
      </div>
      <h3 className="etiqueta">Avisos y su plantilla</h3>
      {TIPOS_AVISO.map((k) => (
        <div key={k.tipo} className={css.filaAviso}>
          <div>
            <div>{k.n}</div>
            <div className="nota">{k.nota}</div>
          </div>
          <CampoTexto
            className={css.mono}
            etiqueta={`Plantilla de ${k.n}`}
            placeholder="nombre_de_plantilla"
            valor={textoDe(plantillas[k.tipo])}
            limpiar={nombrePlantilla}
            guardar={(v) => poner({ plantillas: { ...plantillas, [k.tipo]: v } })}
          />
          <InterruptorCanal
            activo={avisos[k.tipo] === true}
            etiqueta={`Aviso ${k.n}`}
            alCambiar={(v) => poner({ avisos: { ...avisos, [k.tipo]: v } })}
          />
        </div>
      ))}
      <p className="nota">{VARIABLES}</p>
      <div className={css.rejillaCanal}>
        <Campo etiqueta="Límite de mensajes al mes">
          <CampoTexto
            type="number"
            paso={1}
            valor={String(limite)}
            guardar={(v) => poner({ limiteMensual: enteroNoNegativo(v) })}
          />
        </Campo>
        <Campo etiqueta="Costo estimado por mensaje">
          <CampoTexto
            type="number"
            paso={0.05}
            valor={String(costo)}
            guardar={(v) => poner({ costoPorMensaje: numeroNoNegativo(v) })}
          />
        </Campo>
        <div className={css.cajaMes} aria-label="Este mes">
          <span className="etiqueta">Este mes</span>
          <strong data-sin-traducir="">{`${cuenta === null ? '—' : cuenta} / ${limite === 0 ? '∞' : limite}`}</strong>
          <span className="nota">{`≈ ${formatoDinero((cuenta ?? 0) * costo)} estimado`}</span>
        </div>
      </div>
      <div className={css.filaAgregar}>
        <Campo etiqueta="Mandar un mensaje de prueba a">
          <input
            className="campo"
            inputMode="tel"
            placeholder={EJEMPLO_TELEFONO}
            value={numero}
            onChange={(e) => setNumero(e.target.value)}
          />
        </Campo>
        <button type="button" className="btn-s" disabled={!w.activo || mandando} onClick={() => void prueba()}>
          {mandando ? 'Mandando…' : 'Enviar prueba'}
        </button>
      </div>
      {!w.activo && <p className="nota">Enciende el canal (arriba a la derecha) para mandar mensajes.</p>}
    </section>
  );
}

export function PestanaMensajeria(p: { ir: (id: string) => void }) {
  return (
    <div className={css.mensajeria}>
      <CanalCorreo ir={p.ir} />
      <CanalWhatsapp />
    </div>
  );
}
