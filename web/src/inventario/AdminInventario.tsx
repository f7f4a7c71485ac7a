// Administración › Inventario: the on/off switch, low stock, the items and their links, sections,
// productions and, with the general inventory, the costing view.
import { memo, useCallback, useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { nuevoId } from '../comun/ids';
import { leerNumeroEscrito } from '../comun/escrito';
import { formatoDinero } from '../comun/formatos';
import { cantidadEnPalabras } from '../comun/letras';
import { esObjeto, listaDe, num, textoDe } from '../comun/numeros';
import {
  costeador,
  descuentosDe,
  indiceDescuentos,
  necesidadesProduccion,
  preciosDeInsumo,
} from '../cuentas/inventario';
import { revisarEmpleado } from '../acceso/codigos';
import { ajustesCon, guardarAjustes } from '../ajustes/acciones';
import { Campo } from '../marco/Campo';
import { avisar } from '../marco/avisos';
import { descargarArchivo } from '../marco/archivo';
import { DialogoConfirmar, Interruptor, Modal, TecladoCodigo } from '../marco/controles';
import { funcionActiva } from '../registro/funciones';
import { lista } from '../registro/tablas';
import type { Documento, Registro } from '../registro/tipos';
import { useRegistro, useSesion } from '../sincro/registro';
import {
  eliminarInsumo,
  eliminarSeccionInventario,
  guardarInsumo,
  guardarSeccionInventario,
  producirElaborado,
  traspasarInsumo,
} from './acciones';
import { filasCosteo, libroCosteo, margenBajo, nombreCosteo, resumenCosteo, type OrdenCosteo } from './costeo';
import { ligasCalculadas, MARGEN_BAJO, revisarInsumo, type Renglon } from './editor';
import css from './inventario.module.css';

const bajo = (i: Documento) => typeof i.stockMinimo === 'number' && num(i.existencia) < i.stockMinimo;
const secciones = (r: Partial<Pick<Registro, 'seccionesInventario'>>) =>
  [...lista(r, 'seccionesInventario')]
    .filter((s) => s && typeof s.id === 'string')
    .sort((a, b) => num(a.orden) - num(b.orden));
const seccionesDe = (i: Documento): string[] => listaDe(i.secciones).filter((s): s is string => typeof s === 'string');
const enPalabras = (i: Documento, n: unknown = i.existencia) => cantidadEnPalabras(num(n), textoDe(i.unidadNombre));
const tres = (x: number) => Math.round(x * 1000) / 1000;
/** What a typed quantity reads as, in words, or "—". */
const leidoEn = (texto: string, unidad: string) => {
  const n = leerNumeroEscrito(texto);
  return n === null ? '—' : cantidadEnPalabras(n, unidad);
};

function guardarInventario(encendido: boolean) {
  const a = ajustesCon((x) => {
    x.inventarioActivo = encendido;
  });
  return a ? guardarAjustes(a) : false;
}

export function AdminInventario() {
  // Only the settings: a change to another table leaves the tab as it was.
  const ajustes = useRegistro((s) => s.r?.ajustes);
  const cargado = useRegistro((s) => s.r !== null);
  const [vista, setVista] = useState<'existencias' | 'costeo'>('existencias');
  if (!cargado) return null;
  const general = funcionActiva({ ajustes } as Registro, 'inventarioGeneral');
  return (
    <div className="columna-inventario">
      {general && (
        <div className="fila-chips" role="tablist">
          <button
            type="button"
            role="tab"
            className="chip"
            aria-selected={vista === 'existencias'}
            data-activo={vista === 'existencias' ? '1' : undefined}
            onClick={() => setVista('existencias')}
          >
            📦 Existencias
          </button>
          <button
            type="button"
            role="tab"
            className="chip"
            aria-selected={vista === 'costeo'}
            data-activo={vista === 'costeo' ? '1' : undefined}
            onClick={() => setVista('costeo')}
          >
            💹 Costeo y márgenes
          </button>
        </div>
      )}
      {general && vista === 'costeo' ? <CosteoMargenes /> : <Existencias general={general} />}
    </div>
  );
}

type Filtro = 'todo' | 'catalogo' | 'propios' | 'bajo';

const FILTROS: [Filtro, string, (i: Documento) => boolean][] = [
  ['todo', 'Todo', () => true],
  ['catalogo', 'Del catálogo', (i) => i.propio !== true],
  ['propios', 'Insumos propios', (i) => i.propio === true],
  ['bajo', 'Stock bajo', bajo],
];
// One collator for the whole sort: the same order as localeCompare(…, 'es') without building one per comparison.
const porNombre = new Intl.Collator('es').compare;
const NINGUNO: string[] = [];
type AbrirDialogo = (tipo: 'traspaso' | 'producir', insumo: Documento) => void;

function Existencias({ general }: { general: boolean }) {
  const [apagando, setApagando] = useState(false);
  const [busca, setBusca] = useState('');
  const [filtro, setFiltro] = useState<Filtro>('todo');
  const [seccion, setSeccion] = useState<string>('');
  const [editando, setEditando] = useState<{ inicial: Documento; nuevo: boolean } | null>(null);
  const [dialogo, setDialogo] = useState<
    { tipo: 'secciones' } | { tipo: 'traspaso' | 'producir'; insumo: Documento } | null
  >(null);
  // The tables this sheet shows; every index below is rebuilt only when its own table changes.
  const ajustes = useRegistro((s) => s.r?.ajustes);
  const tablaInsumos = useRegistro((s) => s.r?.insumos);
  const tablaProductos = useRegistro((s) => s.r?.productos);
  const tablaSecciones = useRegistro((s) => s.r?.seccionesInventario);
  const encendido = ajustes?.inventarioActivo === true;
  const alerta = ajustes?.alertaStockActiva !== false;
  const insumos = useMemo(
    () => lista({ insumos: tablaInsumos }, 'insumos').filter((i) => i && typeof i.id === 'string'),
    [tablaInsumos],
  );
  const bajos = useMemo(() => insumos.filter(bajo), [insumos]);
  const secs = useMemo(() => secciones({ seccionesInventario: tablaSecciones }), [tablaSecciones]);
  const nombreSec = useCallback((id: string) => textoDe(secs.find((s) => s.id === id)?.nombre) || '—', [secs]);
  // Per item, the names of the other products whose links take from it.
  const otrosDe = useMemo(() => {
    const m = new Map<string, string[]>();
    for (const [id, filas] of indiceDescuentos({ productos: tablaProductos } as Registro))
      m.set(
        id,
        filas.filter((x) => x.producto.id !== id).map((x) => textoDe(x.producto.nombre)),
      );
    return m;
  }, [tablaProductos]);
  const costo = useMemo(() => costeador({ insumos: tablaInsumos } as Registro), [tablaInsumos]);
  // The chips' counts in one pass over the items (their sections read once each).
  const cuentas = useMemo(() => {
    const filtros = FILTROS.map(() => 0);
    const porSeccion = new Map<string, number>();
    let sinSeccion = 0;
    for (const i of insumos) {
      FILTROS.forEach(([, , f], k) => {
        if (f(i)) filtros[k]!++;
      });
      const suyas = new Set(seccionesDe(i));
      if (suyas.size === 0) sinSeccion++;
      for (const s of suyas) porSeccion.set(s, (porSeccion.get(s) ?? 0) + 1);
    }
    return { filtros, secciones: secs.map((s) => porSeccion.get(s.id) ?? 0), sinSeccion };
  }, [insumos, secs]);
  const texto = busca.trim().toLowerCase();
  const visibles = useMemo(() => {
    const pasa = FILTROS.find((f) => f[0] === filtro)![2];
    const enSeccion = (i: Documento) =>
      !general || !seccion || (seccion === '-' ? seccionesDe(i).length === 0 : seccionesDe(i).includes(seccion));
    return insumos
      .filter((i) => textoDe(i.nombre).toLowerCase().includes(texto) && pasa(i) && enSeccion(i))
      .sort(
        (a, b) =>
          Number(b.propio === true) - Number(a.propio === true) || porNombre(textoDe(a.nombre), textoDe(b.nombre)),
      );
  }, [insumos, texto, filtro, seccion, general]);
  const editar = useCallback((i: Documento) => setEditando({ inicial: i, nuevo: false }), []);
  const abrirDialogo = useCallback<AbrirDialogo>((tipo, insumo) => setDialogo({ tipo, insumo }), []);

  return (
    <>
      <section className={`tarjeta ${css.tarjetaInventario}`} aria-label="Estado del inventario">
        <span className={css.iconoGrande} aria-hidden="true">
          {encendido ? '📦' : '📴'}
        </span>
        <div className="crece">
          <strong>{encendido ? 'Inventario ENCENDIDO' : 'Inventario APAGADO'}</strong>
          <div className="suave">
            {encendido
              ? 'Cada venta descuenta existencias en automático'
              : 'Se vende sin descontar nada; las existencias quedaron congeladas'}
          </div>
        </div>
        {encendido ? (
          <button type="button" className="btn-peligro" onClick={() => setApagando(true)}>
            Apagar
          </button>
        ) : (
          <button
            type="button"
            className="btn-p"
            onClick={() => {
              if (guardarInventario(true)) avisar('Inventario ENCENDIDO: sigue tal como se quedó la última vez');
            }}
          >
            Encender
          </button>
        )}
      </section>
      <section className="tarjeta">
        <Interruptor
          activo={alerta}
          nombre="Alerta de stock mínimo al abrir el sistema"
          nota="Avisa qué insumos están por debajo de su mínimo"
          alCambiar={(v) => {
            const a = ajustesCon((x) => {
              x.alertaStockActiva = v;
            });
            if (a) guardarAjustes(a);
          }}
        />
        {alerta && bajos.length > 0 && (
          <p className="caja-roja" role="alert">
            {'⚠️ '}
            <strong>Stock bajo:</strong>{' '}
            <span data-sin-traducir>{bajos.map((i) => `${textoDe(i.nombre)} (${enPalabras(i)})`).join(' · ')}</span>
          </p>
        )}
      </section>
      <div className="fila-arriba">
        <label className={css.buscador}>
          <span aria-hidden="true">🔎</span>
          <input
            type="search"
            placeholder="Buscar insumo…"
            aria-label="Buscar insumo"
            value={busca}
            onChange={(e) => setBusca(e.target.value)}
          />
        </label>
        <button
          type="button"
          className="btn-p"
          onClick={() =>
            setEditando({
              nuevo: true,
              inicial: {
                id: `ins-${nuevoId()}`,
                nombre: '',
                propio: true,
                modo: 'unidad',
                unidadNombre: 'pieza',
                existencia: 0,
                stockMinimo: null,
              },
            })
          }
        >
          ＋ Nuevo insumo
        </button>
      </div>
      <div className="fila-chips">
        {FILTROS.map(([id, nombre], k) => (
          <button
            key={id}
            type="button"
            className="chip"
            data-activo={filtro === id ? '1' : undefined}
            aria-pressed={filtro === id}
            onClick={() => setFiltro(id)}
          >
            {`${nombre} · ${cuentas.filtros[k]}`}
          </button>
        ))}
      </div>
      {general && (
        <div className="fila-chips">
          {[
            ['', 'Todas las secciones', insumos.length] as const,
            ...secs.map((s, k) => [s.id, `🗂 ${textoDe(s.nombre)}`, cuentas.secciones[k]] as const),
            ['-', 'Sin sección', cuentas.sinSeccion] as const,
          ].map(([id, nombre, n]) => (
            <button
              key={id || 'todas'}
              type="button"
              className="chip"
              data-sin-traducir={id && id !== '-' ? '' : undefined}
              data-activo={seccion === id ? '1' : undefined}
              aria-pressed={seccion === id}
              onClick={() => setSeccion(id)}
            >
              {`${nombre} · ${n}`}
            </button>
          ))}
          <button type="button" className="btn-fantasma btn-chico" onClick={() => setDialogo({ tipo: 'secciones' })}>
            ⚙ Secciones
          </button>
        </div>
      )}
      {visibles.length === 0 ? (
        <div className="estado-vacio">
          <span aria-hidden="true">📦</span>
          <p>
            {filtro === 'propios'
              ? 'Aún no hay insumos propios: usa «＋ Nuevo insumo» para el pan, la carne, las tortillas…'
              : 'Cada producto ÚNICO del catálogo aparece aquí en automático'}
          </p>
        </div>
      ) : (
        <div className="rejilla-insumos">
          {visibles.map((i) => (
            <TarjetaInsumo
              key={i.id}
              insumo={i}
              otros={otrosDe.get(i.id) ?? NINGUNO}
              costo={costo(i.id)}
              general={general}
              conSecciones={secs.length > 0}
              nombreSec={nombreSec}
              editar={editar}
              abrirDialogo={abrirDialogo}
            />
          ))}
        </div>
      )}
      {apagando && (
        <ApagarInventario
          cerrar={() => setApagando(false)}
          alConfirmar={() => {
            if (guardarInventario(false)) avisar('Inventario APAGADO: no se registrará ningún cambio');
          }}
        />
      )}
      {editando && <EditorInsumo inicial={editando.inicial} nuevo={editando.nuevo} cerrar={() => setEditando(null)} />}
      {dialogo?.tipo === 'secciones' && <DialogoSeccionesInventario cerrar={() => setDialogo(null)} />}
      {dialogo?.tipo === 'traspaso' && <DialogoTraspaso insumo={dialogo.insumo} cerrar={() => setDialogo(null)} />}
      {dialogo?.tipo === 'producir' && <DialogoProducir insumo={dialogo.insumo} cerrar={() => setDialogo(null)} />}
    </>
  );
}

/** A warning, then an administrator's code: a gate on this screen, like the sales panel's. */
/** One item's card; its props stay the same objects while the item stands still, so it is drawn again only then. */
const TarjetaInsumo = memo(function TarjetaInsumo(p: {
  insumo: Documento;
  otros: string[];
  costo: number | null;
  general: boolean;
  conSecciones: boolean;
  nombreSec: (id: string) => string;
  editar: (i: Documento) => void;
  abrirDialogo: AbrirDialogo;
}) {
  const { insumo: i, otros, costo: c, general } = p;
  const receta = esObjeto(i.elaborado);
  return (
    <article
      className={`tarjeta ${css.tarjetaInsumo}`}
      data-bajo={bajo(i) ? '1' : undefined}
      aria-label={textoDe(i.nombre)}
    >
      <button type="button" className={css.cuerpoInsumo} onClick={() => p.editar(i)}>
        <span className="nombre-producto">{textoDe(i.nombre)}</span>
        <span className="fila-chips">
          {i.propio === true && <span className={`chip ${css.chipP3}`}>Insumo propio</span>}
          <span className="chip">{i.modo === 'porcion' ? 'Por porción' : 'Por unidad'}</span>
        </span>
        <span className={css.existencia} data-sin-traducir style={{ color: bajo(i) ? '#f87171' : 'var(--p2)' }}>
          {enPalabras(i)}
        </span>
        {typeof i.stockMinimo === 'number' && (
          <span className="suave">{`mínimo: ${i.stockMinimo} ${textoDe(i.unidadNombre)}(s)`}</span>
        )}
        {otros.length > 0 && (
          <span className="suave">{`🔗 ${i.propio === true ? 'Lo descuenta' : 'También lo descuenta'}${otros.length > 1 ? 'n' : ''}: ${otros.join(', ')}`}</span>
        )}
        {i.propio === true && otros.length === 0 && !receta && (
          <span className={`suave ${css.p3}`}>Sin productos enlazados: tócalo para elegir quién lo descuenta</span>
        )}
        {general && (
          <span className="fila-chips">
            {seccionesDe(i).map((s) => (
              <span key={s} className="chip" data-sin-traducir>{`🗂 ${p.nombreSec(s)}`}</span>
            ))}
            {receta && <span className="chip">🥣 Preparado en casa</span>}
            <span className="chip">
              {c === null ? 'sin costo' : `${formatoDinero(c)} / ${textoDe(i.unidadNombre)}`}
            </span>
          </span>
        )}
      </button>
      {general && (receta || p.conSecciones) && (
        <div className={css.pieInsumo}>
          {receta && (
            <button type="button" className="btn-fantasma btn-chico" onClick={() => p.abrirDialogo('producir', i)}>
              🥣 Producir
            </button>
          )}
          {p.conSecciones && (
            <button type="button" className="btn-fantasma btn-chico" onClick={() => p.abrirDialogo('traspaso', i)}>
              ⇄ Traspasar
            </button>
          )}
        </div>
      )}
    </article>
  );
});

export function ApagarInventario(p: { cerrar: () => void; alConfirmar: () => void }) {
  const [teclado, setTeclado] = useState(false);
  if (teclado)
    return (
      <TecladoCodigo
        titulo="Contraseña de administrador"
        subtitulo="Apagar el inventario pide el código de un administrador"
        cerrar={p.cerrar}
        alConfirmar={async (codigo) => {
          const r = useRegistro.getState().r;
          if (!r) return 'Ese código no es de un administrador';
          const res = await revisarEmpleado(r, codigo, true);
          if ('error' in res) return 'Ese código no es de un administrador';
          p.alConfirmar();
          p.cerrar();
          return null;
        }}
      />
    );
  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      titulo="⚠️ Apagar el inventario"
      pie={
        <>
          <button type="button" className="btn-fantasma" onClick={p.cerrar}>
            Cancelar
          </button>
          <button type="button" className="btn-peligro" onClick={() => setTeclado(true)}>
            Entiendo, continuar
          </button>
        </>
      }
    >
      <p>
        Con el inventario apagado <strong>no se registrará ningún cambio</strong> en las existencias. Si después lo
        vuelves a encender, <strong>seguirá exactamente como se quedó</strong> la última vez que estuvo prendido.
      </p>
    </Modal>
  );
}

