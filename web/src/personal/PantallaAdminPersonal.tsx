// Administración → Personal: who works here, what each person may enter, and their activation.
import { useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import type { Registro } from '../registro/tipos';
import { avisar } from '../marco/avisos';
import { Campo } from '../marco/Campo';
import { Modal } from '../marco/controles';
import { useRegistro } from '../sincro/registro';
import { guardarEmpleado, limpiarRecuperacion, type Empleado } from './acciones';
import { lineaZonas, opcionesZona, prepararEmpleado } from './empleados';
import { FilaChips } from './chips';
import { DialogoHoras } from './DialogoHoras';
import css from './personal.module.css';

export function PantallaAdminPersonal() {
  // The staff and the stations their zones name: a sale renders nothing.
  const r = useRegistro(useShallow((s) => (s.r ? { empleados: s.r.empleados, estaciones: s.r.estaciones } : null)));
  const [editando, setEditando] = useState<Empleado | null | undefined>(undefined);
  const [horas, setHoras] = useState<Empleado | null>(null);
  if (!r) return null;
  const empleados = r.empleados as Empleado[];
  const alternar = (e: Empleado) => {
    guardarEmpleado({ ...e, activo: !e.activo });
    avisar(e.activo ? `${e.nombre} desactivado: su código ya no entra` : `${e.nombre} activado`);
  };
  return (
    <section className={css.adminPersonal}>
      <div className={css.filaAcciones}>
        <button type="button" className="btn-p" onClick={() => setEditando(null)}>
          ＋ Empleado
        </button>
      </div>
      <ul className={css.listaTarjetas}>
        {empleados.map((e) => (
          <li key={e.id} className={`tarjeta ${css.filaEmpleado}`} data-inactivo={e.activo === false ? '1' : undefined}>
            <span className={css.iconoGrande} aria-hidden="true">
              {e.esDueno ? '👑' : '🧑‍💼'}
            </span>
            <div className="crece">
              <strong>{e.nombre}</strong> <span className="nota">· código ••••</span>
              <div className="nota">{lineaZonas(r, e)}</div>
            </div>
            <button type="button" className="btn-s" onClick={() => setHoras(e)}>
              ⏰ Horas
            </button>
            {!e.esDueno && (
              <button type="button" className="btn-s" onClick={() => alternar(e)}>
                {e.activo === false ? 'Activar' : 'Desactivar'}
              </button>
            )}
            <button
              type="button"
              className="boton-redondo"
              aria-label={`Editar a ${e.nombre}`}
              onClick={() => setEditando(e)}
            >
              ✏️
            </button>
          </li>
        ))}
      </ul>
      <p className="nota">
        Desactivar a alguien no borra su historial: solo su código deja de funcionar. Los permisos son combinables — una
        persona puede tener Comedor y Cocina a la vez.
      </p>
      {editando !== undefined && <EditorEmpleado inicial={editando} cerrar={() => setEditando(undefined)} />}
      {horas && <DialogoHoras empleado={horas} cerrar={() => setHoras(null)} />}
    </section>
  );
}

export function EditorEmpleado(p: { inicial: Empleado | null; cerrar: () => void }) {
  // The zone choices' settings and stations; the codes in use are read from the register when saving.
  const r = useRegistro(useShallow((s) => (s.r ? { ajustes: s.r.ajustes, estaciones: s.r.estaciones } : null)));
  return r ? <EditorEmpleadoDe r={r} {...p} /> : null;
}

function EditorEmpleadoDe(p: {
  inicial: Empleado | null;
  cerrar: () => void;
  r: Pick<Registro, 'ajustes' | 'estaciones'>;
}) {
  const r = p.r;
  const ini = p.inicial;
  const [nombre, setNombre] = useState(ini?.nombre ?? '');
  const [codigo, setCodigo] = useState('');
  const [zonas, setZonas] = useState<string[]>(ini ? [...(Array.isArray(ini.zonas) ? ini.zonas : [])] : ['comedor']);
  const guardando = useRef(false);
  const opciones = opcionesZona(r, ini?.zonas ?? []);

  const guardar = async () => {
    if (guardando.current) return;
    guardando.current = true;
    try {
      const actual = useRegistro.getState().r;
      if (!actual) return;
      const res = await prepararEmpleado(actual, ini, nombre, codigo, zonas);
      if ('error' in res) return avisar(res.error);
      guardarEmpleado(res.empleado);
      if (res.limpiarRecuperacion) limpiarRecuperacion();
      avisar('Guardado');
      p.cerrar();
    } finally {
      guardando.current = false;
    }
  };
  const alternarZona = (z: string) => setZonas((zs) => (zs.includes(z) ? zs.filter((x) => x !== z) : [...zs, z]));

  return (
    <Modal
      abierto
      cerrar={p.cerrar}
      ancho="max-w-sm"
      titulo={ini ? `Editar a ${ini.nombre}` : 'Nuevo empleado'}
      pie={
        <button type="button" className="btn-p" onClick={() => void guardar()}>
          Guardar
        </button>
      }
    >
      <Campo etiqueta="Nombre">
        <input
          className="campo"
          autoFocus
          placeholder="Lupita"
          value={nombre}
          onChange={(e) => setNombre(e.target.value)}
        />
      </Campo>
      <Campo etiqueta="Código único (4 a 6 dígitos)">
        <input
          className="campo"
          inputMode="numeric"
          autoComplete="off"
          maxLength={6}
          placeholder={ini ? '•••• (déjalo vacío para no cambiarlo)' : '4821'}
          value={codigo}
          onChange={(e) => setCodigo(e.target.value.replace(/\D/g, '').slice(0, 6))}
        />
      </Campo>
      {ini?.esDueno ? (
        <p className="nota">
          👑 Es el dueño: entra a todas las zonas con este código (su contraseña maestra) y su código también autoriza
          acciones sensibles.
        </p>
      ) : (
        <>
          <span className="etiqueta">Zonas de acceso (combinables)</span>
          <FilaChips
            etiqueta="Zonas de acceso (combinables)"
            opciones={opciones}
            elegida={(z) => zonas.includes(z)}
            alElegir={alternarZona}
          />
        </>
      )}
    </Modal>
  );
}
