// The shift tab and its close dialog driven as an administrator would, on a demo register.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import type { Gasto, Registro } from '../../src/registro/tipos';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import type { CorteGuardado } from '../../src/turno/cierre';
import { DialogoCierre } from '../../src/turno/DialogoCierre';
import { PantallaAdmin } from '../../src/turno/PantallaAdmin';
import { PestanaTurnoCaja } from '../../src/turno/PestanaTurnoCaja';
import { VisorCuentaAdmin } from '../../src/turno/VisorCuentaAdmin';
import { useCorteVisto } from '../../src/turno/turno';
import { cuenta, linea, registroVacio, turno } from '../soporte';

function poner(cambios: Partial<Registro> = {}): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: {
        id: 'unico',
        negocio: { nombreComercial: 'La Fonda' },
        operacion: { metodosPago: ['Efectivo', 'Tarjeta', 'Transferencia'] },
      },
      mesas: [{ id: 'mesa-a', nombre: '5', orden: 1, guardada: true, abiertaPor: null, seccionId: null, pos: null }],
      ...cambios,
    }),
    modo: 'demo',
  });
  useSesion.setState({ empleado: { id: 'e-d', nombre: 'Dueño', esDueno: true } });
}

afterEach(() => {
  useCorteVisto.setState({ corte: null });
  useRegistro.setState({ r: null });
});

const pagada = cuenta('c1', {
  estatus: 'pagada',
  folio: 1,
  pagos: [
    { metodo: 'Efectivo', monto: 50 },
    { metodo: 'Tarjeta', monto: 70 },
  ] as never,
});

describe('Turno y Caja', () => {
  it('sin turno: abre con el fondo tecleado (vacío = $0.00) y la pestaña pasa a las cifras del turno', () => {
    poner();
    render(
      <>
        <PestanaTurnoCaja />
        <ContenedorAvisos />
      </>,
    );
    expect(screen.getByRole('button', { name: 'Abrir turno con $0.00' })).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Caja inicial'), { target: { value: '500' } });
    fireEvent.click(screen.getByRole('button', { name: 'Abrir turno con $500.00' }));
    expect(useRegistro.getState().r!.turno).toMatchObject({ cajaInicial: 500, abiertoPor: 'Dueño' });
    expect(screen.getByText('Turno abierto')).toBeTruthy();
    expect(within(screen.getByLabelText('Cifras del turno')).getByText('$500.00')).toBeTruthy();
  });

  it('con una cuenta abierta el cierre está inerte y lo dice', () => {
    poner({ turno: turno(), cuentas: [pagada, cuenta('c2', { orden: 2 })] });
    render(<PestanaTurnoCaja />);
    expect(screen.getByText('⛔ Hay 1 cuenta(s) abiertas: cóbralas antes de cerrar.')).toBeTruthy();
    const boton = screen.getByRole('button', { name: '🌙 Revisar y cerrar turno' }) as HTMLButtonElement;
    expect(boton.disabled).toBe(true);
  });

  it('gastos de caja y el interruptor: apagado, "Gastos (de caja)" es 0', () => {
    const g = (id: string, monto: number, extra: Partial<Gasto> = {}): Gasto => ({
      id,
      turnoId: 't1',
      concepto: id,
      monto,
      metodo: 'Efectivo',
      hora: '2025-03-01T17:00:00.000Z',
      ...extra,
    });
    poner({ turno: turno(), cuentas: [pagada], gastos: [g('Hielo', 20), g('Flores', 30, { afectaCaja: false })] });
    render(<PestanaTurnoCaja />);
    const cifras = () => within(screen.getByLabelText('Cifras del turno'));
    expect(cifras().getByText('Gastos (de caja)').nextSibling!.textContent).toBe('$20.00');
    expect(cifras().getByText('Venta cobrada').nextSibling!.textContent).toBe('$120.00');
    fireEvent.click(screen.getByRole('switch', { name: /Descontar los gastos/ }));
    expect(useRegistro.getState().r!.turno!.descontarGastos).toBe(false);
    expect(cifras().getByText('Gastos (de caja)').nextSibling!.textContent).toBe('$0.00');
  });

  it('el cierre completo en demo: revisar, contar, confirmar, y el corte aparece con la pestaña sin turno', async () => {
    poner({ turno: turno(), cuentas: [pagada], lineas: [linea('c1', 'Combo pastor', 120)] });
    render(
      <>
        <PestanaTurnoCaja />
        <ContenedorAvisos />
      </>,
    );
    fireEvent.click(screen.getByRole('button', { name: '🌙 Revisar y cerrar turno' }));
    const d = screen.getByRole('dialog', { name: '🌙 Cerrar turno' });
    fireEvent.change(within(d).getByLabelText('💵 Efectivo'), { target: { value: '50' } });
    fireEvent.change(within(d).getByLabelText('💳 Tarjeta'), { target: { value: '70' } });
    fireEvent.change(within(d).getByLabelText('💰 Efectivo contado en el cajón'), { target: { value: '550' } });
    expect(within(d).getByText('✅ El cierre cuadra con lo registrado')).toBeTruthy();
    fireEvent.click(within(d).getByRole('button', { name: '🌙 Cerrar turno' }));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Sí, cerrar turno' }));
    });
    const r = useRegistro.getState().r!;
    expect(r.turno).toBeNull();
    expect(r.cortes[0]).toMatchObject({
      ventaTotal: 120,
      diferencia: 0,
      diferenciaEfectivo: 0,
      declarado: { total: 120, efectivoEnCaja: 550 },
    });
    expect(screen.getByText('Turno cerrado, corte generado')).toBeTruthy();
    const visor = screen.getByRole('dialog', { name: /^Corte de caja · / });
    expect(within(visor).getByText('= EFECTIVO ESPERADO EN CAJA').nextSibling!.textContent).toBe('$550.00');
    expect(within(visor).getByText('Diferencia (cuadra)')).toBeTruthy();
    expect(within(visor).getByText('F000001 · Mesa 5 · Cuenta única — $120.00')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Abrir turno con $0.00' })).toBeTruthy();
  });
});