let claves = 0;
const renglon = (id: string, cantidad: unknown): Renglon => ({
  clave: `k${++claves}`,
  id,
  cantidad: String(num(cantidad)),
});

export function RenglonesReceta(p: {
  titulo: React.ReactNode;
  nota: React.ReactNode;
  renglones: Renglon[];
  poner: (r: Renglon[]) => void;
  opciones: { id: string; nombre: string }[];
  unidad: (r: Renglon) => string;
  textoAgregar: string;
  vacio: string;
}) {
  const usados = new Set(p.renglones.map((r) => r.id));
  const libre = p.opciones.find((o) => !usados.has(o.id));
  return (
    <section className="renglones">
      <h3>{p.titulo}</h3>
      <p className="nota">{p.nota}</p>
      {p.renglones.length === 0 && <p className="suave">{p.vacio}</p>}
      {p.renglones.map((r, k) => {
        const n = leerNumeroEscrito(r.cantidad);
        const poner = (c: Partial<Renglon>) => p.poner(p.renglones.map((x, j) => (j === k ? { ...x, ...c } : x)));
        return (
          <div key={r.clave} className="fila-renglon">
            <select aria-label={`Renglón ${k + 1}`} value={r.id} onChange={(e) => poner({ id: e.target.value })}>
              {p.opciones
                .filter((o) => o.id === r.id || !usados.has(o.id))
                .map((o) => (
                  <option key={o.id} value={o.id}>
                    {o.nombre}
                  </option>
                ))}
            </select>
            <input
              aria-label="Cantidad"
              inputMode="decimal"
              value={r.cantidad}
              onChange={(e) => poner({ cantidad: e.target.value })}
            />
            {n !== null && n > 0 && <span className="suave">{`= ${cantidadEnPalabras(n, p.unidad(r))}`}</span>}
            <button
              type="button"
              className="btn-fantasma btn-chico"
              aria-label="Quitar"
              onClick={() => p.poner(p.renglones.filter((_, j) => j !== k))}
            >
              ✕
            </button>
          </div>
        );
      })}
      {libre ? (
        <button
          type="button"
          className="btn-fantasma btn-chico"
          onClick={() => p.poner([...p.renglones, renglon(libre.id, 1)])}
        >
          {`＋ ${p.textoAgregar}`}
        </button>
      ) : (
        p.opciones.length > 0 && <p className="suave">Ya están todos enlazados.</p>
      )}
    </section>
  );
}

