// Administración → Resumen: the owner's look at the business right now.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero, formatoFechaHora, formatoHora } from '../comun/formatos';
import { esObjeto, num, textoDe } from '../comun/numeros';
import { funcionActiva } from '../registro/funciones';
import { lista } from '../registro/tablas';
import type { Registro } from '../registro/tipos';
import { avanceMetas, type AvanceMeta } from '../cuentas/metas';
import { insumosBajos } from '../cuentas/inventario';
import { Campo } from '../marco/Campo';
import { Modal } from '../marco/controles';
import { avisar } from '../marco/avisos';
import { transporteActivo, useRegistro } from '../sincro/registro';
import { leerBitacora, type EntradaBitacora } from '../bitacora/bitacora';
import { BotonRespaldo } from '../respaldo/BotonRespaldo';
import { diasDesde } from '../respaldo/respaldo';
import { ajustesCon, guardarAjustes } from '../ajustes/acciones';
import { VentasTurno } from '../piso/VentasTurno';
import css from './turno.module.css';

export const ESPERA_ALERTAS_MS = 5_000;
const LIMITE_ALERTAS = 20;
const ALERTAS_VISIBLES = 5;

/** Today's local midnight as a time text. */
function medianocheDeHoy(): string {
  const a = new Date();
  return new Date(a.getFullYear(), a.getMonth(), a.getDate()).toISOString();
}

/**
 * Today's alerts, newest first; null when the log could not be read. With a hub only the hub's own
 * alerts count: an entry any device can write must not raise the red card.
 */
export async function leerAlertasDeHoy(): Promise<EntradaBitacora[] | null> {
  const filtro = { tipo: 'alerta', desde: medianocheDeHoy(), limite: LIMITE_ALERTAS };
  const t = transporteActivo();
  if (t?.bitacora) {
    let remotas: unknown[] | null;
    try {
      remotas = await t.bitacora({ ...filtro });
    } catch {
      remotas = null;
    }
    if (!remotas) return null;
    const propias = (remotas.filter(esObjeto) as unknown as EntradaBitacora[]).filter(
      (e) =>
        e.tipo === 'alerta' &&
        textoDe(e.hora) >= filtro.desde &&
        (t.modo !== 'caja' || (e as { origen?: unknown }).origen === 'caja'),
    );
    return propias.sort((a, b) => (textoDe(a.hora) < textoDe(b.hora) ? 1 : -1)).slice(0, LIMITE_ALERTAS);
  }
  try {
    return await leerBitacora(filtro);
  } catch {
    return null;
  }
}

/** Reads at mount and, after a revision change, at most once per 5 s (the last change waits its turn). */
export function AlertasDeHoy() {
  const rev = useRegistro((s) => s.r?.rev);
  const [alertas, setAlertas] = useState<EntradaBitacora[]>([]);
  const estado = useRef({ ultima: 0, espera: null as ReturnType<typeof setTimeout> | null, primera: true, vivo: true });

  useEffect(() => {
    const e = estado.current;
    e.vivo = true;
    return () => {
      e.vivo = false;
      if (e.espera) clearTimeout(e.espera);
      e.espera = null;
    };
  }, []);

  useEffect(() => {
    const e = estado.current;
    const leer = () => {
      e.espera = null;
      e.ultima = Date.now();
      void leerAlertasDeHoy().then((l) => {
        if (l && e.vivo) setAlertas(l);
      });
    };
    if (e.primera) {
      e.primera = false;
      leer();
      return;
    }
    if (e.espera) return;
    e.espera = setTimeout(leer, Math.max(0, e.ultima + ESPERA_ALERTAS_MS - Date.now()));
  }, [rev]);

  if (!alertas.length) return null;
  const n = alertas.length;
  return (
    <section className={`tarjeta ${css.tarjetaAlertas}`} aria-label="Alertas de hoy">
      <h2>{n === 1 ? '🛡️ Antifraude · 1 alerta hoy' : `🛡️ Antifraude · ${n} alertas hoy`}</h2>
      <ul>
        {alertas.slice(0, ALERTAS_VISIBLES).map((a) => (
          <li key={a.id}>
            {textoDe(a.texto)} · {formatoHora(textoDe(a.hora))}
          </li>
        ))}
      </ul>
      <p className="nota">Detalle en Bitácora.</p>
    </section>
  );
}

