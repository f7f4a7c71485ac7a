// The demo register: a small sports bar with a menu, two stations, three tables and one automatic
// promotion, so every screen has something to show without a back end.
import { hashSecreto } from '../comun/cripto';
import { ajustesDeFabrica } from './ajustes';
import { FABRICA } from './fabrica';
import type { Documento, Estacion, Mesa, Promo, Registro } from './tipos';

/** Candidate staff codes; the first four that are not a factory code are used. */
const CODIGOS_CANDIDATOS = ['5821', '6093', '7314', '8652', '9470', '3186'];

export function codigosDemo(): string[] {
  const fabrica = new Set([FABRICA.codigoDueno, FABRICA.codigoAutorizacion, FABRICA.codigoPanelVentas]);
  return CODIGOS_CANDIDATOS.filter((c) => !fabrica.has(c)).slice(0, 4);
}

interface DatosProducto {
  id: string;
  nombre: string;
  precio: number;
  categoriaId: string;
  estacionId: string | null;
  tipo?: 'unico' | 'compuesto';
  ingredientes?: string[];
  extras?: { nombre: string; precio: number }[];
  opciones?: unknown[];
  componentes?: { productoId: string; cantidad: number }[];
  grupos?: unknown[];
  descuenta?: { id: string; cantidad: number }[];
}

function producto(d: DatosProducto): Documento {
  const p: Documento = {
    id: d.id,
    nombre: d.nombre,
    clave: d.nombre.slice(0, 4).toUpperCase(),
    descripcion: '',
    precio: d.precio,
    categoriaId: d.categoriaId,
    tipo: d.tipo ?? 'unico',
    estacionId: d.estacionId,
    activo: true,
    fotoUrl: null,
    fotoVisible: true,
    ingredientes: d.ingredientes ?? [],
    extras: d.extras ?? [],
    opciones: d.opciones ?? [],
    componentes: d.componentes ?? [],
    grupos: d.grupos ?? [],
    consumo: { deId: null, cantidad: 1 },
  };
  if (d.descuenta) p.descuenta = d.descuenta;
  return p;
}

const CLARA = 'p-clara-355';
const OSCURA = 'p-oscura-355';
const CAGUAMA = 'p-caguama-clara';
const MICHELADA = 'p-michelada';
const HAMBURGUESA = 'p-hamburguesa';
const ALITAS = 'p-alitas';
const BONELESS = 'p-boneless';
const PAPAS = 'p-papas';

function productos(): Documento[] {
  const cervezas = [
    { productoId: CLARA, extra: 0 },
    { productoId: OSCURA, extra: 0 },
  ];
  return [
    producto({
      id: CLARA,
      nombre: 'Cerveza Alba Clara 355 ml',
      precio: 35,
      categoriaId: 'cat-botella',
      estacionId: 'est-barra',
    }),
    producto({
      id: OSCURA,
      nombre: 'Cerveza Sierra Oscura 355 ml',
      precio: 35,
      categoriaId: 'cat-botella',
      estacionId: 'est-barra',
    }),
    producto({
      id: CAGUAMA,
      nombre: 'Caguama Alba Clara',
      precio: 85,
      categoriaId: 'cat-botella',
      estacionId: 'est-barra',
      extras: [{ nombre: 'Vaso michelado', precio: 15 }],
    }),
    producto({
      id: MICHELADA,
      nombre: 'Michelada',
      precio: 65,
      categoriaId: 'cat-preparadas',
      estacionId: 'est-barra',
      ingredientes: ['sal en el borde', 'salsas', 'limón'],
      extras: [{ nombre: 'Escarchado extra', precio: 5 }],
    }),
    producto({
      id: HAMBURGUESA,
      nombre: 'Hamburguesa al carbón',
      precio: 95,
      categoriaId: 'cat-comida',
      estacionId: 'est-cocina',
      ingredientes: ['mayonesa', 'cebolla', 'jitomate', 'lechuga', 'queso amarillo'],
      extras: [
        { nombre: 'Tocino', precio: 15 },
        { nombre: 'Queso extra', precio: 10 },
      ],
      descuenta: [
        { id: HAMBURGUESA, cantidad: 1 },
        { id: 'ins-pan', cantidad: 1 },
        { id: 'ins-carne', cantidad: 1 },
      ],
    }),
    producto({
      id: ALITAS,
      nombre: 'Alitas (orden 12 pzas)',
      precio: 130,
      categoriaId: 'cat-comida',
      estacionId: 'est-cocina',
      ingredientes: ['aderezo ranch', 'apio'],
      opciones: [
        {
          id: 'ge-salsa-alitas',
          nombre: 'Salsa (hasta 2)',
          max: 2,
          obligatorio: true,
          opciones: [
            { nombre: 'BBQ', precio: 0 },
            { nombre: 'Buffalo', precio: 0 },
            { nombre: 'Mango Habanero', precio: 0 },
          ],
        },
      ],
      extras: [{ nombre: 'Aderezo extra', precio: 17 }],
    }),
    producto({
      id: BONELESS,
      nombre: 'Boneless (orden)',
      precio: 120,
      categoriaId: 'cat-comida',
      estacionId: 'est-cocina',
      ingredientes: ['aderezo ranch'],
    }),
    producto({
      id: PAPAS,
      nombre: 'Papas a la francesa',
      precio: 55,
      categoriaId: 'cat-comida',
      estacionId: 'est-cocina',
      ingredientes: ['cátsup', 'sal'],
    }),
    producto({
      id: 'p-cubeta-10',
      nombre: 'Cubeta de 10',
      precio: 300,
      categoriaId: 'cat-cubetas',
      estacionId: null,
      tipo: 'compuesto',
      grupos: [{ id: 'g-cubeta-cervezas', nombre: 'Elige tus 10 cervezas', cantidad: 10, elegibles: cervezas }],
    }),
    producto({
      id: 'p-combo-botanero',
      nombre: 'Combo botanero',
      precio: 240,
      categoriaId: 'cat-paquetes',
      estacionId: null,
      tipo: 'compuesto',
      componentes: [
        { productoId: ALITAS, cantidad: 1 },
        { productoId: PAPAS, cantidad: 0.5 },
      ],
      grupos: [
        {
          id: 'g-combo-bebidas',
          nombre: 'Bebidas (2)',
          cantidad: 2,
          elegibles: [...cervezas, { productoId: MICHELADA, extra: 15 }],
        },
      ],
    }),
  ];
}

