// Order capture driven as a waiter would, on a demo register: the options dialog's gate, the cart's
// rows, the exit question, and a send with its safeguards.
import 'fake-indexeddb/auto';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { PantallaSelector } from '../../src/pedidos/PantallaSelector';
import type { Documento, Estacion, Registro } from '../../src/registro/tipos';
import { useConexion, useRegistro, useSesion } from '../../src/sincro/registro';
import { cuenta, linea, registroVacio, turno } from '../soporte';

const est = (id: string, nombre: string, icono: string): Estacion => ({
  id,
  nombre,
  icono,
  color: '',
  kdsActiva: true,
  impresoraActiva: false,
  activa: true,
});
const productos: Documento[] = [
  {
    id: 'p-tacos',
    nombre: 'Tacos',
    clave: 'T1',
    precio: 90,
    tipo: 'unico',
    estacionId: 'est-cocina',
    categoriaId: 'cat-comida',
    opciones: [{ id: 'g1', nombre: 'Salsa', opciones: [{ nombre: 'Verde', precio: 0 }], max: 1, obligatorio: true }],
  },
  {
    id: 'p-ref',
    nombre: 'Refresco',
    clave: 'R1',
    precio: 30,
    tipo: 'unico',
    estacionId: 'est-barra',
    categoriaId: 'cat-bebidas',
  },
  {
    id: 'p-papas',
    nombre: 'Papas',
    clave: 'P1',
    precio: 40,
    tipo: 'unico',
    estacionId: 'est-cocina',
    categoriaId: 'cat-comida',
  },
  { id: 'p-viejo', nombre: 'Pozole', precio: 80, activo: false, categoriaId: 'cat-comida' },
  {
    id: 'p-combo',
    nombre: 'Combo',
    precio: 150,
    tipo: 'compuesto',
    categoriaId: 'cat-comida',
    grupos: [
      { id: 'g-comida', nombre: 'Comida', cantidad: 1, elegibles: [{ productoId: 'p-papas', extra: 0 }] },
      { id: 'g-bebida', nombre: 'Bebida', cantidad: 1, elegibles: [{ productoId: 'p-ref', extra: 0 }] },
    ],
  },
];

function poner(cambios: Partial<Registro> = {}, ajustes: Record<string, unknown> = {}): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: { id: 'unico', ...ajustes },
      turno: turno(),
      empleados: [{ id: 'e-beto', nombre: 'Beto', zonas: ['comedor'], activo: true }],
      estaciones: [est('est-cocina', 'Cocina', '🍳'), est('est-barra', 'Barra', '🍹')],
      categorias: [
        { id: 'cat-comida', nombre: 'Comida', padreId: '' },
        { id: 'cat-bebidas', nombre: 'Bebidas', padreId: '' },
      ],
      productos,
      mesas: [{ id: 'mesa-a', nombre: 'Mesa 4', orden: 1, abiertaPor: 'Ana' }],
      cuentas: [cuenta('c1', { nombre: 'Luis' })],
      ...cambios,
    }),
    modo: 'demo',
  });
}

const r = () => useRegistro.getState().r!;
const carrito = () => useSesion.getState().carrito;
const aviso = async (texto: string) => waitFor(() => expect(screen.getByRole('status').textContent).toBe(texto));
const tarjeta = (nombre: string) => screen.getByRole('button', { name: new RegExp(`^${nombre}`) });

function montar() {
  return render(
    <>
      <PantallaSelector />
      <ContenedorAvisos />
    </>,
  );
}

beforeEach(() => {
  localStorage.clear();
  useSesion.setState({
    pantalla: { n: 'selector', mesaId: 'mesa-a', cuentaId: 'c1' },
    empleado: { id: 'e-beto', nombre: 'Beto' },
    carrito: [],
  });
});

