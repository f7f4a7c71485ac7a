// "Cortes y reportes" and the printed cut as an owner checks the night: found by role, label and text.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import type { Registro } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import type { CorteGuardado } from '../../src/turno/cierre';
import { CorteDoc } from '../../src/turno/CorteDoc';
import { corteALineas } from '../../src/turno/cortes';
import { PantallaAdminCortes, SelloCortes } from '../../src/turno/PantallaAdminCortes';
import { VerCorte } from '../../src/turno/VerCorte';
import { corteGuardado, registroVacio } from '../soporte';
import css from '../../src/turno/turno.module.css';

const verificar = vi.hoisted(() => ({ respuesta: null as unknown, hay: true, llamadas: 0 }));
vi.mock('../../src/sincro/registro', async (original) => ({
  ...(await original<typeof import('../../src/sincro/registro')>()),
  transporteActivo: () =>
    verificar.hay
      ? {
          cortesVerificar: async () => {
            verificar.llamadas++;
            return verificar.respuesta;
          },
        }
      : null,
}));

// The capture library needs a real browser (the browser tier downloads for real): here each download
// answers what the case sets, and the call is recorded.
const zonas = vi.hoisted(() => ({ ok: true, llamadas: [] as [string, string][], soltar: null as null | (() => void) }));
vi.mock('../../src/marco/zonas', () => {
  const hacer = (cual: string) => async (el: HTMLElement | null, nombre: string) => {
    zonas.llamadas.push([cual, nombre]);
    if (zonas.soltar === null) await new Promise<void>((ok) => (zonas.soltar = ok));
    return zonas.ok && el !== null && el.textContent !== '';
  };
  return { imagenDeZona: hacer('imagen'), pdfDeZona: hacer('pdf') };
});

const corte = (c: Record<string, unknown> = {}) => corteGuardado(c) as CorteGuardado;
// Newest first, as the register keeps them: two on Saturday 1 March (local), one on Friday 28 February.
const tres = [
  corte({ id: 'k3', fecha: '2025-03-02T05:30:00.000Z', ventaTotal: 300, cuentasPagadas: 3, cerradoPor: 'Ana' }),
  corte({ id: 'k2', fecha: '2025-03-01T20:00:00.000Z', ventaTotal: 200, cuentasPagadas: 2, propinasTarjeta: 0 }),
  corte({ id: 'k1', fecha: '2025-02-28T20:00:00.000Z', ventaTotal: 100 }),
];

function poner(cambios: Partial<Registro> = {}): Registro {
  const r = registroVacio({
    ajustes: {
      id: 'unico',
      negocio: { nombreComercial: 'La Fonda' },
      ticket: { encabezado: [{ campo: 'nombre', visible: true }] },
    },
    ...cambios,
  });
  useRegistro.setState({ r, modo: 'demo' });
  return r;
}

beforeEach(() => {
  zonas.ok = true;
  zonas.llamadas = [];
  zonas.soltar = null;
  verificar.respuesta = { sellados: 3, rotos: [] };
  verificar.hay = true;
  verificar.llamadas = 0;
});
afterEach(() => useRegistro.setState({ r: null }));

const textoDe = (el: Element) =>
  [...el.querySelectorAll(`.${css.filaDoc}`)].map((f) => [...f.children].map((x) => x.textContent).join(' | '));

