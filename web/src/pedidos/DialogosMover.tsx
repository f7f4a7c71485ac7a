// The dialogs that move products or a whole account: split off chosen lines, merge with another open
// account, or move to another table. A step that hands a discount on asks the discount's code in the
// same PIN pad as its own, so the hub never sees a discount it did not authorise.
import { useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero } from '../comun/formatos';
import { textoDe } from '../comun/numeros';
import { PedirAutorizacion } from '../acceso/PedirAutorizacion';
import { acciones } from '../acciones/acciones';
import { divisionLlevaDescuento, unionLlevaDescuento, type DestinoDivision } from '../acciones/cobro';
import type { DestinoMesa } from '../acciones/apertura';
import { avisar } from '../marco/avisos';
import { Campo } from '../marco/Campo';
import { Modal } from '../marco/controles';
import { lista } from '../registro/tablas';
import type { Cuenta, Mesa, Registro } from '../registro/tipos';
import { useRegistro } from '../sincro/registro';
import { indicesDe, totalDe } from '../piso/resumen';
import { productos, SelectorLineas, useAbierta, useSeleccion, useVivas } from './DialogosCuenta';
import css from './pedidos.module.css';

type Props = { cuenta: Cuenta; cerrar: () => void };

const YA_NO_ABIERTA = 'Esa cuenta ya no está abierta';

const nombreDeMesa = (mesas: readonly Mesa[], id: string) => mesas.find((m) => m.id === id)?.nombre ?? '—';

/** The register's other open accounts, any table. */
function otrasAbiertas(r: Registro, cuentaId: string): Cuenta[] {
  return indicesDe(r).abiertas.filter((c) => c.id !== cuentaId);
}

/** Tables an account can move to: ordinary ones, not its own, with no open account. */
export function mesasLibres(r: Registro, cuenta: Cuenta): Mesa[] {
  const ocupadas = indicesDe(r).abiertasPorMesa;
  return lista(r, 'mesas').filter((m) => !m.especial && m.id !== cuenta.mesaId && !(ocupadas.get(m.id)?.length ?? 0));
}

const NINGUNA: never[] = [];

// The other open accounts (none while not asked for) and the tables, each kept while its rows are the
// same: a line of another account or a ticket renders nothing.
const useOtras = (cuentaId: string, pedidas = true) =>
  useRegistro(useShallow((s) => (s.r && pedidas ? otrasAbiertas(s.r, cuentaId) : NINGUNA)));
const useMesas = () => useRegistro((s) => (s.r ? lista(s.r, 'mesas') : NINGUNA));

/** The account as the register holds it now (the dialog's copy may predate a discount). */
const vigente = (id: string) => {
  const r = useRegistro.getState().r;
  const c = r ? lista(r, 'cuentas').find((x) => x.id === id) : undefined;
  return r && c ? { r, c } : null;
};

