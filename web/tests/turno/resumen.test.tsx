// Administración → Resumen as the owner reads it: the shift, the backup warning, today's alerts (and how
// often the log is read), low stock, goals and the two figures.
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import type { Registro } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import { ESPERA_ALERTAS_MS, metaTecleada, PestanaResumen } from '../../src/turno/PestanaResumen';
import { cuenta, pedido, registroVacio, turno } from '../soporte';
import css from '../../src/turno/turno.module.css';

const hub = vi.hoisted(() => ({
  transporte: null as null | { modo: string; bitacora: (f: Record<string, unknown>) => Promise<unknown[] | null> },
}));
vi.mock('../../src/sincro/registro', async (original) => ({
  ...(await original<typeof import('../../src/sincro/registro')>()),
  transporteActivo: () => hub.transporte,
}));

const DIA = 86_400_000;

function poner(cambios: Partial<Registro> = {}, ajustes: Record<string, unknown> = {}): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: {
        id: 'unico',
        negocio: { nombreComercial: 'La Fonda' },
        ultimoRespaldo: new Date().toISOString(),
        ...ajustes,
      },
      ...cambios,
    }),
    modo: 'demo',
  });
}

function mostrar(): void {
  render(
    <>
      <PestanaResumen />
      <ContenedorAvisos />
    </>,
  );
}

afterEach(() => {
  cleanup();
  hub.transporte = null;
  useRegistro.setState({ r: null });
  vi.useRealTimers();
});

describe('estado del turno', () => {
  it('sin turno', () => {
    poner();
    mostrar();
    expect(screen.getByRole('heading', { name: '⚪ Sin turno abierto' })).toBeTruthy();
    expect(screen.getByText('Ábrelo en Turno y Caja')).toBeTruthy();
  });
  it('con turno: desde cuándo, quién y el fondo', () => {
    poner({ turno: turno() });
    mostrar();
    expect(screen.getByRole('heading', { name: '🟢 Turno abierto' })).toBeTruthy();
    expect(screen.getByText(/^Desde .+ · fondo \$500\.00 · abrió Ana$/)).toBeTruthy();
  });
  it('un turno sin quién lo abrió no deja un "abrió" vacío', () => {
    poner({ turno: turno({ abiertoPor: '' }) });
    mostrar();
    expect(screen.getByText(/^Desde .+ · fondo \$500\.00$/)).toBeTruthy();
  });
});

describe('aviso de respaldo', () => {
  it.each([
    ['hace 7 días', 7 * DIA - 60_000, null],
    ['hace exactamente 7 días', 7 * DIA + 60_000, null],
    ['hace 8 días', 8 * DIA + 60_000, '💾 Tu último respaldo es de hace 8 días'],
    ['nunca', null, '💾 Nunca has bajado un respaldo'],
  ])('%s', (_n, hace, titulo) => {
    poner({}, { ultimoRespaldo: hace === null ? null : new Date(Date.now() - hace).toISOString() });
    mostrar();
    const aviso = screen.queryByRole('region', { name: 'Aviso de respaldo' });
    if (titulo === null) return expect(aviso).toBeNull();
    expect(within(aviso!).getByRole('heading').textContent).toBe(titulo);
    expect(within(aviso!).getByRole('button', { name: '💾 Descargar respaldo' })).toBeTruthy();
  });
});