describe('CorteDoc junto a corteALineas', () => {
  it('la misma cuenta y los mismos productos: × en pantalla, x en texto; F000012; la diferencia con su signo', () => {
    const r = poner();
    const { container } = render(<CorteDoc r={r} corte={corte()} version="completa" />);
    const filas = textoDe(container);
    const lineas = corteALineas(r, corte(), 'completa');
    expect(filas).toContain('2× Tacos al pastor | $80.00');
    expect(lineas).toContain('2x Tacos al pastor: $80.00');
    expect(filas).toContain('F000012 · Mesa 5 · Cuenta única — $120.00');
    expect(lineas).toContain('F000012 · Mesa 5 · Cuenta única — $120.00');
    expect(filas).toContain('Diferencia (faltante) | −$3.40');
    expect(filas).toContain('Efectivo: FALTANTE contra lo esperado | −$3.40');
    expect(lineas).toContain('Diferencia: -$3.40');
    expect(filas.filter((f) => f.startsWith('· ')).map((f) => f.split(' | ')[0])).toEqual([
      '· Cobrado en efectivo',
      '· Cobrado en tarjeta',
      '· Efectivo',
      '· Tarjeta',
    ]);
    expect(screen.getByText('La Fonda')).toBeTruthy();
  });

  it.each([
    [
      'cuadra, sin signo',
      { diferencia: 0, diferenciaEfectivo: 0 },
      ['Diferencia (cuadra) | $0.00'],
      ['Efectivo: FALTANTE contra lo esperado'],
    ],
    [
      'sobrante',
      { diferencia: 2, diferenciaEfectivo: 2 },
      ['Diferencia (sobrante) | +$2.00', 'Efectivo: sobrante contra lo esperado | +$2.00'],
      [],
    ],
    [
      'sin conteo: sin sección declarada',
      { declarado: null, diferencia: 0 },
      [],
      ['CIERRE DECLARADO POR EL NEGOCIO', 'Diferencia (cuadra) | $0.00'],
    ],
    [
      'con dólares y cambio',
      {
        cobradoPorMetodo: [{ metodo: 'Dólares', monto: 170 }],
        cobradoPorMoneda: [{ moneda: 'USD', montoMoneda: 10, enPesos: 200 }],
      },
      [
        'Recibido en dólares | US$ 10.00 (= $200.00)',
        '− Cambio en pesos (pagos en dólares) | $30.00',
        'DÓLARES ESPERADOS EN CAJA | US$ 10.00',
      ],
      [],
    ],
  ])('%s', (_caso, cambios, estan, faltan) => {
    const { container } = render(<CorteDoc r={poner()} corte={corte(cambios)} version="resumen" />);
    const filas = textoDe(container);
    for (const f of estan) expect(filas).toContain(f);
    for (const f of faltan) expect(filas).not.toContain(f);
    expect(filas).not.toContain('PRODUCTOS VENDIDOS');
    expect(filas.some((f) => f.startsWith('Recibido en dólares'))).toBe('cobradoPorMoneda' in cambios);
  });

  it('un corte guardado al que le faltan miembros sale en ceros, sin secciones opcionales, y no truena', () => {
    const viejo = {
      id: 'viejo',
      gastos: 'no es lista',
      tickets: [null, { total: 'x' }],
      declarado: 'roto',
    } as unknown as CorteGuardado;
    const { container } = render(<CorteDoc r={null} corte={viejo} version="completa" />);
    const filas = textoDe(container);
    expect(filas).toContain('Venta total | $0.00');
    expect(filas).toContain('= EFECTIVO ESPERADO EN CAJA | $0.00');
    expect(filas).toContain('Mesa  ·  — $0.00');
    expect(filas).not.toContain('CIERRE DECLARADO POR EL NEGOCIO');
    expect(filas).not.toContain('GASTOS DEL TURNO');
  });

  it('un automático declarado después muestra lo de la declaración y cuándo se declaró', () => {
    const r = poner({
      declaraciones: [
        {
          id: 'd',
          corteId: 'k1',
          fecha: '2025-03-02T16:00:00.000Z',
          declarado: { porMetodo: [{ metodo: 'Efectivo', monto: 99 }], efectivoEnCaja: 599, total: 99, nota: '' },
          diferencia: -21,
          diferenciaEfectivo: 69,
        },
      ],
    });
    const { container } = render(
      <CorteDoc r={r} corte={corte({ automatico: true, declarado: null, diferencia: 0 })} version="resumen" />,
    );
    const filas = textoDe(container);
    expect(container.textContent).toContain('Cerró el turno: Dueño (automático)');
    expect(filas.some((f) => f.startsWith('(declarado después del corte automático, dom, 2 de mar de 2025'))).toBe(
      true,
    );
    expect(filas).toContain('TOTAL DECLARADO | $99.00');
    expect(filas).toContain('Diferencia (faltante) | −$21.00');
  });
});

