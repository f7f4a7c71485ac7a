// The four floor screens inside a React Profiler: an "ops" event about a row a screen does not show
// commits nothing of it; one about a row it shows redraws it with the new text.
import 'fake-indexeddb/auto';
import { act, render, screen } from '@testing-library/react';
import { Profiler } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { PantallaEstacion } from '../../src/cocina/PantallaEstacion';
import { PantallaCuenta } from '../../src/pedidos/PantallaCuenta';
import { PantallaSelector } from '../../src/pedidos/PantallaSelector';
import { PantallaComedor } from '../../src/piso/PantallaComedor';
import type { Estacion } from '../../src/registro/tipos';
import { aplicarOps, type Operacion } from '../../src/sincro/ops';
import { useRegistro, useSesion, type Pantalla } from '../../src/sincro/registro';
import { cuenta, linea, pedido, registroVacio, turno } from '../soporte';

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

function poner(): void {
  useRegistro.setState({
    r: registroVacio({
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

const casos: {
  nombre: string;
  pantalla: Pantalla;
  montar: () => JSX.Element;
  ajena: () => Operacion[];
  propia: () => Operacion[];
  muestra: string;
}[] = [
  {
    nombre: 'comedor: una línea de la cuenta pagada de otra mesa / una línea de una mesa abierta',
    pantalla: { n: 'comedor' },
    montar: () => <PantallaComedor />,
    ajena: () => lineaNueva('c3', 'Agua'),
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

function aplicarEvento(ops: Operacion[]): void {
  const r = useRegistro.getState().r!;
  act(() => useRegistro.setState({ r: { ...aplicarOps(r, ops), rev: r.rev + 1 } }));
}

afterEach(() => {
  act(() => useRegistro.setState({ r: null }));
});

describe('suscripciones de las pantallas del piso', () => {
  it.each(casos)('$nombre', ({ pantalla, montar, ajena, propia, muestra }) => {
    poner();
    useSesion.setState({
      pantalla,
      empleado: { id: 'e-ana', nombre: 'Ana', zonas: ['comedor'], activo: true },
      zonaActiva: 'comedor',
      carrito: [],
    });
    let commits = 0;
    render(
      <Profiler id="pantalla" onRender={() => commits++}>
        {montar()}
      </Profiler>,
    );
    expect(commits).toBeGreaterThan(0);
    expect(screen.queryByText(muestra, { exact: false })).toBeNull();

    commits = 0;
    aplicarEvento(ajena());
    expect(commits).toBe(0);

    aplicarEvento(propia());
    expect(commits).toBeGreaterThan(0);
    expect(screen.getAllByText(muestra, { exact: false }).length).toBeGreaterThan(0);
  });
});
