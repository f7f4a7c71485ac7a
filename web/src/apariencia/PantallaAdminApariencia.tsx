// Administración → Apariencia: this device's language, the interface template (built-in, own, or made
// from a picture), layout, brand colours, background, logo, home tiles and three switches. Every
// control writes through `guardarAjustes`, so every device takes the change at once.
import { useRef, useState, type ReactNode } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { esObjeto, textoDe } from '../comun/numeros';
import type { Ajustes } from '../registro/tipos';
import { Campo } from '../marco/Campo';
import { avisar } from '../marco/avisos';
import { Interruptor, SelectorIdioma } from '../marco/controles';
import {
  esClaro,
  FONDOS,
  fotoAceptada,
  PALETAS_COLORES,
  PLANTILLAS_APARIENCIA,
  plantillasPropias,
  temaEfectivo,
  type Colores,
  type Plantilla,
} from '../marco/tema';
import { prepararImagen } from '../sincro/imagenes';
import type { ClienteNube } from '../sincro/nube';
import { transporteActivo, useRegistro } from '../sincro/registro';
import { cambiarAjustes } from '../ajustes/acciones';
import {
  accesosGuardados,
  conPlantilla,
  conPlantillaNueva,
  DEMASIADAS_PLANTILLAS,
  filasAccesos,
  MAX_PLANTILLAS_PROPIAS,
  sinPlantillaPropia,
  type FilaAcceso,
} from './apariencia';
import { CampoDiferido } from './campos';
import { pixelesDeImagen, temaDeImagen } from './imagen';
import { mover } from './ticket';
import css from './apariencia.module.css';

const obj = (v: unknown): Record<string, unknown> => (esObjeto(v) ? v : {});

/** A hidden picture chooser opened by a button; the same file can be chosen again. */
function ElegirImagen(p: {
  etiqueta: string;
  children: ReactNode;
  className?: string;
  antes?: () => boolean;
  alElegir: (f: File) => void;
}) {
  const entrada = useRef<HTMLInputElement>(null);
  return (
    <>
      <button
        type="button"
        className={p.className ?? 'btn-fantasma btn-chico'}
        onClick={() => (p.antes?.() ?? true) && entrada.current?.click()}
      >
        {p.children}
      </button>
      <input
        ref={entrada}
        type="file"
        accept="image/*"
        hidden
        aria-label={p.etiqueta}
        onChange={(e) => {
          const f = e.target.files?.[0];
          e.target.value = '';
          if (f) p.alElegir(f);
        }}
      />
    </>
  );
}

function Puntos({ c }: { c: Colores }) {
  return (
    <span className={css.puntosPlantilla} aria-hidden="true">
      <span style={{ background: c.p1 }} />
      <span style={{ background: c.p2 }} />
      <span style={{ background: c.p3 }} />
    </span>
  );
}

function BotonPlantilla({ p, activa }: { p: Plantilla; activa: boolean }) {
  const elegir = () => {
    if (cambiarAjustes((a) => conPlantilla(a, p))) avisar(`Plantilla «${p.nombre}» aplicada`);
  };
  return (
    <button
      type="button"
      className={css.botonPlantilla}
      aria-pressed={activa}
      style={{ background: p.colores.fondo, color: esClaro(p.colores.fondo) ? '#1e2a24' : '#eef3ee' }}
      onClick={elegir}
    >
      <Puntos c={p.colores} />
      <strong>{p.propia ? `${p.nombre} ✦` : p.nombre}</strong>
      <small>{p.lema}</small>
    </button>
  );
}

