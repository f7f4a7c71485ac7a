// Purchases through the real store: what recording and cancelling do to stock and costs, what they log,
// and purchase orders as text and as mail.
import { afterEach, describe, expect, it } from 'vitest';
import type { Documento, Registro } from '../../src/registro/tipos';
import { cerrar, fixture, hubFalso, montar, type Pagina } from '../acciones/montaje';

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
});

const acciones = () => import('../../src/proveedores/acciones');
const modelo = () => import('../../src/proveedores/modelo');

function conInsumos(encendido = true): Registro {
  const r = fixture({
    insumos: [
      {
        id: 'ins-ref',
        nombre: 'Refresco',
        modo: 'unidad',
        unidadNombre: 'pieza',
        existencia: 5,
        stockMinimo: 5,
        costo: 9,
        origenCosto: 'compra',
      },
      {
        id: 'ins-sal',
        nombre: 'Sal',
        modo: 'unidad',
        unidadNombre: 'kg',
        existencia: 12,
        stockMinimo: 5,
        costo: 3,
        origenCosto: 'manual',
      },
    ],
    proveedores: [{ id: 'prov-1', nombre: 'Bebidas <b>"Sur"</b>', correo: 'ventas@sur.mx', activo: true }],
  });
  r.ajustes = { ...r.ajustes, inventarioActivo: encendido, negocio: { nombreComercial: 'Tacos & "Más"' } };
  return r;
}

type Campos = Record<string, unknown>;
const renglon = (cambios: Campos = {}): Campos => ({
  insumoId: 'ins-ref',
  cantidad: 2,
  unidad: 'caja',
  precioUnitario: 120,
  importe: 240,
  factor: 12,
  ...cambios,
});
const compra = (id: string, cambios: Campos = {}): Documento => ({
  id,
  fecha: '2026-03-02T18:00:00.000Z',
  proveedorId: 'prov-1',
  folio: '',
  renglones: [renglon()],
  total: 240,
  fotoUrl: null,
  recibio: '',
  origen: 'manual',
  ordenId: null,
  xml: null,
  nota: '',
  ...cambios,
});
const refresco = (p: Pagina) => p.r.insumos.find((i) => i.id === 'ins-ref')!;

