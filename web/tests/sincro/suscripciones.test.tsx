// The four floor screens, the dialogs opened from an account and the driver's list inside a React
// Profiler: an "ops" event about a row one does not show commits nothing of it; one about a row it
// shows redraws it with the new text.
import 'fake-indexeddb/auto';
import { act } from '@testing-library/react';
import { afterEach, describe, it } from 'vitest';
import { PedirAutorizacion } from '../../src/acceso/PedirAutorizacion';
import { PantallaEntregas } from '../../src/cocina/PantallaEntregas';
import { DialogoTicket } from '../../src/impresion/DialogoTicket';
import { PantallaEstacion } from '../../src/cocina/PantallaEstacion';
import { DialogoCobro } from '../../src/pedidos/DialogoCobro';
import { DialogoCancelar, DialogoDescuento } from '../../src/pedidos/DialogosCuenta';
import { DialogoDividir, DialogoJuntarMover } from '../../src/pedidos/DialogosMover';
import { PantallaCuenta } from '../../src/pedidos/PantallaCuenta';
import { PantallaSelector } from '../../src/pedidos/PantallaSelector';
import { ElegirCuentaAbierta } from '../../src/piso/ElegirCuentaAbierta';
import { PantallaComedor } from '../../src/piso/PantallaComedor';
import { PantallaMesa } from '../../src/piso/PantallaMesa';
import { VentasTurno } from '../../src/piso/VentasTurno';
import type { Cuenta, Estacion, Registro } from '../../src/registro/tipos';
import type { Operacion } from '../../src/sincro/ops';
import { useRegistro, useSesion, type Pantalla } from '../../src/sincro/registro';
import { cuenta, linea, pedido, registroVacio, turno } from '../soporte';
import { sondear, type Sonda } from './perfil';

const est = (id: string, nombre: string): Estacion => ({
  id,
  nombre,
  icono: '🍳',
  color: '',
  kdsActiva: true,
  impresoraActiva: false,
  activa: true,
});

const tacos = linea('c1', 'Tacos', 90);
const cocina = pedido({ id: 'k-cocina', cuentaId: 'c1', productoNombre: 'Tacos', estacionId: 'est-cocina' });
const barra = pedido({ id: 'k-barra', cuentaId: 'c2', productoNombre: 'Horchata', estacionId: 'est-barra' });

function poner(cambiar: (r: Registro) => Registro = (r) => r): void {
  useRegistro.setState({
    r: cambiar(
      registroVacio({
        ajustes: { id: 'unico', operacion: { cuentasPorMesaMax: 3, metodosPago: ['Efectivo'] } },
        estaciones: [est('est-cocina', 'Cocina'), est('est-barra', 'Barra')],
        turno: turno(),
        mesas: [
          { id: 'mesa-a', nombre: '4', orden: 1, guardada: true, abiertaPor: 'Ana' },
          { id: 'mesa-b', nombre: '5', orden: 2, guardada: true, abiertaPor: 'Ana' },
          { id: 'mesa-c', nombre: '6', orden: 3, guardada: true, abiertaPor: null },
        ],
        cuentas: [
          cuenta('c1', { nombre: 'Luis', mesaId: 'mesa-a' }),
          cuenta('c2', { nombre: 'Rosa', mesaId: 'mesa-b', orden: 2 }),
          cuenta('c3', { nombre: 'Paco', mesaId: 'mesa-c', orden: 3, estatus: 'pagada' }),
        ],
        lineas: [tacos, linea('c2', 'Horchata', 35)],
        pedidos: [cocina, barra],
      }),
    ),
    modo: 'demo',
  });
}

const fila = <T extends { id: string }>(tabla: string, datos: T): Operacion[] => [
  { tabla, tipo: 'upsert', filas: [{ id: datos.id, datos }] } as Operacion,
];
const lineaNueva = (cuentaId: string, nombre: string) => fila('lineas', linea(cuentaId, nombre, 50));
const renombrar = (id: string, nombre: string) => {
  const c = useRegistro.getState().r!.cuentas.find((x) => x.id === id)!;
  return fila('cuentas', { ...c, nombre });
};

interface Caso extends Sonda {
  nombre: string;
  pantalla: Pantalla;
  /** Changes to the register before mounting. */
  cambiar?: (r: Registro) => Registro;
}

