// The suppliers and purchases tab and the production times tab: the forms' checks in order, the import
// dialog's memory of earlier links, a supplier with purchases, and the tiles against the station selector.
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import en from '../../src/marco/diccionarios/en';
import fr from '../../src/marco/diccionarios/fr';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { ponerCargador, ponerIdioma } from '../../src/marco/idioma';
import { AdminProveedores, DialogoCancelarCompra, ListaCompras } from '../../src/proveedores/AdminProveedores';
import { ImportarFacturaXml } from '../../src/proveedores/ImportarFacturaXml';
import { ListaOrdenesCompra } from '../../src/proveedores/ListaOrdenesCompra';
import { ListaProveedores } from '../../src/proveedores/ListaProveedores';
import { HistorialPrecios } from '../../src/proveedores/HistorialPrecios';
import { AdminTiempos } from '../../src/cocina/AdminTiempos';
import type { FacturaXml } from '../../src/proveedores/modelo';
import type { Registro } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import { fixture } from '../acciones/montaje';
import { textosSinTraducir } from '../soporte';

afterEach(async () => {
  cleanup();
  await act(() => ponerIdioma('es'));
  useRegistro.setState({ r: null });
});

function registro(cambios: Partial<Registro> = {}): Registro {
  const r = fixture({
    insumos: [
      {
        id: 'ins-jit',
        nombre: 'Jitomate',
        modo: 'porcion',
        unidadNombre: 'kg',
        existencia: 3,
        stockMinimo: 5,
        costo: 20,
        origenCosto: 'compra',
      },
      { id: 'ins-ref', nombre: 'Refresco', modo: 'unidad', unidadNombre: 'pieza', existencia: 10, stockMinimo: null },
    ],
    proveedores: [
      {
        id: 'prov-1',
        nombre: 'Verdulería Lupita',
        contacto: '',
        telefono: '',
        correo: '',
        rfc: 'VLU010101AB1',
        diasEntrega: [1, 4],
        notas: '',
        activo: true,
      },
    ],
    compras: [
      {
        id: 'comp-1',
        fecha: '2026-03-02T18:00:00.000Z',
        proveedorId: 'prov-1',
        folio: 'A-1',
        renglones: [{ insumoId: 'ins-jit', cantidad: 2, unidad: 'kg', precioUnitario: 20, importe: 40, factor: 1 }],
        total: 40,
        origen: 'manual',
        aplicada: true,
      },
    ],
    ...cambios,
  });
  r.ajustes = { ...r.ajustes, inventarioActivo: true };
  return r;
}

function montar(r: Registro, ui: JSX.Element) {
  useRegistro.setState({ r, modo: 'demo' });
  render(
    <>
      {ui}
      <ContenedorAvisos />
    </>,
  );
}
const boton = (n: string | RegExp) => screen.getByRole('button', { name: n });
const avisos = async (texto: string) => expect(await screen.findByText(texto)).toBeTruthy();
const actual = () => useRegistro.getState().r!;

