// Data exports over one small register: each kind's table, the period rules, the guarded CSV cells
// beside the unguarded workbook, the file names, and the spreadsheet library's reading path kept out.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { read, utils, type CellObject } from 'xlsx';
import type { Registro } from '../../src/registro/tipos';
import {
  exportarCsv,
  exportarExcel,
  exportarRespaldo,
  filasPorTabla,
  libroExcel,
  protegerCelda,
  rangoDePeriodo,
  tablasExportacion,
  textoCsv,
  TIPOS_EXPORTACION,
} from '../../src/ajustes/exportar';
import { corteGuardado, registroVacio } from '../soporte';

const archivos = vi.hoisted(() => ({
  guardados: [] as { nombre: string; archivo: Blob }[],
  ruta: null as string | null,
}));
vi.mock('../../src/marco/archivo', () => ({
  descargarArchivo: async (nombre: string, archivo: Blob) => {
    archivos.guardados.push({ nombre, archivo });
    return archivos.ruta;
  },
}));

afterEach(() => {
  archivos.guardados = [];
  archivos.ruta = null;
  vi.useRealTimers();
});

const TODO = { desde: '2000-01-01', hasta: '2999-12-31' };
const TODOS = TIPOS_EXPORTACION.map((t) => t.id);

/** Two cuts (16:00 on 1 March local, and 23:30 local that is already 2 March in UTC), with everything around them. */
function fixture(): Registro {
  const primero = corteGuardado({ fecha: '2025-03-01T22:00:00.000Z' });
  const segundo = corteGuardado({
    id: 'k2',
    fecha: '2025-03-02T05:30:00.000Z',
    cobradoPorMetodo: [
      { metodo: 'Efectivo', monto: 10 },
      { metodo: 'Transferencia', monto: 5 },
      { metodo: 'Tarjeta', monto: 1 },
    ],
    productosVendidos: [{ nombre: 'Agua de horchata', cantidad: 3, importe: 120 }],
    tickets: [],
    declarado: null,
    diferencia: 0,
    automatico: true,
    cerradoPor: 'Corte automático',
    cobradoPorMoneda: [{ moneda: 'USD', montoMoneda: 20, enPesos: 340 }],
  });
  return registroVacio({
    cortes: [segundo, primero] as unknown as Registro['cortes'],
    declaraciones: [
      {
        id: 'd1',
        corteId: 'k2',
        fecha: '2025-03-02T16:00:00.000Z',
        por: 'Ana',
        declarado: { total: 16.5 },
        diferencia: 0.5,
      },
    ],
    gastos: [
      {
        id: 'g1',
        turnoId: 't1',
        concepto: '=HIPERVINCULO("x")',
        monto: 200,
        metodo: 'Efectivo',
        hora: '2025-03-01T18:00:00.000Z',
        fotoUrl: 'data:x',
      },
      {
        id: 'g2',
        turnoId: null as unknown as string,
        concepto: 'Gas',
        monto: 99.999,
        metodo: 'Tarjeta',
        hora: '2025-02-27T18:00:00.000Z',
        afectaCaja: false,
      },
    ],
    jornadas: [
      // Checked in on the local 1 March at 23:00 (already 2 March in UTC): it belongs to 1 March.
      {
        id: 'j1',
        nombre: 'Ana',
        fecha: '2025-03-01',
        entrada: '2025-03-02T05:00:00.000Z',
        salida: '2025-03-02T07:30:00.000Z',
        minutos: 150,
        cerradaAuto: false,
      },
    ],
    categorias: [{ id: 'cat-1', nombre: 'Bebidas' }],
    estaciones: [
      { id: 'est-barra', nombre: 'Barra', icono: '', color: '', kdsActiva: true, impresoraActiva: false, activa: true },
    ],
    productos: [
      {
        id: 'p1',
        nombre: '=1+1',
        clave: 'A1',
        precio: 40,
        tipo: 'unico',
        categoriaId: 'cat-1',
        estacionId: 'est-barra',
        activo: true,
        descripcion: '',
      },
      {
        id: 'p2',
        nombre: 'Combo',
        clave: '',
        precio: 99.5,
        tipo: 'compuesto',
        categoriaId: 'nada',
        estacionId: null,
        activo: false,
      },
    ],
    insumos: [
      {
        id: 'ins-chile',
        nombre: 'Chile',
        existencia: 3,
        unidadNombre: 'kg',
        modo: 'porcion',
        stockMinimo: 5,
        costo: 20,
        secciones: ['sinv-1'],
      },
      {
        id: 'ins-salsa',
        nombre: 'Salsa',
        existencia: -2,
        unidadNombre: 'litro',
        modo: 'porcion',
        stockMinimo: null,
        costo: 31,
        elaborado: { ingredientes: [{ id: 'ins-chile', cantidad: 1 }], rinde: 3 },
      },
    ],
    seccionesInventario: [{ id: 'sinv-1', nombre: 'Bodega', orden: 1 }],
    proveedores: [{ id: 'prov-1', nombre: 'Chiles del Norte', rfc: 'CNO010101AB1' }],
    compras: [
      {
        id: 'comp-1',
        fecha: '2025-03-01T18:00:00.000Z',
        proveedorId: 'prov-1',
        folio: 'N-7',
        total: 60,
        recibio: 'Ana',
        renglones: [{ insumoId: 'ins-chile', cantidad: 3, unidad: 'kg', precioUnitario: 20, importe: 60, factor: 1 }],
      },
      {
        id: 'comp-2',
        fecha: '2025-03-01T19:00:00.000Z',
        proveedorId: null,
        folio: 'A-1',
        total: 10,
        recibio: 'Ana',
        cancelada: { por: 'Ana' },
        xml: { uuid: 'UUID-1', rfcEmisor: 'XEX010101000', nombreEmisor: 'Emisor SA' },
        renglones: [
          { insumoId: 'nada', concepto: 'Sal de mar', cantidad: 1, unidad: 'pieza', precioUnitario: 10, importe: 10 },
        ],
      },
    ],
    facturas: [
      {
        id: 'f1',
        fecha: '2025-03-01T20:00:00.000Z',
        tipo: 'individual',
        serie: 'A',
        folio: '12',
        uuid: 'U-1',
        receptor: { rfc: 'XAXX010101000', nombre: 'PUBLICO EN GENERAL' },
        subtotal: 100,
        iva: 16,
        total: 116,
        estatus: 'vigente',
        tickets: [{ folioTicket: 12 }, { folioTicket: 13 }],
      },
    ],
  });
}