export function DialogoDividir({ cuenta, cerrar }: Props) {
  const otras = useOtras(cuenta.id);
  const mesas = useMesas();
  const vivas = useVivas(cuenta, cerrar);
  const { seleccion, alternar } = useSeleccion();
  const [destino, setDestino] = useState<string | null>(null);
  const [nombre, setNombre] = useState('');
  // The choices are taken when confirming: a change under the PIN pad never swaps the destination.
  const [autorizando, setAutorizando] = useState<{ ids: string[]; a: DestinoDivision; llevaDescuento: boolean } | null>(
    null,
  );
  if (!vivas) return null;
  const ids = vivas.filter((l) => seleccion.has(l.id)).map((l) => l.id);
  const elegida = destino && otras.some((c) => c.id === destino) ? destino : null;
  const pedir = () => {
    const v = vigente(cuenta.id);
    const a: DestinoDivision = elegida
      ? { tipo: 'existente', cuentaId: elegida }
      : { tipo: 'nueva', nombre: nombre.trim() || 'Cuenta nueva' };
    if (v) setAutorizando({ ids, a, llevaDescuento: divisionLlevaDescuento(v.r, v.c, new Set(ids)) });
  };
  return (
    <>
      <Modal
        abierto
        cerrar={cerrar}
        titulo={`Dividir «${cuenta.nombre}»`}
        pie={
          <button type="button" className="btn-p" disabled={!ids.length} onClick={pedir}>
            {`Dividir ${productos(ids.length)}`}
          </button>
        }
      >
        <p className="nota">Elige producto por producto qué se va de esta cuenta:</p>
        <SelectorLineas lineas={vivas} seleccion={seleccion} alternar={alternar} />
        <h3 className="etiqueta">¿A dónde se van?</h3>
        <div className={css.pilaDestinos} role="group" aria-label="¿A dónde se van?">
          <button
            type="button"
            className={`chip${!elegida ? ` ${css.chipActivo}` : ''}`}
            aria-pressed={!elegida}
            onClick={() => setDestino(null)}
          >
            ＋ Crear una cuenta nueva en esta mesa
          </button>
          {!elegida && (
            <input
              className="campo"
              aria-label="Nombre de la cuenta nueva"
              placeholder="Nombre de la cuenta nueva"
              value={nombre}
              onChange={(e) => setNombre(e.target.value)}
            />
          )}
          {otras.map((c) => (
            <button
              key={c.id}
              type="button"
              className={`chip${elegida === c.id ? ` ${css.chipActivo}` : ''}`}
              aria-pressed={elegida === c.id}
              onClick={() => setDestino(c.id)}
            >
              {`Mesa ${nombreDeMesa(mesas, c.mesaId)} · ${c.nombre}`}
            </button>
          ))}
        </div>
        <p className="nota">
          ⚠ Si un producto seleccionado era parte de una promoción, la promo se deshace y todo vuelve a su precio
          normal.
        </p>
      </Modal>
      {autorizando && (
        <PedirAutorizacion
          accion="dividir"
          titulo="Dividir cuenta"
          llevaDescuento={autorizando.llevaDescuento}
          cerrar={() => setAutorizando(null)}
          alPasar={(por) => {
            setAutorizando(null);
            if (acciones.dividirCuenta(cuenta.id, autorizando.ids, autorizando.a, por))
              avisar('Cuenta dividida · si algo era promo, volvió a precio normal');
            else if (autorizando.a.tipo === 'existente') avisar(YA_NO_ABIERTA);
            cerrar();
          }}
        />
      )}
    </>
  );
}

type Modo = 'juntar' | 'mover';
type Autorizando =
  | { accion: 'juntar'; origen: string; destino: string; llevaDescuento: boolean }
  | { accion: 'transferir'; destino: DestinoMesa };