const casos: Caso[] = [
  {
    nombre: 'comedor: una línea de la cuenta pagada de otra mesa / una línea de una mesa abierta',
    pantalla: { n: 'comedor' },
    montar: () => <PantallaComedor />,
    ajena: () => lineaNueva('c3', 'Agua'),
    propia: () => lineaNueva('c1', 'Sopa'),
    muestra: '$140.00',
  },
  {
    nombre: 'mesa: una línea de otra mesa / una línea de una cuenta de la mesa (su total)',
    pantalla: { n: 'mesa', mesaId: 'mesa-a' },
    montar: () => <PantallaMesa />,
    // Not a ticket: the ready-orders button on this screen counts every station's.
    ajena: () => [...lineaNueva('c2', 'Agua'), ...renombrar('c3', 'Pablo')],
    propia: () => lineaNueva('c1', 'Sopa'),
    muestra: '$140.00',
  },
  {
    nombre: 'estación: un pedido de la barra / un pedido de la cocina',
    pantalla: { n: 'estacion', estacionId: 'est-cocina' },
    montar: () => <PantallaEstacion />,
    ajena: () => fila('pedidos', { ...barra, estado: 'listo' }),
    propia: () => fila('pedidos', pedido({ id: 'k-nuevo', productoNombre: 'Pozole', estacionId: 'est-cocina' })),
    muestra: 'Pozole',
  },
  {
    nombre: 'captura: la cuenta de otra mesa / la cuenta que se captura',
    pantalla: { n: 'selector', mesaId: 'mesa-a', cuentaId: 'c1' },
    montar: () => <PantallaSelector />,
    ajena: () => [...renombrar('c2', 'Rosi'), ...lineaNueva('c2', 'Agua')],
    propia: () => renombrar('c1', 'Luisito'),
    muestra: 'Luisito',
  },
  {
    nombre: 'cuenta: la cuenta de otra mesa / una línea de la cuenta',
    pantalla: { n: 'cuenta', mesaId: 'mesa-a', cuentaId: 'c1' },
    montar: () => <PantallaCuenta />,
    // Not another account's ticket: the ready-orders button on this screen counts every station's.
    ajena: () => [...renombrar('c2', 'Rosi'), ...lineaNueva('c2', 'Agua')],
    propia: () => lineaNueva('c1', 'Sopa'),
    muestra: 'Sopa',
  },
];

const enCuenta: Pantalla = { n: 'cuenta', mesaId: 'mesa-a', cuentaId: 'c1' };
const luis = (): Cuenta => useRegistro.getState().r!.cuentas.find((c) => c.id === 'c1')!;
const nada = () => undefined;
const persona = (id: string, nombre: string) => ({ id, nombre, zonas: ['comedor'], activo: true });

