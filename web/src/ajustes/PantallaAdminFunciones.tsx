// Administración → Funciones: the feature switches by group, each unfolding its panel and its tab while on.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { esObjeto, num, textoDe } from '../comun/numeros';
import { formatoDinero } from '../comun/formatos';
import { Campo } from '../marco/Campo';
import { Interruptor } from '../marco/controles';
import { avisar } from '../marco/avisos';
import { traducirTexto } from '../marco/idioma';
import { lista } from '../registro/tablas';
import { modoActual, useRegistro } from '../sincro/registro';
import { consultarTipoCambio, tasaDeCobro } from './tipoCambio';
import { cambiarAjustes, funcionesDe } from './acciones';
import { reglasAntifraude } from '../bitacora/bitacora';
import {
  alternarMetodo,
  conRegla,
  cargoDeSeccion,
  cargoDeTipo,
  conCargoArea,
  type CargoArea,
  conFuncion,
  funcionesEncendidas,
  GRUPOS_FUNCIONES,
  horaDeCorte,
  montoEn,
} from './funciones';
import { enteroEn } from './negocio';
import css from './ajustes.module.css';

const obj = (v: unknown): Record<string, unknown> => (esObjeto(v) ? v : {});

const CADA_HORAS = [1, 2, 4, 6, 12, 24];
const CONSERVAR = [7, 14, 30, 60, 90];

