// Who a change goes as: the session of the zone when its action started, even when the zone was left (or
// someone else came in) before the change reached the queue. The hub here takes only live sessions.
import { afterEach, describe, expect, it } from 'vitest';
import type { Documento, Registro } from '../../src/registro/tipos';
import { cuenta, linea, SESION_TERMINADA } from '../soporte';
import { cerrar, fixture, hubFalso, montar, type Pagina } from './montaje';

const ana: Documento = { id: 'e-ana', nombre: 'Ana', codigo: '', zonas: ['comedor'], activo: true };
const luis: Documento = { id: 'e-luis', nombre: 'Luis', codigo: '', zonas: ['comedor'], activo: true };

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
});

function conCuenta(): Registro {
  const r = fixture({ empleados: [ana, luis], cuentas: [cuenta('c1')], lineas: [linea('c1', 'Hamburguesa', 100)] });
  r.mesas[0]!.abiertaPor = 'Ana';
  return r;
}

/** The page in front of a hub that issued `s-ana` and `s-luis`; Ana in the dining room. */
async function anaEnComedor(r = conCuenta()) {
  const hub = hubFalso(r);
  hub.sesiones = new Set(['s-ana', 's-luis']);
  p = await montar(r, hub);
  p.sesiones.guardarSesion('comedor', 'e-ana', 's-ana', Date.now() + 3_600_000);
  p.store.entrar(ana, 'comedor');
  return { hub, p };
}

/** Entries the hub took, as [tables, session], without the log. */
const tomadas = (hub: ReturnType<typeof hubFalso>) =>
  hub.recibidas
    .map((e) => [e.ops.map((o) => o.tabla).filter((t) => t !== 'bitacora'), e.sesion] as const)
    .filter(([t]) => t.length);

describe('el autor se toma cuando la acción empieza', () => {
  const saliendo: [string, (p: Pagina) => void][] = [
    ['sale del comedor', (p) => void p.store.salir()],
    [
      'sale y entra Luis en el mismo aparato',
      (p) => {
        void p.store.salir();
        p.sesiones.guardarSesion('comedor', 'e-luis', 's-luis', Date.now() + 3_600_000);
        p.store.entrar(luis, 'comedor');
      },
    ],
  ];

  it.each(saliendo)(
    'el cobro y su folio (dos entradas) van con la sesión de Ana aunque %s antes de que se escriba el folio',
    async (_caso, irse) => {
      const { hub, p } = await anaEnComedor();
      expect(p.acciones.pagarCuenta('c1', [{ metodo: 'Efectivo', monto: 100 }], 0, 'Ana')).toBe(true);
      irse(p);
      await p.listo();
      expect(tomadas(hub)).toEqual([
        [['mesas', 'cuentas', 'eventos'], 's-ana'],
        [['ajustes'], 's-ana'],
      ]);
      expect(hub.servidor.cuentas[0]).toMatchObject({ estatus: 'pagada', folio: 7 });
      expect(hub.servidor.ajustes.ticket).toEqual({ folioSiguiente: 8 });
      expect(p.avisos).toEqual([]);
    },
  );

  it.each(saliendo)(
    'un paso que espera a la caja (el código revisado) y %s mientras tanto: su cambio va como Ana y la caja lo toma',
    async (_caso, irse) => {
      const { hub, p } = await anaEnComedor();
      let contestar: () => void = () => {};
      const revision = new Promise<void>((ok) => (contestar = ok));
      const accion = p.store.enAccion(async (como) => {
        await revision;
        return como(() => p.acciones.abrirCuenta('mesa-a', 'Eva', 'Ana'));
      });
      irse(p);
      contestar();
      const id = await accion;
      await p.listo();
      expect(hub.servidor.cuentas.map((c) => c.id)).toEqual(['c1', id]);
      expect(tomadas(hub)).toEqual([
        [['cuentas'], 's-ana'],
        [['turnos'], 's-ana'],
      ]);
      expect(p.avisos).toEqual([]);
    },
  );

  it('sin autor (nadie ha entrado a una zona) el cambio sigue rechazado: el aviso de la caja y el registro como la caja lo tiene', async () => {
    const r = conCuenta();
    const hub = hubFalso(r);
    hub.sesiones = new Set(['s-ana']);
    p = await montar(r, hub);
    const avisos: string[] = [];
    p.store.ponerAvisadorNube((t) => avisos.push(t));
    expect(p.acciones.abrirCuenta('mesa-a', 'Eva', 'Ana')).toBeTruthy();
    await p.listo();
    expect(avisos).toEqual([`⚠ ${SESION_TERMINADA}`]);
    expect(hub.recibidas).toEqual([]);
    expect(p.r.cuentas.map((c) => c.id)).toEqual(['c1']);
    expect(await p.store.colaDeLaPestana()!.pendientes()).toBe(0);
  });
});