/** A typed goal: max(0, round(number)); unreadable text is 0 (no goal). */
export function metaTecleada(texto: string): number {
  const n = Number(texto.trim().replace(',', '.'));
  return texto.trim() && Number.isFinite(n) ? Math.max(0, Math.round(n)) : 0;
}

function FilaMeta(p: { etiqueta: string; a: AvanceMeta }) {
  const pct = Math.floor(p.a.avance);
  const hecho = pct >= 100;
  return (
    <div className={`${css.filaBarra} ${css.filaMeta}`}>
      <div className="fila-turno">
        <span>{p.etiqueta}</span>
        <span>
          {formatoDinero(p.a.venta)} de {formatoDinero(p.a.meta)}
        </span>
        <strong className={hecho ? css.acento : undefined}>{hecho ? `✓ ${pct}%` : `${pct}%`}</strong>
      </div>
      <div className={css.barraFondo}>
        <div className={css.barraLlena} style={{ width: `${Math.min(100, Math.max(2, pct))}%` }} />
      </div>
    </div>
  );
}

export function TarjetaMetas() {
  // The goals read the cuts, the shift's accounts, their lines and promotions and the settings: nothing else
  // renders the card.
  const r = useRegistro(
    useShallow((s) =>
      s.r
        ? {
            ajustes: s.r.ajustes,
            cortes: s.r.cortes,
            cuentas: s.r.cuentas,
            lineas: s.r.lineas,
            promos: s.r.promos,
            turno: s.r.turno,
          }
        : null,
    ),
  );
  const [abierto, setAbierto] = useState(false);
  const [campos, setCampos] = useState({ diaria: '', semanal: '', mensual: '' });
  const avance = useMemo(() => (r ? avanceMetas(r) : null), [r]);
  if (!r) return null;
  const abrir = () => {
    const metas = esObjeto(r.ajustes.metas) ? r.ajustes.metas : {};
    const texto = (v: unknown) => (num(v) > 0 ? String(num(v)) : '');
    setCampos({ diaria: texto(metas.diaria), semanal: texto(metas.semanal), mensual: texto(metas.mensual) });
    setAbierto(true);
  };
  const guardar = () => {
    const nuevos = ajustesCon((a) => {
      a.metas = {
        diaria: metaTecleada(campos.diaria),
        semanal: metaTecleada(campos.semanal),
        mensual: metaTecleada(campos.mensual),
      };
    });
    if (nuevos) guardarAjustes(nuevos);
    setAbierto(false);
    avisar('🎯 Metas guardadas');
  };
  const filas = avance
    ? ([
        ['Hoy', avance.dia],
        ['Esta semana', avance.semana],
        ['Este mes', avance.mes],
      ] as const)
    : [];
  const campo = (k: keyof typeof campos, etiqueta: string) => (
    <Campo etiqueta={etiqueta}>
      <input
        className="campo"
        type="number"
        min={0}
        placeholder="Sin meta"
        value={campos[k]}
        onChange={(e) => setCampos({ ...campos, [k]: e.target.value })}
      />
    </Campo>
  );
  return (
    <section className="tarjeta" aria-label="Metas de venta">
      <div className="fila-turno">
        <h2>🎯 Metas de venta</h2>
        <button type="button" className="btn-s btn-chico" onClick={abrir}>
          {avance ? 'Cambiar' : 'Poner metas'}
        </button>
      </div>
      {avance ? (
        filas.map(([etiqueta, a]) => a && <FilaMeta key={etiqueta} etiqueta={etiqueta} a={a} />)
      ) : (
        <p className="nota">Ponle una meta al día, a la semana o al mes y ve el avance aquí y en tu panel en vivo.</p>
      )}
      <Modal
        abierto={abierto}
        cerrar={() => setAbierto(false)}
        titulo="🎯 Metas de venta"
        pie={
          <button type="button" className="btn-p" onClick={guardar}>
            Guardar metas
          </button>
        }
      >
        {campo('diaria', 'Meta del día')}
        {campo('semanal', 'Meta de la semana (lunes a domingo)')}
        {campo('mensual', 'Meta del mes')}
        <p className="nota">Cuenta lo vendido en los cortes del periodo más el turno en curso. Vacío = sin meta.</p>
      </Modal>
    </section>
  );
}