/** The configuration panel of a switch, or nothing when it has none here. */
export function ConfigFuncion({ k }: { k: string }) {
  // The settings and the dining room's areas: the only tables a panel here shows.
  const r = useRegistro(useShallow((s) => (s.r ? { ajustes: s.r.ajustes, secciones: s.r.secciones } : null)));
  const a = r?.ajustes;
  if (!r || !a) return null;
  if (k === 'tipoCambio') return <PanelTipoCambio />;
  if (k === 'antifraude') {
    const reglas = reglasAntifraude(r);
    const poner = (tipo: string, cambio: Parameters<typeof conRegla>[3]) =>
      cambiarAjustes((x) => (x.antifraude = conRegla(x, reglasAntifraude({ ajustes: x }), tipo, cambio)));
    const correo = textoDe(obj(a.antifraude).correo);
    return (
      <div className="panel-funcion">
        {reglas.map((g) => (
          <section key={g.tipo} className="campo-ajuste" aria-label={g.nombre}>
            <Interruptor activo={g.activa} nombre={g.nombre} alCambiar={(v) => poner(g.tipo, { activa: v })} />
            {g.activa && (
              <div className="campo-ajuste en-linea">
                <Campo etiqueta="Avisar desde">
                  <input
                    className="campo corto"
                    type="number"
                    min={1}
                    key={`u${g.umbral}`}
                    defaultValue={g.umbral}
                    onBlur={(e) => poner(g.tipo, { umbral: enteroEn(e.target.value, 1, Number.MAX_SAFE_INTEGER, 1) })}
                  />
                </Campo>
                <Campo etiqueta="En (minutos · 0 = turno)">
                  <input
                    className="campo corto"
                    type="number"
                    min={0}
                    key={`m${g.minutos}`}
                    defaultValue={g.minutos}
                    onBlur={(e) => poner(g.tipo, { minutos: enteroEn(e.target.value, 0, Number.MAX_SAFE_INTEGER, 0) })}
                  />
                </Campo>
                {g.tipo === 'descuentos' && (
                  <Campo etiqueta="Desde % de descuento">
                    <input
                      className="campo corto"
                      type="number"
                      min={0}
                      max={100}
                      key={`p${String(g.porcentajeMin)}`}
                      defaultValue={g.porcentajeMin ?? 20}
                      onBlur={(e) => poner(g.tipo, { porcentajeMin: enteroEn(e.target.value, 0, 100, 20) })}
                    />
                  </Campo>
                )}
              </div>
            )}
          </section>
        ))}
        <Campo etiqueta="Correo que recibe los avisos">
          <input
            className="campo"
            type="email"
            value={correo}
            onChange={(e) =>
              cambiarAjustes(
                (x) => (x.antifraude = { reglas: [], ...obj(x.antifraude), correo: e.target.value.trim() }),
              )
            }
          />
        </Campo>
        <p className="nota">
          Los avisos también aparecen en la bitácora y en el Resumen. El correo lo manda la caja principal (con
          internet).
        </p>
      </div>
    );
  }
  if (k === 'cargosPorArea') {
    const secciones = lista(r, 'secciones');
    if (!secciones.length)
      return <p className="nota">Primero crea las áreas (secciones) del comedor en Administración → Comedor.</p>;
    const todos = (Array.isArray(obj(a.operacion).metodosPago) ? (obj(a.operacion).metodosPago as unknown[]) : []).map(
      textoDe,
    );
    const poner = (e: CargoArea) => cambiarAjustes((x) => (x.cargosArea = conCargoArea(x, e)));
    return (
      <div className="panel-funcion">
        {secciones.map((s) => {
          const e = cargoDeSeccion(a, textoDe(s.id));
          const tipo = e.cargo?.tipo ?? 'ninguno';
          return (
            <section key={textoDe(s.id)} className="campo-ajuste" aria-label={textoDe(s.nombre)}>
              <b>
                {textoDe(s.nombre)} <span className="nota">· piso {s.piso === 2 ? 2 : 1}</span>
              </b>
              <div className="opciones-ajuste" role="radiogroup" aria-label="Cargo">
                {(
                  [
                    ['ninguno', 'Sin cargo'],
                    ['porcentaje', 'Porcentaje'],
                    ['monto', 'Monto fijo'],
                  ] as const
                ).map(([t, nombre]) => (
                  <button
                    key={t}
                    type="button"
                    role="radio"
                    className="chip"
                    aria-checked={tipo === t}
                    data-activo={tipo === t ? '1' : undefined}
                    onClick={() => poner({ ...e, cargo: cargoDeTipo(e.cargo, t) })}
                  >
                    {nombre}
                  </button>
                ))}
              </div>
              {e.cargo && (
                <div className="campo-ajuste en-linea">
                  <input
                    className="campo"
                    aria-label="Nombre en el ticket"
                    value={e.cargo.nombre}
                    onChange={(ev) => poner({ ...e, cargo: { ...e.cargo!, nombre: ev.target.value } })}
                  />
                  <input
                    className="campo corto"
                    type="number"
                    min={0}
                    step={0.01}
                    aria-label={e.cargo.tipo === 'porcentaje' ? '%' : 'Monto'}
                    key={`v${e.cargo.valor}`}
                    defaultValue={e.cargo.valor}
                    onBlur={(ev) => poner({ ...e, cargo: { ...e.cargo!, valor: montoEn(ev.target.value) } })}
                  />
                </div>
              )}
              <span>Métodos de pago en esta área</span>
              <div className="opciones-ajuste">
                {todos.map((m) => {
                  const si = e.metodos === null || e.metodos.includes(m);
                  return (
                    <button
                      key={m}
                      type="button"
                      className="chip"
                      aria-pressed={si}
                      data-activo={si ? '1' : undefined}
                      onClick={() => {
                        const metodos = alternarMetodo(e.metodos, todos, m);
                        if (metodos !== undefined) poner({ ...e, metodos });
                      }}
                    >
                      {si ? '✓ ' : ''}
                      {m}
                    </button>
                  );
                })}
              </div>
            </section>
          );
        })}
      </div>
    );
  }
  if (k === 'corteAutomatico') {
    const c = { hora: '04:00', avisoMin: 30, ...obj(a.corteAuto) };
    const poner = (cambio: Record<string, unknown>) =>
      cambiarAjustes((x) => (x.corteAuto = { hora: '04:00', avisoMin: 30, ...obj(x.corteAuto), ...cambio }));
    return (
      <div className="panel-funcion">
        <Campo etiqueta="Hora de cierre" enLinea>
          <input
            className="campo"
            type="time"
            value={String(c.hora)}
            onChange={(e) => poner({ hora: horaDeCorte(e.target.value) })}
          />
        </Campo>
        <Campo etiqueta="Avisar antes (min)" enLinea>
          <input
            className="campo corto"
            type="number"
            min={5}
            max={240}
            key={`a${String(c.avisoMin)}`}
            defaultValue={String(c.avisoMin)}
            onBlur={(e) => poner({ avisoMin: enteroEn(e.target.value, 5, 240, 30) })}
          />
        </Campo>
        <p className="nota">
          Antes de la hora, la caja avisa y pide confirmar (o posponer). Si nadie responde, cierra el turno a la hora
          indicada con las mismas reglas de siempre: no cierra con cuentas abiertas (avisa y vuelve a intentar cada 15
          min). Lo contado se declara después en Turno y Caja. <b>La caja principal debe estar encendida.</b>
        </p>
      </div>
    );
  }
  if (k === 'domicilio') {
    const envio = num(obj(a.domicilio).envio);
    return (
      <div className="panel-funcion">
        <Campo
          etiqueta="Cargo de envío por defecto"
          enLinea
          pista={
            <>
              {formatoDinero(envio)} · se puede cambiar en cada pedido. Los repartidores son personal con la zona
              «Repartidor».
            </>
          }
        >
          <input
            className="campo corto"
            type="number"
            min={0}
            step={1}
            key={`e${envio}`}
            defaultValue={envio}
            onBlur={(e) => cambiarAjustes((x) => (x.domicilio = { envio: montoEn(e.target.value) }))}
          />
        </Campo>
      </div>
    );
  }
  if (k === 'respaldoProgramado') {
    const rp = { cadaHoras: 6, conservar: 30, ...obj(a.respaldoProg) };
    const poner = (cambio: Record<string, number>) =>
      cambiarAjustes((x) => (x.respaldoProg = { cadaHoras: 6, conservar: 30, ...obj(x.respaldoProg), ...cambio }));
    return (
      <div className="panel-funcion">
        <Campo etiqueta="Cada (horas)" enLinea>
          <select
            className="campo"
            value={String(rp.cadaHoras)}
            onChange={(e) => poner({ cadaHoras: Number(e.target.value) })}
          >
            {CADA_HORAS.map((h) => (
              <option key={h} value={h}>{`${h} h`}</option>
            ))}
          </select>
        </Campo>
        <Campo etiqueta="Conservar" enLinea>
          <select
            className="campo"
            value={String(rp.conservar)}
            onChange={(e) => poner({ conservar: Number(e.target.value) })}
          >
            {CONSERVAR.map((n) => (
              <option key={n} value={n}>{`${n} copias`}</option>
            ))}
          </select>
        </Campo>
        <p className="nota">
          La caja principal guarda una copia completa en su carpeta de respaldos (Configuración de la caja). Las más
          viejas se borran solas al pasar el número a conservar; tu respaldo manual no cambia.
        </p>
      </div>
    );
  }
  return null;
}