describe('AlertasDeHoy', () => {
  const hoy = (min: number) => new Date(new Date().setHours(0, 0, 0, 0) + min * 60_000 + 1).toISOString();
  const alerta = (i: number, origen: string | null = 'caja') => ({
    id: `b-${i}`,
    tipo: 'alerta',
    hora: hoy(i),
    por: 'Caja',
    texto: `Alerta ${i}`,
    origen,
  });

  it('siete alertas de la caja: el título cuenta 7, la lista muestra 5 (las más nuevas); las de otros aparatos no cuentan', async () => {
    const entradas = [...Array.from({ length: 7 }, (_, i) => alerta(i + 1)), alerta(50, null), alerta(51, 'tableta')];
    const leer = vi.fn(async (_f: Record<string, unknown>) => entradas);
    hub.transporte = { modo: 'caja', bitacora: leer };
    poner({}, { funciones: { antifraude: true } });
    mostrar();
    const tarjeta = await screen.findByRole('region', { name: 'Alertas de hoy' });
    expect(within(tarjeta).getByRole('heading').textContent).toBe('🛡️ Antifraude · 7 alertas hoy');
    expect(
      within(tarjeta)
        .getAllByRole('listitem')
        .map((li) => li.textContent!.split(' · ')[0]),
    ).toEqual(['Alerta 7', 'Alerta 6', 'Alerta 5', 'Alerta 4', 'Alerta 3']);
    expect(within(tarjeta).getByText('Detalle en Bitácora.')).toBeTruthy();
    expect(leer.mock.calls[0]![0]).toMatchObject({
      tipo: 'alerta',
      limite: 20,
      desde: new Date(new Date().setHours(0, 0, 0, 0)).toISOString(),
    });
  });

  it('una alerta dice "1 alerta hoy"; sin alertas o con antifraude apagado no hay tarjeta', async () => {
    hub.transporte = { modo: 'caja', bitacora: async () => [alerta(1)] };
    poner({}, { funciones: { antifraude: true } });
    mostrar();
    expect((await screen.findByRole('region', { name: 'Alertas de hoy' })).textContent).toContain(
      '🛡️ Antifraude · 1 alerta hoy',
    );
    cleanup();
    poner({}, { funciones: { antifraude: false } });
    mostrar();
    await act(async () => {});
    expect(screen.queryByRole('region', { name: 'Alertas de hoy' })).toBeNull();
  });

  it('lee al montar y, con cambios del registro, a lo más una vez cada 5 s; una lectura fallida deja la lista', async () => {
    vi.useFakeTimers();
    let respuesta: unknown[] | null = [alerta(1)];
    const leer = vi.fn(async () => respuesta);
    hub.transporte = { modo: 'caja', bitacora: leer };
    poner({}, { funciones: { antifraude: true } });
    mostrar();
    await act(async () => {});
    expect(leer).toHaveBeenCalledTimes(1);
    const cambiar = async () =>
      act(async () =>
        useRegistro.setState({ r: { ...useRegistro.getState().r!, rev: useRegistro.getState().r!.rev + 1 } }),
      );
    for (let i = 0; i < 10; i++) {
      await cambiar();
      await act(async () => vi.advanceTimersByTime(300));
    }
    // Ten changes in 3 s: nothing read yet, then one read 5 s after the mount's.
    expect(leer).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(2_000));
    expect(leer).toHaveBeenCalledTimes(2);
    respuesta = null;
    await cambiar();
    await act(async () => vi.advanceTimersByTime(ESPERA_ALERTAS_MS));
    expect(leer).toHaveBeenCalledTimes(3);
    expect(screen.getByRole('region', { name: 'Alertas de hoy' }).textContent).toContain('1 alerta hoy');
  });
});

describe('stock bajo y cifras', () => {
  it('los insumos bajo su mínimo, con el inventario y su alerta encendidos', () => {
    poner(
      {
        insumos: [
          { id: 'a', nombre: 'Pan', existencia: 1, stockMinimo: 4 },
          { id: 'b', nombre: 'Carne', existencia: 0, stockMinimo: 2 },
          { id: 'c', nombre: 'Sal', existencia: 9, stockMinimo: 2 },
        ],
      },
      { inventarioActivo: true },
    );
    mostrar();
    expect(screen.getByRole('region', { name: 'Stock bajo' }).textContent).toBe(
      '⚠️ Stock bajo: Pan · Carne (detalle en Inventario)',
    );
  });

  it('mesas abiertas distintas del turno y piezas pendientes o en preparación', () => {
    poner({
      turno: turno(),
      cuentas: [
        cuenta('c1'),
        cuenta('c2'),
        cuenta('c3', { mesaId: 'mesa-b' }),
        cuenta('c4', { mesaId: 'mesa-c', estatus: 'pagada' }),
        cuenta('c5', { mesaId: 'mesa-d', turnoId: 'viejo' }),
      ],
      pedidos: [
        pedido({ cantidad: 2 }),
        pedido({ estado: 'preparando', cantidad: 3 }),
        pedido({ estado: 'listo', cantidad: 5 }),
        pedido({ cancelado: true, cantidad: 7 }),
      ],
    });
    mostrar();
    const cifra = (t: string) => screen.getByText(t).parentElement!.querySelector('strong')!.textContent;
    expect(cifra('🍽️ Mesas abiertas')).toBe('2');
    expect(cifra('🔥 En preparación')).toBe('5');
  });
});