describe('catálogo y diálogo de opciones', () => {
  it('busca por clave sin categorías y oculta lo inactivo', () => {
    poner();
    montar();
    expect(screen.getByRole('group', { name: 'Categorías' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: /^Pozole/ })).toBeNull();
    fireEvent.change(screen.getByRole('searchbox', { name: 'Buscar' }), { target: { value: 'r1' } });
    expect(screen.queryByRole('group', { name: 'Categorías' })).toBeNull();
    expect(screen.getAllByRole('button', { name: /\$/ }).map((b) => b.textContent)).toEqual([
      expect.stringContaining('Refresco'),
    ]);
    fireEvent.change(screen.getByRole('searchbox', { name: 'Buscar' }), { target: { value: 'zzz' } });
    expect(screen.getByText('Nada con ese nombre o clave')).toBeTruthy();
  });

  it('no deja agregar sin lo obligatorio ni con el compuesto a medias', async () => {
    poner();
    montar();
    fireEvent.click(tarjeta('Tacos'));
    const agregar = screen.getByRole('button', { name: 'Agregar al carrito · $90.00' }) as HTMLButtonElement;
    expect(agregar.disabled).toBe(true);
    expect(screen.getByText('Falta elegir lo obligatorio (por ejemplo, la salsa)')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Verde' }));
    expect(agregar.disabled).toBe(false);
    fireEvent.click(agregar);
    await aviso('Tacos agregado');

    fireEvent.click(tarjeta('Combo'));
    fireEvent.click(screen.getByRole('button', { name: 'Agregar Papas' }));
    expect(screen.getByText('Completa las opciones para continuar')).toBeTruthy();
    expect((screen.getByRole('button', { name: /^Agregar al carrito/ }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Agregar Refresco' }));
    fireEvent.click(screen.getByRole('button', { name: 'Agregar al carrito · $150.00' }));
    expect(carrito()).toHaveLength(2);
  });
});

describe('carrito', () => {
  it('suma, quita y pregunta antes de salir con productos', async () => {
    poner();
    montar();
    fireEvent.click(tarjeta('Refresco'));
    fireEvent.click(tarjeta('Refresco'));
    await aviso('Refresco · ya van 2');
    expect(screen.getByText('2 artículos · $60.00')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Carrito' }));
    const d = within(screen.getByRole('dialog', { name: 'Carrito · Luis' }));
    expect(d.getByText('2× Refresco')).toBeTruthy();
    expect(d.getByText('$30.00 c/u')).toBeTruthy();
    fireEvent.click(d.getByRole('button', { name: 'Quitar uno' }));
    fireEvent.click(d.getByRole('button', { name: 'Agregar uno más' }));
    fireEvent.click(d.getByRole('button', { name: 'Quitar uno' }));
    fireEvent.click(d.getByRole('button', { name: 'Quitar del carrito' }));
    expect(d.getByText('El carrito está vacío')).toBeTruthy();
    fireEvent.click(d.getByRole('button', { name: 'Cerrar' }));

    fireEvent.click(tarjeta('Papas'));
    fireEvent.click(screen.getByRole('button', { name: 'Regresar' }));
    const salir = within(screen.getByRole('dialog', { name: '¿Salir del selector?' }));
    fireEvent.click(salir.getByRole('button', { name: 'Sí, salir y cancelar' }));
    expect(carrito()).toEqual([]);
    expect(useSesion.getState().pantalla).toEqual({ n: 'mesa', mesaId: 'mesa-a' });
  });
});

describe('enviar', () => {
  it('un compuesto en dos estaciones: una línea, dos comandas, el carrito vacío y la cuenta abierta', async () => {
    poner();
    montar();
    fireEvent.click(tarjeta('Combo'));
    fireEvent.click(screen.getByRole('button', { name: 'Agregar Papas' }));
    fireEvent.click(screen.getByRole('button', { name: 'Agregar Refresco' }));
    fireEvent.click(screen.getByRole('button', { name: /^Agregar al carrito/ }));
    fireEvent.click(screen.getByRole('button', { name: '📨 ENVIAR PEDIDO' }));
    await waitFor(() =>
      expect(useSesion.getState().pantalla).toEqual({ n: 'cuenta', mesaId: 'mesa-a', cuentaId: 'c1' }),
    );
    expect(r().lineas.map((l) => [l.nombreProducto, l.capturadoPor])).toEqual([['Combo', 'Beto']]);
    expect(
      r()
        .pedidos.map((p) => p.estacionId)
        .sort(),
    ).toEqual(['est-barra', 'est-cocina']);
    expect(carrito()).toEqual([]);
    await aviso('📨 Pedido enviado a sus estaciones');
  });

  it('sin conexión el aviso dice que el pedido quedó en este aparato, no que llegó', async () => {
    poner();
    useConexion.setState({ enLinea: false });
    try {
      montar();
      fireEvent.click(tarjeta('Papas'));
      fireEvent.click(screen.getByRole('button', { name: '📨 ENVIAR PEDIDO' }));
      await aviso('📨 Pedido guardado en este aparato: llega a sus estaciones al volver la conexión');
      expect(r().lineas).toHaveLength(1);
    } finally {
      useConexion.setState({ enLinea: true });
    }
  });

  it('"tomar": Cancelar no envía y vuelve a preguntar; tomar la mesa envía sin encargado', async () => {
    poner({}, { candados: { duenoDeMesa: { activo: true, modo: 'tomar' } } });
    montar();
    fireEvent.click(tarjeta('Papas'));
    fireEvent.click(screen.getByRole('button', { name: '📨 ENVIAR PEDIDO' }));
    const pregunta = () => within(screen.getByRole('dialog', { name: 'Esta mesa la atiende otra persona' }));
    expect(pregunta().getByText(/La mesa Mesa 4 la abrió Ana/)).toBeTruthy();
    fireEvent.click(pregunta().getByRole('button', { name: 'Cancelar' }));
    expect(r().lineas).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: '📨 ENVIAR PEDIDO' }));
    fireEvent.click(pregunta().getByRole('button', { name: 'Tomar la mesa y enviar' }));
    await waitFor(() => expect(r().lineas).toHaveLength(1));
    expect(r().mesas[0]!.abiertaPor).toBe('Beto');
    expect(r().eventos.some((e) => e.tipo === 'captura-ajena')).toBe(false);
  });

  it('"registrar" envía con el encargado; un repetido se revisa o se envía', async () => {
    const reciente = linea('c1', 'Papas', 40, {
      productoId: 'p-papas',
      capturadoPor: 'Ana',
      hora: new Date(Date.now() - 30_000).toISOString(),
    });
    poner({ lineas: [reciente] }, { candados: { duenoDeMesa: { activo: true } } });
    montar();
    fireEvent.click(tarjeta('Papas'));
    fireEvent.click(screen.getByRole('button', { name: '📨 ENVIAR PEDIDO' }));
    const d = () => within(screen.getByRole('dialog', { name: '⚠️ ¿Pedido repetido?' }));
    expect(d().getByText('Ana agregó 1× Papas (Luis) hace menos de un minuto')).toBeTruthy();
    fireEvent.click(d().getByRole('button', { name: 'Revisar' }));
    expect(r().lineas).toHaveLength(1);
    expect(carrito()).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: '📨 ENVIAR PEDIDO' }));
    fireEvent.click(d().getByRole('button', { name: 'Sí, es un pedido nuevo' }));
    await waitFor(() => expect(r().lineas).toHaveLength(2));
    expect(r().eventos.find((e) => e.tipo === 'captura-ajena')?.texto).toBe('Beto capturó en la mesa que atiende Ana');
  });

  it('una cuenta ya cobrada: el aviso y el carrito se queda', async () => {
    poner();
    montar();
    fireEvent.click(tarjeta('Papas'));
    useRegistro.setState({ r: { ...r(), cuentas: [cuenta('c1', { nombre: 'Luis', estatus: 'pagada' })] } });
    fireEvent.click(screen.getByRole('button', { name: '📨 ENVIAR PEDIDO' }));
    await aviso('Esa cuenta ya no está abierta: el producto no se agregó.');
    expect(carrito()).toHaveLength(1);
    expect(useSesion.getState().pantalla.n).toBe('selector');
  });
});