describe('tablasExportacion', () => {
  it('cada tipo sobre el registro de muestra', () => {
    const t = tablasExportacion(fixture(), TODOS, TODO);
    expect(Object.keys(t)).toEqual([
      'Cortes',
      'Ventas por producto',
      'Cuentas',
      'Gastos',
      'Compras',
      'Horas del personal',
      'Catálogo',
      'Inventario',
      'Facturas',
    ]);
    expect(t['Ventas por producto']).toEqual([
      { Producto: 'Agua de horchata', Cantidad: 4, Importe: 160 },
      { Producto: 'Tacos al pastor', Cantidad: 2, Importe: 80 },
    ]);
    expect(t.Cuentas).toEqual([
      expect.objectContaining({
        Folio: 12,
        Mesa: '5',
        Cuenta: 'Cuenta única',
        Descuentos: 0,
        Total: 120,
        Pagos: '',
        'Propina tarjeta': 15,
        Productos: '1× Combo pastor',
      }),
    ]);
    expect(t.Gastos).toEqual([
      expect.objectContaining({
        Concepto: '=HIPERVINCULO("x")',
        Monto: 200,
        Método: 'Efectivo',
        Origen: 'De la caja',
        Comprobante: 'Sí',
      }),
      expect.objectContaining({
        Concepto: 'Gas',
        Monto: 100,
        Método: 'Tarjeta',
        Origen: 'Dinero de fuera',
        Comprobante: 'No',
      }),
    ]);
    expect(
      t.Compras!.map((f) => [f.Proveedor, f.RFC, f['Folio fiscal (UUID)'], f.Insumo, f.Importe, f.Estatus]),
    ).toEqual([
      ['Chiles del Norte', 'CNO010101AB1', '', 'Chile', 60, 'Vigente'],
      ['Emisor SA', 'XEX010101000', 'UUID-1', 'Sal de mar', 10, 'Cancelada'],
    ]);
    expect(t['Horas del personal']).toEqual([
      expect.objectContaining({ Fecha: '2025-03-01', Persona: 'Ana', Horas: 2.5, 'Cerrada automáticamente': 'No' }),
    ]);
    expect(t.Catálogo).toEqual([
      {
        Producto: '=1+1',
        Clave: 'A1',
        Precio: 40,
        Tipo: 'Único',
        Categoría: 'Bebidas',
        Estación: 'Barra',
        Activo: 'Sí',
        Descripción: '',
      },
      {
        Producto: 'Combo',
        Clave: '',
        Precio: 99.5,
        Tipo: 'Compuesto',
        Categoría: '',
        Estación: '',
        Activo: 'No',
        Descripción: '',
      },
    ]);
    expect(t.Inventario).toEqual([
      {
        Insumo: 'Chile',
        Existencia: 3,
        Unidad: 'kg',
        Modo: 'porcion',
        Mínimo: 5,
        'Costo por unidad': 20,
        'Valor del inventario': 60,
        Secciones: 'Bodega',
      },
      {
        Insumo: 'Salsa',
        Existencia: -2,
        Unidad: 'litro',
        Modo: 'porcion',
        Mínimo: '',
        'Costo por unidad': 6.6667,
        'Valor del inventario': 0,
        Secciones: '',
      },
    ]);
    expect(t.Facturas).toEqual([
      expect.objectContaining({
        'Serie-Folio': 'A12',
        'Folio fiscal (UUID)': 'U-1',
        'RFC receptor': 'XAXX010101000',
        Total: 116,
        Tickets: '12, 13',
      }),
    ]);
  });

  it('"Cortes": la unión de los métodos en el orden en que aparecen, y lo declarado después solo con su renglón', () => {
    const [segundo, primero] = tablasExportacion(fixture(), ['cortes'], TODO).Cortes!;
    const cobrado = (f: Record<string, unknown>) => Object.keys(f).filter((k) => k.startsWith('Cobrado '));
    expect(cobrado(segundo!)).toEqual(['Cobrado Efectivo', 'Cobrado Transferencia', 'Cobrado Tarjeta']);
    expect(cobrado(primero!)).toEqual(cobrado(segundo!));
    expect(primero).toMatchObject({
      'Cobrado Efectivo': 50,
      'Cobrado Transferencia': 0,
      'Cobrado Tarjeta': 70,
      'Declarado total': 116.6,
      Diferencia: -3.4,
      'Corte automático': 'No',
    });
    expect(segundo).toMatchObject({
      'Declarado total': '',
      'Recibido en dólares (US$)': 20,
      'Corte automático': 'Sí',
      'Declarado después (total)': 16.5,
      'Diferencia declarada después': 0.5,
    });
    expect('Declarado después (total)' in primero!).toBe(false);
    expect(Object.keys(segundo!).slice(0, 4)).toEqual(['Fecha', 'Cerró', 'Fondo', 'Venta total']);
    expect(Object.keys(segundo!).at(-3)).toBe('Corte automático');
  });

  it.each([
    ['el 1 de marzo', { desde: '2025-03-01', hasta: '2025-03-01' }, ['Dueño'], ['Ana']],
    ['el 2 de marzo', { desde: '2025-03-02', hasta: '2025-03-02' }, ['Corte automático'], []],
    ['ambos extremos incluidos', { desde: '2025-03-01', hasta: '2025-03-02' }, ['Corte automático', 'Dueño'], ['Ana']],
    ['antes de todo', { desde: '2024-01-01', hasta: '2024-12-31' }, [], []],
  ])('rango %s: los cortes por su fecha UTC, las jornadas por la suya local', (_n, rango, cortes, personas) => {
    const t = tablasExportacion(fixture(), ['cortes', 'horas'], rango);
    expect(t.Cortes!.map((f) => f.Cerró)).toEqual(cortes);
    expect(t['Horas del personal']!.map((f) => f.Persona)).toEqual(personas);
  });

  it('un corte de las 23:30 del 1 de marzo (hora local) sale con el periodo que tiene el 2 de marzo', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2025, 2, 2, 10, 0));
    const f = tablasExportacion(fixture(), ['cortes'], rangoDePeriodo('hoy')).Cortes!;
    expect(f.map((x) => x.Cerró)).toEqual(['Corte automático']);
  });

  it('"Todo" va de 2000-01-01 a 2999-12-31; un registro sin hora nunca entra', () => {
    expect(rangoDePeriodo('todo')).toEqual(TODO);
    const r = fixture();
    r.gastos.push({ id: 'g3', concepto: 'Sin hora', monto: 1, metodo: 'Efectivo' });
    expect(tablasExportacion(r, ['gastos'], TODO).Gastos!.map((g) => g.Concepto)).toEqual([
      '=HIPERVINCULO("x")',
      'Gas',
    ]);
  });

  it('un tipo elegido sin renglones da su tabla vacía; "respaldo" no da tabla; el resumen cuenta lo mismo', () => {
    const vacio = tablasExportacion(registroVacio(), ['respaldo', 'gastos'], TODO);
    expect(vacio).toEqual({ Gastos: [] });
    const t = tablasExportacion(fixture(), TODOS, TODO);
    expect(filasPorTabla(fixture(), TODOS, TODO)).toEqual(Object.entries(t).map(([k, v]) => [k, v.length]));
  });

  it('renglones con miembros que faltan o no son listas no rompen nada', () => {
    const r = registroVacio({
      cortes: [
        { id: 'k', fecha: '2025-03-01T00:00:00.000Z', cobradoPorMetodo: 'x', tickets: [null, {}] },
      ] as unknown as Registro['cortes'],
    });
    const t = tablasExportacion(r, ['cortes', 'cuentas', 'productos'], TODO);
    expect(t.Cortes![0]).toMatchObject({ 'Venta total': 0, Fondo: 0, 'Declarado total': '' });
    expect(t.Cuentas).toHaveLength(1);
  });
});