const dialogos: Caso[] = [
  {
    nombre: 'cancelar: una línea de otra cuenta / una línea de la cuenta',
    pantalla: enCuenta,
    montar: () => <DialogoCancelar cuenta={luis()} cerrar={nada} />,
    ajena: () => lineaNueva('c2', 'Agua'),
    propia: () => lineaNueva('c1', 'Sopa'),
    muestra: 'Sopa',
  },
  {
    nombre: 'descuento a productos: una línea de otra cuenta / una línea de la cuenta',
    pantalla: enCuenta,
    montar: () => <DialogoDescuento cuenta={luis()} cerrar={nada} />,
    abrir: ['A productos específicos'],
    ajena: () => lineaNueva('c2', 'Agua'),
    propia: () => lineaNueva('c1', 'Sopa'),
    muestra: 'Sopa',
  },
  {
    nombre: 'dividir: una línea de otra cuenta / el nombre de otra cuenta abierta',
    pantalla: enCuenta,
    montar: () => <DialogoDividir cuenta={luis()} cerrar={nada} />,
    ajena: () => lineaNueva('c2', 'Agua'),
    propia: () => renombrar('c2', 'Rosi'),
    muestra: 'Rosi',
  },
  {
    nombre: 'juntar: la cuenta pagada y un pedido / una línea de otra cuenta abierta (su total)',
    pantalla: enCuenta,
    montar: () => <DialogoJuntarMover cuenta={luis()} cerrar={nada} />,
    ajena: () => [...renombrar('c3', 'Pablo'), ...fila('pedidos', { ...barra, estado: 'listo' })],
    propia: () => lineaNueva('c2', 'Agua'),
    muestra: '$85.00',
  },
  {
    nombre: 'mover: una línea de otra cuenta / una mesa libre nueva',
    pantalla: enCuenta,
    montar: () => <DialogoJuntarMover cuenta={luis()} cerrar={nada} />,
    abrir: ['➡ Mover a otra mesa'],
    ajena: () => lineaNueva('c2', 'Agua'),
    propia: () => fila('mesas', { id: 'mesa-t', nombre: 'Terraza', orden: 4, guardada: true, abiertaPor: null }),
    muestra: 'Terraza',
  },
  {
    nombre: 'elegir cuenta: la cuenta pagada y un pedido / una línea de una cuenta abierta (su total)',
    pantalla: { n: 'comedor' },
    montar: () => <ElegirCuentaAbierta titulo="Imprimir" cerrar={nada} alElegir={nada} />,
    ajena: () => [...renombrar('c3', 'Pablo'), ...fila('pedidos', { ...barra, estado: 'listo' })],
    propia: () => lineaNueva('c2', 'Agua'),
    muestra: '$85.00',
  },
  {
    nombre: 'cobro: una línea de otra cuenta / una línea de la cuenta (el total)',
    pantalla: enCuenta,
    montar: () => <DialogoCobro cuenta={luis()} cerrar={nada} alTerminar={nada} />,
    ajena: () => lineaNueva('c2', 'Agua'),
    propia: () => lineaNueva('c1', 'Sopa'),
    muestra: '$140.00',
  },
  {
    nombre: 'ventas del turno: un pedido y una línea de la cuenta pagada / una línea de una cuenta abierta',
    pantalla: { n: 'comedor' },
    montar: () => <VentasTurno />,
    ajena: () => [...fila('pedidos', { ...barra, estado: 'listo' }), ...lineaNueva('c3', 'Agua')],
    propia: () => lineaNueva('c1', 'Sopa'),
    muestra: '$140.00',
  },
  {
    nombre: 'ticket: una línea de otra cuenta / una línea de la cuenta',
    pantalla: enCuenta,
    montar: () => <DialogoTicket cuenta={luis()} cerrar={nada} />,
    ajena: () => lineaNueva('c2', 'Agua'),
    propia: () => lineaNueva('c1', 'Sopa'),
    muestra: 'Sopa',
  },
  {
    nombre: 'autorización (¿quién lo hace?): una línea / una persona nueva con acceso al comedor',
    pantalla: enCuenta,
    cambiar: (r) => ({
      ...r,
      ajustes: { ...r.ajustes, capturaMesero: { activo: true } },
      empleados: [persona('e-ana', 'Ana')],
    }),
    montar: () => <PedirAutorizacion accion="cancelar" titulo="Cancelar" alPasar={nada} cerrar={nada} />,
    ajena: () => lineaNueva('c1', 'Sopa'),
    propia: () => fila('empleados', persona('e-beto', 'Beto')),
    muestra: 'Beto',
  },
  {
    nombre: 'entregas: una línea de otra cuenta / una línea del domicilio (su cobro)',
    pantalla: { n: 'entregas' },
    cambiar: (r) => ({
      ...r,
      cuentas: [
        ...r.cuentas,
        cuenta('c9', { tipo: 'domicilio', domicilio: { nombre: 'Doña Mari', direccion: 'Juárez 5' }, orden: 4 }),
      ],
    }),
    montar: () => <PantallaEntregas />,
    ajena: () => lineaNueva('c2', 'Agua'),
    propia: () => lineaNueva('c9', 'Pozole'),
    muestra: 'cobrar $50.00',
  },
];

afterEach(() => {
  act(() => useRegistro.setState({ r: null }));
});

function probar(c: Caso): void {
  poner(c.cambiar);
  useSesion.setState({
    pantalla: c.pantalla,
    empleado: { id: 'e-ana', nombre: 'Ana', zonas: ['comedor'], activo: true },
    zonaActiva: 'comedor',
    carrito: [],
  });
  sondear(c);
}

describe('suscripciones de las pantallas del piso', () => {
  it.each(casos)('$nombre', probar);
});

describe('suscripciones de los diálogos de una cuenta y de las entregas', () => {
  it.each(dialogos)('$nombre', probar);
});