function PanelTipoCambio() {
  const a = useRegistro((s) => s.r?.ajustes);
  const [consultando, setConsultando] = useState(false);
  if (!a) return null;
  const tc = { fuente: 'oficial', manual: null, oficial: null, ...obj(a.tipoCambio) } as {
    fuente: string;
    manual: number | null;
    oficial: { valor: number; fecha: string } | null;
  };
  const poner = (cambio: Record<string, unknown>) =>
    cambiarAjustes(
      (x) => (x.tipoCambio = { fuente: 'oficial', manual: null, oficial: null, ...obj(x.tipoCambio), ...cambio }),
    );
  const actualizar = async () => {
    setConsultando(true);
    const o = await consultarTipoCambio();
    setConsultando(false);
    if (o) {
      poner({ oficial: o });
      avisar(`Tipo de cambio oficial: $${o.valor.toFixed(4)} (${o.fecha})`);
    } else {
      const modo = modoActual();
      avisar(
        modo === 'caja' || modo === 'lan'
          ? 'No se pudo leer el tipo de cambio oficial (¿internet?). Se usa el último guardado.'
          : 'El tipo de cambio oficial se consulta desde la caja principal',
      );
    }
  };
  const tasa = tasaDeCobro(tc);
  return (
    <div className="panel-funcion">
      <div className="opciones-ajuste" role="radiogroup">
        {(
          [
            ['oficial', '🏦 Oficial del día (Banxico)'],
            ['manual', '✍️ Usar el mío'],
          ] as const
        ).map(([f, nombre]) => (
          <button
            key={f}
            type="button"
            role="radio"
            className="chip"
            aria-checked={tc.fuente === f}
            data-activo={tc.fuente === f ? '1' : undefined}
            onClick={() => poner({ fuente: f })}
          >
            {nombre}
          </button>
        ))}
      </div>
      {tc.fuente === 'manual' ? (
        <Campo etiqueta="Tomo el dólar a" enLinea pista="pesos">
          <input
            className="campo corto"
            type="number"
            step={0.01}
            min={0}
            key={`t${String(tc.manual)}`}
            defaultValue={tc.manual ?? ''}
            onBlur={(e) => poner({ manual: e.target.value.trim() === '' ? null : montoEn(e.target.value) })}
          />
        </Campo>
      ) : (
        <div className="campo-ajuste en-linea">
          <span>
            {tc.oficial && typeof tc.oficial.valor === 'number'
              ? `Último oficial: $${tc.oficial.valor.toFixed(4)} del ${tc.oficial.fecha}`
              : 'Todavía no se ha consultado'}
          </span>
          <button type="button" className="boton" disabled={consultando} onClick={() => void actualizar()}>
            {consultando ? 'Consultando…' : '🔄 Actualizar ahora'}
          </button>
        </div>
      )}
      <p className="nota">
        Al cobrar se usa:{' '}
        <b>{tasa !== null ? `$${tasa.toFixed(2)} por dólar` : 'sin tipo de cambio (escribe el tuyo)'}</b>. Sin internet
        se usa el último guardado.
      </p>
    </div>
  );
}

