// Administración's screens and dialogs inside a React Profiler: an "ops" event about a table one does
// not show commits nothing of it; one about a row it shows redraws it with the new text.
import 'fake-indexeddb/auto';
import { act, cleanup, screen } from '@testing-library/react';
import { afterEach, describe, it } from 'vitest';
import { ExportarDatos } from '../../src/ajustes/ExportarDatos';
import { ConfigFuncion } from '../../src/ajustes/PantallaAdminFunciones';
import { PantallaAdminNegocio } from '../../src/ajustes/PantallaAdminNegocio';
import { PantallaAdminApariencia } from '../../src/apariencia/PantallaAdminApariencia';
import { AdminCatalogo } from '../../src/catalogo/AdminCatalogo';
import { AdminPromos } from '../../src/catalogo/AdminPromos';
import { DialogoCategorias } from '../../src/catalogo/DialogoCategorias';
import { EditorProducto } from '../../src/catalogo/EditorProducto';
import { AdminTiempos } from '../../src/cocina/AdminTiempos';
import { PantallaAdminFacturacion } from '../../src/facturacion/PantallaAdminFacturacion';
import { facturacionDeFabrica } from '../../src/facturacion/modelo';
import { EditorInsumo } from '../../src/inventario/AdminInventario';
import { RespaldoRestaurar } from '../../src/respaldo/RespaldoRestaurar';
import type { Documento, Estacion, Registro } from '../../src/registro/tipos';
import type { Operacion } from '../../src/sincro/ops';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { cuenta, linea, pedido, registroVacio, turno } from '../soporte';
import { sondear } from './perfil';

const est = (id: string, nombre: string): Estacion => ({
  id,
  nombre,
  icono: '🍳',
  color: '',
  kdsActiva: true,
  impresoraActiva: false,
  activa: true,
});

const FACTURACION = {
  ...facturacionDeFabrica(),
  activa: true,
  activaDesde: '2025-01-01',
  csdCargado: true,
  emisor: { rfc: 'ABCD010203AB1', nombre: 'LA FONDA', regimen: '612', cp: '06000' },
  servicio: { url: 'https://pac.example', token: 't' },
};

const papas: Documento = { id: 'i-papas', nombre: 'Papas', unidadNombre: 'kg', existencia: 5, propio: true };

function poner(): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: {
        id: 'unico',
        operacion: { cuentasPorMesaMax: 3, metodosPago: ['Efectivo'] },
        funciones: { inventarioGeneral: true },
        facturacion: FACTURACION,
      },
      estaciones: [est('est-cocina', 'Cocina')],
      categorias: [{ id: 'cat-bebidas', nombre: 'Bebidas', padreId: null }],
      productos: [{ id: 'p-agua', nombre: 'Agua fresca', precio: 30, categoriaId: 'cat-bebidas', tipo: 'unico' }],
      insumos: [papas],
      secciones: [{ id: 's-salon', nombre: 'Salón', piso: 1 }],
      turno: turno(),
      mesas: [{ id: 'mesa-a', nombre: '4', orden: 1, guardada: true, abiertaPor: 'Ana' }],
      cuentas: [
        cuenta('c1', { nombre: 'Luis', mesaId: 'mesa-a' }),
        cuenta('c2', { nombre: 'Rosa', mesaId: 'mesa-a', orden: 2 }),
      ],
      lineas: [linea('c1', 'Tacos', 90), linea('c2', 'Horchata', 35)],
      pedidos: [
        pedido({ id: 'k1', cuentaId: 'c1', productoNombre: 'Tacos', estacionId: 'est-cocina', estado: 'entregado' }),
      ],
    }),
    modo: 'demo',
  });
}

const fila = <T extends { id: string }>(tabla: string, datos: T): Operacion[] => [
  { tabla, tipo: 'upsert', filas: [{ id: datos.id, datos }] } as Operacion,
];
const actual = (tabla: keyof Registro, id: string) =>
  (useRegistro.getState().r![tabla] as Documento[]).find((x) => x.id === id)!;
// Same length, so a screen that shows the register's size in KB cannot tell either.
const renombrarCuenta = () => fila('cuentas', { ...actual('cuentas', 'c1'), nombre: 'Lalo' });
const lineaNueva = () => fila('lineas', linea('c2', 'Agua', 50));
const delPiso = () => [...renombrarCuenta(), ...lineaNueva()];

interface Caso {
  nombre: string;
  montar: () => JSX.Element;
  ajena: () => Operacion[];
  propia: () => Operacion[];
  /** A text, or a control's name, the event about a shown row brings in. */
  muestra: string;
}

const nada = () => undefined;