function insumos(prods: Documento[]): Documento[] {
  const porOrden: Record<string, { existencia: number; stockMinimo: number | null }> = {
    [ALITAS]: { existencia: 8.5, stockMinimo: 3 },
    [PAPAS]: { existencia: 4.33, stockMinimo: null },
  };
  const deProductos = prods
    .filter((p) => p.tipo === 'unico')
    .map((p) => {
      const orden = porOrden[p.id];
      return orden
        ? { id: p.id, nombre: p.nombre, modo: 'porcion', unidadNombre: 'orden', ...orden }
        : { id: p.id, nombre: p.nombre, modo: 'unidad', unidadNombre: 'pieza', existencia: 24, stockMinimo: null };
    });
  const propio = (id: string, nombre: string) => ({
    id,
    nombre,
    propio: true,
    modo: 'unidad',
    unidadNombre: 'pieza',
    existencia: 30,
    stockMinimo: 10,
  });
  return [...deProductos, propio('ins-pan', 'Pan de hamburguesa'), propio('ins-carne', 'Carne de hamburguesa')];
}

/** A station as the demo register and the seeding batch hold it. */
export function estacion(id: string, nombre: string, color: string, icono: string): Estacion {
  return { id, nombre, color, icono, kdsActiva: true, impresoraActiva: false, activa: true };
}

function mesa(id: string, nombre: string, orden: number, seccionId: string, x: number, y: number): Mesa {
  return { id, nombre, orden, seccionId, pos: { piso: 1, x, y }, tarifaTiempo: null, guardada: true, abiertaPor: null };
}

export async function registroDemo(): Promise<Registro> {
  const [c1, c2, c3, c4] = codigosDemo();
  const [ajustesBase, dueno, ana, luis, rosa, beto] = await Promise.all([
    ajustesDeFabrica('Demo Sports Bar'),
    ...[FABRICA.codigoDueno, c1, c2, c3, c4].map((c) => hashSecreto(c)),
  ]);
  const ajustes = {
    ...ajustesBase,
    rankingActivo: true,
    seccionesActivas: true,
    mapaActivo: true,
    inventarioActivo: true,
  };
  const empleado = (id: string, nombre: string, codigo: string, zonas: string[], esDueno = false): Documento => ({
    id,
    nombre,
    codigo,
    zonas,
    esDueno,
    activo: true,
  });
  const prods = productos();
  const promo: Promo = {
    id: 'promo-caguamas',
    nombre: '2 caguamas por $150',
    precio: 150,
    activa: true,
    autopromo: true,
    dias: [],
    requisitos: [{ cantidad: 2, productoIds: [CAGUAMA] }],
  };
  return {
    rev: 1,
    ajustes,
    empleados: [
      empleado('emp-dueno', 'Dueño', dueno, [], true),
      empleado('emp-ana', 'Ana', ana, ['comedor']),
      empleado('emp-luis', 'Luis', luis, ['comedor']),
      empleado('emp-rosa', 'Rosa', rosa, ['est-cocina']),
      empleado('emp-beto', 'Beto', beto, ['est-barra', 'comedor']),
    ],
    estaciones: [estacion('est-cocina', 'Cocina', '#fb923c', '🍳'), estacion('est-barra', 'Barra', '#2dd4bf', '🍺')],
    categorias: [
      { id: 'cat-cervezas', nombre: 'Cervezas', padreId: null },
      { id: 'cat-botella', nombre: 'Botella', padreId: 'cat-cervezas' },
      { id: 'cat-cubetas', nombre: 'Cubetas', padreId: 'cat-cervezas' },
      { id: 'cat-comida', nombre: 'Comida', padreId: null },
      { id: 'cat-preparadas', nombre: 'Bebidas preparadas', padreId: null },
      { id: 'cat-paquetes', nombre: 'Paquetes', padreId: null },
    ],
    productos: prods,
    insumos: insumos(prods),
    promos: [promo],
    secciones: [
      { id: 'sec-galeria', nombre: 'La galería', piso: 1 },
      { id: 'sec-salon', nombre: 'El salón', piso: 1 },
    ],
    mesas: [
      mesa('mesa-a', '1', 1, 'sec-galeria', 1, 1),
      mesa('mesa-b', '2', 2, 'sec-galeria', 3, 1),
      mesa('mesa-c', 'Terraza 1', 3, 'sec-salon', 1, 3),
    ],
    turno: null,
    cuentas: [],
    lineas: [],
    pedidos: [],
    eventos: [],
    gastos: [],
    checadas: [],
    jornadas: [],
    cortes: [],
    facturas: [],
    seccionesInventario: [],
    proveedores: [],
    compras: [],
    ordenesCompra: [],
    equivalencias: [],
    clientes: [],
    reservaciones: [],
    declaraciones: [],
  };
}
