// The invoicing store actions on a real page in demo: folio raises, saved customers, the fiscal-data
// save over settings that changed meanwhile, and the day invoicing was first switched on.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ConfigFacturacion } from '../../src/facturacion/modelo';
import { cerrar, fixture, montar, type Pagina } from '../acciones/montaje';

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
  vi.useRealTimers();
});

async function pagina(facturacion?: Record<string, unknown>) {
  const r = fixture();
  if (facturacion) r.ajustes = { ...r.ajustes, facturacion };
  p = await montar(r);
  const t = await import('../../src/facturacion/timbrado');
  const m = await import('../../src/facturacion/modelo');
  return { t, m, cfg: () => p!.r.ajustes.facturacion as Record<string, unknown> | undefined };
}

describe('registrarFactura', () => {
  it.each<[string, string, Record<string, unknown>, string, number]>([
    ['individual: "7" con 3 → 8', 'individual', { folioSiguiente: 3 }, '7', 8],
    ['individual: "2" con 5 → 5', 'individual', { folioSiguiente: 5 }, '2', 5],
    ['individual sin contador: "4" → 5', 'individual', {}, '4', 5],
    ['global: "1" con 1 → 2', 'global', { folioGlobalSiguiente: 1, folioSiguiente: 9 }, '1', 2],
  ])('%s', async (_n, tipo, antes, folio, despues) => {
    const { t, m, cfg } = await pagina({ activa: true, ...antes });
    t.registrarFactura(m.nuevaFactura({ tipo: tipo as 'individual', folio, estatus: 'vigente' }));
    await p!.listo();
    expect(cfg()![tipo === 'global' ? 'folioGlobalSiguiente' : 'folioSiguiente']).toBe(despues);
    if (tipo === 'global') expect(cfg()!.folioSiguiente).toBe(9);
    expect(p!.r.facturas).toHaveLength(1);
  });

  it('sin ajustes de facturación guarda la factura y no inventa ajustes; actualizarFactura mezcla', async () => {
    const { t, m, cfg } = await pagina();
    const f = m.nuevaFactura({ tipo: 'individual', folio: '1', estatus: 'vigente', uuid: 'U' });
    t.registrarFactura(f);
    t.actualizarFactura(f.id, { estatus: 'cancelada', motivoCancelacion: '02' });
    await p!.listo();
    expect(cfg()).toBeUndefined();
    expect(p!.r.facturas).toEqual([{ ...f, estatus: 'cancelada', motivoCancelacion: '02' }]);
  });

  it('un folio sin respuesta se gasta', async () => {
    const { t, cfg } = await pagina({ folioSiguiente: 4 });
    t.gastarFolio('individual', '4');
    await p!.listo();
    expect(cfg()!.folioSiguiente).toBe(5);
    expect(p!.r.facturas ?? []).toHaveLength(0);
  });
});

describe('clientes y datos fiscales', () => {
  it('guardarClienteFiscal reemplaza por RFC sin importar mayúsculas, o agrega', async () => {
    const { t, cfg } = await pagina({
      clientes: [
        { rfc: 'ABC010203AB1', nombre: 'VIEJO' },
        { rfc: 'XYZ010203AB1', nombre: 'OTRO' },
      ],
    });
    t.guardarClienteFiscal({ rfc: 'abc010203ab1', nombre: 'NUEVO', regimen: '601', cp: '06000', usoCfdi: 'G03' });
    t.guardarClienteFiscal({ rfc: 'QQQ010203AB1', nombre: 'TERCERO', regimen: '601', cp: '06000', usoCfdi: 'G03' });
    await p!.listo();
    expect((cfg()!.clientes as { nombre: string }[]).map((c) => c.nombre)).toEqual(['NUEVO', 'OTRO', 'TERCERO']);
  });

  it('guardarClienteFiscal sin ajustes no hace nada', async () => {
    const { t, cfg } = await pagina();
    t.guardarClienteFiscal({ rfc: 'ABC010203AB1', nombre: 'X', regimen: '601', cp: '06000', usoCfdi: 'G03' });
    await p!.listo();
    expect(cfg()).toBeUndefined();
  });

  it('guardar datos fiscales sobre un folio subido mientras tanto lo conserva, y los clientes y el CSD', async () => {
    const { t, m, cfg } = await pagina({
      activa: false,
      folioSiguiente: 3,
      folioGlobalSiguiente: 2,
      csdCargado: true,
      clientes: [],
    });
    // the screen took its copy, then an invoice was stamped elsewhere
    const copia: ConfigFacturacion = {
      ...m.configDe(p!.r.ajustes),
      serie: 'b'.toUpperCase(),
      emisor: { rfc: 'ABCD010203AB1', nombre: 'LA FONDA', regimen: '612', cp: '06000' },
    };
    t.registrarFactura(m.nuevaFactura({ tipo: 'individual', folio: '3', estatus: 'vigente' }));
    t.guardarClienteFiscal({ rfc: 'ABC010203AB1', nombre: 'X', regimen: '601', cp: '06000', usoCfdi: 'G03' });
    t.guardarDatosFiscales({ ...copia, csdCargado: false, folioSiguiente: 1, folioGlobalSiguiente: 1, clientes: [] });
    await p!.listo();
    expect(cfg()).toMatchObject({
      serie: 'B',
      folioSiguiente: 4,
      folioGlobalSiguiente: 2,
      csdCargado: true,
      emisor: { nombre: 'LA FONDA' },
    });
    expect(cfg()!.clientes).toHaveLength(1);
  });

  it('activaDesde: el día local del primer encendido, y no cambia después', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-03-02T04:00:00.000Z')); // 1 de marzo, 22:00 en la Ciudad de México
    const { t, m, cfg } = await pagina();
    const base = m.facturacionDeFabrica();
    t.guardarFacturacion(base);
    await p!.listo();
    expect(cfg()!.activaDesde).toBeUndefined();
    t.guardarDatosFiscales({ ...base, activa: true });
    await p!.listo();
    expect(cfg()!.activaDesde).toBe('2025-03-01');
    vi.setSystemTime(new Date('2025-05-02T18:00:00.000Z'));
    t.guardarFacturacion({ ...base, activa: false });
    t.guardarFacturacion({ ...base, activa: true, activaDesde: '2025-05-02' });
    await p!.listo();
    expect(cfg()!.activaDesde).toBe('2025-03-01');
  });
});