export function EditorInsumo(p: { inicial: Documento; nuevo: boolean; cerrar: () => void }) {
  // The tables the editor offers and reads back: the floor's events leave a half-typed item alone.
  const r = useRegistro(
    useShallow((s) => ({
      ajustes: s.r!.ajustes,
      productos: s.r!.productos,
      insumos: s.r!.insumos,
      compras: s.r!.compras,
      proveedores: s.r!.proveedores,
      seccionesInventario: s.r!.seccionesInventario,
    })),
  );
  const general = funcionActiva(r, 'inventarioGeneral');
  const i = p.inicial;
  const suyo = lista(r, 'productos').find((x) => x?.id === i.id && x.tipo !== 'compuesto');
  const [copia, setCopia] = useState<Documento>(() => ({ ...i }));
  const [nombre, setNombre] = useState(textoDe(i.nombre));
  const [existencia, setExistencia] = useState(String(num(i.existencia)));
  const [unidad, setUnidad] = useState(textoDe(i.unidadNombre));
  const [minimo, setMinimo] = useState(typeof i.stockMinimo === 'number' ? String(i.stockMinimo) : '');
  const [costo, setCosto] = useState(typeof i.costo === 'number' ? String(i.costo) : '');
  const [conReceta, setConReceta] = useState(esObjeto(i.elaborado));
  const [rinde, setRinde] = useState(String(esObjeto(i.elaborado) ? num(i.elaborado.rinde) || 1 : 1));
  const [receta, setReceta] = useState<Renglon[]>(() =>
    esObjeto(i.elaborado)
      ? listaDe(i.elaborado.ingredientes)
          .filter(esObjeto)
          .map((x) => renglon(textoDe(x.id), x.cantidad))
      : [],
  );
  const [propios, setPropios] = useState<Renglon[]>(() =>
    suyo ? descuentosDe(suyo).map((d) => renglon(d.id, d.cantidad)) : [],
  );
  const [enlazados, setEnlazados] = useState<Renglon[]>(() =>
    (indiceDescuentos({ productos: r.productos } as Registro).get(i.id) ?? [])
      .filter((x) => x.producto.id !== i.id)
      .map((x) => renglon(x.producto.id, x.cantidad)),
  );
  const [borrando, setBorrando] = useState(false);
  const insumos = lista(r, 'insumos');
  const porId = new Map(insumos.map((x) => [x.id, x] as const));
  const nombreDe = (x: Documento) =>
    x.id === i.id
      ? `${nombre.trim() || 'Este insumo'} (él mismo)`
      : `${textoDe(x.nombre)}${x.propio === true ? ' · insumo' : ''}`;
  const porNombre = (a: { nombre: string }, b: { nombre: string }) => a.nombre.localeCompare(b.nombre, 'es');
  const opcionesInsumos = insumos.map((x) => ({ id: x.id, nombre: nombreDe(x) })).sort(porNombre);
  const opcionesProductos = lista(r, 'productos')
    .filter((x) => x && x.tipo !== 'compuesto' && x.id !== i.id)
    .map((x) => ({ id: x.id, nombre: textoDe(x.nombre) }))
    .sort(porNombre);
  const leida = leerNumeroEscrito(existencia);
  const compras = r.compras;
  const compra = useMemo(() => preciosDeInsumo({ compras }, i.id).find((x) => x.cantidad > 0) ?? null, [compras, i.id]);
  const unidadDe = (id: string) => textoDe(porId.get(id)?.unidadNombre);
  const propio = i.propio === true;

  const guardar = () => {
    // Checked against the register as it is now, every table of it.
    const ahora = useRegistro.getState().r!;
    const res = revisarInsumo(
      ahora,
      copia,
      {
        nombre,
        existencia,
        unidadNombre: unidad,
        stockMinimo: minimo,
        costo,
        conReceta,
        rinde,
        receta,
        propios,
        enlazados,
      },
      general,
    );
    if ('error' in res) return avisar(res.error);
    guardarInsumo(res.insumo, ligasCalculadas(ahora, i.id, propios, enlazados));
    avisar(p.nuevo ? `Insumo «${textoDe(res.insumo.nombre)}» dado de alta` : 'Inventario actualizado');
    p.cerrar();
  };
  const modo = (m: 'unidad' | 'porcion') => {
    if (copia.modo !== m) setUnidad(m === 'unidad' ? 'pieza' : 'orden');
    setCopia({ ...copia, modo: m });
  };
  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      ancho="max-w-2xl"
      titulo={p.nuevo ? '📦 Nuevo insumo' : `📦 ${textoDe(i.nombre)}`}
      pie={
        <>
          {propio && !p.nuevo && (
            <button type="button" className="btn-peligro" onClick={() => setBorrando(true)}>
              Eliminar
            </button>
          )}
          <button type="button" className="btn-p" onClick={guardar}>
            {p.nuevo ? 'Dar de alta' : 'Guardar'}
          </button>
        </>
      }
    >
      {propio && (
        <Campo
          etiqueta="Nombre del insumo"
          pista="No aparece en el catálogo ni se vende solo: se descuenta cuando se venden los productos que lo usan."
        >
          <input
            className="campo"
            autoFocus={p.nuevo}
            placeholder="Ej. Pan de hamburguesa, Carne de hamburguesa, Tortillas…"
            value={nombre}
            onChange={(e) => setNombre(e.target.value)}
          />
        </Campo>
      )}
      <div className={css.filaModos}>
        <button
          type="button"
          className="tarjeta"
          aria-pressed={copia.modo !== 'porcion'}
          onClick={() => modo('unidad')}
        >
          <strong>Por unidad</strong>
          <span className="nota">Cada venta resta piezas completas (cervezas, panes)</span>
        </button>
        <button
          type="button"
          className="tarjeta"
          aria-pressed={copia.modo === 'porcion'}
          onClick={() => modo('porcion')}
        >
          <strong>Por porción</strong>
          <span className="nota">Permite fracciones: media orden, un tercio…</span>
        </button>
      </div>
      <div className={`fila-campos ${css.filaInsumo}`}>
        <Campo etiqueta="Existencia actual" pista={`= ${leida === null ? '—' : cantidadEnPalabras(leida, unidad)}`}>
          <input
            className="campo"
            inputMode="decimal"
            value={existencia}
            onChange={(e) => setExistencia(e.target.value)}
          />
        </Campo>
        <Campo etiqueta="Nombre de la unidad">
          <input
            className="campo"
            placeholder="orden, pieza, botella…"
            value={unidad}
            onChange={(e) => setUnidad(e.target.value)}
          />
        </Campo>
        <Campo etiqueta="Stock mínimo (alerta)" pista={minimo.trim() ? `= ${leidoEn(minimo, unidad)}` : undefined}>
          <input
            className="campo"
            inputMode="decimal"
            placeholder="Sin alerta"
            value={minimo}
            onChange={(e) => setMinimo(e.target.value)}
          />
        </Campo>
      </div>
      {general && (
        <>
          <section>
            <h3>Secciones</h3>
            <p className="nota">
              Solo para ordenar: la existencia es UNA sola aunque esté en varias secciones. Cambiarla queda en la
              bitácora como traspaso.
            </p>
            {secciones(r).length === 0 ? (
              <p className="suave">Crea secciones con «⚙ Secciones».</p>
            ) : (
              <div className="fila-chips">
                {secciones(r).map((s) => {
                  const dentro = seccionesDe(copia).includes(s.id);
                  return (
                    <button
                      key={s.id}
                      type="button"
                      className="chip"
                      aria-pressed={dentro}
                      onClick={() =>
                        setCopia({
                          ...copia,
                          secciones: dentro
                            ? seccionesDe(copia).filter((x) => x !== s.id)
                            : [...seccionesDe(copia), s.id],
                        })
                      }
                    >
                      {`${dentro ? '✓ ' : ''}${textoDe(s.nombre)}`}
                    </button>
                  );
                })}
              </div>
            )}
          </section>
          <Campo
            etiqueta={`Costo por ${unidad.trim() || 'unidad'}`}
            pista={
              <>
                {costo.trim() && (
                  <span className="suave">{`= ${leerNumeroEscrito(costo) === null ? '—' : formatoDinero(leerNumeroEscrito(costo))}`}</span>
                )}
                {costo.trim() && ' '}
                {compra ? (
                  <span className="nota">
                    {'Última compra: '}
                    <strong>{formatoDinero(compra.precio)}</strong>
                    {` el ${new Date(compra.fecha).toLocaleDateString('es-MX', { day: 'numeric', month: 'short', year: 'numeric' })}`}
                    {compra.proveedorId && lista(r, 'proveedores').find((x) => x.id === compra.proveedorId)
                      ? ` · ${textoDe(lista(r, 'proveedores').find((x) => x.id === compra.proveedorId)!.nombre)}`
                      : ''}
                  </span>
                ) : (
                  <span className="nota">Al registrar una compra, el costo se actualiza solo.</span>
                )}
              </>
            }
          >
            <input
              className="campo"
              inputMode="decimal"
              placeholder={conReceta ? 'Se calcula con su receta' : 'Sin costo'}
              value={costo}
              onChange={(e) => setCosto(e.target.value)}
            />
          </Campo>
          <Interruptor
            activo={conReceta}
            nombre="🥣 Preparado en casa (sub-receta)"
            nota="Salsas, marinados, aderezos… Al PRODUCIR un lote se descuentan sus ingredientes y entra lo producido."
            alCambiar={setConReceta}
          />
          {conReceta && (
            <>
              <RenglonesReceta
                titulo="Ingredientes de un lote"
                nota="Lo que se gasta para preparar UN lote. Ejemplo: salsa de la casa = 2 kg de jitomate + 0.25 kg de chile."
                renglones={receta}
                poner={setReceta}
                opciones={opcionesInsumos.filter((o) => o.id !== i.id)}
                unidad={(x) => unidadDe(x.id)}
                textoAgregar="Agregar ingrediente"
                vacio="Todavía no tiene ingredientes."
              />
              <Campo
                etiqueta="Un lote rinde"
                pista={
                  leerNumeroEscrito(rinde) === null
                    ? unidad.trim() || 'unidades'
                    : `= ${cantidadEnPalabras(leerNumeroEscrito(rinde), unidad.trim() || 'unidades')}`
                }
              >
                <input className="campo" inputMode="decimal" value={rinde} onChange={(e) => setRinde(e.target.value)} />
              </Campo>
            </>
          )}
        </>
      )}
      {suyo && (
        <RenglonesReceta
          titulo={`Al vender «${textoDe(suyo.nombre)}» se descuenta:`}
          nota={
            <>
              Puede descontar de <strong>varios</strong> registros a la vez. Ejemplo: una hamburguesa descuenta 1 pan, 1
              carne y 0.5 de papas. Si lo dejas vacío, este producto no descuenta nada.
            </>
          }
          renglones={propios}
          poner={setPropios}
          opciones={opcionesInsumos}
          unidad={(x) => (x.id === i.id ? unidad : unidadDe(x.id))}
          textoAgregar="Descontar de otro insumo"
          vacio="No descuenta nada del inventario."
        />
      )}
      <RenglonesReceta
        titulo={
          suyo
            ? `Otros productos que también descuentan «${nombre}»`
            : `Productos que descuentan «${nombre.trim() || 'este insumo'}»`
        }
        nota="Enlaza cada producto con la cantidad que gasta de aquí. Ejemplo con papas: la «Orden de papas» descuenta 1 y la «Hamburguesa con papas» descuenta 0.5 (media orden). Los paquetes descuentan a través de sus productos."
        renglones={enlazados}
        poner={setEnlazados}
        opciones={opcionesProductos}
        unidad={() => unidad}
        textoAgregar="Enlazar un producto"
        vacio={suyo ? 'Ningún otro producto descuenta de aquí.' : 'Todavía ningún producto lo descuenta.'}
      />
      <DialogoConfirmar
        abierto={borrando}
        peligro
        titulo="¿Eliminar este insumo?"
        mensaje={`«${textoDe(i.nombre)}» se borra del inventario y se quita de las recetas que lo usaban. Las ventas ya hechas no cambian.`}
        textoSi="Sí, eliminar"
        alSi={() => {
          eliminarInsumo(i.id);
          avisar('Insumo eliminado');
          setBorrando(false);
          p.cerrar();
        }}
        alNo={() => setBorrando(false)}
      />
    </Modal>
  );
}