describe('registrar y cancelar compras', () => {
  it('2 cajas de $120 con 12 cada una suman 24 y dejan el costo en 10; cancelarla lo regresa', async () => {
    p = await montar(conInsumos());
    const a = await acciones();
    expect(a.registrarCompra(compra('comp-1'), 'Fer')).toBe(true);
    expect(refresco(p)).toMatchObject({ existencia: 29, costo: 10, origenCosto: 'compra' });
    expect(p.r.compras!.at(-1)).toMatchObject({ aplicada: true, recibio: 'Fer', turnoId: 't1' });
    a.cancelarCompra('comp-1', 'Ana', 'se capturó dos veces');
    // No other purchase of the item: the cost stays.
    expect(refresco(p)).toMatchObject({ existencia: 5, costo: 10 });
    expect(p.r.compras![0]!.cancelada).toMatchObject({ por: 'Ana', motivo: 'se capturó dos veces' });
    a.cancelarCompra('comp-1', 'Ana', 'otra vez');
    expect(refresco(p).existencia).toBe(5);
  });

  it('con el inventario apagado no suma pero pone el costo, y la compra queda sin aplicar', async () => {
    p = await montar(conInsumos(false));
    const a = await acciones();
    a.registrarCompra(compra('comp-1'), 'Fer');
    expect(refresco(p)).toMatchObject({ existencia: 5, costo: 10 });
    expect(p.r.compras![0]!.aplicada).toBe(false);
    // Turned on later, cancelling takes nothing back: it never added anything.
    p.store.useRegistro.setState({ r: { ...p.r, ajustes: { ...p.r.ajustes, inventarioActivo: true } } });
    a.cancelarCompra('comp-1', 'Ana', 'x');
    expect(refresco(p).existencia).toBe(5);
  });

  it('una compra aplicada no quita nada si el inventario está apagado al cancelarla', async () => {
    p = await montar(conInsumos());
    const a = await acciones();
    a.registrarCompra(compra('comp-1'), 'Fer');
    p.store.useRegistro.setState({ r: { ...p.r, ajustes: { ...p.r.ajustes, inventarioActivo: false } } });
    a.cancelarCompra('comp-1', 'Ana', 'x');
    expect(refresco(p).existencia).toBe(29);
  });

  it('el precio 0 suma pero no toca el costo; un contenido negativo cuenta como 1', async () => {
    p = await montar(conInsumos());
    const a = await acciones();
    a.registrarCompra(compra('comp-1', { renglones: [renglon({ precioUnitario: 0, importe: 0 })] }), 'Fer');
    expect(refresco(p)).toMatchObject({ existencia: 29, costo: 9 });
    a.registrarCompra(
      compra('comp-2', { renglones: [renglon({ cantidad: 3, precioUnitario: 8, factor: -4 })] }),
      'Fer',
    );
    expect(refresco(p)).toMatchObject({ existencia: 32, costo: 8 });
  });

  it('cancelar la última compra vuelve al precio anterior entre su contenido, saltando un renglón de precio 0', async () => {
    p = await montar(conInsumos());
    const a = await acciones();
    a.registrarCompra(
      compra('comp-1', {
        fecha: '2026-03-01T18:00:00.000Z',
        renglones: [renglon({ precioUnitario: 150, factor: 12 })],
      }),
      'Fer',
    );
    a.registrarCompra(
      compra('comp-2', { fecha: '2026-03-02T18:00:00.000Z', renglones: [renglon({ precioUnitario: 0, importe: 0 })] }),
      'Fer',
    );
    a.registrarCompra(
      compra('comp-3', { fecha: '2026-03-03T18:00:00.000Z', renglones: [renglon({ precioUnitario: 96, factor: 8 })] }),
      'Fer',
    );
    expect(refresco(p).costo).toBe(12);
    a.cancelarCompra('comp-3', 'Ana', 'precio mal');
    expect(refresco(p).costo).toBe(12.5);
    // A typed cost is the owner's: cancelling never overwrites it.
    a.registrarCompra(
      compra('comp-4', { renglones: [renglon({ insumoId: 'ins-sal', precioUnitario: 40, factor: 1 })] }),
      'Fer',
    );
    p.store.useRegistro.setState({
      r: {
        ...p.r,
        insumos: p.r.insumos.map((i) => (i.id === 'ins-sal' ? { ...i, costo: 7, origenCosto: 'manual' } : i)),
      },
    });
    a.cancelarCompra('comp-4', 'Ana', 'x');
    expect(p.r.insumos.find((i) => i.id === 'ins-sal')).toMatchObject({ costo: 7 });
  });

  it('la misma factura dos veces: la segunda se rechaza mientras la primera siga en pie', async () => {
    p = await montar(conInsumos());
    const a = await acciones();
    const xml = (id: string, uuid: string) =>
      compra(id, { origen: 'xml', xml: { uuid, rfcEmisor: 'SUR010101AB1', nombreEmisor: 'Sur', total: 278.4 } });
    expect(a.registrarCompra(xml('comp-1', 'AB-12'), 'Fer')).toBe(true);
    expect(a.registrarCompra(xml('comp-2', 'ab-12'), 'Fer')).toBe(false);
    expect(p.avisos).toContain('Esa factura del proveedor ya se registró antes');
    a.cancelarCompra('comp-1', 'Ana', 'x');
    expect(a.registrarCompra(xml('comp-3', 'AB-12'), 'Fer')).toBe(true);
    expect(a.registrarCompra(compra('comp-4', { renglones: [] }), 'Fer')).toBe(false);
  });

  it('escribe las ligas y recibe la orden', async () => {
    const r = conInsumos();
    r.ordenesCompra = [
      {
        id: 'oc-1',
        folio: 1,
        proveedorId: 'prov-1',
        estado: 'enviada',
        renglones: [],
        creada: '',
        enviada: '',
        recibida: null,
        compraId: null,
        nota: '',
        por: 'Ana',
      },
    ];
    r.equivalencias = [
      { id: 'eq-SUR-REFRESCO', rfcProveedor: 'SUR', concepto: 'REFRESCO', insumoId: 'ins-sal', factor: 1 },
    ];
    p = await montar(r);
    const a = await acciones();
    const liga = { id: 'eq-SUR-REFRESCO', rfcProveedor: 'SUR', concepto: 'REFRESCO', insumoId: 'ins-ref', factor: 12 };
    a.registrarCompra(compra('comp-1', { origen: 'orden', ordenId: 'oc-1' }), 'Fer', [liga]);
    expect(p.r.equivalencias).toEqual([liga]);
    expect(p.r.ordenesCompra![0]).toMatchObject({
      estado: 'recibida',
      recibida: '2026-03-02T18:00:00.000Z',
      compraId: 'comp-1',
    });
  });

  it('las entradas de la bitácora', async () => {
    p = await montar(conInsumos(false));
    const a = await acciones();
    a.guardarProveedor({ id: 'prov-2', nombre: 'Carnicería' });
    a.guardarProveedor({ id: 'prov-2', nombre: 'Carnicería El Toro' });
    a.registrarCompra(compra('comp-1', { proveedorId: null, total: 1234.5 }), 'Fer');
    a.registrarCompra(compra('comp-2', { proveedorId: 'prov-2', origen: 'xml', xml: { uuid: 'U1' } }), 'Fer');
    a.cancelarCompra('comp-1', 'Ana', '');
    a.guardarOrdenCompra({ id: 'oc-1', folio: 3, estado: 'borrador' });
    a.guardarOrdenCompra({ id: 'oc-1', folio: 3, estado: 'borrador', nota: 'x' });
    a.guardarOrdenCompra({ id: 'oc-1', folio: 3, estado: 'enviada' });
    expect(a.eliminarProveedor('prov-2')).toBe(false);
    a.guardarProveedor({ id: 'prov-3', nombre: 'Verdulería' });
    expect(a.eliminarProveedor('prov-3')).toBe(true);
    await p.listo();
    expect((await p.log()).map((e) => [e.tipo, e.texto, e.por])).toEqual([
      ['compra', 'Dio de alta al proveedor «Carnicería»', 'Sistema'],
      ['compra', 'Editó al proveedor «Carnicería El Toro»', 'Sistema'],
      [
        'compra',
        'Registró una compra a sin proveedor: 1 renglón(es) por $1234.50 · inventario apagado: no sumó existencias',
        'Fer',
      ],
      [
        'compra',
        'Registró una compra a Carnicería El Toro: 1 renglón(es) por $240.00 (desde XML) · inventario apagado: no sumó existencias',
        'Fer',
      ],
      ['compra', 'Canceló una compra de $1234.50 (sin motivo)', 'Ana'],
      ['compra', 'Creó la orden de compra #3', 'Sistema'],
      ['compra', 'Orden de compra #3: borrador → enviada', 'Sistema'],
      ['compra', 'Dio de alta al proveedor «Verdulería»', 'Sistema'],
      ['compra', 'Borró al proveedor «Verdulería»', 'Sistema'],
    ]);
  });
});