const previo = (c: Partial<CorteGuardado> = {}): CorteGuardado => ({
  id: 'k1',
  fecha: '2025-03-01T23:00:00.000Z',
  ventaTotal: 120,
  cajaInicial: 500,
  efectivoEsperado: 530,
  gastosEfectivo: 20,
  gastosOtros: 0,
  cuentasPagadas: 1,
  cobradoPorMetodo: [
    { metodo: 'Efectivo', monto: 50 },
    { metodo: 'Tarjeta', monto: 70 },
  ],
  gastos: [],
  ...c,
});

function dialogo(k: CorteGuardado, tardia = false) {
  poner();
  const confirmados: unknown[] = [];
  render(<DialogoCierre previo={k} tardia={tardia} cerrar={() => {}} alConfirmar={(d) => void confirmados.push(d)} />);
  const d = screen.getAllByRole('dialog')[0]!;
  const teclear = (etiqueta: string, valor: string) =>
    fireEvent.change(within(d).getByLabelText(etiqueta), { target: { value: valor } });
  return { d, teclear, confirmados };
}

describe('el diálogo de cierre', () => {
  it('los métodos en el orden de ajustes y luego los cobrados que faltan; siete gastos muestran seis y "…y 1 más"', () => {
    const gastos = Array.from({ length: 7 }, (_, i) => ({
      concepto: `G${i}`,
      monto: 1,
      metodo: 'Efectivo',
      fotoUrl: null,
    }));
    const { d } = dialogo(
      previo({
        gastos,
        cobradoPorMetodo: [
          { metodo: 'Dólares', monto: 20 },
          { metodo: 'Efectivo', monto: 100 },
        ],
      }),
    );
    const etiquetas = within(d)
      .getAllByRole('spinbutton')
      .map((i) => (i as HTMLInputElement).labels?.[0]?.textContent);
    expect(etiquetas).toEqual([
      '💵 Efectivo',
      '💳 Tarjeta',
      '💳 Transferencia',
      '🇺🇸 Dólares (en pesos)',
      '💰 Efectivo contado en el cajón',
    ]);
    const tal = { normalizer: (x: string) => x };
    expect(within(d).getByText('   G5', tal)).toBeTruthy();
    expect(within(d).queryByText('   G6', tal)).toBeNull();
    expect(within(d).getByText('   …y 1 más', tal)).toBeTruthy();
  });

  it.each([
    [
      false,
      '50',
      '70',
      '530',
      '¿Cerrar el turno?',
      'Se cierra con $120.00 de venta. Una vez cerrado no se puede reabrir ni modificar.',
    ],
    [
      false,
      '46.6',
      '70',
      '526.6',
      '⚠️ El cierre no coincide con las ventas registradas',
      'Vas a cerrar con $116.60 cuando el sistema registró $120.00 (faltan $3.40). Se guardan las dos cifras. ¿Seguro que quieres cerrar así? Una vez cerrado no se puede reabrir ni modificar.',
    ],
    [
      true,
      '50',
      '70',
      '530',
      '¿Guardar lo contado?',
      'Se guarda $120.00 como lo contado de ese corte. Después ya no se puede cambiar.',
    ],
    [
      true,
      '50',
      '75',
      '530',
      '⚠️ Lo contado no coincide con las ventas registradas',
      'Se guarda $125.00 como lo contado de ese corte (el sistema registró $120.00; sobran $5.00). Después ya no se puede cambiar.',
    ],
  ])('tardía %s, %s + %s, caja %s → «%s»', (tardia, ef, tar, caja, titulo, mensaje) => {
    const { d, teclear, confirmados } = dialogo(previo(), tardia);
    teclear('💵 Efectivo', ef);
    teclear('💳 Tarjeta', tar);
    teclear('💰 Efectivo contado en el cajón', caja);
    const cuadra = titulo.startsWith('¿');
    expect(
      within(d).getByText(
        cuadra ? '✅ El cierre cuadra con lo registrado' : '⚠️ El cierre NO coincide con lo registrado',
      ),
    ).toBeTruthy();
    fireEvent.click(within(d).getByRole('button', { name: tardia ? '💾 Guardar lo contado' : '🌙 Cerrar turno' }));
    const c = screen.getByRole('dialog', { name: titulo });
    expect(within(c).getByText(mensaje)).toBeTruthy();
    fireEvent.click(within(c).getByRole('button', { name: tardia ? 'Sí, guardar' : 'Sí, cerrar turno' }));
    expect(confirmados).toHaveLength(1);
    expect(confirmados[0]).toMatchObject({
      total: Math.round((Number(ef) + Number(tar)) * 100) / 100,
      efectivoEnCaja: Number(caja),
    });
  });

  it('el veredicto dice cuánto sobra o falta en caja y la cifra grande; un monto negativo apaga el botón', () => {
    const { d, teclear } = dialogo(previo());
    teclear('💵 Efectivo', '50');
    teclear('💳 Tarjeta', '72.5');
    teclear('💰 Efectivo contado en el cajón', '525');
    expect(within(d).getByText('Declarado $122.50 · registrado $120.00 · en caja faltan $5.00')).toBeTruthy();
    expect(within(d).getByText('+$2.50')).toBeTruthy();
    teclear('💳 Tarjeta', '-1');
    expect(within(d).getByRole('alert').textContent).toBe('No se permiten montos negativos');
    expect((within(d).getByRole('button', { name: '🌙 Cerrar turno' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('Administración', () => {
  it('abre en Resumen; las pestañas con función aparecen tras la suya; "Turno y Caja" muestra la caja', () => {
    poner();
    useRegistro.setState({
      r: {
        ...useRegistro.getState().r!,
        ajustes: { ...useRegistro.getState().r!.ajustes, funciones: { reservaciones: true, clientes: true } },
      },
    });
    render(<PantallaAdmin />);
    const nav = screen.getByRole('navigation', { name: 'Secciones' });
    const nombres = within(nav)
      .getAllByRole('button')
      .map((b) => b.textContent);
    expect(nombres.slice(3, 6)).toEqual(['🪑 Comedor', '📅 Reservaciones', '🧑\u200d🤝\u200d🧑 Mis clientes']);
    expect(within(nav).getByRole('button', { name: '📊 Resumen' }).getAttribute('aria-current')).toBe('page');
    fireEvent.click(within(nav).getByRole('button', { name: '💵 Turno y Caja' }));
    expect(screen.getByRole('button', { name: 'Abrir turno con $0.00' })).toBeTruthy();
  });
});

describe('el visor de una cuenta', () => {
  it.each([
    ['pagada del turno abierto', { estatus: 'pagada' as const }, true],
    ['abierta', {}, false],
    ['pagada de otro turno', { estatus: 'pagada' as const, turnoId: 't0' }, false],
  ])('%s → Reabrir %s', (_n, cambios, reabre) => {
    const c = cuenta('c9', { orden: 4, ...cambios });
    poner({
      turno: turno(),
      cuentas: [c],
      eventos: [
        {
          id: 'e1',
          cuentaId: 'c9',
          hora: '2025-03-01T16:05:00.000Z',
          por: 'Ana',
          tipo: 'captura',
          texto: 'Mov. #1: 1 artículo(s) — Agua',
        },
      ],
    });
    render(<VisorCuentaAdmin cuenta={c} cerrar={() => {}} />);
    const d = screen.getByRole('dialog', { name: '5 · Cuenta única · orden #4' });
    expect(within(d).getByText('Mov. #1: 1 artículo(s) — Agua')).toBeTruthy();
    expect(within(d).queryByRole('button', { name: '🔓 Reabrir' }) !== null).toBe(reabre);
  });
});