describe('Cortes y reportes', () => {
  it('sin cortes solo explica de dónde salen', () => {
    poner();
    render(<PantallaAdminCortes />);
    expect(screen.getByText(/^Aún no hay cortes\. Se generan al cerrar cada turno/)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Por día' })).toBeNull();
  });

  it('por turno: una tarjeta por corte con sus métodos; una abre el corte', () => {
    poner({ cortes: tres as never });
    render(<PantallaAdminCortes />);
    const tarjetas = within(screen.getByLabelText('Cortes por turno')).getAllByRole('button');
    expect(tarjetas).toHaveLength(3);
    expect(tarjetas[1]!.textContent).toContain('2 cuentas · efectivo $50.00 · tarjeta $70.00 · cerró Dueño');
    expect(tarjetas[0]!.textContent).toContain('· propinas $15.00 · cerró Ana');
    fireEvent.click(tarjetas[0]!);
    expect(screen.getByRole('dialog', { name: /^Corte de caja · sáb, 1 de mar de 2025/ })).toBeTruthy();
  });

  it('por día: el navegador va del más nuevo al más viejo, inerte en los extremos, y suma solo ese día', async () => {
    poner({ cortes: tres as never });
    render(<PantallaAdminCortes />);
    fireEvent.click(screen.getByRole('button', { name: 'Por día' }));
    const periodo = () => within(screen.getByLabelText('Periodo'));
    const antes = () => screen.getByRole('button', { name: 'Periodo anterior' }) as HTMLButtonElement;
    const despues = () => screen.getByRole('button', { name: 'Periodo siguiente' }) as HTMLButtonElement;
    // The 23:30 cut belongs to Saturday, its local day.
    expect(periodo().getByText('Sábado, 1 de marzo de 2025')).toBeTruthy();
    expect(periodo().getByText('2 turnos cerrados en este periodo')).toBeTruthy();
    expect([antes().disabled, despues().disabled]).toEqual([false, true]);
    const cifra = (n: string) =>
      within(screen.getByLabelText('Cifras del periodo')).getByText(n).nextSibling!.textContent;
    expect([cifra('Venta total'), cifra('Cuentas pagadas'), cifra('Ticket promedio'), cifra('Gastos')]).toEqual([
      '$500.00',
      '5',
      '$100.00',
      '−$40.00',
    ]);
    expect(await screen.findByText('🔒 3 corte(s) sellados por la caja, sin alteraciones')).toBeTruthy();
    fireEvent.click(antes());
    expect(periodo().getByText('Viernes, 28 de febrero de 2025')).toBeTruthy();
    expect(periodo().getByText('1 turno cerrados en este periodo')).toBeTruthy();
    expect([antes().disabled, despues().disabled]).toEqual([true, false]);
    // Another period kind starts again at the newest.
    fireEvent.click(screen.getByRole('button', { name: 'Por mes' }));
    expect(periodo().getByText('Marzo 2025')).toBeTruthy();
  });

  it('lo más vendido: ocho y cuántos más; sin cobros lo dice', () => {
    const productos = Array.from({ length: 10 }, (_, i) => ({ nombre: `P${i}`, cantidad: 1, importe: 100 - i }));
    poner({ cortes: [corte({ productosVendidos: productos, cobradoPorMetodo: [] })] as never });
    render(<PantallaAdminCortes />);
    fireEvent.click(screen.getByRole('button', { name: 'Por año' }));
    const top = within(screen.getByLabelText('Lo más vendido'));
    expect(top.getByText('1.')).toBeTruthy();
    expect(top.queryByText('P8')).toBeNull();
    expect(top.getByText('…y 2 productos más (vienen completos en la descarga).')).toBeTruthy();
    expect(within(screen.getByLabelText('Cobrado por método')).getByText('Sin cobros en este periodo.')).toBeTruthy();
  });

  it('personalizado sin turnos elegidos: cifras en cero y descargas inertes; marcar todos los junta', () => {
    poner({ cortes: tres as never });
    render(
      <>
        <PantallaAdminCortes />
        <ContenedorAvisos />
      </>,
    );
    fireEvent.click(screen.getByRole('button', { name: '🎯 Personalizado' }));
    expect(screen.getByText('Sin turnos elegidos')).toBeTruthy();
    expect(screen.getByText('0 turnos en este reporte')).toBeTruthy();
    expect(within(screen.getByLabelText('Cifras del periodo')).getByText('Venta total').nextSibling!.textContent).toBe(
      '$0.00',
    );
    for (const nombre of ['🖼️ Imagen', '📄 PDF'])
      expect((screen.getByRole('button', { name: nombre }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Marcar todos' }));
    expect(screen.getByText('3 turnos elegidos · vie, 28 de feb de 2025 → sáb, 1 de mar de 2025')).toBeTruthy();
    fireEvent.click(within(screen.getByRole('group', { name: 'Turnos' })).getAllByRole('button')[0]!);
    expect(screen.getByText('2 turnos en este reporte')).toBeTruthy();
    expect((screen.getByRole('button', { name: '📄 PDF' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('rango de fechas: desde el día del corte más viejo, ambos extremos incluidos', () => {
    poner({ cortes: tres as never });
    render(<PantallaAdminCortes />);
    fireEvent.click(screen.getByRole('button', { name: '🎯 Personalizado' }));
    fireEvent.click(screen.getByRole('button', { name: '📅 Rango de fechas' }));
    expect((screen.getByLabelText('Desde') as HTMLInputElement).value).toBe('2025-02-28');
    fireEvent.change(screen.getByLabelText('Hasta'), { target: { value: '2025-03-01' } });
    expect(screen.getByText('Del 28/02/2025 al 01/03/2025')).toBeTruthy();
    expect(screen.getByText('3 turnos en este reporte')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Desde'), { target: { value: '2025-03-01' } });
    expect(screen.getByText('2 turnos en este reporte')).toBeTruthy();
  });
});

describe('SelloCortes', () => {
  it.each([
    ['sin caja', false, null, null],
    ['sin respuesta', true, null, null],
    ['nada sellado', true, { sellados: 0, rotos: [] }, null],
    ['todo sellado', true, { sellados: 4, rotos: [] }, '🔒 4 corte(s) sellados por la caja, sin alteraciones'],
    [
      'alterados, en rojo',
      true,
      { sellados: 4, rotos: ['2025-03-02T03:30:00.000Z'] },
      '⚠ 1 corte(s) no coinciden con su sello (se alteraron después de cerrarse): sáb, 1 de mar de 2025 · 09:30 p.m.',
    ],
  ])('%s', async (_caso, hay, respuesta, texto) => {
    verificar.hay = hay;
    verificar.respuesta = respuesta;
    const { container } = render(<SelloCortes />);
    await act(async () => {});
    expect(verificar.llamadas).toBe(hay ? 1 : 0);
    expect(container.textContent).toBe(texto ?? '');
    if (respuesta?.rotos.length) expect(container.querySelector(`.${css.roto}`)).toBeTruthy();
  });
});

describe('VerCorte', () => {
  const conAvisos = (c: CorteGuardado) =>
    render(
      <>
        <VerCorte corte={c} cerrar={() => {}} />
        <ContenedorAvisos />
      </>,
    );
  const soltar = async () => {
    await act(async () => {
      await new Promise((ok) => setTimeout(ok, 0));
      zonas.soltar?.();
      zonas.soltar = () => {};
    });
  };

  it('descarga la versión que se ve como corte-<fecha local>, una a la vez; el fallo lo dice', async () => {
    poner();
    conAvisos(corte());
    fireEvent.click(screen.getByRole('button', { name: 'Versión resumen' }));
    expect(screen.getByText('La descarga incluye la versión que estés viendo (resumen).')).toBeTruthy();
    expect(document.getElementById('zona-impresion')!.textContent).not.toContain('PRODUCTOS VENDIDOS');
    fireEvent.click(screen.getByRole('button', { name: '📄 PDF' }));
    // Busy: the other download is ignored until this one ends.
    fireEvent.click(screen.getByRole('button', { name: '🖼️ Imagen' }));
    await soltar();
    expect(zonas.llamadas).toEqual([['pdf', 'corte-2025-03-01-2130']]);
    expect(await screen.findByText('📄 PDF del corte descargado')).toBeTruthy();
    zonas.ok = false;
    fireEvent.click(screen.getByRole('button', { name: '🖼️ Imagen' }));
    await soltar();
    expect(await screen.findByText('No se pudo generar la descarga')).toBeTruthy();
  });

  it.each([
    ['sin impresora de caja: la impresión del navegador directo', [], [], 1],
    [
      'con impresora de caja que no se alcanza: avisa y abre la del navegador',
      [{ id: 'i1', nombre: 'Caja', ip: '10.0.0.9', activa: true, estacionId: null, marca: 'generica' }],
      ['Enviando el corte a Caja…', 'No se alcanzó la impresora: se abre la impresión del navegador'],
      1,
    ],
    [
      'una impresora de estación o apagada no es la de caja',
      [
        { id: 'i2', nombre: 'Cocina', ip: '10.0.0.8', activa: true, estacionId: 'est-cocina' },
        { id: 'i3', nombre: 'Vieja', ip: '10.0.0.7', activa: false, estacionId: null },
      ],
      [],
      1,
    ],
  ])('%s', async (_caso, impresoras, avisos, impresiones) => {
    const imprimir = vi.fn();
    vi.stubGlobal('print', imprimir);
    poner({ ajustes: { id: 'unico', impresoras } as never });
    conAvisos(corte());
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '🖨️ Imprimir' }));
    });
    await act(async () => {});
    expect(imprimir).toHaveBeenCalledTimes(impresiones);
    const vistos = screen.queryAllByRole('status').map((a) => a.textContent);
    if (avisos.length) expect(vistos.join(' ')).toContain(avisos.at(-1)!);
    else expect(vistos.join('')).toBe('');
    vi.unstubAllGlobals();
  });

  it('los comprobantes de gastos con foto se abren aparte', () => {
    poner();
    conAvisos(
      corte({
        gastos: [
          { concepto: 'Hielo', monto: 20, metodo: 'Efectivo', fotoUrl: 'https://fotos.test/hielo.jpg' },
          { concepto: 'Gas', monto: 5, metodo: 'Efectivo', fotoUrl: null },
        ],
      }),
    );
    expect(screen.getByText('Comprobantes de gastos guardados')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '📎 Gas' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '📎 Hielo' }));
    expect((within(screen.getByRole('dialog', { name: 'Comprobante' })).getByRole('img') as HTMLImageElement).src).toBe(
      'https://fotos.test/hielo.jpg',
    );
  });
});
