// The administration's shift, staff, supplier and customer screens inside a React Profiler: an "ops" event
// about a table one does not show commits nothing of it; one about a row it shows redraws it with the new text.
import 'fake-indexeddb/auto';
import { act, cleanup } from '@testing-library/react';
import { afterEach, describe, it } from 'vitest';
import type { Empleado } from '../../src/personal/acciones';
import { DialogoHoras } from '../../src/personal/DialogoHoras';
import { DialogoVariasMesas, EditorMesa } from '../../src/personal/DialogosMesa';
import { PantallaAdminComedor } from '../../src/personal/PantallaAdminComedor';
import { EditorEmpleado, PantallaAdminPersonal } from '../../src/personal/PantallaAdminPersonal';
import { ListaCompras } from '../../src/proveedores/AdminProveedores';
import { EditorCompra } from '../../src/proveedores/EditorCompra';
import { HistorialPrecios } from '../../src/proveedores/HistorialPrecios';
import { ListaOrdenesCompra } from '../../src/proveedores/ListaOrdenesCompra';
import { ListaProveedores } from '../../src/proveedores/ListaProveedores';
import type { CorteGuardado } from '../../src/turno/cierre';
import { EditorCliente } from '../../src/turno/clientes/EditorCliente';
import { nuevoCliente } from '../../src/turno/clientes/modelo';
import { PantallaReservaciones } from '../../src/turno/clientes/PantallaReservaciones';
import { PestanaClientes } from '../../src/turno/clientes/PestanaClientes';
import { DialogoCierre } from '../../src/turno/DialogoCierre';
import { PantallaAdminCortes } from '../../src/turno/PantallaAdminCortes';
import { PestanaGastos } from '../../src/turno/PestanaGastos';
import { PestanaResumen } from '../../src/turno/PestanaResumen';
import { PestanaTurnoCaja } from '../../src/turno/PestanaTurnoCaja';
import { VerCorte } from '../../src/turno/VerCorte';
import { fechaLocal } from '../../src/piso/checador';
import type { Documento, Registro } from '../../src/registro/tipos';
import type { Operacion } from '../../src/sincro/ops';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { corteGuardado, cuenta, linea, pedido, registroVacio, turno } from '../soporte';
import { sondear, type Sonda } from './perfil';

const ana: Empleado = { id: 'e-ana', nombre: 'Ana', codigo: '', zonas: ['admin'], activo: true };
const pepe = { id: 'prov-1', nombre: 'Don Pepe', activo: true };
const corte = corteGuardado() as unknown as CorteGuardado;
const nada = () => undefined;

function poner(): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: {
        id: 'unico',
        operacion: { metodosPago: ['Efectivo'] },
        negocio: { nombreComercial: 'Fonda Lupe' },
        ultimoRespaldo: new Date().toISOString(),
      },
      turno: turno(),
      empleados: [ana],
      estaciones: [
        {
          id: 'est-cocina',
          nombre: 'Cocina',
          icono: '🍳',
          color: '',
          kdsActiva: true,
          impresoraActiva: false,
          activa: true,
        },
      ],
      mesas: [{ id: 'mesa-a', nombre: '4', orden: 1, guardada: true, abiertaPor: 'Ana' }],
      cuentas: [cuenta('c1', { nombre: 'Luis' })],
      lineas: [linea('c1', 'Tacos', 90)],
      pedidos: [pedido({ id: 'k-1', cuentaId: 'c1', productoNombre: 'Tacos', estacionId: 'est-cocina' })],
      insumos: [{ id: 'ins-1', nombre: 'Tomate', unidadNombre: 'kg' }],
      proveedores: [pepe],
      compras: [
        {
          id: 'comp-1',
          proveedorId: 'prov-1',
          fecha: '2025-03-01',
          total: 40,
          renglones: [{ insumoId: 'ins-1', cantidad: 2, precioUnitario: 20 }],
        },
      ],
      ordenesCompra: [{ id: 'oc-1', folio: 1, proveedorId: 'prov-1', estado: 'borrador', renglones: [] }],
      clientes: [],
      reservaciones: [],
      cortes: [corte as unknown as Registro['cortes'][number]],
    } as Partial<Registro>),
    modo: 'demo',
  });
}

