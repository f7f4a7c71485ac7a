// The backup card: how long since the last downloaded backup, what the file carries, and its button.
// `conRestaurar` is where the restore side attaches; without it the card only downloads.
import { useShallow } from 'zustand/react/shallow';
import { formatoFechaHora } from '../comun/formatos';
import type { Registro } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import { BotonRespaldo } from './BotonRespaldo';
import { TarjetaRestaurar } from './DialogoRestaurar';
import { diasDesde, pesoRespaldo, resumenRegistro } from './respaldo';
import css from './respaldo.module.css';

/** The state line of the card for d whole days since the last backup (null: never). */
export function estadoRespaldo(d: number | null): { icono: string; texto: string; alerta: boolean } {
  if (d === null) return { icono: '⚠️', texto: 'Nunca se ha descargado un respaldo', alerta: true };
  if (d === 0) return { icono: '✅', texto: 'Respaldo descargado hoy', alerta: false };
  if (d === 1) return { icono: '✅', texto: 'Último respaldo hace 1 día', alerta: false };
  if (d <= 7) return { icono: '✅', texto: `Último respaldo hace ${d} días`, alerta: false };
  return { icono: '⚠️', texto: `Último respaldo hace ${d} días — conviene bajar uno nuevo`, alerta: true };
}

interface Cifras {
  productos: number;
  empleados: number;
  cortes: number;
  jornadas: number;
  promociones: number;
  mesas: number;
  peso: string;
  ultimo: unknown;
}

// Sizing means serialising the whole register: once per register, not per store change or render.
const cifrasPorRegistro = new WeakMap<Registro, Cifras>();

function cifrasDe(r: Registro): Cifras {
  let c = cifrasPorRegistro.get(r);
  if (!c) {
    const { productos, empleados, cortes, jornadas, promociones, mesas } = resumenRegistro(r);
    c = {
      productos,
      empleados,
      cortes,
      jornadas,
      promociones,
      mesas,
      peso: pesoRespaldo(r),
      ultimo: r.ajustes.ultimoRespaldo,
    };
    cifrasPorRegistro.set(r, c);
  }
  return c;
}

export function RespaldoRestaurar(p: { conRestaurar?: boolean }) {
  // The card's figures, not the register: a change that moves no counter and not the size as shown
  // (whole KB) renders nothing.
  const datos = useRegistro(useShallow((s) => (s.r ? cifrasDe(s.r) : null)));
  if (!datos) return null;
  const ultimo = datos.ultimo;
  const estado = estadoRespaldo(diasDesde(ultimo));
  const fecha = typeof ultimo === 'string' ? formatoFechaHora(ultimo) : '';
  const contadores: [string, number][] = [
    ['Productos', datos.productos],
    ['Empleados', datos.empleados],
    ['Cortes', datos.cortes],
    ['Jornadas', datos.jornadas],
    ['Promos', datos.promociones],
    ['Mesas', datos.mesas],
  ];
  const tarjeta = (
    <div
      className={`${css.respaldoTarjeta} ${estado.alerta ? css.respaldoAlerta : css.respaldoBien}`}
      role="group"
      aria-label="Respaldo"
    >
      <p className={css.respaldoEstado}>
        <span aria-hidden="true">{estado.icono}</span> <strong>{estado.texto}</strong>
      </p>
      <p className="nota">{fecha || 'El respaldo guarda TODO en un archivo tuyo, independiente de la nube.'}</p>
      <dl className={css.respaldoContadores}>
        {contadores.map(([nombre, n]) => (
          <div key={nombre}>
            <dt>{nombre}</dt>
            <dd>{n}</dd>
          </div>
        ))}
      </dl>
      <p className="nota">
        El archivo pesa unos <strong>{datos.peso}</strong> y trae catálogo, inventario, promociones, personal, horas
        trabajadas, cortes históricos y toda la configuración.
      </p>
      <BotonRespaldo />
    </div>
  );
  if (!p.conRestaurar) return tarjeta;
  return (
    <div className={css.respaldoPila}>
      {tarjeta}
      <TarjetaRestaurar />
    </div>
  );
}
