// The connection banner's order of precedence and the queue viewer's stuck entries and discard.
import 'fake-indexeddb/auto';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { BarraConexion } from '../../src/marco/BarraConexion';
import { ColaPendiente } from '../../src/marco/ColaPendiente';
import { abrirBase, CLAVE_COLA, type Entrada } from '../../src/sincro/almacen';
import {
  cerrarPestana,
  colaDeLaPestana,
  iniciarCon,
  useConexion,
  useEstadoCaja,
  useRegistro,
  type Transporte,
} from '../../src/sincro/registro';
import { formatoDinero, formatoHora } from '../../src/comun/formatos';
import { cuenta, linea, registroVacio } from '../soporte';

const enCalma = {
  enLinea: true,
  pendientes: 0,
  enviando: false,
  recuperando: false,
  almacenFallaCola: false,
  almacenFallaCopia: false,
  almacenFalla: false,
};

describe('BarraConexion', () => {
  afterEach(() => {
    useConexion.setState(enCalma);
    useEstadoCaja.setState({ pendientesCaja: 0, nubeEnLinea: true });
  });

  it.each([
    ['todo en calma: nada', {}, {}, 'lan', null],
    [
      'solo la copia local falló',
      { almacenFallaCopia: true, almacenFalla: true },
      {},
      'lan',
      '⚠ Este aparato no pudo guardar su copia local (espacio lleno o bloqueado). Sigue funcionando con la caja principal, pero no podría trabajar sin conexión.',
    ],
    [
      'la caja sin internet gana a la falla de almacén',
      { almacenFalla: true },
      { nubeEnLinea: false, pendientesCaja: 2 },
      'caja',
      '☁️ La caja principal no tiene internet · 2 cambios esperando subir a la nube',
    ],
    [
      'sin caja gana a todo lo demás',
      { enLinea: false, almacenFalla: true },
      { nubeEnLinea: false },
      'lan',
      '📴 Sin conexión con la caja principal · guardando en este aparato',
    ],
    [
      'sin caja y un cambio en espera',
      { enLinea: false, pendientes: 1 },
      {},
      'lan',
      '📴 Sin conexión con la caja principal · guardando en este aparato · 1 cambio en espera ver qué',
    ],
    ['en la nube sin internet', { enLinea: false }, {}, 'nube', '📴 Sin internet · guardando en este aparato'],
    [
      'de vuelta, enviando',
      { pendientes: 3, enviando: true },
      { nubeEnLinea: false },
      'lan',
      '📤 Conexión de vuelta · enviando 3 cambios… ver qué',
    ],
  ] as const)('%s', (_caso, conexion, caja, modo, texto) => {
    useConexion.setState(conexion);
    useEstadoCaja.setState(caja);
    const { container } = render(<BarraConexion modo={modo} />);
    expect(container.textContent || null).toBe(texto);
  });

  it('sin caja la barra es roja y abre la lista de lo que espera', () => {
    useConexion.setState({ enLinea: false, pendientes: 2 });
    render(<BarraConexion modo="lan" />);
    const barra = screen.getByRole('button', { name: /Sin conexión con la caja principal/ });
    expect(barra.className).toContain('barra-roja');
    fireEvent.click(barra);
    expect(screen.getByRole('dialog', { name: '📴 Capturado sin internet' })).toBeTruthy();
  });
});

/** Three captured lines: one plain, one cancelled, one in a promotion on an account the register lacks. */
function entradaDeLineas(): Entrada {
  const filas = [
    linea('c-1', 'Tacos al pastor', 95, { movimiento: 2, capturadoPor: 'Ana', hora: '2025-03-01T22:05:00.000Z' }),
    linea('c-1', 'Agua de jamaica', 30, {
      movimiento: 2,
      capturadoPor: 'Ana',
      hora: '2025-03-01T22:05:00.000Z',
      cancelada: { por: 'Ana', hora: 'h', alInventario: false },
    }),
    linea('c-x', 'Cubeta', 250, {
      movimiento: 3,
      capturadoPor: 'Beto',
      hora: '2025-03-01T22:10:00.000Z',
      promoGrupo: 'pg-1',
      promoNombre: 'Cubeta 5x4',
    }),
  ];
  return {
    ...entrada('c', 'lineas', null),
    ops: [{ tabla: 'lineas', tipo: 'upsert', filas: filas.map((l) => ({ id: l.id, datos: l })) }],
  };
}

