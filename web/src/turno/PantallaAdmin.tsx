// Administración: the back office's tabs in a scrollable row above the chosen tab's content.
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
import { salir, useRegistro, useSesion } from '../sincro/registro';
import { PantallaAdminCortes } from './PantallaAdminCortes';
import { PestanaGastos } from './PestanaGastos';
import { PestanaResumen } from './PestanaResumen';
import { PestanaTurnoCaja } from './PestanaTurnoCaja';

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

export function pestanasVisibles(r: Registro | null): Pestana[] {
  return PESTANAS_ADMIN.flatMap((p) => [p, ...PESTANAS_FUNCION.filter((f) => f.despues === p.id && r !== null && funcionActiva(r, f.funcion as never))]);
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
};

function PestanaPendiente() {
  return <EstadoVacio icono="🚧" texto="Esta sección todavía no está lista" />;
}

export function PantallaAdmin() {
  const r = useRegistro((s) => s.r);
  const empleado = useSesion((s) => s.empleado);
  const [activa, setActiva] = useState('resumen');
  const pestanas = pestanasVisibles(r);
  const Contenido = CONTENIDO[activa] ?? PestanaPendiente;
  return (
    <main className="pantalla-admin">
      <EncabezadoPantalla titulo="🔐 Administración" sub={typeof empleado?.nombre === 'string' ? empleado.nombre : undefined} alAtras={() => void salir()} />
      <nav className="lienzo tiras-admin" aria-label="Secciones">
        {pestanas.map((p) => (
          <button key={p.id} type="button" className="chip" aria-current={activa === p.id ? 'page' : undefined} data-activo={activa === p.id ? '1' : undefined} onClick={() => setActiva(p.id)}>
            {p.icono} {p.nombre}
          </button>
        ))}
      </nav>
      <div key={activa} className="lienzo animar-entrada contenido-admin">
        <Contenido ir={setActiva} />
      </div>
    </main>
  );
}