export function DialogoSeccionesInventario(p: { cerrar: () => void }) {
  const r = useRegistro(useShallow((s) => ({ seccionesInventario: s.r!.seccionesInventario, insumos: s.r!.insumos })));
  const [nueva, setNueva] = useState('');
  const [renombrando, setRenombrando] = useState<{ id: string; nombre: string } | null>(null);
  const secs = secciones(r);
  const crear = () => {
    const n = nueva.trim();
    if (secs.some((s) => textoDe(s.nombre).trim().toLowerCase() === n.toLowerCase()))
      return avisar('Ya existe una sección con ese nombre');
    if (!n) return;
    guardarSeccionInventario(null, n);
    setNueva('');
  };
  return (
    <Modal abierto cerrar={p.cerrar} titulo="🗂 Secciones del inventario">
      <p className="nota">
        Bodega, Barra, Cocina, Cámara fría… Sirven para ordenar y filtrar. Un insumo puede estar en varias. Borrar una
        sección no borra ningún insumo.
      </p>
      <div className="fila-arriba">
        <input
          aria-label="Nueva sección"
          placeholder="Nombre de la sección"
          value={nueva}
          onChange={(e) => setNueva(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && crear()}
        />
        <button type="button" className="btn-p" onClick={crear}>
          ＋ Crear
        </button>
      </div>
      {secs.length === 0 ? (
        <div className="estado-vacio">
          <span aria-hidden="true">🗂</span>
          <p>Todavía no hay secciones</p>
        </div>
      ) : (
        secs.map((s) => (
          <div key={s.id} className="fila-renglon">
            {renombrando?.id === s.id ? (
              <>
                <input
                  aria-label="Nombre de la sección"
                  value={renombrando.nombre}
                  onChange={(e) => setRenombrando({ id: s.id, nombre: e.target.value })}
                />
                <button
                  type="button"
                  className="btn-p btn-chico"
                  onClick={() => {
                    guardarSeccionInventario(s.id, renombrando.nombre);
                    setRenombrando(null);
                  }}
                >
                  Guardar
                </button>
              </>
            ) : (
              <>
                <span className="crece">{`🗂 ${textoDe(s.nombre)}`}</span>
                <span className="suave">{`${lista(r, 'insumos').filter((i) => seccionesDe(i).includes(s.id)).length} insumos`}</span>
                <button
                  type="button"
                  className="btn-fantasma btn-chico"
                  onClick={() => setRenombrando({ id: s.id, nombre: textoDe(s.nombre) })}
                >
                  Renombrar
                </button>
              </>
            )}
            <button
              type="button"
              className="btn-fantasma btn-chico"
              aria-label={`Borrar «${textoDe(s.nombre)}»`}
              onClick={() => eliminarSeccionInventario(s.id)}
            >
              ✕
            </button>
          </div>
        ))
      )}
    </Modal>
  );
}

export function DialogoTraspaso(p: { insumo: Documento; cerrar: () => void }) {
  const tablaSecciones = useRegistro((s) => s.r!.seccionesInventario);
  const secs = secciones({ seccionesInventario: tablaSecciones });
  const suyas = seccionesDe(p.insumo);
  const [de, setDe] = useState(suyas[0] ?? '');
  const [a, setA] = useState(secs.find((s) => !suyas.includes(s.id))?.id ?? '');
  const nombreSec = (id: string) => textoDe(secs.find((s) => s.id === id)?.nombre) || '—';
  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      titulo={`⇄ Traspasar ${textoDe(p.insumo.nombre)}`}
      pie={
        <button
          type="button"
          className="btn-p"
          disabled={!a || a === de}
          onClick={() => {
            traspasarInsumo(p.insumo.id, de || null, a);
            avisar('Traspaso registrado');
            p.cerrar();
          }}
        >
          Traspasar
        </button>
      }
    >
      <p>{`La existencia no cambia (${enPalabras(p.insumo)}): solo cambia la sección donde se guarda. Queda en la bitácora.`}</p>
      <Campo etiqueta="De">
        <select className="campo" value={de} onChange={(e) => setDe(e.target.value)}>
          <option value="">Sin sección</option>
          {suyas.map((s) => (
            <option key={s} value={s}>
              {nombreSec(s)}
            </option>
          ))}
        </select>
      </Campo>
      <Campo etiqueta="A">
        <select className="campo" value={a} onChange={(e) => setA(e.target.value)}>
          <option value="" disabled>
            —
          </option>
          {secs
            .filter((s) => s.id !== de)
            .map((s) => (
              <option key={s.id} value={s.id}>
                {textoDe(s.nombre)}
              </option>
            ))}
        </select>
      </Campo>
    </Modal>
  );
}

