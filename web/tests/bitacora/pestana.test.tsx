// The log viewer: local days around midnight, the alert banner, search, the empty period, and the Excel
// file read back with the same library.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import * as XLSX from 'xlsx';
import type { EntradaBitacora } from '../../src/bitacora/bitacora';
import { agruparPorDia, diasAntes, esAlertaValida, rangoDeDias, textoAlertas } from '../../src/bitacora/vista';
import { cerrar, fixture, montar, type Pagina } from '../acciones/montaje';

let p: Pagina | null = null;
afterEach(() => {
  cleanup();
  cerrar(p);
  p = null;
  delete (globalThis as { velantroEscritorio?: unknown }).velantroEscritorio;
});

const entrada = (id: string, hora: string, tipo: string, texto: string, por = 'Ana'): EntradaBitacora => ({
  id,
  hora,
  por,
  tipo,
  texto,
  turnoId: 't1',
});

describe('días y rangos locales (America/Mexico_City)', () => {
  it('una entrada a las 23:30 y otra a las 00:30 locales caen en días distintos', () => {
    const dias = agruparPorDia([
      entrada('b2', '2025-03-02T06:30:00.000Z', 'pago', 'después de medianoche'),
      entrada('b1', '2025-03-02T05:30:00.000Z', 'pago', 'antes de medianoche'),
      entrada('b0', '2025-03-01T15:00:00.000Z', 'pago', 'en la tarde'),
    ]);
    expect(dias.map((d) => [d.dia, d.titulo, d.entradas.map((e) => e.id)])).toEqual([
      ['2025-03-02', 'Domingo, 2 de marzo', ['b2']],
      ['2025-03-01', 'Sábado, 1 de marzo', ['b1', 'b0']],
    ]);
  });

  it('el periodo va de las 00:00 locales del primer día a las 23:59:59.999 del último', () => {
    expect(rangoDeDias('2025-03-01', '2025-03-01')).toEqual({
      desde: '2025-03-01T06:00:00.000Z',
      hasta: '2025-03-02T05:59:59.999Z',
    });
    expect(diasAntes('2025-03-01', 29)).toBe('2025-01-31');
  });

  it('con la caja solo cuentan sus propias alertas; en la demostración, las de la página', () => {
    const casos: [Record<string, unknown>, boolean, boolean][] = [
      [{ tipo: 'alerta', origen: 'caja' }, true, true],
      [{ tipo: 'alerta' }, true, false],
      [{ tipo: 'alerta', origen: 'Caja' }, true, false],
      [{ tipo: 'alerta' }, false, true],
      [{ tipo: 'cancelacion', origen: 'caja' }, true, false],
    ];
    for (const [e, conHub, cuenta] of casos) expect(esAlertaValida(e as { tipo: string }, conHub)).toBe(cuenta);
  });

  it('"alerta" en singular y "alertas" en plural', () => {
    expect([1, 2].map(textoAlertas)).toEqual([
      '⚠️ 1 alerta del antifraude en este periodo',
      '⚠️ 2 alertas del antifraude en este periodo',
    ]);
  });
});

async function montarVista(entradas: EntradaBitacora[]) {
  p = await montar(fixture());
  localStorage.setItem(p.bitacora.CLAVE_BITACORA_DEMO, JSON.stringify(entradas));
  const { PestanaBitacora } = await import('../../src/bitacora/PestanaBitacora');
  render(<PestanaBitacora />);
  return p;
}