describe('TarjetaMetas', () => {
  it.each([
    ['1500.6', 1501],
    ['', 0],
    ['abc', 0],
    ['-20', 0],
    ['1,5', 2],
  ])('meta tecleada "%s" → %s', (t, n) => expect(metaTecleada(t)).toBe(n));

  it('"Poner metas" guarda redondeado; vaciar un campo la quita de la tarjeta', async () => {
    poner({}, { funciones: { metas: true } });
    mostrar();
    const tarjeta = screen.getByRole('region', { name: 'Metas de venta' });
    expect(
      within(tarjeta).getByText(
        'Ponle una meta al día, a la semana o al mes y ve el avance aquí y en tu panel en vivo.',
      ),
    ).toBeTruthy();
    fireEvent.click(within(tarjeta).getByRole('button', { name: 'Poner metas' }));
    const dialogo = screen.getByRole('dialog', { name: '🎯 Metas de venta' });
    fireEvent.change(within(dialogo).getByLabelText('Meta del día'), { target: { value: '1500.6' } });
    fireEvent.change(within(dialogo).getByLabelText('Meta del mes'), { target: { value: '30000' } });
    fireEvent.click(within(dialogo).getByRole('button', { name: 'Guardar metas' }));
    await screen.findByText('🎯 Metas guardadas');
    expect(useRegistro.getState().r!.ajustes.metas).toEqual({ diaria: 1501, semanal: 0, mensual: 30000 });
    expect(within(tarjeta).getByText('Hoy')).toBeTruthy();
    expect(within(tarjeta).getByText('$0.00 de $1,501.00')).toBeTruthy();
    expect(within(tarjeta).queryByText('Esta semana')).toBeNull();

    fireEvent.click(within(tarjeta).getByRole('button', { name: 'Cambiar' }));
    const otra = screen.getByRole('dialog', { name: '🎯 Metas de venta' });
    expect((within(otra).getByLabelText('Meta del día') as HTMLInputElement).value).toBe('1501');
    fireEvent.change(within(otra).getByLabelText('Meta del día'), { target: { value: '' } });
    fireEvent.click(within(otra).getByRole('button', { name: 'Guardar metas' }));
    expect(useRegistro.getState().r!.ajustes.metas).toMatchObject({ diaria: 0 });
    expect(within(tarjeta).queryByText('Hoy')).toBeNull();
    expect(within(tarjeta).getByText('Este mes')).toBeTruthy();
  });

  it('al 100 % o más la meta lleva "✓" y la barra no pasa del ancho', () => {
    poner(
      { cortes: [{ id: 'k', turnoId: 't', fecha: new Date(Date.now() - 60_000).toISOString(), ventaTotal: 3000 }] },
      { funciones: { metas: true }, metas: { diaria: 1000, semanal: 0, mensual: 0 } },
    );
    mostrar();
    const tarjeta = screen.getByRole('region', { name: 'Metas de venta' });
    expect(within(tarjeta).getByText('✓ 300%')).toBeTruthy();
    expect((tarjeta.querySelector(`.${css.barraLlena}`) as HTMLElement).style.width).toBe('100%');
  });
});
