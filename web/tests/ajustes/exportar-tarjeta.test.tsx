// The export card as the owner uses it: choosing kinds and periods, the row counts, the preview, and
// which files each format button writes.
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { useRegistro } from '../../src/sincro/registro';
import { ExportarDatos } from '../../src/ajustes/ExportarDatos';
import { corteGuardado, registroVacio } from '../soporte';

const archivos = vi.hoisted(() => ({
  nombres: [] as string[],
  ruta: null as string | null,
  soltar: null as null | (() => void),
  esperar: false,
  fallar: false,
}));
vi.mock('../../src/marco/archivo', () => ({
  descargarArchivo: async (nombre: string) => {
    if (archivos.fallar) throw new Error('disco lleno');
    if (archivos.esperar) await new Promise<void>((ok) => (archivos.soltar = ok));
    archivos.nombres.push(nombre);
    return archivos.ruta;
  },
}));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2025, 2, 2, 12, 0));
  useRegistro.setState({
    r: registroVacio({
      ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' } },
      cortes: [corteGuardado()] as never,
      productos: [{ id: 'p1', nombre: 'Tacos' }],
      gastos: [{ id: 'g1', concepto: 'Hielo', monto: 20, metodo: 'Efectivo', hora: '2025-02-10T12:00:00.000Z' }],
    }),
    modo: 'demo',
  });
  render(
    <>
      <ExportarDatos />
      <ContenedorAvisos />
    </>,
  );
});

afterEach(() => {
  cleanup();
  Object.assign(archivos, { nombres: [], ruta: null, soltar: null, esperar: false, fallar: false });
  useRegistro.setState({ r: null });
  vi.useRealTimers();
});

const tipo = (nombre: string) =>
  within(screen.getByRole('group', { name: 'Qué exportar' })).getByRole('button', { name: new RegExp(nombre) });
const resumen = () => screen.getByLabelText('Resumen de la exportación').textContent;
const pulsar = async (nombre: string) => act(async () => fireEvent.click(screen.getByRole('button', { name: nombre })));

describe('ExportarDatos', () => {
  it('arranca con cortes y ventas del mes; el resumen cuenta renglones y sigue a la elección', () => {
    expect(tipo('Cortes de caja').getAttribute('aria-pressed')).toBe('true');
    expect(tipo('Ventas por producto').getAttribute('aria-pressed')).toBe('true');
    expect(tipo('Cortes de caja').getAttribute('title')).toBe(
      'Un renglón por turno cerrado: ventas, métodos, gastos, balance y lo declarado',
    );
    expect(resumen()).toBe('Cortes: 1 · Ventas por producto: 2 · ver vista previa');
    fireEvent.click(tipo('Gastos'));
    expect(resumen()).toBe('Cortes: 1 · Ventas por producto: 2 · Gastos: 0 · ver vista previa');
    fireEvent.click(screen.getByRole('button', { name: 'Todo' }));
    expect(resumen()).toContain('Gastos: 1');
    for (const t of ['Cortes de caja', 'Ventas por producto', 'Gastos']) fireEvent.click(tipo(t));
    fireEvent.click(tipo('Respaldo completo'));
    expect(resumen()).toBe('Sin datos en el periodo');
  });

  it('personalizado empieza como este mes y filtra con sus dos fechas', () => {
    fireEvent.click(screen.getByRole('button', { name: 'Personalizado' }));
    const desde = screen.getByLabelText('Desde') as HTMLInputElement;
    expect([desde.value, (screen.getByLabelText('Hasta') as HTMLInputElement).value]).toEqual([
      '2025-03-01',
      '2025-03-02',
    ]);
    fireEvent.change(desde, { target: { value: '2025-03-03' } });
    expect(resumen()).toBe('Cortes: 0 · Ventas por producto: 0 · ver vista previa');
  });

  it('la vista previa muestra cada tabla con sus encabezados, o "(vacío)"', () => {
    fireEvent.click(tipo('Compras a proveedores'));
    fireEvent.click(screen.getByRole('button', { name: 'ver vista previa' }));
    const dialogo = screen.getByRole('dialog', { name: 'Vista previa' });
    const ventas = within(dialogo).getByRole('region', { name: 'Ventas por producto' });
    expect(
      within(ventas)
        .getAllByRole('columnheader')
        .map((c) => c.textContent),
    ).toEqual(['Producto', 'Cantidad', 'Importe']);
    expect(within(ventas).getAllByRole('row')).toHaveLength(3);
    const compras = within(dialogo).getByRole('region', { name: 'Compras' });
    expect(
      within(compras)
        .getAllByRole('columnheader')
        .map((c) => c.textContent),
    ).toEqual(['(vacío)']);
  });

  it('sin nada elegido: "Elige qué exportar" y ningún archivo', async () => {
    for (const t of ['Cortes de caja', 'Ventas por producto']) fireEvent.click(tipo(t));
    await pulsar('📊 Excel (.xlsx)');
    await screen.findByText('Elige qué exportar');
    expect(archivos.nombres).toEqual([]);
  });

  it.each(['📊 Excel (.xlsx)', 'CSV', '💾 Respaldo completo (.json)'])(
    'solo "respaldo" elegido: "%s" escribe un solo archivo, el respaldo',
    async (boton) => {
      for (const t of ['Cortes de caja', 'Ventas por producto']) fireEvent.click(tipo(t));
      fireEvent.click(tipo('Respaldo completo'));
      await pulsar(boton);
      expect(archivos.nombres).toEqual(['respaldo-la-fonda-2025-03-02-1200.json']);
      await screen.findByText('📤 Exportación descargada');
    },
  );

  it.each([
    ['📊 Excel (.xlsx)', ['velantro-2025-03-02-1200.xlsx', 'respaldo-la-fonda-2025-03-02-1200.json']],
    [
      'CSV',
      [
        'velantro-cortes-2025-03-02-1200.csv',
        'velantro-ventas-por-producto-2025-03-02-1200.csv',
        'respaldo-la-fonda-2025-03-02-1200.json',
      ],
    ],
    ['💾 Respaldo completo (.json)', ['respaldo-la-fonda-2025-03-02-1200.json']],
  ])('con tablas y respaldo elegidos, "%s" escribe %j', async (boton, nombres) => {
    fireEvent.click(tipo('Respaldo completo'));
    await pulsar(boton);
    await vi.waitFor(() => expect(archivos.nombres).toEqual(nombres));
  });

  it('la ruta del escritorio en el aviso; un error dice "No se pudo exportar"', async () => {
    archivos.ruta = '/datos/exportaciones/velantro-2025-03-02-1200.xlsx';
    await pulsar('📊 Excel (.xlsx)');
    await screen.findByText('📤 Guardado en /datos/exportaciones/velantro-2025-03-02-1200.xlsx');
    archivos.fallar = true;
    await pulsar('CSV');
    await screen.findByText('No se pudo exportar');
  });

  it('un segundo toque mientras exporta no hace nada', async () => {
    archivos.esperar = true;
    await pulsar('📊 Excel (.xlsx)');
    await pulsar('CSV');
    await pulsar('💾 Respaldo completo (.json)');
    await vi.waitFor(() => expect(archivos.soltar).not.toBeNull());
    await pulsar('CSV');
    await act(async () => archivos.soltar!());
    await screen.findByText('📤 Exportación descargada');
    expect(archivos.nombres).toEqual(['velantro-2025-03-02-1200.xlsx']);
  });
});