describe('órdenes de compra', () => {
  const orden = {
    id: 'oc-1',
    folio: 4,
    proveedorId: 'prov-1',
    estado: 'borrador',
    renglones: [
      { insumoId: 'ins-ref', cantidad: 7, precioEstimado: 10 },
      { insumoId: 'ins-borrado', cantidad: 1 },
    ],
    nota: 'Antes de las <9>',
  };

  it('la cantidad inicial alcanza el doble del mínimo', async () => {
    const m = await modelo();
    expect(m.cantidadInicialOrden({ id: 'a', stockMinimo: 5, existencia: 3 })).toBe(7);
    expect(m.cantidadInicialOrden({ id: 'a', stockMinimo: 5, existencia: 12 })).toBe(1);
    expect(m.cantidadInicialOrden({ id: 'a', stockMinimo: 2.5, existencia: 0.2 })).toBe(5);
    expect(m.cantidadInicialOrden({ id: 'a', stockMinimo: null, existencia: -4 })).toBe(1);
  });

  it('el texto y el correo de la orden, con los valores escapados', async () => {
    const m = await modelo();
    const r = conInsumos();
    r.insumos[0]!.nombre = 'Refresco <b>"cola"</b>';
    expect(m.textoOrdenCompra(r, orden)).toBe(
      'Orden de compra #4 · Tacos & "Más"\n• 7 pieza de Refresco <b>"cola"</b>\n• 1  de —\n\nNota: Antes de las <9>',
    );
    expect(m.textoOrdenCompra(r, { ...orden, nota: '' })).not.toContain('Nota');
    const html = m.htmlOrdenCompra(r, orden);
    expect(html).toBe(
      '<div style="font-family:system-ui,sans-serif"><h2>Orden de compra #4</h2><p>Tacos &amp; &quot;Más&quot;</p><ul>' +
        '<li>7 pieza de Refresco &lt;b&gt;&quot;cola&quot;&lt;/b&gt;</li><li>1  de —</li></ul><p>Nota: Antes de las &lt;9&gt;</p></div>',
    );
  });

  it('enviar por la caja manda un correo al proveedor y la marca enviada, aun si el correo falla', async () => {
    const r = conInsumos();
    r.ordenesCompra = [orden];
    const hub = hubFalso(r);
    const correos: Record<string, unknown>[] = [];
    let falla = false;
    const base = hub.transporte.bind(hub);
    hub.transporte = () => ({
      ...base(),
      correo: async (c: Record<string, unknown>) => (
        correos.push(c),
        falla ? { error: 'Sin servicio de correo' } : { ok: true }
      ),
    });
    p = await montar(r, hub);
    const a = await acciones();
    await a.enviarOrdenCompra(p.r, orden);
    expect(correos).toEqual([
      expect.objectContaining({ para: ['ventas@sur.mx'], tipo: 'orden', asunto: 'Orden de compra #4 · Tacos & "Más"' }),
    ]);
    expect(p.avisos.at(-1)).toBe('📨 Orden enviada por correo a ventas@sur.mx');
    expect(p.r.ordenesCompra![0]!.estado).toBe('enviada');
    falla = true;
    await a.enviarOrdenCompra(p.r, { ...orden, id: 'oc-2' });
    expect(p.avisos.at(-1)).toBe('⚠ Sin servicio de correo — se marcó como enviada; copia el texto para mandarla tú');
    expect(p.r.ordenesCompra!.find((o) => o.id === 'oc-2')!.estado).toBe('enviada');
    await a.enviarOrdenCompra(p.r, { ...orden, id: 'oc-3', renglones: [] });
    expect(p.avisos.at(-1)).toBe('La orden no tiene renglones');
    expect(p.r.ordenesCompra!.some((o) => o.id === 'oc-3')).toBe(false);
  });

  it('en demo copia el texto en lugar de mandarlo', async () => {
    p = await montar(conInsumos());
    const copiado: string[] = [];
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: async (t: string) => void copiado.push(t) },
    });
    const a = await acciones();
    await a.enviarOrdenCompra(p.r, orden);
    expect(copiado).toHaveLength(1);
    expect(p.avisos.at(-1)).toBe('Orden copiada: pégala en WhatsApp o en un correo');
    expect(p.r.ordenesCompra!.at(-1)!.estado).toBe('enviada');
  });
});
