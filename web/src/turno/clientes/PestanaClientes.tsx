// Administración's customer file: search, today's birthdays, the cards, the customer card and the Excel sheet.
import { useMemo, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero } from '../../comun/formatos';
import { esObjeto, listaDe, textoDe } from '../../comun/numeros';
import { descargarArchivo } from '../../marco/archivo';
import { avisar } from '../../marco/avisos';
import { EstadoVacio, Modal } from '../../marco/controles';
import type { Registro } from '../../registro/tipos';
import { useRegistro } from '../../sincro/registro';
import { EditorCliente } from './EditorCliente';
import {
  clientesDe,
  correoNormal,
  cumpleHoy,
  cumpleValido,
  digitos,
  historialCliente,
  indicesHistorial,
  nombreNormal,
  nuevoCliente,
  ORIGENES_CLIENTE,
  totalGastado,
  type Cliente,
  type Direccion,
} from './modelo';
import css from './clientes.module.css';

const origen = (o: unknown) => ORIGENES_CLIENTE[o as keyof typeof ORIGENES_CLIENTE] ?? textoDe(o);
const direcciones = (c: Cliente) => listaDe(c.direcciones).filter(esObjeto) as unknown as Direccion[];

export function coincide(c: Cliente, busqueda: string): boolean {
  const t = busqueda.trim();
  if (!t) return true;
  const d = digitos(t);
  return (
    nombreNormal(c.nombre).includes(nombreNormal(t)) ||
    (d.length >= 3 && digitos(c.telefono).includes(d)) ||
    correoNormal(c.correo).includes(t.toLowerCase())
  );
}

/** The sheet "Clientes": every cell a text or a number, so a name beginning with "=" stays text. */
type Clientela = Pick<Registro, 'clientes' | 'cortes' | 'reservaciones' | 'cuentas'>;

/** The customers and the tables their history is read from: a line or a ticket renders nothing. */
const clientelaDe = (s: { r: Registro | null }): Clientela | null =>
  s.r ? { clientes: s.r.clientes, cortes: s.r.cortes, reservaciones: s.r.reservaciones, cuentas: s.r.cuentas } : null;