export function DialogoJuntarMover({ cuenta, cerrar }: Props) {
  const [modo, setModo] = useState<Modo>('juntar');
  const juntar = modo === 'juntar';
  // Each mode takes only what it draws: the other accounts with their totals, or the free tables.
  const otras = useOtras(cuenta.id, juntar);
  const mesas = useMesas();
  const totales = useRegistro(
    useShallow(({ r }) => (r && juntar ? otrasAbiertas(r, cuenta.id).map((c) => totalDe(r, c)) : NINGUNA)),
  );
  const libres = useRegistro(useShallow((s) => (s.r && !juntar ? mesasLibres(s.r, cuenta) : NINGUNA)));
  const abierta = useAbierta(cuenta, cerrar);
  const [otra, setOtra] = useState<string | null>(null);
  const [queda, setQueda] = useState<string | null>(null);
  const [mesaId, setMesaId] = useState<string | null>(null);
  const [nombreMesa, setNombreMesa] = useState('');
  const [autorizando, setAutorizando] = useState<Autorizando | null>(null);
  if (!abierta) return null;
  const otraCuenta = otras.find((c) => c.id === otra);
  const mesaElegida = libres.find((m) => m.id === mesaId);
  const listoJuntar = !!otraCuenta && (queda === cuenta.id || queda === otraCuenta.id);
  const listoMover = !!mesaElegida || nombreMesa.trim() !== '';

  const pedirJuntar = () => {
    const v = vigente(cuenta.id);
    if (!v || !otraCuenta) return;
    // The account that does not keep its name is the one merged away.
    const [origen, destino] = queda === cuenta.id ? [otraCuenta.id, cuenta.id] : [cuenta.id, otraCuenta.id];
    const o = lista(v.r, 'cuentas').find((c) => c.id === origen);
    if (o) setAutorizando({ accion: 'juntar', origen, destino, llevaDescuento: unionLlevaDescuento(v.r, o) });
  };
  const pedirMover = () =>
    setAutorizando({
      accion: 'transferir',
      destino: mesaElegida ? { mesaId: mesaElegida.id } : { nombre: nombreMesa.trim() },
    });
  const hacer = (a: Autorizando, por: string) => {
    if (a.accion === 'juntar')
      avisar(acciones.juntarCuentas(a.origen, a.destino, por) ? 'Cuentas juntadas' : YA_NO_ABIERTA);
    else {
      acciones.moverCuentaDeMesa(cuenta.id, a.destino, por);
      avisar('Cuenta movida de mesa');
    }
  };

  return (
    <>
      <Modal
        abierto
        cerrar={cerrar}
        titulo={`Juntar / mover · «${cuenta.nombre}»`}
        pie={
          modo === 'juntar' ? (
            <button type="button" className="btn-p" disabled={!listoJuntar} onClick={pedirJuntar}>
              Juntar cuentas
            </button>
          ) : (
            <button type="button" className="btn-p" disabled={!listoMover} onClick={pedirMover}>
              Mover de mesa
            </button>
          )
        }
      >
        <div className="fila-chips" role="group" aria-label="Modo">
          <button
            type="button"
            className={`chip${modo === 'juntar' ? ` ${css.chipActivo}` : ''}`}
            aria-pressed={modo === 'juntar'}
            onClick={() => setModo('juntar')}
          >
            🔗 Juntar con otra cuenta
          </button>
          <button
            type="button"
            className={`chip${modo === 'mover' ? ` ${css.chipActivo}` : ''}`}
            aria-pressed={modo === 'mover'}
            onClick={() => setModo('mover')}
          >
            ➡ Mover a otra mesa
          </button>
        </div>
        {modo === 'juntar' ? (
          <>
            <h3 className="etiqueta">¿Con cuál cuenta?</h3>
            {otras.length === 0 ? (
              <p className="nota">No hay otra cuenta abierta</p>
            ) : (
              <div className={css.pilaDestinos} role="group" aria-label="¿Con cuál cuenta?">
                {otras.map((c, i) => (
                  <button
                    key={c.id}
                    type="button"
                    className={`chip${otra === c.id ? ` ${css.chipActivo}` : ''}`}
                    aria-pressed={otra === c.id}
                    onClick={() => {
                      setOtra(c.id);
                      setQueda(null);
                    }}
                  >
                    {`Mesa ${nombreDeMesa(mesas, c.mesaId)} · ${c.nombre} · ${formatoDinero(totales[i] ?? 0)}`}
                  </button>
                ))}
              </div>
            )}
            {otraCuenta && (
              <>
                <h3 className="etiqueta">¿A nombre de cuál se queda todo?</h3>
                <div className="fila-chips" role="group" aria-label="¿A nombre de cuál se queda todo?">
                  {[cuenta, otraCuenta].map((c) => (
                    <button
                      key={c.id}
                      type="button"
                      className={`chip${queda === c.id ? ` ${css.chipActivo}` : ''}`}
                      aria-pressed={queda === c.id}
                      onClick={() => setQueda(c.id)}
                    >
                      {`«${textoDe(c.nombre)}»`}
                    </button>
                  ))}
                </div>
              </>
            )}
          </>
        ) : (
          <>
            {libres.length > 0 && (
              <>
                <h3 className="etiqueta">¿A qué mesa? (mesas libres del local)</h3>
                <div className="fila-chips" role="group" aria-label="¿A qué mesa? (mesas libres del local)">
                  {libres.map((m) => (
                    <button
                      key={m.id}
                      type="button"
                      className={`chip${mesaId === m.id ? ` ${css.chipActivo}` : ''}`}
                      aria-pressed={mesaId === m.id}
                      onClick={() => {
                        setMesaId(m.id);
                        setNombreMesa('');
                      }}
                    >
                      {`🪑 ${m.nombre}`}
                    </button>
                  ))}
                </div>
              </>
            )}
            <Campo etiqueta="…o escribe el nombre de una mesa nueva">
              <input
                className="campo"
                placeholder="Ej. Terraza 3"
                value={nombreMesa}
                onChange={(e) => {
                  setNombreMesa(e.target.value);
                  setMesaId(null);
                }}
              />
            </Campo>
            <p className="nota">
              La cuenta se va tal cual, con todo y su historial. Si escribes una mesa que no existe, se crea como mesa
              temporal.
            </p>
          </>
        )}
      </Modal>
      {autorizando && (
        <PedirAutorizacion
          accion={autorizando.accion}
          titulo={autorizando.accion === 'juntar' ? 'Juntar cuentas' : 'Mover de mesa'}
          llevaDescuento={autorizando.accion === 'juntar' && autorizando.llevaDescuento}
          cerrar={() => setAutorizando(null)}
          alPasar={(por) => {
            setAutorizando(null);
            hacer(autorizando, por);
            cerrar();
          }}
        />
      )}
    </>
  );
}