describe('PestanaBitacora', () => {
  // Noon today, local: every entry on one day whatever time the suite runs.
  const ahora = new Date(new Date().setHours(12, 0, 0, 0)).getTime();
  const hace = (min: number) => new Date(ahora - min * 60_000).toISOString();
  const entradas = [
    entrada('b3', hace(1), 'alerta', '⚠ Cancelaciones del mismo usuario: Ana lleva 3 en 30 min', 'Antifraude'),
    entrada('b2', hace(2), 'cancelacion', 'Canceló Papas (merma)'),
    entrada('b1', hace(3), 'tipo-raro', 'Algo del futuro', 'Luis'),
    entrada('b0', new Date(ahora - 40 * 86_400_000).toISOString(), 'pago', 'Fuera del periodo'),
  ];

  it('muestra el periodo por día con el aviso de alertas, busca y exporta el Excel', async () => {
    const pagina = await montarVista(entradas);
    await screen.findByText('Canceló Papas (merma)');
    expect(screen.getByRole('alert').textContent).toBe('⚠️ 1 alerta del antifraude en este periodo');
    expect(screen.queryByText('Fuera del periodo')).toBeNull();
    expect(screen.getByText('Algo del futuro').nextElementSibling!.textContent).toMatch(
      /^Luis · \d\d:\d\d[^·]* · tipo-raro$/,
    );
    expect(screen.getByRole('heading', { level: 3 }).textContent).toMatch(/ · 3$/);
    expect(screen.getByRole('button', { name: '7 días' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByText(/El antifraude vigila esta bitácora\./)).toBeTruthy();

    fireEvent.change(screen.getByPlaceholderText('persona, producto…'), { target: { value: 'luis' } });
    expect(screen.queryByText('Canceló Papas (merma)')).toBeNull();
    fireEvent.change(screen.getByPlaceholderText('persona, producto…'), { target: { value: '' } });

    let guardado: { nombre: string; datos: string } | null = null;
    (globalThis as { velantroEscritorio?: unknown }).velantroEscritorio = {
      invocar: async (comando: string, a: { nombre: string; datos: string }) => {
        expect(comando).toBe('guardar_archivo');
        guardado = a;
        return `/exportaciones/${a.nombre}`;
      },
    };
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '⬇ Excel' }));
    });
    await waitFor(() => expect(pagina.avisos).toHaveLength(1));
    const hoy = new Date();
    const dia = (d: Date) =>
      `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    const nombre = `bitacora-${diasAntes(dia(hoy), 6)}-a-${dia(hoy)}.xlsx`;
    expect(guardado!.nombre).toBe(nombre);
    expect(pagina.avisos).toEqual([`/exportaciones/${nombre}`]);
    const libro = XLSX.read(Buffer.from(guardado!.datos, 'base64'), { type: 'buffer' });
    expect(libro.SheetNames).toEqual(['Bitácora']);
    const filas = XLSX.utils.sheet_to_json<Record<string, string>>(libro.Sheets['Bitácora']!);
    expect(Object.keys(filas[0]!)).toEqual(['Fecha', 'Quién', 'Tipo', 'Qué']);
    expect(filas.map((f) => [f.Quién, f.Tipo, f.Qué])).toEqual([
      ['Antifraude', 'Alertas antifraude', '⚠ Cancelaciones del mismo usuario: Ana lleva 3 en 30 min'],
      ['Ana', 'Cancelaciones', 'Canceló Papas (merma)'],
      ['Luis', 'tipo-raro', 'Algo del futuro'],
    ]);
    expect(filas[0]!.Fecha).toBe(new Date(entradas[0]!.hora).toLocaleString('es-MX'));
  });

  it('un periodo sin entradas lo dice y deja el Excel apagado; el tipo elegido filtra', async () => {
    await montarVista(entradas);
    await screen.findByText('Canceló Papas (merma)');
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'pago' } });
    await screen.findByText('No hay movimientos en este periodo');
    expect((screen.getByRole('button', { name: '⬇ Excel' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'cancelacion' } });
    await screen.findByText('Canceló Papas (merma)');
    expect(screen.queryByText('Algo del futuro')).toBeNull();
  });

  it('un cambio del registro vuelve a leer sin quitar lo que se ve; "Actualizar" también', async () => {
    const pagina = await montarVista(entradas);
    await screen.findByText('Canceló Papas (merma)');
    pagina.bitacora.registrarBitacora('cancelacion', 'Canceló Agua (merma)', { por: 'Luis' });
    act(() => pagina.store.useRegistro.setState({ r: { ...pagina.r, rev: pagina.r.rev + 1 } }));
    expect(screen.queryByText('Leyendo la bitácora…')).toBeNull();
    await screen.findByText('Canceló Agua (merma)');
    localStorage.setItem(pagina.bitacora.CLAVE_BITACORA_DEMO, '[]');
    fireEvent.click(screen.getByRole('button', { name: 'Actualizar' }));
    await screen.findByText('No hay movimientos en este periodo');
  });
});