/** Open tables (distinct, of the open shift) and pieces still at the stations. */
export function cifrasResumen(r: Pick<Registro, 'turno' | 'cuentas' | 'pedidos'>): {
  mesas: number;
  enPreparacion: number;
} {
  const turnoId = r.turno?.id;
  const mesas = new Set(
    lista(r, 'cuentas')
      .filter((c) => turnoId !== undefined && c?.turnoId === turnoId && c.estatus === 'abierta')
      .map((c) => c.mesaId),
  );
  const enPreparacion = lista(r, 'pedidos')
    .filter((p) => p && !p.cancelado && (p.estado === 'pendiente' || p.estado === 'preparando'))
    .reduce((s, p) => s + num(p.cantidad), 0);
  return { mesas: mesas.size, enPreparacion };
}

export function PestanaResumen() {
  // The shift, its open accounts, the tickets at the stations, the stock and the settings: nothing else renders.
  const r = useRegistro(
    useShallow((s) =>
      s.r
        ? { turno: s.r.turno, cuentas: s.r.cuentas, pedidos: s.r.pedidos, insumos: s.r.insumos, ajustes: s.r.ajustes }
        : null,
    ),
  );
  const cifras = useMemo(() => (r ? cifrasResumen(r) : null), [r]);
  const bajos = useMemo(() => (r ? insumosBajos(r) : []), [r]);
  if (!r || !cifras) return null;
  const turno = r.turno;
  const dias = diasDesde(r.ajustes.ultimoRespaldo);
  return (
    <section className={css.adminResumen}>
      <section className="tarjeta" aria-label="Estado del turno">
        {turno ? (
          <>
            <h2>🟢 Turno abierto</h2>
            <p className="nota">
              {/* Who opened it is a text of its own, so each part translates whole. */}
              {`Desde ${formatoFechaHora(textoDe(turno.horaApertura))} · fondo ${formatoDinero(turno.cajaInicial)}`}
              {textoDe(turno.abiertoPor) && ` · abrió ${textoDe(turno.abiertoPor)}`}
            </p>
          </>
        ) : (
          <>
            <h2>⚪ Sin turno abierto</h2>
            <p className="nota">Ábrelo en Turno y Caja</p>
          </>
        )}
      </section>
      {(dias === null || dias > 7) && (
        <section className={`tarjeta ${css.tarjetaRespaldo}`} aria-label="Aviso de respaldo">
          <h2>{dias === null ? '💾 Nunca has bajado un respaldo' : `💾 Tu último respaldo es de hace ${dias} días`}</h2>
          <p className="nota">Baja uno y guárdalo: es tu copia de toda la información del negocio.</p>
          <BotonRespaldo compacto />
        </section>
      )}
      {funcionActiva(r, 'antifraude') && <AlertasDeHoy />}
      {bajos.length > 0 && (
        <section className="tarjeta" aria-label="Stock bajo">
          <p>
            ⚠️ <strong>Stock bajo:</strong> {bajos.map((i) => textoDe(i.nombre)).join(' · ')}{' '}
            <span className="nota">(detalle en Inventario)</span>
          </p>
        </section>
      )}
      {funcionActiva(r, 'metas') && <TarjetaMetas />}
      <div className={css.cifrasTurno}>
        <div className="tarjeta cifra">
          <small>🍽️ Mesas abiertas</small>
          <strong>{cifras.mesas}</strong>
        </div>
        <div className="tarjeta cifra">
          <small>🔥 En preparación</small>
          <strong>{cifras.enPreparacion}</strong>
        </div>
      </div>
      <section className="tarjeta" aria-label="Ventas del turno en curso">
        <h2>💰 Ventas del turno en curso</h2>
        <VentasTurno />
      </section>
    </section>
  );
}
