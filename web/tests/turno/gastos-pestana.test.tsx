// Administración → Gastos: the five periods and four totals over a small book of expenses, who may be
// corrected or deleted, the report's downloads, and bad rows that must not break the list.
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import type { Gasto, Registro } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import {
  gastosDelPeriodo,
  PestanaGastos,
  SEMANA_MS,
  totalesGastos,
  type PeriodoGastos,
} from '../../src/turno/PestanaGastos';
import { registroVacio, turno } from '../soporte';
import css from '../../src/turno/turno.module.css';

const zonas = vi.hoisted(() => ({
  ok: true,
  llamadas: [] as [string, string][],
  soltar: null as null | (() => void),
  esperar: false,
}));
vi.mock('../../src/marco/zonas', () => {
  const hacer = (cual: string) => async (el: HTMLElement | null, nombre: string) => {
    zonas.llamadas.push([cual, nombre]);
    if (zonas.esperar) await new Promise<void>((ok) => (zonas.soltar = ok));
    return zonas.ok && el !== null && (el.textContent ?? '').includes('REPORTE DE GASTOS');
  };
  return { imagenDeZona: hacer('imagen'), pdfDeZona: hacer('pdf') };
});

// Thursday 20 March 2025, 12:00 local (UTC−6).
const AHORA = new Date(2025, 2, 20, 12, 0).getTime();
const hace = (ms: number) => new Date(AHORA - ms).toISOString();
const H = 3_600_000;

function gasto(id: string, hora: string, cambios: Partial<Gasto> = {}): Gasto {
  return {
    id,
    turnoId: 'viejo',
    concepto: id,
    monto: 10,
    metodo: 'Efectivo',
    hora,
    fotoUrl: null,
    afectaCaja: true,
    ...cambios,
  } as Gasto;
}

/** One expense per edge: the open shift, today, inside and just outside the last 7 × 24 h, this month, last month. */
const LIBRO = [
  gasto('turno', hace(1 * H), { turnoId: 't1', monto: 200 }),
  gasto('sin-turno', hace(2 * H), { turnoId: null as unknown as string, metodo: 'Tarjeta', monto: 50 }),
  gasto('ayer', hace(24 * H), { afectaCaja: false, monto: 30 }),
  gasto('semana', hace(SEMANA_MS - 60_000), { metodo: 'Transferencia', monto: 5 }),
  gasto('fuera-semana', hace(SEMANA_MS + 60_000), { monto: 7 }),
  gasto('mes-pasado', new Date(2025, 1, 28, 23, 0).toISOString(), { monto: 1 }),
];

const ids = (g: readonly Gasto[]) => g.map((x) => x.id);

describe('gastosDelPeriodo y totalesGastos', () => {
  const r = registroVacio({ turno: turno(), gastos: LIBRO });
  it.each<[PeriodoGastos, string[]]>([
    ['turno', ['turno']],
    ['hoy', ['turno', 'sin-turno']],
    ['semana', ['turno', 'sin-turno', 'ayer', 'semana']],
    ['mes', ['turno', 'sin-turno', 'ayer', 'semana', 'fuera-semana']],
  ])('%s', (p, esperado) => expect(ids(gastosDelPeriodo(r, p, { desde: '', hasta: '' }, AHORA))).toEqual(esperado));

  it.each([
    [{ desde: '2025-02-28', hasta: '2025-02-28' }, ['mes-pasado']],
    [{ desde: '2025-03-13', hasta: '2025-03-19' }, ['ayer', 'semana', 'fuera-semana']],
    [{ desde: '2025-03-20', hasta: '2025-03-20' }, ['turno', 'sin-turno']],
  ])('rango %j: ambos extremos, por la fecha local', (rango, esperado) =>
    expect(ids(gastosDelPeriodo(r, 'rango', rango, AHORA))).toEqual(esperado),
  );

  it('sin turno abierto el periodo "turno" no tiene nada (un gasto sin turno tampoco)', () => {
    expect(gastosDelPeriodo(registroVacio({ gastos: LIBRO }), 'turno', { desde: '', hasta: '' }, AHORA)).toEqual([]);
  });

  it('los cuatro totales', () => {
    expect(totalesGastos(LIBRO.slice(0, 4))).toEqual({ total: 285, cajaEfectivo: 200, cajaOtros: 55, fuera: 30 });
  });
});

