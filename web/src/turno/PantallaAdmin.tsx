// Administración: the back office's tabs and the chosen tab's content, laid out as the appearance
// template says: a side list, a row of tabs above, or tiles on the summary.
import { useState, type ComponentType } from 'react';
import { funcionActiva } from '../registro/funciones';
import type { Registro } from '../registro/tipos';
import { EncabezadoPantalla, EstadoVacio } from '../marco/controles';
import { PestanaBitacora } from '../bitacora/PestanaBitacora';
import { AdminCatalogo } from '../catalogo/AdminCatalogo';
import { AdminEstaciones } from '../catalogo/AdminEstaciones';
import { AdminPromos } from '../catalogo/AdminPromos';
import { PantallaAdminFunciones } from '../ajustes/PantallaAdminFunciones';
import { PantallaAdminNegocio } from '../ajustes/PantallaAdminNegocio';
import { PantallaAdminComedor } from '../personal/PantallaAdminComedor';
import { PantallaAdminPersonal } from '../personal/PantallaAdminPersonal';
import { acomodoAdmin } from '../marco/tema';
import { salir, useRegistro, useSesion } from '../sincro/registro';
import { PantallaAdminApariencia } from '../apariencia/PantallaAdminApariencia';
import { PantallaAdminImpresoras } from '../apariencia/PantallaAdminImpresoras';
import { PantallaAdminTicket } from '../apariencia/PantallaAdminTicket';
import { PestanaClientes } from './clientes/PestanaClientes';
import { PantallaReservaciones } from './clientes/PantallaReservaciones';
import { PestanaMensajeria } from './mensajeria/PestanaMensajeria';
import { PantallaAdminFacturacion } from '../facturacion/PantallaAdminFacturacion';
import { PantallaAdminCortes } from './PantallaAdminCortes';
import { PestanaGastos } from './PestanaGastos';
import { PestanaResumen } from './PestanaResumen';
import { AdminInventario } from '../inventario/AdminInventario';
import { AdminProveedores } from '../proveedores/AdminProveedores';
import { AdminTiempos } from '../cocina/AdminTiempos';
import { PestanaTurnoCaja } from './PestanaTurnoCaja';
import cssAdmin from './admin.module.css';
import css from './turno.module.css';

export interface Pestana {
  id: string;
  nombre: string;
  icono: string;
}

export const PESTANAS_ADMIN: readonly Pestana[] = Object.freeze([
  { id: 'resumen', nombre: 'Resumen', icono: '📊' },
  { id: 'caja', nombre: 'Turno y Caja', icono: '💵' },
  { id: 'gastos', nombre: 'Gastos', icono: '💸' },
  { id: 'comedor', nombre: 'Comedor', icono: '🪑' },
  { id: 'catalogo', nombre: 'Catálogo', icono: '📖' },
  { id: 'inventario', nombre: 'Inventario', icono: '📦' },
  { id: 'promos', nombre: 'Promociones', icono: '🏷️' },
  { id: 'estaciones', nombre: 'Estaciones', icono: '🍳' },
  { id: 'personal', nombre: 'Personal', icono: '👥' },
  { id: 'cortes', nombre: 'Cortes y reportes', icono: '🧾' },
  { id: 'facturacion', nombre: 'Facturación', icono: '🧮' },
  { id: 'ticket', nombre: 'Ticket', icono: '🎫' },
  { id: 'impresora', nombre: 'Impresora', icono: '🖨️' },
  { id: 'apariencia', nombre: 'Apariencia', icono: '🎨' },
  { id: 'negocio', nombre: 'Negocio y seguridad', icono: '🔐' },
  { id: 'funciones', nombre: 'Funciones', icono: '🧩' },
  { id: 'mensajeria', nombre: 'Mensajería', icono: '✉️' },
  { id: 'bitacora', nombre: 'Bitácora', icono: '📜' },
]);

/** Tabs a feature switch shows, each right after its fixed tab, in this order. */
export const PESTANAS_FUNCION: readonly (Pestana & { funcion: string; despues: string })[] = Object.freeze([
  { id: 'proveedores', nombre: 'Proveedores y compras', icono: '🚚', funcion: 'proveedores', despues: 'inventario' },
  { id: 'reservaciones', nombre: 'Reservaciones', icono: '📅', funcion: 'reservaciones', despues: 'comedor' },
  { id: 'clientes', nombre: 'Mis clientes', icono: '🧑\u200d🤝\u200d🧑', funcion: 'clientes', despues: 'comedor' },
  { id: 'tiempos', nombre: 'Tiempos de producción', icono: '⏱', funcion: 'tiemposProduccion', despues: 'estaciones' },
]);

export function pestanasVisibles(r: Pick<Registro, 'ajustes'> | null): Pestana[] {
  return PESTANAS_ADMIN.flatMap((p) => [
    p,
    ...PESTANAS_FUNCION.filter((f) => f.despues === p.id && r !== null && funcionActiva(r, f.funcion as never)),
  ]);
}

