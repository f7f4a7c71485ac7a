// The mailed cut report as it leaves the page (demo record): the sums, the escaped values, the subject
// and file names of each period kind.
import { afterEach, describe, expect, it } from 'vitest';
import type { Registro } from '../../src/registro/tipos';
import { cerrar, montar, type Pagina } from '../acciones/montaje';
import { corteGuardado, registroVacio } from '../soporte';

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
});

async function pagina(r: Registro) {
  p = await montar(r);
  const reportes = await import('../../src/turno/mensajeria/reportes');
  const correo = await import('../../src/turno/mensajeria/correo');
  const ultimo = () =>
    correo.leerDemo(correo.CLAVE_CORREOS_DEMO)[0] as {
      asunto: string;
      html: string;
      para: string[];
      adjuntos: { nombre: string; tipo: string }[];
    };
  return { reportes, ultimo };
}

const conCorreos = (correos: Record<string, unknown>, cambios: Partial<Registro> = {}) =>
  registroVacio({ ajustes: { id: 'unico', negocio: { nombreComercial: 'La "Fonda" & <Bar>' }, correos }, ...cambios });

describe('resumenDeCortes', () => {
  it('suma, junta métodos y productos, y toma la diferencia declarada después', async () => {
    const a = corteGuardado({
      id: 'a',
      cobradoPorMoneda: [{ moneda: 'USD', montoMoneda: 10.5, enPesos: 180 }],
      cargosArea: 12.345,
    });
    const b = corteGuardado({
      id: 'b',
      declarado: null,
      diferencia: 99,
      cobradoPorMetodo: [
        { metodo: 'Tarjeta', monto: 30.1 },
        { metodo: 'Transferencia', monto: 0.2 },
      ],
      productosVendidos: [{ nombre: 'Agua de horchata', cantidad: 2, importe: 90 }],
      gastosOtros: 5,
    });
    const c = corteGuardado({ id: 'c', declarado: null, diferencia: 50 });
    const r = registroVacio({
      declaraciones: [{ id: 'd', corteId: 'b', declarado: { total: 1 }, diferencia: 1.5, diferenciaEfectivo: 0 }],
    });
    const { reportes } = await pagina(r);
    const S = reportes.resumenDeCortes(r, [a, b, c] as never);
    expect(S).toMatchObject({
      venta: 360,
      gastos: 65,
      balance: 295,
      cuentas: 3,
      diferencia: -1.9,
      usd: 10.5,
      cargos: 12.35,
      propinas: 45,
    });
    expect(S.porMetodo).toEqual([
      { metodo: 'Efectivo', monto: 100 },
      { metodo: 'Tarjeta', monto: 170.1 },
      { metodo: 'Transferencia', monto: 0.2 },
    ]);
    // Largest amount first: the drinks pass the tacos once the three cuts are added.
    expect(S.productos).toEqual([
      { nombre: 'Agua de horchata', cantidad: 4, importe: 170 },
      { nombre: 'Tacos al pastor', cantidad: 4, importe: 160 },
    ]);
  });
});

describe('mandarResumenCorte', () => {
  it('diario: cada valor escapado, el asunto, los adjuntos y la diferencia con su signo', async () => {
    const corte = corteGuardado({
      id: 'k1',
      fecha: '2025-03-01T23:00:00.000Z',
      cerradoPor: '<b>"Ana" & \'Luis\'</b>',
      productosVendidos: [{ nombre: '<img src=x>', cantidad: 1, importe: 120 }],
    });
    const { reportes, ultimo } = await pagina(
      conCorreos({ destinatarios: ['a@b.co', ' ', 'c@d.co'] }, { cortes: [corte as never] }),
    );
    expect(
      await reportes.mandarResumenCorte(
        'diario',
        [corte as never],
        new Date(Date.parse(corte.fecha as string) - 86_400_000),
        new Date(corte.fecha as string),
      ),
    ).toBeNull();
    const m = ultimo();
    expect(m.para).toEqual(['a@b.co', 'c@d.co']);
    expect(m.asunto).toBe('🧾 Corte · venta $120.00');
    expect(m.html).toContain('cerró &lt;b&gt;&quot;Ana&quot; &amp; &#39;Luis&#39;&lt;/b&gt;');
    expect(m.html).toContain('La &quot;Fonda&quot; &amp; &lt;Bar&gt;');
    expect(m.html).toContain('1× &lt;img src=x&gt;');
    expect(m.html).not.toMatch(/<b>"Ana"|<img/);
    expect(m.html).toContain('>−$3.40</td>');
    expect(m.adjuntos.map((a) => [a.nombre, a.tipo])).toEqual([
      ['corte-2025-03-01.pdf', 'application/pdf'],
      ['bitacora-corte-2025-03-01.csv', 'text/csv'],
    ]);
  });

  it.each([
    [
      'semanal',
      new Date(2025, 2, 3),
      new Date(2025, 2, 10),
      '📅 Semana · venta $240.00 en 2 turno(s)',
      'Semana del 3 de marzo al 9 de marzo de 2025',
      'semana-2025-03-03.pdf',
    ],
    [
      'mensual',
      new Date(2025, 2, 1),
      new Date(2025, 3, 1),
      '🗓️ Mes · venta $240.00 en 2 turno(s)',
      'Mes de marzo de 2025',
      'mes-2025-03.pdf',
    ],
  ] as const)(
    '%s: asunto, subtítulo y archivo; sin bitácora cuando no se adjunta',
    async (tipo, desde, hasta, asunto, subtitulo, pdf) => {
      const cortes = [corteGuardado({ id: 'a' }), corteGuardado({ id: 'b' })];
      const { reportes, ultimo } = await pagina(conCorreos({ destinatarios: ['a@b.co'], adjuntarBitacora: false }));
      expect(await reportes.mandarResumenCorte(tipo, cortes as never, desde, hasta)).toBeNull();
      expect(ultimo().asunto).toBe(asunto);
      expect(ultimo().html).toContain(subtitulo);
      expect(ultimo().adjuntos.map((a) => a.nombre)).toEqual([pdf]);
    },
  );

  it('sin destinatarios no manda nada', async () => {
    const { reportes, ultimo } = await pagina(conCorreos({ destinatarios: ['  '] }));
    expect(await reportes.mandarResumenCorte('diario', [corteGuardado() as never], new Date(0), new Date(1))).toBe(
      'No hay destinatarios',
    );
    expect(ultimo()).toBeUndefined();
  });
});