function poner(cambios: Partial<Registro> = {}): void {
  useRegistro.setState({
    r: registroVacio({ ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' } }, ...cambios }),
    modo: 'demo',
  });
  render(
    <>
      <PestanaGastos />
      <ContenedorAvisos />
    </>,
  );
}

afterEach(() => {
  cleanup();
  useRegistro.setState({ r: null });
  Object.assign(zonas, { ok: true, llamadas: [], soltar: null, esperar: false });
  vi.useRealTimers();
});

const lista = () => screen.getByRole('region', { name: 'Gastos del periodo' });
const total = (nombre: string) =>
  within(screen.getByRole('group', { name: 'Totales' }))
    .getByText(nombre)
    .parentElement!.querySelector('strong')!.textContent;

describe('PestanaGastos', () => {
  it('sin turno: "🌙 Turno en curso" inactivo, empieza en "Este mes"; un gasto sin turno no se corrige ni se borra', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(AHORA);
    poner({ gastos: LIBRO });
    expect((screen.getByRole('button', { name: '🌙 Turno en curso' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole('button', { name: 'Este mes' }).getAttribute('aria-pressed')).toBe('true');
    expect(within(lista()).getByRole('heading').textContent).toBe('Este mes · 5 gastos');
    expect(within(lista()).queryByRole('button', { name: 'Corregir gasto' })).toBeNull();
    expect(within(lista()).queryByRole('button', { name: 'Eliminar gasto' })).toBeNull();
    expect(total('Total gastado')).toBe('$292.00');
  });

  it('con turno: empieza en el turno; solo sus gastos llevan ✏️ y 🗑️; borrar pregunta y recalcula', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(AHORA);
    poner({ turno: turno(), gastos: LIBRO });
    expect(within(lista()).getByRole('heading').textContent).toBe('Turno en curso · 1 gasto');
    expect(within(lista()).getByText(/ · Efectivo · turno en curso$/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '📅 Hoy' }));
    expect(within(lista()).getAllByRole('button', { name: 'Corregir gasto' })).toHaveLength(1);
    expect(total('De caja · efectivo')).toBe('$200.00');
    expect(total('De caja · otros métodos')).toBe('$50.00');
    fireEvent.click(within(lista()).getByRole('button', { name: 'Eliminar gasto' }));
    const pregunta = screen.getByRole('dialog', { name: '¿Eliminar este gasto?' });
    expect(within(pregunta).getByText('"turno" ($200.00) se quita del turno y el corte se recalcula.')).toBeTruthy();
    await act(async () => fireEvent.click(within(pregunta).getByRole('button', { name: 'Sí, eliminar' })));
    await screen.findByText('Gasto eliminado');
    expect(ids(useRegistro.getState().r!.gastos)).not.toContain('turno');
    expect(total('Total gastado')).toBe('$50.00');
  });

  it('"✏️" abre "Corregir gasto" con sus valores; "＋ Registrar gasto" uno nuevo', () => {
    poner({ turno: turno(), gastos: [gasto('Hielo', new Date().toISOString(), { turnoId: 't1', monto: 200 })] });
    fireEvent.click(within(lista()).getByRole('button', { name: 'Corregir gasto' }));
    const d = screen.getByRole('dialog', { name: 'Corregir gasto' });
    expect((within(d).getByLabelText('Concepto') as HTMLInputElement).value).toBe('Hielo');
    fireEvent.click(within(d).getByRole('button', { name: 'Cerrar' }));
    fireEvent.click(screen.getByRole('button', { name: '＋ Registrar gasto' }));
    expect(screen.getByRole('dialog', { name: 'Registrar gasto' })).toBeTruthy();
  });

  it('sin gastos: "Sin gastos en este periodo." y sin botones de descarga', () => {
    poner();
    expect(within(lista()).getByText('Sin gastos en este periodo.')).toBeTruthy();
    expect(within(lista()).queryByRole('button', { name: '📄 PDF' })).toBeNull();
  });

  it('de fecha a fecha: "Desde" no pasa de "Hasta"; título y nombre del reporte con las dos fechas', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(AHORA);
    poner({ gastos: LIBRO });
    fireEvent.click(screen.getByRole('button', { name: '🎯 De fecha a fecha' }));
    const desde = screen.getByLabelText('Desde') as HTMLInputElement;
    fireEvent.change(desde, { target: { value: '2025-03-23' } });
    expect(desde.value).toBe('2025-03-20');
    fireEvent.change(desde, { target: { value: '2025-02-28' } });
    expect(within(lista()).getByRole('heading').textContent).toBe('Del 2025-02-28 al 2025-03-20 · 6 gastos');
    await act(async () => fireEvent.click(within(lista()).getByRole('button', { name: '📄 PDF' })));
    expect(zonas.llamadas).toEqual([['pdf', 'gastos-2025-02-28-a-2025-03-20']]);
    await screen.findByText('PDF de gastos descargado');
  });

  it('la imagen por periodo; una descarga a la vez; una que falla lo dice', async () => {
    poner({ gastos: [gasto('Hielo', new Date().toISOString())] });
    fireEvent.click(screen.getByRole('button', { name: '📅 Hoy' }));
    zonas.esperar = true;
    await act(async () => fireEvent.click(within(lista()).getByRole('button', { name: '🖼️ Imagen' })));
    expect(within(lista()).getByRole('button', { name: '…' })).toBeTruthy();
    await act(async () => fireEvent.click(within(lista()).getByRole('button', { name: '📄 PDF' })));
    await act(async () => zonas.soltar!());
    await screen.findByText('Imagen de gastos descargada');
    expect(zonas.llamadas).toEqual([['imagen', 'gastos-hoy']]);
    zonas.esperar = false;
    zonas.ok = false;
    await act(async () => fireEvent.click(within(lista()).getByRole('button', { name: '📄 PDF' })));
    await screen.findByText('No se pudo descargar');
  });

  it('el reporte fuera de la vista: encabezado, renglones con "fuera de caja" y los totales', () => {
    poner({ gastos: [gasto('Gas', new Date().toISOString(), { afectaCaja: false, monto: 30 })] });
    const reporte = document.querySelector(`.${css.reporteGastos}`)!;
    expect(reporte.textContent).toContain('— REPORTE DE GASTOS —');
    expect(reporte.textContent).toMatch(/Gas \(Efectivo · fuera de caja\)−\$30\.00/);
    expect(reporte.textContent).toContain('Dinero de fuera (no toca caja)$30.00');
  });

  it('renglones con miembros que faltan o raros se muestran sin romper: monto 0, 💳 para un método desconocido', () => {
    poner({
      gastos: [
        { id: 'x', hora: new Date().toISOString(), metodo: 'Vales' } as unknown as Gasto,
        { id: 'y' } as unknown as Gasto,
        null as unknown as Gasto,
      ],
    });
    fireEvent.click(screen.getByRole('button', { name: '📅 Hoy' }));
    const fila = within(lista()).getByRole('listitem');
    expect(fila.textContent).toContain('💳');
    expect(fila.textContent).toContain('−$0.00');
    expect(total('Total gastado')).toBe('$0.00');
  });

  it('"📎" abre el comprobante', () => {
    poner({ gastos: [gasto('Hielo', new Date().toISOString(), { fotoUrl: 'data:image/jpeg;base64,AAAA' })] });
    fireEvent.click(screen.getByRole('button', { name: '📅 Hoy' }));
    fireEvent.click(within(lista()).getByRole('button', { name: 'Ver comprobante' }));
    expect(
      within(screen.getByRole('dialog', { name: 'Comprobante de gasto' }))
        .getByRole('img')
        .getAttribute('src'),
    ).toBe('data:image/jpeg;base64,AAAA');
  });
});