export function DialogoProducir(p: { insumo: Documento; cerrar: () => void }) {
  // The items alone: a production needs only their recipes and stock.
  const insumos = useRegistro((s) => s.r!.insumos);
  const empleado = useSesion((s) => s.empleado);
  const [lotes, setLotes] = useState('1');
  const actual = lista({ insumos }, 'insumos').find((x) => x.id === p.insumo.id) ?? p.insumo;
  const rinde = num(esObjeto(actual.elaborado) ? actual.elaborado.rinde : 0) || 1;
  const unidades = tres((leerNumeroEscrito(lotes) ?? 0) * rinde);
  const necesidades = necesidadesProduccion({ insumos } as Registro, actual.id, unidades);
  const faltan = necesidades.filter((n) => n.cantidad - n.hay > 1e-9);
  const nombre = textoDe(actual.nombre);
  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      titulo={`🥣 Producir ${nombre}`}
      pie={
        <button
          type="button"
          className="btn-p"
          onClick={() => {
            if (!(unidades > 0)) return avisar('Escribe cuántos lotes vas a producir');
            if (producirElaborado(actual.id, unidades, textoDe(empleado?.nombre) || '—')) {
              avisar(`Producción registrada: +${unidades} ${textoDe(actual.unidadNombre)} de ${nombre}`);
              p.cerrar();
            }
          }}
        >
          Registrar producción
        </button>
      }
    >
      <Campo etiqueta="Lotes" pista={`= ${unidades} ${textoDe(actual.unidadNombre)}`}>
        <input className="campo" inputMode="decimal" value={lotes} onChange={(e) => setLotes(e.target.value)} />
      </Campo>
      <h3>Se va a descontar</h3>
      {necesidades.map((n) => (
        <div key={n.id} className="fila-renglon" style={n.cantidad - n.hay > 1e-9 ? { color: '#f87171' } : undefined}>
          <span className="crece">{n.nombre}</span>
          <span>{`${tres(n.cantidad)} ${n.unidad} (hay ${tres(n.hay)})`}</span>
        </div>
      ))}
      {faltan.length > 0 && (
        <p className="caja-roja" role="alert">
          {`No alcanza lo registrado de ${faltan.map((n) => n.nombre).join(', ')}. Se puede registrar igual (quedará en negativo) — revisa tus existencias.`}
        </p>
      )}
    </Modal>
  );
}