export async function libroClientes(r: Clientela): Promise<Uint8Array> {
  const { utils, write } = await import('xlsx');
  const filas = clientesDe(r).map((c) => ({
    Nombre: textoDe(c.nombre),
    Teléfono: textoDe(c.telefono),
    Correo: textoDe(c.correo),
    Direcciones: direcciones(c)
      .map(
        (d) => (d.etiqueta ? `${d.etiqueta}: ` : '') + textoDe(d.texto) + (d.referencias ? ` (${d.referencias})` : ''),
      )
      .join(' | '),
    Cumpleaños: textoDe(c.cumpleanos),
    Origen: origen(c.origen),
    Visitas: historialCliente(r, c.id).length,
    'Total gastado': totalGastado(r, c.id),
    Notas: textoDe(c.notas),
    Alta: c.creado ? new Date(c.creado).toLocaleDateString('es-MX') : '',
  }));
  const hoja = utils.json_to_sheet(filas);
  const libro = utils.book_new();
  utils.book_append_sheet(libro, hoja, 'Clientes');
  return new Uint8Array(write(libro, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer);
}

export function PestanaClientes() {
  const r = useRegistro(useShallow(clientelaDe));
  const [busqueda, setBusqueda] = useState('');
  const [editando, setEditando] = useState<Cliente | null>(null);
  const [ficha, setFicha] = useState<string | null>(null);
  const clientes = r?.clientes;
  const todos = useMemo(() => (r ? clientesDe(r) : []), [clientes]); // eslint-disable-line react-hooks/exhaustive-deps
  const [deCortes, vivo] = r ? indicesHistorial(r) : [null, null];
  const hoyTexto = new Date().toDateString();
  // The cards are drawn again only when the customers, their history, the search or the day change.
  const tarjetas = useMemo(() => {
    if (!r) return null;
    const hoy = new Date();
    const vistos = todos
      .filter((c) => coincide(c, busqueda))
      .sort((a, b) => textoDe(a.nombre).localeCompare(textoDe(b.nombre), 'es'));
    if (!vistos.length) return null;
    return vistos.map((c) => {
      const visitas = historialCliente(r, c.id).length;
      const total = totalGastado(r, c.id);
      const contacto = [c.telefono, c.correo].filter((x) => textoDe(x)).join(' · ') || 'sin contacto';
      return (
        <li key={c.id}>
          <button type="button" className={`tarjeta ${css.tarjetaCliente}`} onClick={() => setFicha(c.id)}>
            <span className={css.inicialCliente} aria-hidden="true">
              {textoDe(c.nombre).trim().charAt(0).toUpperCase() || '?'}
            </span>
            <span>
              <b>{textoDe(c.nombre) + (cumpleHoy(c, hoy) ? ' 🎂' : '')}</b>
              <span className="nota">{contacto}</span>
              <span className="nota">
                {`${visitas} visita(s)` + (total ? ` · ${formatoDinero(total)}` : '') + ` · ${origen(c.origen)}`}
              </span>
            </span>
          </button>
        </li>
      );
    });
  }, [todos, busqueda, deCortes, vivo, hoyTexto]); // eslint-disable-line react-hooks/exhaustive-deps
  if (!r) return null;
  const hoy = new Date();
  const cumplen = todos.filter((c) => cumpleHoy(c, hoy));
  const excel = async () => {
    const bytes = await libroClientes(r);
    const ruta = await descargarArchivo(
      `clientes-${new Date().toISOString().slice(0, 10)}.xlsx`,
      new Blob([bytes as BlobPart], { type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' }),
    );
    if (ruta) avisar(ruta);
  };
  const abierta = ficha ? todos.find((c) => c.id === ficha) : undefined;
  return (
    <section className="pestana-clientes">
      <div className={css.barraClientes}>
        <input
          className="campo"
          placeholder="Buscar por nombre, teléfono o correo…"
          aria-label="Buscar"
          value={busqueda}
          onChange={(e) => setBusqueda(e.target.value)}
        />
        <button type="button" className="btn-fantasma" disabled={!todos.length} onClick={() => void excel()}>
          ⬇ Excel
        </button>
        <button type="button" className="btn-p" onClick={() => setEditando(nuevoCliente())}>
          ＋ Nuevo cliente
        </button>
      </div>
      {cumplen.length > 0 && (
        <p
          className={css.cumplenHoy}
          role="status"
        >{`🎂 Hoy cumple${cumplen.length > 1 ? 'n' : ''}: ${cumplen.map((c) => c.nombre).join(', ')}`}</p>
      )}
      <p className="nota">{`${todos.length} cliente(s) · los datos son del restaurante (Velantro solo los guarda por su cuenta). Pide su aviso de privacidad a tu proveedor.`}</p>
      {tarjetas === null ? (
        <EstadoVacio
          icono="🧑‍🤝‍🧑"
          texto={
            busqueda.trim()
              ? 'Nadie coincide con la búsqueda'
              : 'Todavía no hay clientes. Se agregan aquí, al reservar o al tomar un pedido a domicilio.'
          }
        />
      ) : (
        <ul className={css.listaClientes}>{tarjetas}</ul>
      )}
      {abierta && !editando && (
        <FichaCliente
          cliente={abierta}
          cerrar={() => setFicha(null)}
          editar={() => {
            setEditando(abierta);
          }}
        />
      )}
      {editando && <EditorCliente inicial={editando} cerrar={() => setEditando(null)} />}
    </section>
  );
}

const ICONOS = { reservacion: '📅', domicilio: '🛵' } as Record<string, string>;

export function FichaCliente(p: { cliente: Cliente; cerrar: () => void; editar: () => void }) {
  const r = useRegistro(useShallow(clientelaDe));
  if (!r) return null;
  const c = p.cliente;
  const historial = historialCliente(r, c.id);
  const total = totalGastado(r, c.id);
  const cumple = cumpleValido(c.cumpleanos);
  const tiles: [string, string][] = [
    ['Teléfono', textoDe(c.telefono) || '—'],
    ['Correo', textoDe(c.correo) || '—'],
    [
      'Cumpleaños',
      cumple
        ? new Date(2024, cumple.mes - 1, cumple.dia).toLocaleDateString('es-MX', { day: 'numeric', month: 'long' })
        : '—',
    ],
    ['Total gastado', total ? formatoDinero(total) : '—'],
  ];
  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      titulo={`🧑 ${textoDe(c.nombre)}`}
      ancho="max-w-lg"
      pie={
        <button type="button" className="btn-p" onClick={p.editar}>
          Editar datos
        </button>
      }
    >
      <dl className={css.tilesCliente}>
        {tiles.map(([k, v]) => (
          <div key={k}>
            <dt>{k}</dt>
            <dd>{v}</dd>
          </div>
        ))}
      </dl>
      {direcciones(c).length > 0 && (
        <>
          <h3>Direcciones</h3>
          {direcciones(c).map((d) => (
            <p
              key={d.id}
            >{`📍 ${d.etiqueta ? `${d.etiqueta}: ` : ''}${textoDe(d.texto)}${d.referencias ? ` · ${d.referencias}` : ''}`}</p>
          ))}
        </>
      )}
      {textoDe(c.notas) && <p>{`📝 ${c.notas}`}</p>}
      <h3>Historial</h3>
      {historial.length === 0 ? (
        <p className="nota">Sin visitas registradas todavía.</p>
      ) : (
        <ul className={css.historialCliente}>
          {historial.map((e, i) => {
            const fecha = new Date(e.fecha.length === 16 ? `${e.fecha}:00` : e.fecha);
            return (
              <li key={i}>
                <span>
                  <span aria-hidden="true">{`${ICONOS[e.tipo] ?? '🧾'} `}</span>
                  <span>{e.texto.replace(/ \(cobrada\)$/, '')}</span>
                  {e.texto.endsWith(' (cobrada)') && <span> (cobrada)</span>}
                </span>
                <span className="nota">
                  {Number.isNaN(fecha.getTime())
                    ? '—'
                    : fecha.toLocaleDateString('es-MX', { day: 'numeric', month: 'short', year: 'numeric' })}
                </span>
                {e.monto !== undefined && <b>{formatoDinero(e.monto)}</b>}
              </li>
            );
          })}
        </ul>
      )}
      <div className={css.rewardsCliente}>
        <b>🎟️ Norvessa Rewards</b>
        <p className="nota">
          Ligar a este cliente con su cuenta de Norvessa Rewards requerirá su permiso expreso. Esta opción se activará
          cuando esté lista; mientras, las dos bases se mantienen separadas.
        </p>
      </div>
    </Modal>
  );
}
