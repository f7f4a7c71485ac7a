// Sales seeded at the hub as the owner would make them: an open account with one combo, charged in
// cash, and the shift closed with its cash cut (dated as the caller says, the hub sealing it).
import { armarCorte } from '../../src/cuentas/corte';
import { TURNO, type Caja } from './caja';
import { comoDueno, expect } from './pruebas';

const cuentaAbierta = (id: string, turnoId: string, hora: string) => ({
  id,
  mesaId: 'm-e2e',
  turnoId,
  nombre: 'Cuenta única',
  orden: 1,
  folio: null,
  estatus: 'abierta',
  pagos: [],
  propinaTarjeta: 0,
  descuentos: [],
  creadaPor: 'Dueño',
  hora,
});

/** An open account of $120 (one combo) in that shift. */
export async function abrirCuenta(caja: Caja, id: string, turnoId = TURNO): Promise<void> {
  const hora = new Date().toISOString();
  await comoDueno(caja, [
    { tabla: 'cuentas', tipo: 'upsert', filas: [{ id, datos: cuentaAbierta(id, turnoId, hora) }] },
  ]);
  const linea = `l-${id}`;
  const datos = {
    id: linea,
    cuentaId: id,
    movimiento: 1,
    productoId: 'p-combo',
    nombreProducto: 'Combo pastor',
    precio: 120,
    extras: [],
    nota: '',
    sinIngredientes: [],
    seleccion: [],
    elegidas: [],
    capturadoPor: 'Dueño',
    hora,
    descuento: null,
    cancelada: null,
  };
  await comoDueno(caja, [{ tabla: 'lineas', tipo: 'upsert', filas: [{ id: linea, datos }] }]);
}

/** That account charged in cash with that ticket folio. */
export async function cobrar(caja: Caja, id: string, folio = 1): Promise<void> {
  const c = ((await caja.registro()).cuentas as { id: string }[]).find((x) => x.id === id)!;
  await comoDueno(caja, [
    {
      tabla: 'cuentas',
      tipo: 'upsert',
      filas: [{ id, datos: { ...c, estatus: 'pagada', folio, pagos: [{ metodo: 'Efectivo', monto: 120 }] } }],
    },
  ]);
}

/** A new shift opened by the owner after the last one closed. */
export async function abrirTurno(caja: Caja, id: string): Promise<void> {
  const turno = {
    id,
    horaApertura: new Date().toISOString(),
    cajaInicial: 500,
    ordenSiguiente: 1,
    ordenRapidoSiguiente: 1,
  };
  await comoDueno(caja, [{ tabla: 'turnos', tipo: 'upsert', filas: [{ id, datos: turno }] }]);
}

/** One paid account of $120 in cash in the open shift, then the shift closed as the owner closes it;
 * `fecha` dates the cut (the hub takes any date up to its now). */
export async function cerrarConVenta(
  caja: Caja,
  o: { cuenta?: string; folio?: number; turno?: string; fecha?: string } = {},
): Promise<string> {
  const cuenta = o.cuenta ?? 'c-e2e';
  await abrirCuenta(caja, cuenta, o.turno);
  await cobrar(caja, cuenta, o.folio);
  const corte = armarCorte((await caja.registro()) as never, 'Dueño');
  if (o.fecha) corte.fecha = o.fecha;
  const dueno = await caja.entrar(caja.dueno, 'admin');
  const r = await caja.pedir('POST', '/api/cerrar-turno', { corte, de: 'e2e' }, dueno.sesion);
  expect(r.status, JSON.stringify(r.json)).toBe(200);
  return corte.id;
}