export function CosteoMargenes() {
  // The three tables the costing reads: a change to any other one draws nothing again.
  const insumos = useRegistro((s) => s.r?.insumos);
  const productos = useRegistro((s) => s.r?.productos);
  const tablaCategorias = useRegistro((s) => s.r?.categorias);
  const r = useMemo(
    () => ({ insumos, productos, categorias: tablaCategorias }) as Registro,
    [insumos, productos, tablaCategorias],
  );
  const [categoria, setCategoria] = useState('');
  const [orden, setOrden] = useState<OrdenCosteo>('margen');
  const filas = useMemo(() => filasCosteo(r, categoria, orden), [r, categoria, orden]);
  const resumen = useMemo(() => resumenCosteo(r, filas), [r, filas]);
  const principales = lista(r, 'categorias').filter((c) => c && !c.padreId);
  const n = resumen.sinCosto.length;
  const exportar = async () => {
    try {
      const ruta = await descargarArchivo(nombreCosteo(), await libroCosteo(useRegistro.getState().r!, filas));
      if (ruta) avisar(ruta);
    } catch {
      avisar('No se pudo exportar');
    }
  };
  return (
    <div className="columna-inventario">
      <div className="fila-arriba">
        <select aria-label="Categoría" value={categoria} onChange={(e) => setCategoria(e.target.value)}>
          <option value="">Todas las categorías</option>
          {principales.map((c) => (
            <option key={c.id} value={c.id}>
              {textoDe(c.nombre)}
            </option>
          ))}
        </select>
        <Campo etiqueta="Ordenar" enLinea>
          <select value={orden} onChange={(e) => setOrden(e.target.value as OrdenCosteo)}>
            <option value="margen">Menor margen primero</option>
            <option value="costo">Mayor costo primero</option>
            <option value="nombre">Por nombre</option>
          </select>
        </Campo>
        <button type="button" className="btn-fantasma" onClick={() => void exportar()}>
          ⬇ Excel
        </button>
      </div>
      <div className={css.filaCifras}>
        <div className="cifra">
          <span className="suave">Margen promedio</span>
          <strong>{resumen.promedio === null ? '—' : `${resumen.promedio.toFixed(1)} %`}</strong>
        </div>
        <div className="cifra">
          <span className="suave">Platillos con margen bajo</span>
          <strong style={resumen.bajos > 0 ? { color: '#e11d48' } : undefined}>{resumen.bajos}</strong>
        </div>
        <div className="cifra">
          <span className="suave">Sin costo completo</span>
          <strong>{resumen.incompletos}</strong>
        </div>
        <div className="cifra">
          <span className="suave">Valor del inventario</span>
          <strong>{formatoDinero(resumen.valor)}</strong>
        </div>
      </div>
      {n > 0 && (
        <p className="nota">
          {`Falta el costo de ${n} insumo${n !== 1 ? 's' : ''}: ${resumen.sinCosto.slice(0, 8).join(', ')}${n > 8 ? '…' : ''}. Regístralo al dar de alta una compra o escríbelo en el insumo.`}
        </p>
      )}
      {filas.length === 0 ? (
        <div className="estado-vacio">
          <span aria-hidden="true">💹</span>
          <p>No hay productos en esta categoría</p>
        </div>
      ) : (
        <table className="tabla-costeo">
          <thead>
            <tr>
              <th>Producto</th>
              <th>Precio</th>
              <th>Costo</th>
              <th>Margen</th>
              <th>%</th>
            </tr>
          </thead>
          <tbody>
            {filas.map((f) => (
              <RenglonCosteo
                key={f.producto.id}
                nombre={`${textoDe(f.producto.nombre)}${f.producto.tipo === 'compuesto' ? ' · compuesto' : ''}`}
                precio={f.precio}
                costo={f.costo}
                completo={f.completo}
                margen={f.margen}
                porcentaje={f.porcentaje}
              />
            ))}
          </tbody>
        </table>
      )}
      <p className="nota">{`Compuestos: suman sus partes; en los grupos a elegir se toma el promedio de las opciones. Margen bajo = menos de ${MARGEN_BAJO} %.`}</p>
    </div>
  );
}

/** One costing row, from plain figures: recomputed rows with the same figures are not drawn again. */
const RenglonCosteo = memo(function RenglonCosteo(f: {
  nombre: string;
  precio: number;
  costo: number;
  completo: boolean;
  margen: number;
  porcentaje: number;
}) {
  const rojo = margenBajo(f);
  return (
    <tr>
      <td>
        {f.nombre}
        {!f.completo && <div className="suave">falta costo de algún insumo</div>}
      </td>
      <td>{formatoDinero(f.precio)}</td>
      <td>{formatoDinero(f.costo)}</td>
      <td style={rojo ? { color: '#e11d48' } : undefined}>{f.completo ? formatoDinero(f.margen) : '—'}</td>
      <td>
        <span className={css.barraMargen} aria-hidden="true">
          <span
            style={{
              width: `${Math.min(100, Math.max(0, f.porcentaje))}%`,
              background: rojo ? '#e11d48' : 'var(--p2)',
            }}
          />
        </span>
        {f.completo ? `${Math.round(f.porcentaje)}%` : '—'}
      </td>
    </tr>
  );
});