const fila = (tabla: string, datos: Documento): Operacion[] => [
  { tabla, tipo: 'upsert', filas: [{ id: String(datos.id), datos }] } as Operacion,
];
/** A line and a ticket moving at a station: the floor's traffic, shown by none of these screens. */
const venta = (): Operacion[] => [
  ...fila('lineas', linea('c1', 'Agua', 25)),
  ...fila('pedidos', pedido({ id: 'k-1', cuentaId: 'c1', productoNombre: 'Tacos', estado: 'listo' })),
];
const ajustes = (cambio: Record<string, unknown>): Operacion[] => {
  const a = useRegistro.getState().r!.ajustes;
  return fila('ajustes', { ...a, ...cambio, id: 'unico' });
};
const proveedor = (nombre: string) => fila('proveedores', { ...pepe, nombre });

interface Caso extends Sonda {
  nombre: string;
}

const casos: Caso[] = [
  {
    nombre: 'personal: una venta / una persona nueva',
    montar: () => <PantallaAdminPersonal />,
    ajena: venta,
    propia: () => fila('empleados', { id: 'e-beto', nombre: 'Beto', zonas: ['comedor'], activo: true }),
    muestra: 'Beto',
  },
  {
    nombre: 'editor de empleado: una venta / una estación nueva entre sus zonas',
    montar: () => <EditorEmpleado inicial={null} cerrar={nada} />,
    ajena: venta,
    propia: () => fila('estaciones', { id: 'est-barra', nombre: 'Parrilla', icono: '🔥', activa: true }),
    muestra: 'Parrilla',
  },
  {
    nombre: 'horas: una venta / el nombre del negocio en la hoja',
    montar: () => <DialogoHoras empleado={ana} cerrar={nada} />,
    ajena: venta,
    propia: () => ajustes({ negocio: { nombreComercial: 'Tacos Rosy' } }),
    muestra: 'Tacos Rosy',
  },
  {
    nombre: 'editor de mesa: una venta / una zona nueva',
    montar: () => <EditorMesa mesa={{ id: 'mesa-n', nombre: '', orden: 0 }} cerrar={nada} alColocarEnMapa={nada} />,
    ajena: venta,
    propia: () => fila('secciones', { id: 'sec-t', nombre: 'Terraza', orden: 1 }),
    muestra: 'Terraza',
  },
  {
    nombre: 'varias mesas: una venta / una mesa que ya existe deja una menos',
    montar: () => <DialogoVariasMesas cerrar={nada} />,
    ajena: venta,
    propia: () => fila('mesas', { id: 'mesa-3', nombre: 'Mesa 3', orden: 2, guardada: true, abiertaPor: null }),
    muestra: 'Agregar 9',
  },
  {
    nombre: 'comedor: una línea y un pedido / una mesa nueva',
    montar: () => <PantallaAdminComedor />,
    ajena: venta,
    propia: () => fila('mesas', { id: 'mesa-t', nombre: 'Jardín 9', orden: 2, guardada: true, abiertaPor: null }),
    muestra: 'Jardín 9',
  },
  {
    nombre: 'compras: una venta / una compra nueva',
    montar: () => <ListaCompras />,
    ajena: venta,
    propia: () =>
      fila('compras', {
        id: 'comp-2',
        proveedorId: 'prov-1',
        folio: 'F-77',
        fecha: '2025-03-02',
        total: 9,
        renglones: [],
      }),
    muestra: 'folio F-77',
  },
  {
    nombre: 'editor de compra: una venta / un proveedor nuevo',
    montar: () => <EditorCompra inicial={{}} cerrar={nada} />,
    ajena: venta,
    propia: () => fila('proveedores', { id: 'prov-2', nombre: 'Carnicería Toro', activo: true }),
    muestra: 'Carnicería Toro',
  },
  {
    nombre: 'historial de precios: una venta / el proveedor que lo da más barato',
    montar: () => <HistorialPrecios />,
    ajena: venta,
    propia: () => proveedor('Don Pepito'),
    muestra: 'Don Pepito',
  },
  {
    nombre: 'órdenes de compra: una venta / el proveedor de la orden',
    montar: () => <ListaOrdenesCompra />,
    ajena: venta,
    propia: () => proveedor('Don Pepito'),
    muestra: 'Don Pepito',
  },
  {
    nombre: 'proveedores: una venta / el nombre de un proveedor',
    montar: () => <ListaProveedores />,
    ajena: venta,
    propia: () => proveedor('Don Pepito'),
    muestra: 'Don Pepito',
  },
  {
    nombre: 'cierre: una venta / un método de pago nuevo que contar',
    montar: () => <DialogoCierre previo={corte} cerrar={nada} alConfirmar={nada} />,
    ajena: venta,
    propia: () => ajustes({ operacion: { metodosPago: ['Efectivo', 'Vales'] } }),
    muestra: 'Vales',
  },
  {
    nombre: 'cortes: una venta / un corte nuevo',
    montar: () => <PantallaAdminCortes />,
    ajena: venta,
    propia: () => fila('cortes', corteGuardado({ id: 'k2', fecha: '2025-03-03T03:30:00.000Z', ventaTotal: 777 })),
    muestra: '$777.00',
  },
  {
    nombre: 'ver corte: una venta / el nombre del negocio en su encabezado',
    montar: () => <VerCorte corte={corte} cerrar={nada} />,
    ajena: venta,
    propia: () => ajustes({ negocio: { nombreComercial: 'Tacos Rosy' } }),
    muestra: 'Tacos Rosy',
  },
  {
    nombre: 'gastos: una venta / un gasto del turno',
    montar: () => <PestanaGastos />,
    ajena: venta,
    propia: () =>
      fila('gastos', {
        id: 'g-1',
        turnoId: 't1',
        concepto: 'Garrafón',
        monto: 30,
        metodo: 'Efectivo',
        hora: new Date().toISOString(),
      }),
    muestra: 'Garrafón',
  },
  {
    nombre: 'resumen: una checada y una compra / quién abrió el turno',
    montar: () => <PestanaResumen />,
    // Not a line: the shift's sales inside the tab redraw for every line of an open account.
    ajena: () => [
      ...fila('checadas', { id: 'ch-1', empleadoId: 'e-ana', tipo: 'entrada', hora: new Date().toISOString() }),
      ...fila('compras', { id: 'comp-2', proveedorId: 'prov-1', fecha: '2025-03-02', total: 9, renglones: [] }),
    ],
    propia: () => fila('turnos', turno({ abiertoPor: 'Lupita' })),
    muestra: 'abrió Lupita',
  },
  {
    nombre: 'turno y caja: un pedido en la estación y una checada / una línea de una cuenta abierta (su total)',
    montar: () => <PestanaTurnoCaja />,
    ajena: () => [
      ...fila('pedidos', pedido({ id: 'k-1', cuentaId: 'c1', productoNombre: 'Tacos', estado: 'listo' })),
      ...fila('checadas', { id: 'ch-1', empleadoId: 'e-ana', tipo: 'entrada', hora: new Date().toISOString() }),
    ],
    propia: () => fila('lineas', linea('c1', 'Sopa', 50)),
    muestra: '$140.00',
  },
  {
    nombre: 'editor de cliente: una venta / el cliente que se edita queda guardado',
    montar: () => <EditorCliente inicial={nuevoCliente({ id: 'cli-1', nombre: 'Marta Ruiz' })} cerrar={nada} />,
    ajena: venta,
    propia: () => fila('clientes', { id: 'cli-1', nombre: 'Marta Ruiz', telefono: '', correo: '' }),
    muestra: '🧑 Marta Ruiz',
  },
  {
    nombre: 'reservaciones: una venta / una reservación de hoy',
    montar: () => <PantallaReservaciones />,
    ajena: venta,
    propia: () =>
      fila('reservaciones', {
        id: 'res-1',
        nombre: 'Familia Soto',
        fecha: fechaLocal(new Date().toISOString()),
        hora: '20:00',
        personas: 4,
        estado: 'confirmada',
      }),
    muestra: 'Familia Soto',
  },
  {
    nombre: 'clientes: una venta / un cliente nuevo',
    montar: () => <PestanaClientes />,
    ajena: venta,
    propia: () => fila('clientes', { id: 'cli-2', nombre: 'Óscar Peña', telefono: '', correo: '' }),
    muestra: 'Óscar Peña',
  },
];

afterEach(() => {
  // Unmounted first: the purchase editor, like its dialog's owner, never stands without a register.
  cleanup();
  act(() => useRegistro.setState({ r: null }));
});

describe('suscripciones del turno, el personal, los proveedores y los clientes', () => {
  it.each(casos)('$nombre', (c) => {
    poner();
    useSesion.setState({ empleado: ana, zonaActiva: 'admin' });
    sondear(c);
  });
});