describe('rangoDePeriodo', () => {
  const jueves = new Date(2025, 2, 6, 21, 0); // Thursday 6 March 2025, local
  it.each([
    ['hoy', '2025-03-06', '2025-03-06'],
    ['semana', '2025-03-03', '2025-03-06'],
    ['mes', '2025-03-01', '2025-03-06'],
    ['anio', '2025-01-01', '2025-03-06'],
    ['todo', '2000-01-01', '2999-12-31'],
  ])('%s', (p, desde, hasta) => expect(rangoDePeriodo(p, jueves)).toEqual({ desde, hasta }));
  it('el domingo la semana empieza el lunes anterior', () =>
    expect(rangoDePeriodo('semana', new Date(2025, 2, 9, 12)).desde).toBe('2025-03-03'));
});

describe('celdas protegidas', () => {
  it.each(['=1+1', '+52 55', '-3', '@SUMA', '\tcelda', '\rcelda'])(
    'CSV: "%s" lleva un apóstrofo; el libro lo conserva como texto',
    async (texto) => {
      expect(protegerCelda(texto)).toBe(`'${texto}`);
      const csv = textoCsv([{ Producto: texto, Precio: -3 }]);
      const linea = csv.slice(1).split('\r\n')[1]!;
      expect(linea.startsWith(/[\r"]/.test(texto) ? `"'` : `'`)).toBe(true);
      expect(linea.endsWith(',-3')).toBe(true);
      const libro = read(await libroExcel({ Catálogo: [{ Producto: texto, Precio: -3 }] }), { type: 'array' });
      const hoja = libro.Sheets['Catálogo']!;
      expect(hoja.A2).toMatchObject({ t: 's', v: texto });
      expect((hoja.A2 as CellObject).f).toBeUndefined();
      expect(hoja.B2).toMatchObject({ t: 'n', v: -3 });
    },
  );

  it.each([
    ['texto normal', 'Tacos', 'Tacos'],
    ['un número negativo sigue número', -5, -5],
    ['un guion en medio', 'a-b', 'a-b'],
  ])('%s', (_n, v, esperado) => expect(protegerCelda(v)).toBe(esperado));

  it('CSV: BOM, comillas estándar y CRLF; una tabla vacía es solo la marca', () => {
    expect(textoCsv([{ A: 'uno, dos', B: 'dijo "hola"', C: 1.5 }, { A: 'x' }])).toBe(
      '\uFEFFA,B,C\r\n"uno, dos","dijo ""hola""",1.5\r\nx,,\r\n',
    );
    expect(textoCsv([])).toBe('\uFEFF');
  });
});

describe('archivos', () => {
  it('Excel: un libro "velantro-{marca}.xlsx", una hoja por tabla, la vacía con su aviso', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2025, 2, 1, 21, 30));
    archivos.ruta = '/datos/exportaciones/velantro-2025-03-01-2130.xlsx';
    expect(
      await exportarExcel(fixture(), ['facturas', 'cortes', 'compras'], { desde: '2025-03-02', hasta: '2025-03-02' }),
    ).toBe(archivos.ruta);
    const [{ nombre, archivo }] = archivos.guardados as [{ nombre: string; archivo: Blob }];
    expect(nombre).toBe('velantro-2025-03-01-2130.xlsx');
    expect(archivo.type).toBe('application/vnd.openxmlformats-officedocument.spreadsheetml.sheet');
    const libro = read(new Uint8Array(await archivo.arrayBuffer()), { type: 'array' });
    expect(libro.SheetNames).toEqual(['Cortes', 'Compras', 'Facturas']);
    expect((libro.Sheets.Compras!.A1 as CellObject).v).toBe('(sin datos en el periodo)');
    expect(libro.Sheets.Compras!.B1).toBeUndefined();
    expect(utils.sheet_to_json(libro.Sheets.Cortes!)).toHaveLength(1);
  });

  it('CSV: un archivo por tabla con su nombre; la respuesta es la ruta del último', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2025, 2, 1, 21, 30));
    await exportarCsv(fixture(), ['productos', 'compras', 'horas'], { desde: '2025-02-01', hasta: '2025-02-28' });
    expect(archivos.guardados.map((g) => g.nombre)).toEqual([
      'velantro-ventas-por-producto-2025-03-01-2130.csv',
      'velantro-compras-2025-03-01-2130.csv',
      'velantro-horas-del-personal-2025-03-01-2130.csv',
    ]);
    const bytes = new Uint8Array(await archivos.guardados[0]!.archivo.arrayBuffer());
    expect([...bytes]).toEqual([0xef, 0xbb, 0xbf]);
    expect(archivos.guardados[0]!.archivo.type).toBe('text/csv;charset=utf-8');
  });

  it('respaldo: el archivo de respaldo con su nombre y sin el token', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2025, 2, 7, 9, 15));
    const r = fixture();
    r.ajustes = {
      id: 'unico',
      negocio: { nombreComercial: 'Café La Niña' },
      facturacion: { servicio: { token: 'secreto' } },
    };
    await exportarRespaldo(r);
    const [{ nombre, archivo }] = archivos.guardados as [{ nombre: string; archivo: Blob }];
    expect(nombre).toBe('respaldo-cafe-la-nina-2025-03-07-0915.json');
    const texto = await archivo.text();
    expect(JSON.parse(texto)).toMatchObject({ formato: 'velantro-respaldo', resumen: { cortes: 2, productos: 2 } });
    expect(texto).not.toContain('secreto');
  });
});

describe('la biblioteca de hojas de cálculo en el código de la página', () => {
  const src = resolve(dirname(fileURLToPath(import.meta.url)), '../../src');
  const fuentes = (c: string): string[] =>
    readdirSync(c, { withFileTypes: true }).flatMap((e) =>
      e.isDirectory() ? fuentes(join(c, e.name)) : /\.tsx?$/.test(e.name) ? [join(c, e.name)] : [],
    );
  it('solo se toman utils y write; read y readFile no aparecen', () => {
    const nombres = new Set<string>();
    let archivosConXlsx = 0;
    for (const f of fuentes(src)) {
      const texto = readFileSync(f, 'utf8');
      if (!/['"]xlsx['"]/.test(texto)) continue;
      archivosConXlsx++;
      // Named imports, static or awaited: { utils, write } = await import('xlsx') / import { … } from 'xlsx'.
      for (const m of texto.matchAll(/\{([^{}]*)\}\s*(?:=\s*await\s+import\s*\(\s*|from\s+)['"]xlsx['"]/g))
        for (const n of m[1]!.split(','))
          nombres.add(
            n
              .trim()
              .split(/\s+as\s+|:/)[0]!
              .trim(),
          );
      // A whole-module binding: every member it is used with.
      for (const m of texto.matchAll(
        /(?:const|let)\s+(\w+)\s*=\s*await\s+import\s*\(\s*['"]xlsx['"]|import\s+\*\s+as\s+(\w+)\s+from\s+['"]xlsx['"]/g,
      )) {
        const v = m[1] ?? m[2]!;
        for (const u of texto.matchAll(new RegExp(`\\b${v}\\b(\\.\\w+)?`, 'g')))
          if (u.index !== m.index + m[0].indexOf(v)) nombres.add(u[1] ? u[1].slice(1) : '(el módulo entero)');
      }
      expect(
        /\bread(?:File)?\b/.test(texto.replace(/\/\/.*|\/\*[\s\S]*?\*\//g, '').replace(/'[^']*'|`[^`]*`/g, '')),
        f,
      ).toBe(false);
    }
    expect(archivosConXlsx).toBeGreaterThan(0);
    expect([...nombres].filter((n) => n !== 'utils' && n !== 'write')).toEqual([]);
  });
});