/** Each tab's content; `ir` switches to another tab. */
const CONTENIDO: Record<string, ComponentType<{ ir: (id: string) => void }>> = {
  resumen: PestanaResumen,
  gastos: PestanaGastos,
  caja: PestanaTurnoCaja,
  cortes: PantallaAdminCortes,
  bitacora: PestanaBitacora,
  catalogo: AdminCatalogo,
  estaciones: AdminEstaciones,
  promos: AdminPromos,
  personal: PantallaAdminPersonal,
  comedor: PantallaAdminComedor,
  negocio: PantallaAdminNegocio,
  funciones: PantallaAdminFunciones,
  ticket: PantallaAdminTicket,
  impresora: PantallaAdminImpresoras,
  apariencia: PantallaAdminApariencia,
  mensajeria: PestanaMensajeria,
  inventario: AdminInventario,
  facturacion: PantallaAdminFacturacion,
  proveedores: AdminProveedores,
  tiempos: AdminTiempos,
  clientes: PestanaClientes,
  reservaciones: () => <PantallaReservaciones />,
};

function PestanaPendiente() {
  return <EstadoVacio icono="🚧" texto="Esta sección todavía no está lista" />;
}

/** A tab's icon and name as separate text nodes: the dictionaries hold the name alone, and one joined
 *  text ("💵 Turno y Caja") would stay in Spanish. */
function Rotulo({ p }: { p: Pestana }) {
  return (
    <>
      {p.icono} {p.nombre}
    </>
  );
}

/** The tabs as a list of buttons (a row of chips, or the side list), the active one marked. */
function ListaPestanas(p: {
  pestanas: readonly Pestana[];
  activa: string;
  elegir: (id: string) => void;
  className: string;
}) {
  return (
    <nav className={p.className} aria-label="Secciones">
      {p.pestanas.map((x) => (
        <button
          key={x.id}
          type="button"
          className="chip"
          aria-current={p.activa === x.id ? 'page' : undefined}
          data-activo={p.activa === x.id ? '1' : undefined}
          onClick={() => p.elegir(x.id)}
        >
          <Rotulo p={x} />
        </button>
      ))}
    </nav>
  );
}

export function PantallaAdmin() {
  // The shell reads only the settings (its tabs and layout): the tab's own content takes its rows.
  const ajustes = useRegistro((s) => s.r?.ajustes);
  const empleado = useSesion((s) => s.empleado);
  const acomodo = useRegistro((s) => acomodoAdmin(s.r?.ajustes));
  const [activa, setActiva] = useState('resumen');
  const pestanas = pestanasVisibles(ajustes ? { ajustes } : null);
  const Contenido = CONTENIDO[activa] ?? PestanaPendiente;
  const actual = pestanas.find((p) => p.id === activa) ?? PESTANAS_ADMIN[0]!;
  const sub = typeof empleado?.nombre === 'string' ? empleado.nombre : undefined;
  const contenido = (
    <div key={activa} className={`lienzo animar-entrada ${css.contenidoAdmin}`}>
      <Contenido ir={setActiva} />
    </div>
  );

  if (acomodo === 'vertical') {
    return (
      <main className="pantalla-admin admin-vertical">
        <EncabezadoPantalla titulo="🔐 Administración" sub={sub} alAtras={() => void salir()} />
        <div className={cssAdmin.adminColumnas}>
          <ListaPestanas
            className={`lienzo ${cssAdmin.adminLateral}`}
            pestanas={pestanas}
            activa={activa}
            elegir={setActiva}
          />
          <div className="admin-cuerpo">
            <h2 className={`lienzo ${cssAdmin.adminTitulo}`}>
              <Rotulo p={actual} />
            </h2>
            {contenido}
          </div>
        </div>
      </main>
    );
  }

  if (acomodo === 'rejilla') {
    const enResumen = activa === 'resumen';
    return (
      <main className="pantalla-admin admin-rejilla">
        {enResumen ? (
          <EncabezadoPantalla titulo="🔐 Administración" sub={sub} alAtras={() => void salir()} />
        ) : (
          <EncabezadoPantalla titulo={<Rotulo p={actual} />} sub={sub} alAtras={() => setActiva('resumen')} />
        )}
        {enResumen && (
          <nav className={`lienzo ${cssAdmin.mosaicoAdmin}`} aria-label="Secciones">
            {pestanas
              .filter((p) => p.id !== 'resumen')
              .map((p) => (
                <button
                  key={p.id}
                  type="button"
                  className={`tarjeta ${cssAdmin.mosaicoPestana}`}
                  onClick={() => setActiva(p.id)}
                >
                  <span className={cssAdmin.mosaicoIcono} aria-hidden="true">
                    {p.icono}
                  </span>
                  <span>{p.nombre}</span>
                </button>
              ))}
          </nav>
        )}
        {contenido}
      </main>
    );
  }

  return (
    <main className="pantalla-admin">
      <EncabezadoPantalla titulo="🔐 Administración" sub={sub} alAtras={() => void salir()} />
      <ListaPestanas className={`lienzo ${css.tirasAdmin}`} pestanas={pestanas} activa={activa} elegir={setActiva} />
      {contenido}
    </main>
  );
}