function TarjetaPlantillas({ ajustes, tema }: { ajustes: Ajustes; tema: Plantilla }) {
  const [leyendo, setLeyendo] = useState(false);
  const propias = plantillasPropias(ajustes);
  const lleno = () => {
    if (plantillasPropias(useRegistro.getState().r?.ajustes).length < MAX_PLANTILLAS_PROPIAS) return false;
    avisar(DEMASIADAS_PLANTILLAS);
    return true;
  };
  const crear = async (archivo: File) => {
    if (lleno()) return;
    setLeyendo(true);
    try {
      const datos = await prepararImagen(archivo, 'fondo', null);
      if (!datos) return;
      const actuales = useRegistro.getState().r?.ajustes;
      const nombre = `Mi plantilla ${plantillasPropias(actuales).length + 1}`;
      const nueva = await temaDeImagen(datos, nombre, temaEfectivo(actuales), pixelesDeImagen);
      let cabe = true;
      const ok = cambiarAjustes((a) => (cabe = conPlantillaNueva(a, nueva)));
      if (!cabe) return avisar(DEMASIADAS_PLANTILLAS);
      if (ok) avisar(`Plantilla «${nombre}» creada: ajusta sus colores a tu gusto`);
    } finally {
      setLeyendo(false);
    }
  };
  return (
    <section className="tarjeta" aria-label="Plantilla de la interfaz">
      <h2>Plantilla de la interfaz</h2>
      <p className="nota">
        Una plantilla cambia solo el vestido y el acomodo: botones, tarjetas, tipografía y dónde va cada cosa. Todas
        presentan la misma información igual de clara; las funciones no cambian.
      </p>
      <div className={css.rejillaPlantillas}>
        {[...PLANTILLAS_APARIENCIA.filter((p) => !propias.some((x) => x.id === p.id)), ...propias].map((p) => (
          <BotonPlantilla
            key={`${p.propia ? 'propia' : 'fabrica'}-${p.id}`}
            p={p}
            activa={tema.id === p.id && !!tema.propia === !!p.propia}
          />
        ))}
      </div>
      <div className={css.opcionesApariencia}>
        <ElegirImagen
          etiqueta="Imagen para la plantilla"
          className="btn-p btn-chico"
          antes={() => !lleno()}
          alElegir={(f) => void crear(f)}
        >
          ✦ Crear plantilla desde una imagen
        </ElegirImagen>
        {tema.propia && (
          <button
            type="button"
            className="btn-fantasma btn-chico"
            onClick={() => {
              if (cambiarAjustes((a) => sinPlantillaPropia(a, tema.id))) avisar('Plantilla eliminada');
            }}
          >
            Quitar esta plantilla propia
          </button>
        )}
      </div>
      {leyendo && (
        <p className={css.leyendoColores} role="status">
          Leyendo los colores de la imagen…
        </p>
      )}
      <p className="nota">
        Sube una imagen de cómo quieres que se vea (por ejemplo generada con IA): se leen sus colores y se crea una
        plantilla propia que luego ajustas aquí.
      </p>
    </section>
  );
}

function Opciones<T extends string>(p: {
  titulo: string;
  opciones: readonly (readonly [T, string])[];
  valor: string;
  alElegir: (v: T) => void;
}) {
  return (
    <div className="campo-ajuste" role="group" aria-label={p.titulo}>
      <span>{p.titulo}</span>
      <div className={css.opcionesApariencia}>
        {p.opciones.map(([v, nombre]) => (
          <button
            key={v}
            type="button"
            className="chip"
            aria-pressed={p.valor === v}
            data-activo={p.valor === v ? '1' : undefined}
            onClick={() => p.alElegir(v)}
          >
            {nombre}
          </button>
        ))}
      </div>
    </div>
  );
}

function TarjetaAcomodo({ tema }: { tema: Plantilla }) {
  const poner = (k: 'admin' | 'selector', v: string) =>
    cambiarAjustes((a) => (a.acomodo = { ...obj(a.acomodo), [k]: v }));
  return (
    <section className="tarjeta" aria-label="Acomodo">
      <h2>Acomodo</h2>
      <p className="nota">Cada plantilla trae su acomodo; aquí puedes cambiarlo sin cambiar de plantilla.</p>
      <Opciones
        titulo="Navegación de Administración"
        valor={tema.acomodo.admin}
        opciones={[
          ['vertical', 'Barra lateral'],
          ['horizontal', 'Pestañas arriba'],
          ['rejilla', 'Mosaico'],
        ]}
        alElegir={(v) => poner('admin', v)}
      />
      <Opciones
        titulo="Selector del mesero"
        valor={tema.acomodo.selector}
        opciones={[
          ['rejilla', 'Tarjetas con foto'],
          ['lista', 'Lista compacta'],
        ]}
        alElegir={(v) => poner('selector', v)}
      />
    </section>
  );
}

const COLORES_MARCA: readonly (readonly [keyof Colores, string])[] = [
  ['p1', 'Primario'],
  ['p2', 'Secundario'],
  ['p3', 'Terciario'],
  ['panel', 'Paneles'],
  ['fondo', 'Fondo'],
];