const CON_PANEL = new Set([
  'tipoCambio',
  'antifraude',
  'cargosPorArea',
  'corteAutomatico',
  'domicilio',
  'respaldoProgramado',
]);

export function PantallaAdminFunciones({ ir }: { ir?: (id: string) => void }) {
  const a = useRegistro((s) => s.r?.ajustes);
  if (!a) return null;
  const estado = funcionesDe(a);
  const n = funcionesEncendidas(a);
  const cambiar = (k: string, nombre: string, v: boolean) => {
    cambiarAjustes((x) => (x.funciones = conFuncion(x, k, v)));
    // The feature's name is the page's own text: it goes into "{0}: encendida" already in the page's language.
    avisar(`${traducirTexto(nombre)?.trim() ?? nombre}: ${v ? 'encendida' : 'apagada'}`);
  };
  return (
    <section className="admin-ajustes">
      <section className="tarjeta">
        <h2>🧩 Funciones del negocio</h2>
        <p className="nota">
          Enciende solo lo que usas: el sistema se queda simple para tu equipo. Apagar una función no borra nada. ·{' '}
          <b>{n}</b> {n === 1 ? 'encendida' : 'encendidas'}
        </p>
      </section>
      {GRUPOS_FUNCIONES.map((g) => (
        <section key={g.titulo} aria-label={g.titulo}>
          <h3>{g.titulo}</h3>
          <div className={css.rejillaFunciones}>
            {g.funciones.map((f) => {
              const on = estado[f.k] === true;
              // Outlined when on, never painted: its switch and panels keep the card's own text colour.
              return (
                <article key={f.k} className={`tarjeta ${css.tarjetaFuncion}`} data-encendida={on ? '1' : undefined}>
                  <Interruptor
                    activo={on}
                    nombre={
                      <>
                        {f.icono} {f.nombre}
                      </>
                    }
                    nota={f.nota}
                    alCambiar={(v) => cambiar(f.k, f.nombre, v)}
                  />
                  {on && CON_PANEL.has(f.k) && <ConfigFuncion k={f.k} />}
                  {on && f.abre && (
                    <button type="button" className="boton" onClick={() => ir?.(f.abre!)}>
                      Abrir sección →
                    </button>
                  )}
                </article>
              );
            })}
          </div>
        </section>
      ))}
    </section>
  );
}