const casos: Caso[] = [
  {
    nombre: 'exportar: las mesas y las cuentas / un corte del mes (su cuenta de filas)',
    montar: () => <ExportarDatos />,
    ajena: delPiso,
    propia: () =>
      fila('cortes', { id: 'k-hoy', fecha: `${new Date().toLocaleDateString('en-CA')}T12:00:00`, tickets: [] }),
    muestra: 'Cortes: 1',
  },
  {
    nombre: 'funciones (cargos por área): el piso / un área nueva',
    montar: () => <ConfigFuncion k="cargosPorArea" />,
    ajena: delPiso,
    propia: () => fila('secciones', { id: 's-terraza', nombre: 'Terraza', piso: 1 }),
    muestra: 'Terraza',
  },
  {
    nombre: 'negocio: el piso / una estación nueva (su candado)',
    montar: () => <PantallaAdminNegocio />,
    // Not a line: the backup card inside shows the register's size.
    ajena: () => [...renombrarCuenta(), ...fila('pedidos', { ...actual('pedidos', 'k1'), productoNombre: 'Tacas' })],
    propia: () => fila('estaciones', est('est-barra', 'Barra')),
    muestra: '🍳 Barra',
  },
  {
    nombre: 'apariencia (pantalla inicial): el piso / una estación nueva (su acceso)',
    montar: () => <PantallaAdminApariencia />,
    ajena: delPiso,
    propia: () => fila('estaciones', est('est-barra', 'Barra')),
    muestra: 'Nombre de «Barra»',
  },
  {
    nombre: 'catálogo: el piso / un producto nuevo',
    montar: () => <AdminCatalogo />,
    ajena: delPiso,
    propia: () => fila('productos', { id: 'p-horchata', nombre: 'Horchata grande', precio: 40, tipo: 'unico' }),
    muestra: 'Horchata grande',
  },
  {
    nombre: 'promociones: el piso y el catálogo de categorías / una promo nueva',
    montar: () => <AdminPromos />,
    ajena: () => [...delPiso(), ...fila('categorias', { id: 'cat-postres', nombre: 'Postres', padreId: null })],
    propia: () =>
      fila('promos', { id: 'pr-1', nombre: '2 aguas por $50', precio: 50, activa: true, requisitos: [], dias: [] }),
    muestra: '2 aguas por $50',
  },
  {
    nombre: 'categorías: el piso y un producto / una categoría nueva',
    montar: () => <DialogoCategorias cerrar={nada} />,
    ajena: () => [...delPiso(), ...fila('productos', { ...actual('productos', 'p-agua'), precio: 35 })],
    propia: () => fila('categorias', { id: 'cat-postres', nombre: 'Postres', padreId: null }),
    muestra: 'Postres',
  },
  {
    nombre: 'editor de producto: el piso / una categoría nueva (en su lista)',
    montar: () => <EditorProducto inicial={null} cerrar={nada} />,
    ajena: delPiso,
    propia: () => fila('categorias', { id: 'cat-postres', nombre: 'Postres', padreId: null }),
    muestra: 'Postres',
  },
  {
    nombre: 'tiempos: las mesas y las cuentas / un platillo que entra a preparación',
    montar: () => <AdminTiempos />,
    ajena: delPiso,
    propia: () => fila('pedidos', pedido({ id: 'k2', productoNombre: 'Pozole', estacionId: 'est-cocina' })),
    muestra: 'en preparación ahora',
  },
  {
    nombre: 'facturación: un pedido y el personal / una cuenta pagada (su ticket)',
    montar: () => <PantallaAdminFacturacion />,
    ajena: () => [
      ...fila('pedidos', { ...actual('pedidos', 'k1'), productoNombre: 'Tacas' }),
      ...fila('empleados', { id: 'e-beto', nombre: 'Beto', zonas: ['comedor'], activo: true }),
    ],
    propia: () =>
      fila('cuentas', {
        ...actual('cuentas', 'c2'),
        estatus: 'pagada',
        folio: 9,
        pagos: [{ metodo: 'Efectivo', monto: 35 }],
      }),
    muestra: '000009',
  },
  {
    nombre: 'editor de insumo: el piso / una compra del insumo (su último precio)',
    montar: () => <EditorInsumo inicial={papas} nuevo={false} cerrar={nada} />,
    ajena: delPiso,
    propia: () =>
      fila('compras', {
        id: 'co-1',
        fecha: '2025-03-01',
        renglones: [{ insumoId: 'i-papas', cantidad: 2, precioUnitario: 28 }],
      }),
    muestra: 'Última compra',
  },
  {
    nombre: 'respaldo: una cuenta renombrada (mismo largo) / el respaldo de hoy',
    montar: () => <RespaldoRestaurar />,
    ajena: renombrarCuenta,
    propia: () => fila('ajustes', { ...useRegistro.getState().r!.ajustes, ultimoRespaldo: new Date().toISOString() }),
    muestra: 'Respaldo descargado hoy',
  },
];

// The page's text as read (a count split over spans reads whole), or a control's name.
const hay = (texto: string) =>
  (document.body.textContent ?? '').includes(texto) || screen.queryAllByLabelText(texto, { exact: false }).length > 0;

afterEach(() => {
  // Unmounted first: the editors assume a register while they are open.
  cleanup();
  act(() => useRegistro.setState({ r: null }));
});

describe('suscripciones de Administración', () => {
  it.each(casos)('$nombre', ({ montar, ajena, propia, muestra }) => {
    poner();
    useSesion.setState({
      pantalla: { n: 'admin' },
      empleado: { id: 'e-dueno', nombre: 'Dueño', zonas: [], activo: true, esDueno: true },
      zonaActiva: 'admin',
      carrito: [],
    });
    sondear({ montar, ajena, propia, muestra, seVe: hay });
  });
});