function TarjetaColores({ ajustes, tema }: { ajustes: Ajustes; tema: Plantilla }) {
  const guardados = obj(ajustes.colores);
  const poner = (c: Colores) => cambiarAjustes((a) => (a.colores = { ...c }));
  return (
    <section className="tarjeta" aria-label="Colores de marca">
      <h2>Colores de marca</h2>
      <p className="nota">
        <strong>Paneles</strong>
        {' es el color de las tarjetas y secciones donde va la información y los botones;'}
        <strong> Fondo</strong>
        {' es el color de atrás de toda la pantalla.'}
      </p>
      <div className={css.rejillaColores}>
        {COLORES_MARCA.map(([k, nombre]) => (
          <label key={k} className={css.colorMarca}>
            <input
              type="color"
              aria-label={nombre}
              value={/^#[0-9a-fA-F]{6}$/.test(tema.colores[k]) ? tema.colores[k].toLowerCase() : '#5aa7ff'}
              onChange={(e) => poner({ ...tema.colores, [k]: e.target.value })}
            />
            <span>{nombre}</span>
            <code data-sin-traducir="">{tema.colores[k]}</code>
          </label>
        ))}
      </div>
      <p className="nota">O empieza con una combinación lista y ajústala a tu gusto:</p>
      <div className={css.opcionesApariencia}>
        {PALETAS_COLORES.map((p) => {
          const marcada = guardados.p1 === p.p1 && guardados.fondo === p.fondo && textoDe(guardados.panel) === p.panel;
          return (
            <button
              key={p.nombre}
              type="button"
              className={css.botonPaleta}
              aria-pressed={marcada}
              style={{ background: p.panel, color: esClaro(p.panel) ? '#1e293b' : '#e8eef7' }}
              onClick={() => poner({ p1: p.p1, p2: p.p2, p3: p.p3, fondo: p.fondo, panel: p.panel })}
            >
              <Puntos c={p} />
              {p.nombre}
            </button>
          );
        })}
      </div>
      <p className="nota">Los cambios se aplican al instante en todo el sistema.</p>
    </section>
  );
}

/** A slider that shows its value while dragged and saves when released. */
function Deslizador(p: {
  etiqueta: (n: number) => string;
  nombre: string;
  min: number;
  max: number;
  valor: number;
  alSoltar: (n: number) => void;
}) {
  const [arrastre, setArrastre] = useState<number | null>(null);
  const n = arrastre ?? p.valor;
  const soltar = () => {
    if (arrastre === null) return;
    setArrastre(null);
    if (arrastre !== p.valor) p.alSoltar(arrastre);
  };
  return (
    <Campo etiqueta={p.etiqueta(n)} className={css.deslizador}>
      <input
        type="range"
        aria-label={p.nombre}
        min={p.min}
        max={p.max}
        value={n}
        onChange={(e) => setArrastre(Number(e.target.value))}
        onPointerUp={soltar}
        onKeyUp={soltar}
        onBlur={soltar}
      />
    </Campo>
  );
}

function TarjetaFondo({ ajustes, tema }: { ajustes: Ajustes; tema: Plantilla }) {
  const guardado = esObjeto(ajustes.fondo) ? ajustes.fondo : null;
  const num = (v: unknown, d: number) => (typeof v === 'number' && Number.isFinite(v) ? v : d);
  const conFoto = tema.fondo.tipo === 'foto' && fotoAceptada(tema.fondo.fotoUrl);
  const ponerFondo = (f: Record<string, unknown>) => cambiarAjustes((a) => (a.fondo = f));
  const subir = async (archivo: File) => {
    avisar('Preparando la foto…');
    const datos = await prepararImagen(archivo, 'fondo', null);
    if (!datos) return;
    const g = obj(useRegistro.getState().r?.ajustes.fondo);
    if (ponerFondo({ fotoUrl: datos, desenfoque: num(g.desenfoque, 4), oscurecer: num(g.oscurecer, 0.4) }))
      avisar('Fondo actualizado');
  };
  /** The sliders keep the picture as it is stored: an own template's picture stays in the template. */
  const ajustar = (cambio: { desenfoque?: number; oscurecer?: number }) =>
    ponerFondo({ ...(guardado ?? {}), desenfoque: tema.fondo.desenfoque, oscurecer: tema.fondo.oscurecer, ...cambio });
  return (
    <section className="tarjeta" aria-label="Fondo de pantalla">
      <h2>Fondo de pantalla</h2>
      <p className="nota">
        Una foto detrás de los paneles de vidrio. Puedes usar una de las nuestras o subir la tuya (se guarda en el
        sistema, no necesita internet).
      </p>
      <div className={css.opcionesApariencia}>
        <button
          type="button"
          className="chip"
          aria-pressed={!conFoto}
          data-activo={!conFoto ? '1' : undefined}
          onClick={() => ponerFondo({ ...(guardado ?? { desenfoque: 0, oscurecer: 0.35 }), fotoUrl: null })}
        >
          Sin foto
        </button>
        {FONDOS.map((f) => {
          const marcado = conFoto && tema.fondo.fotoUrl === f.url;
          return (
            <button
              key={f.id}
              type="button"
              className="chip"
              aria-pressed={marcado}
              data-activo={marcado ? '1' : undefined}
              onClick={() =>
                ponerFondo({
                  desenfoque: num(guardado?.desenfoque, 0),
                  oscurecer: num(guardado?.oscurecer, 0.35),
                  fotoUrl: f.url,
                })
              }
            >
              {f.nombre}
            </button>
          );
        })}
        <ElegirImagen etiqueta="Foto de fondo" className="chip" alElegir={(f) => void subir(f)}>
          📷 Subir mi foto
        </ElegirImagen>
      </div>
      {conFoto && (
        <div className="rejilla-ajustes">
          <Deslizador
            nombre="Desenfoque"
            etiqueta={(n) => `Desenfoque · ${n}px`}
            min={0}
            max={30}
            valor={tema.fondo.desenfoque}
            alSoltar={(n) => ajustar({ desenfoque: n })}
          />
          <Deslizador
            nombre="Oscurecer"
            etiqueta={(n) => `Oscurecer · ${n}%`}
            min={0}
            max={85}
            valor={Math.round(tema.fondo.oscurecer * 100)}
            alSoltar={(n) => ajustar({ oscurecer: n / 100 })}
          />
        </div>
      )}
    </section>
  );
}

function TarjetaLogo({ ajustes }: { ajustes: Ajustes }) {
  const logo = textoDe(ajustes.logoUrl);
  const subir = async (archivo: File) => {
    avisar('Subiendo logo…');
    const nube = (transporteActivo() as { cliente?: ClienteNube } | null)?.cliente ?? null;
    const url = await prepararImagen(archivo, 'logo', nube);
    // Outside the cloud, no result means the picture could not be read: nothing more is said.
    if (!url) return nube ? avisar('No se pudo subir el logo') : undefined;
    if (cambiarAjustes((a) => (a.logoUrl = url))) avisar('Logo actualizado');
  };
  return (
    <section className="tarjeta" aria-label="Logo">
      <h2>Logo</h2>
      <div className={css.filaLogo}>
        <div className={css.logoMuestra}>{logo ? <img src={logo} alt="Logo" /> : '🖼️'}</div>
        <ElegirImagen etiqueta="Archivo del logo" alElegir={(f) => void subir(f)}>
          Subir logo (PNG/JPG)
        </ElegirImagen>
        {logo && (
          <button
            type="button"
            className="btn-fantasma btn-chico"
            onClick={() => cambiarAjustes((a) => (a.logoUrl = null))}
          >
            Quitar
          </button>
        )}
      </div>
      <p className="nota">Aparece en la pantalla inicial y en el ticket (si lo activas en Ticket).</p>
    </section>
  );
}

function TarjetaInicio({ ajustes }: { ajustes: Ajustes }) {
  // The settings and the stations: the home screen's tiles are made of nothing else.
  const r = useRegistro(useShallow((s) => (s.r ? { ajustes: s.r.ajustes, estaciones: s.r.estaciones } : null)));
  if (!r) return null;
  const filas = filasAccesos(r);
  const forma = textoDe(obj(ajustes.pantallaInicial).forma) || 'tarjetas';
  const guardarFilas = (cambio: (f: FilaAcceso[]) => FilaAcceso[]) =>
    cambiarAjustes((a) => {
      const actuales = filasAccesos({ ...r, ajustes: a });
      a.pantallaInicial = { ...obj(a.pantallaInicial), accesos: accesosGuardados(cambio(actuales)) };
    });
  return (
    <section className="tarjeta" aria-label="Pantalla inicial">
      <h2>Pantalla inicial</h2>
      <p className="nota">
        Ordena, renombra y oculta accesos. Las estaciones activas que no configures aparecen automáticamente al final.
      </p>
      <div className={css.cajaLlave}>
        <strong>🔑 Si ocultas Administración, así vuelves a entrar</strong>
        <p>
          {'Deja presionado el '}
          <strong>logo</strong>
          {
            ' de la pantalla de inicio 3 segundos: se abre la puerta de servicio con Administración. También se abre escribiendo '
          }
          <strong>#servicio</strong>
          {' al final de la dirección. Nunca te quedas fuera.'}
        </p>
      </div>
      <Opciones
        titulo="Forma de los accesos"
        valor={forma}
        opciones={[
          ['tarjetas', 'Tarjetas'],
          ['circulares', 'Botones circulares'],
          ['lista', 'Lista'],
        ]}
        alElegir={(v) => cambiarAjustes((a) => (a.pantallaInicial = { ...obj(a.pantallaInicial), forma: v }))}
      />
      <ul className={css.filasOrden} aria-label="Accesos de la pantalla inicial">
        {filas.map((f, i) => (
          <li key={f.id} className={`${css.filaOrden} ${css.filaAcceso}`}>
            <span className={css.iconoAcceso} aria-hidden="true">
              {f.acceso.icono}
            </span>
            <CampoDiferido
              className="campo"
              aria-label={`Nombre de «${f.acceso.nombre}»`}
              valor={f.nombre ?? f.acceso.nombre}
              espera={0}
              alGuardar={(t) =>
                guardarFilas((l) =>
                  l.map((x) =>
                    x.id === f.id ? { ...x, nombre: t.trim() && t.trim() !== f.acceso.nombre ? t : null } : x,
                  ),
                )
              }
            />
            <button
              type="button"
              className="chip"
              aria-pressed={f.visible}
              onClick={() => guardarFilas((l) => l.map((x) => (x.id === f.id ? { ...x, visible: !x.visible } : x)))}
            >
              {f.visible ? 'Visible' : 'Oculto'}
            </button>
            <button
              type="button"
              className="boton-redondo"
              aria-label={`Subir «${f.acceso.nombre}»`}
              onClick={() => guardarFilas((l) => mover(l, i, -1))}
            >
              ▲
            </button>
            <button
              type="button"
              className="boton-redondo"
              aria-label={`Bajar «${f.acceso.nombre}»`}
              onClick={() => guardarFilas((l) => mover(l, i, 1))}
            >
              ▼
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

export function PantallaAdminApariencia() {
  const ajustes = useRegistro((s) => s.r?.ajustes);
  if (!ajustes) return null;
  const tema = temaEfectivo(ajustes);
  const interruptor = (k: 'fotosEnSelector' | 'sonidos' | 'alertas') => ({
    activo: ajustes[k] !== false,
    alCambiar: (v: boolean) => cambiarAjustes((a) => (a[k] = v)),
  });
  return (
    <div className="admin-ajustes">
      <section className="tarjeta" aria-label="Idioma de este aparato">
        <h2>🌐 Idioma de este aparato</h2>
        <SelectorIdioma />
        <p className="nota">
          Cada tableta, teléfono o pantalla puede usar su idioma. El ticket impreso y los cortes siguen en español.
        </p>
      </section>
      <TarjetaPlantillas ajustes={ajustes} tema={tema} />
      <TarjetaAcomodo tema={tema} />
      <TarjetaColores ajustes={ajustes} tema={tema} />
      <TarjetaFondo ajustes={ajustes} tema={tema} />
      <TarjetaLogo ajustes={ajustes} />
      <TarjetaInicio ajustes={ajustes} />
      <section className="tarjeta" aria-label="Fotos, sonidos y alertas">
        <Interruptor
          nombre="Fotos de productos en el selector del mesero"
          nota="Además, cada producto puede mostrar u ocultar SU foto sin borrarla (en Catálogo)"
          {...interruptor('fotosEnSelector')}
        />
        <Interruptor nombre="Sonidos (campana al llegar comanda / pedido listo)" {...interruptor('sonidos')} />
        <Interruptor nombre="Alertas y notificaciones" {...interruptor('alertas')} />
      </section>
    </div>
  );
}