function entrada(idLote: string, tabla: string, error: string | null): Entrada {
  return {
    idLote,
    ops: [{ tabla, tipo: 'upsert', filas: [{ id: `${idLote}-f`, datos: { id: `${idLote}-f` } }] }],
    de: 'otro-aparato:pestana',
    zona: 'comedor',
    sesion: '',
    permiso: '',
    creada: 1,
    enviada: false,
    intentos: 5,
    error,
  };
}

describe('ColaPendiente', () => {
  beforeEach(async () => {
    // Another tab's queue, in the shared storage: one stuck entry behind one that waits.
    const db = await abrirBase();
    await new Promise((listo) => {
      const tx = db.transaction('kv', 'readwrite');
      tx.objectStore('kv').put(
        {
          entradas: [
            entrada('b', 'mesas', null),
            entrada('a', 'cuentas', 'Cuenta cerrada en la caja'),
            entradaDeLineas(),
          ],
          fallas: 5,
          enCamino: null,
        },
        CLAVE_COLA,
      );
      tx.oncomplete = listo;
    });
    const sinRed: Transporte = {
      modo: 'caja',
      haySesion: async () => false,
      cargar: async () => registroVacio(),
      sembrar: async () => {},
      enviar: async () => ({ estado: 'red' }),
      suscribir: () => {},
      ping: async () => false,
    };
    await iniciarCon('lan', sinRed);
  });
  afterEach(() => {
    cerrarPestana();
    localStorage.clear();
  });

  it('muestra las atoradas primero con su tabla y su error, y descartar quita solo esa', async () => {
    render(<ColaPendiente cerrar={() => {}} />);
    const atoradas = await screen.findByRole('list', { name: 'Cambios atorados' }, { timeout: 10_000 });
    const filas = within(atoradas).getAllByRole('listitem');
    expect(filas.map((f) => f.textContent)).toEqual([
      '⛔ Cuentas (aperturas, cobros, cambios) · Cuenta cerrada en la caja' + 'Descartar',
    ]);
    expect(screen.getByText('Mesas del comedor')).toBeTruthy();

    fireEvent.click(within(filas[0]!).getByRole('button', { name: 'Descartar' }));
    const dialogo = screen.getByRole('dialog', { name: '¿Descartar este cambio?' });
    expect(within(dialogo).getByText('Se borra de este aparato y nunca llegará a la caja.')).toBeTruthy();
    fireEvent.click(within(dialogo).getByRole('button', { name: 'Cancelar' }));
    expect((await colaDeLaPestana()!.colaActual()).map((e) => e.idLote)).toEqual(['b', 'a', 'c']);

    fireEvent.click(screen.getByRole('button', { name: 'Descartar' }));
    fireEvent.click(screen.getByRole('button', { name: 'Sí, descartar' }));
    await waitFor(() => expect(screen.queryByRole('list', { name: 'Cambios atorados' })).toBeNull(), {
      timeout: 10_000,
    });
    expect((await colaDeLaPestana()!.colaActual()).map((e) => e.idLote)).toEqual(['b', 'c']);
    expect(screen.getByText('Mesas del comedor')).toBeTruthy();
  });

  it('cada producto capturado con su mesa, cuenta, movimiento, quién y hora; la promoción en negritas', async () => {
    useRegistro.setState({
      r: registroVacio({
        mesas: [{ id: 'mesa-a', nombre: 'Terraza 2' } as never],
        cuentas: [cuenta('c-1', { nombre: 'Cuenta única' })],
      }),
    });
    render(<ColaPendiente cerrar={() => {}} />);
    const titulo = await screen.findByText('🍽️ Productos capturados · 3', {}, { timeout: 10_000 });
    const filas = [...titulo.parentElement!.querySelectorAll('.fila-cola')].map((f) => f.textContent);
    const hora = (iso: string) => formatoHora(iso);
    expect(filas).toEqual([
      `🍽️Tacos al pastorMesa Terraza 2 · Cuenta única · mov. #2 · Ana · ${hora('2025-03-01T22:05:00.000Z')}${formatoDinero(95)}`,
      `🚫Agua de jamaica · canceladoMesa Terraza 2 · Cuenta única · mov. #2 · Ana · ${hora('2025-03-01T22:05:00.000Z')}${formatoDinero(30)}`,
      `🅿CubetaMesa — ·  · mov. #3 · Beto · ${hora('2025-03-01T22:10:00.000Z')} · 🅿$ Cubeta 5x4${formatoDinero(250)}`,
    ]);
    expect(screen.getByText('🅿$ Cubeta 5x4').tagName).toBe('B');
    // Lines are listed, not counted again among the other changes.
    expect(screen.queryByText('lineas')).toBeNull();
  });
});