describe('registrar una compra', () => {
  it('revisa cada renglón en orden y registra con los números como se escriben', async () => {
    montar(registro(), <ListaCompras />);
    fireEvent.click(boton('＋ Registrar compra'));
    const dialogo = within(screen.getByRole('dialog'));
    const escribir = (etiqueta: string, valor: string) =>
      fireEvent.change(dialogo.getByLabelText(etiqueta), { target: { value: valor } });
    fireEvent.change(dialogo.getByLabelText('Insumo'), { target: { value: '' } });
    fireEvent.click(dialogo.getByRole('button', { name: 'Registrar compra' }));
    await avisos('Elige el insumo de cada renglón');
    fireEvent.change(dialogo.getByLabelText('Insumo'), { target: { value: 'ins-ref' } });
    escribir('Cantidad comprada', '0');
    fireEvent.click(dialogo.getByRole('button', { name: 'Registrar compra' }));
    await avisos('Cada cantidad debe ser mayor a cero');
    escribir('Cantidad comprada', '1,200');
    escribir('Precio unitario', '-3');
    fireEvent.click(dialogo.getByRole('button', { name: 'Registrar compra' }));
    await avisos('Revisa los precios (no pueden ser negativos)');
    escribir('Precio unitario', '1,5');
    escribir('Contenido por unidad', '6');
    expect(dialogo.getByText('= 1200')).toBeTruthy();
    expect(dialogo.getByText('pieza (= 6)')).toBeTruthy();
    fireEvent.click(dialogo.getByRole('button', { name: 'Registrar compra' }));
    await avisos('Compra registrada: $1,800.00 · ya está en el inventario');
    const c = actual().compras!.at(-1)!;
    expect(c).toMatchObject({
      origen: 'manual',
      total: 1800,
      renglones: [{ insumoId: 'ins-ref', cantidad: 1200, precioUnitario: 1.5, importe: 1800, factor: 6 }],
    });
    expect(actual().insumos.find((i) => i.id === 'ins-ref')).toMatchObject({ existencia: 7210, costo: 0.25 });
  });

  it('el precio parte del de la última compra y avisa si subió', () => {
    montar(registro(), <ListaCompras />);
    fireEvent.click(boton('＋ Registrar compra'));
    const dialogo = within(screen.getByRole('dialog'));
    fireEvent.change(dialogo.getByLabelText('Insumo'), { target: { value: 'ins-jit' } });
    expect((dialogo.getByLabelText('Precio unitario') as HTMLInputElement).value).toBe('20');
    fireEvent.change(dialogo.getByLabelText('Precio unitario'), { target: { value: '25' } });
    expect(dialogo.getByText('(subió $5.00)')).toBeTruthy();
  });

  it('«Sí, cancelar» espera un motivo', async () => {
    montar(registro(), <DialogoCancelarCompra compra={registro().compras![0]!} cerrar={() => {}} />);
    const si = boton('Sí, cancelar') as HTMLButtonElement;
    expect(si.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Motivo'), { target: { value: '   ' } });
    expect(si.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Motivo'), { target: { value: 'doble' } });
    fireEvent.click(si);
    await avisos('Compra cancelada: se regresó lo que había sumado al inventario');
    expect(actual().compras![0]!.cancelada).toMatchObject({ motivo: 'doble' });
    expect(actual().insumos[0]!.existencia).toBe(1);
  });

  it('un archivo de más de 20,000,000 bytes no se lee; uno roto avisa y no abre el diálogo', async () => {
    montar(registro(), <ListaCompras />);
    let leido = false;
    const grande = new File(['<x/>'], 'grande.xml', { type: 'text/xml' });
    Object.defineProperty(grande, 'size', { value: 20_000_001 });
    grande.text = async () => ((leido = true), '');
    const elegir = (f: File) =>
      fireEvent.change(screen.getByLabelText('Archivo XML de la factura'), { target: { files: [f] } });
    elegir(grande);
    await avisos('⚠ El archivo está vacío o es demasiado grande');
    expect(leido).toBe(false);
    elegir(new File(['<cfdi:Comprobante'], 'roto.xml', { type: 'text/xml' }));
    await avisos('⚠ El archivo no es un XML válido');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('una compra de un insumo borrado muestra su concepto; un proveedor borrado, «Sin proveedor»', () => {
    const r = registro({
      compras: [
        {
          id: 'comp-9',
          fecha: '2026-03-02T18:00:00.000Z',
          proveedorId: 'prov-x',
          folio: '',
          renglones: [{ insumoId: 'ins-x', concepto: 'Chile guajillo' }, { insumoId: 'ins-y' }],
          total: 5,
          origen: 'xml',
        },
      ],
    });
    montar(r, <ListaCompras />);
    expect(screen.getByText('Sin proveedor')).toBeTruthy();
    expect(screen.getByText(/2 renglón\(es\): Chile guajillo, —$/)).toBeTruthy();
  });
});

const factura: FacturaXml = {
  uuid: 'AB12-CD34',
  fecha: '2026-03-02T10:15:00',
  serie: 'A',
  folio: '77',
  total: 2345.5,
  emisor: { rfc: 'DIS010101AB1', nombre: 'Distribuidora <b>Norte</b>' },
  conceptos: [
    {
      descripcion: 'Jitomate saladet',
      cantidad: 3,
      unidad: 'kg',
      valorUnitario: 20.456,
      importe: 61.37,
      noIdentificacion: '',
    },
    {
      descripcion: 'Refresco',
      cantidad: 2,
      unidad: 'caja',
      valorUnitario: 120,
      importe: 240,
      noIdentificacion: 'R-12',
    },
    { descripcion: 'Bolsas', cantidad: 1, unidad: '', valorUnitario: 10, importe: 10, noIdentificacion: '' },
  ],
};

describe('importar la factura del proveedor', () => {
  it('recuerda la liga de la vez pasada, da de alta al proveedor y escribe las ligas', async () => {
    const r = registro({
      equivalencias: [
        { id: 'eq-DIS010101AB1-R-12', rfcProveedor: 'DIS010101AB1', concepto: 'R-12', insumoId: 'ins-ref', factor: 12 },
      ],
    });
    montar(r, <ImportarFacturaXml factura={factura} cerrar={() => {}} />);
    expect(screen.getAllByText('✓ Recordado de la vez pasada')).toHaveLength(1);
    expect(screen.getByText('Distribuidora <b>Norte</b>')).toBeTruthy();
    expect((screen.getByLabelText('Insumo para Refresco') as HTMLSelectElement).value).toBe('ins-ref');
    fireEvent.change(screen.getByLabelText('Insumo para Jitomate saladet'), { target: { value: 'ins-jit' } });
    fireEvent.click(boton('Registrar compra'));
    await avisos('Compra importada del XML: ya está en el inventario');
    const c = actual().compras!.at(-1)!;
    const prov = actual().proveedores!.at(-1)!;
    expect(prov).toMatchObject({
      nombre: 'Distribuidora <b>Norte</b>',
      rfc: 'DIS010101AB1',
      notas: 'Dado de alta al importar su factura',
    });
    expect(c).toMatchObject({
      origen: 'xml',
      folio: 'A-77',
      proveedorId: prov.id,
      total: 301.37,
      xml: { uuid: 'AB12-CD34', total: 2345.5 },
      nota: '1 concepto(s) del XML no se ligaron a inventario',
      renglones: [
        { insumoId: 'ins-jit', precioUnitario: 20.46, concepto: 'Jitomate saladet', factor: 1 },
        { insumoId: 'ins-ref', factor: 12 },
      ],
    });
    expect(
      actual()
        .equivalencias!.map((e) => e.id)
        .sort(),
    ).toEqual(['eq-DIS010101AB1-JITOMATE SALADET', 'eq-DIS010101AB1-R-12']);
    expect(actual().insumos.find((i) => i.id === 'ins-ref')).toMatchObject({ existencia: 34, costo: 10 });
  });

  it('cambiar el insumo quita «Recordado»; una factura ya registrada deja el botón apagado', () => {
    const r = registro({
      equivalencias: [{ id: 'e', rfcProveedor: 'DIS010101AB1', concepto: 'R-12', insumoId: 'ins-ref', factor: 12 }],
    });
    r.compras!.push({ id: 'comp-2', fecha: '', renglones: [], xml: { uuid: 'ab12-cd34' } });
    montar(r, <ImportarFacturaXml factura={factura} cerrar={() => {}} />);
    fireEvent.change(screen.getByLabelText('Insumo para Refresco'), { target: { value: 'ins-jit' } });
    expect(screen.queryByText('✓ Recordado de la vez pasada')).toBeNull();
    expect(screen.getByText('Esta factura ya se registró antes (mismo folio fiscal).')).toBeTruthy();
    expect((boton('Registrar compra') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('proveedores y órdenes', () => {
  it('un proveedor con compras se desactiva en lugar de borrarse', async () => {
    montar(registro(), <ListaProveedores />);
    expect(screen.getByText('🚚 Entrega: Lun, Jue')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Verdulería Lupita' }));
    fireEvent.click(boton('Borrar'));
    fireEvent.click(boton('Sí, borrar'));
    await avisos('Tiene compras registradas: se desactivó en lugar de borrarse');
    expect(actual().proveedores).toEqual([expect.objectContaining({ id: 'prov-1', activo: false })]);
  });

  it('revisa nombre, RFC y correo al guardar', async () => {
    montar(registro(), <ListaProveedores />);
    fireEvent.click(boton('＋ Nuevo proveedor'));
    const escribir = (etiqueta: string, valor: string) =>
      fireEvent.change(screen.getByLabelText(etiqueta), { target: { value: valor } });
    fireEvent.click(boton('Guardar'));
    await avisos('Escribe el nombre del proveedor');
    escribir('Nombre', '  Carnicería El Toro ');
    escribir('RFC', 'AB010101AB1');
    fireEvent.click(boton('Guardar'));
    await avisos('El RFC no tiene un formato válido');
    escribir('RFC', 'abc010101ab1');
    escribir('Correo', 'toro@local');
    fireEvent.click(boton('Guardar'));
    await avisos('El correo no es válido');
    escribir('Correo', ' toro@carnes.mx ');
    fireEvent.click(boton('Guardar'));
    await avisos('Proveedor guardado');
    expect(actual().proveedores!.at(-1)).toMatchObject({
      nombre: 'Carnicería El Toro',
      rfc: 'ABC010101AB1',
      correo: 'toro@carnes.mx',
      activo: true,
    });
  });

  it('sin proveedor activo no hay orden nueva; con uno, el stock bajo se agrega a la cantidad que alcanza', async () => {
    montar(registro({ proveedores: [{ id: 'prov-1', nombre: 'Viejo', activo: false }] }), <ListaOrdenesCompra />);
    fireEvent.click(boton('＋ Nueva orden'));
    await avisos('Primero da de alta un proveedor');
    cleanup();
    montar(registro(), <ListaOrdenesCompra />);
    fireEvent.click(boton('＋ Nueva orden'));
    fireEvent.click(screen.getByRole('button', { name: '＋ Jitomate' }));
    expect((screen.getByLabelText('Cantidad') as HTMLInputElement).value).toBe('7');
    fireEvent.click(boton('Guardar borrador'));
    await avisos('Orden guardada');
    expect(actual().ordenesCompra).toEqual([
      expect.objectContaining({
        folio: 1,
        estado: 'borrador',
        renglones: [{ insumoId: 'ins-jit', cantidad: 7, precioEstimado: 20 }],
      }),
    ]);
  });
});

describe('historial de precios', () => {
  it('quién lo da más barato: por último precio; sin proveedor y los borrados juntos; las canceladas no cuentan', () => {
    const linea = (precio: number) => ({
      insumoId: 'ins-jit',
      cantidad: 1,
      unidad: 'kg',
      precioUnitario: precio,
      importe: precio,
      factor: 1,
    });
    const compra = (id: string, dia: number, proveedorId: string | null, precio: number, extra = {}) => ({
      id,
      fecha: `2026-03-0${dia}T18:00:00.000Z`,
      proveedorId,
      renglones: [linea(precio)],
      total: precio,
      ...extra,
    });
    const r = registro({
      proveedores: [
        { id: 'prov-1', nombre: 'Verdulería Lupita', activo: true },
        { id: 'prov-2', nombre: 'Central de Abasto', activo: true },
      ],
      compras: [
        compra('c1', 1, 'prov-1', 30),
        compra('c2', 2, 'prov-2', 24),
        compra('c3', 3, 'prov-1', 26),
        compra('c4', 4, null, 28),
        compra('c5', 5, 'prov-borrado', 40),
        compra('c6', 6, 'prov-2', 5, { cancelada: { por: 'Ana', hora: '', motivo: 'x' } }),
      ],
    });
    montar(r, <HistorialPrecios />);
    expect(screen.getByText(/^Jitomate subió de \$30\.00 a \$40\.00 \(/)).toBeTruthy();
    const filas = screen
      .getAllByRole('row')
      .slice(1)
      .map((f) => [...f.querySelectorAll('td')].map((c) => c.textContent));
    expect(filas).toEqual([
      ['🏆 Central de Abasto', '$24.00', '$24.00', '$24.00'],
      ['Verdulería Lupita', '$26.00', '$26.00', '$28.00'],
      ['Sin proveedor', '$40.00', '$28.00', '$34.00'],
    ]);
  });
});

describe('tiempos de producción', () => {
  const ahora = Date.now();
  const corte = (id: string, dias: number, tiempos: unknown[]) => ({
    id,
    fecha: new Date(ahora - dias * 86_400_000).toISOString(),
    tiempos,
  });
  const entrada = (estacionId: string, estacion: string, producto: string, n: number, promedioMin: number) => ({
    estacionId,
    estacion,
    producto,
    n,
    promedioMin,
    maxMin: promedioMin + 1,
    recuperados: 0,
  });

  it('las tarjetas de estación no hacen caso del selector; la tabla sí', () => {
    const r = registro({
      cortes: [
        corte('k1', 2, [
          entrada('est-cocina', 'Cocina', 'Tacos', 10, 9),
          entrada('est-cocina', 'Cocina', 'Pozole', 2, 21),
          entrada('est-barra', 'Barra', 'Michelada', 8, 25),
        ]),
      ] as never,
    });
    r.ajustes = { ...r.ajustes, funciones: { tiemposProduccion: true } };
    montar(r, <AdminTiempos />);
    fireEvent.click(screen.getByRole('tab', { name: 'Últimos 7 días' }));
    const tile = (n: string) => within(screen.getByLabelText(n));
    expect(tile('Cocina').getByText('11.0 min').style.color).toBe('rgb(217 119 6)');
    expect(tile('Barra').getByText('25.0 min').style.color).toBe('rgb(248 113 113)');
    fireEvent.change(screen.getByLabelText('Estación'), { target: { value: 'est-barra' } });
    expect(screen.getByLabelText('Cocina')).toBeTruthy();
    expect(screen.getAllByRole('row')).toHaveLength(2);
    expect(screen.getByText('Michelada')).toBeTruthy();
    expect(screen.queryByText('Tacos')).toBeNull();
  });
});

describe.each([
  ['en', en],
  ['fr', fr],
])('en %s', (idioma, dic) => {
  it('no queda texto en español en las cuatro vistas', async () => {
    ponerCargador(idioma as 'en' | 'fr', async () => dic);
    montar(registro(), <AdminProveedores />);
    await act(() => ponerIdioma(idioma as 'en' | 'fr'));
    // Names of the restaurant's own, and texts spelled the same in English ("Total", the RFC).
    const nombres = /^(Verdulería Lupita|Jitomate|Refresco|A-1|Total: \$[\d.,]+|RFC [A-Z0-9&Ñ]+)$/;
    const quedan: string[] = [];
    for (const vista of [
      /Compras$|Purchases$|Achats$/,
      /Proveedores$|Suppliers$|Fournisseurs$/,
      /Órdenes|orders$|commande$/,
      /Historial|history$|prix$/,
    ]) {
      fireEvent.click(screen.getByRole('tab', { name: vista }));
      await act(async () => {});
      quedan.push(...textosSinTraducir((t) => nombres.test(t)));
    }
    fireEvent.click(screen.getAllByRole('tab')[0]!);
    fireEvent.click(screen.getAllByRole('button', { name: /^＋ / })[0]!);
    await act(async () => {});
    quedan.push(...textosSinTraducir((t) => nombres.test(t)));
    cleanup();
    montar(registro(), <ImportarFacturaXml factura={factura} cerrar={() => {}} />);
    await act(async () => {});
    quedan.push(
      ...textosSinTraducir((t) => nombres.test(t) || /^(Distribuidora <b>Norte<\/b>|Jitomate saladet|Bolsas)$/.test(t)),
    );
    expect(quedan).toEqual([]);
  });
});
