import { describe, expect, it } from 'vitest';
import { totalesCuenta } from '../../src/cuentas/totales';
import { ahoraIso, nuevoId } from '../../src/comun/ids';
import { ajuste, ajustesDeFabrica } from '../../src/registro/ajustes';
import { FABRICA } from '../../src/registro/fabrica';
import { FUNCIONES_DE_FABRICA, funcionActiva, funciones } from '../../src/registro/funciones';
import { lista, TABLAS_BORRABLES, TABLAS_LISTA, TABLAS_SERVIDOR } from '../../src/registro/tablas';
import { cuenta, linea, registroVacio } from '../soporte';

describe('tablas', () => {
  it('28 del hub, 24 listas y 13 borrables', () => {
    expect(TABLAS_SERVIDOR).toHaveLength(28);
    expect(TABLAS_LISTA).toHaveLength(24);
    expect(TABLAS_LISTA).not.toContain('cortes');
    expect(TABLAS_BORRABLES).toHaveLength(13);
    for (const t of TABLAS_BORRABLES) expect(TABLAS_LISTA).toContain(t);
    for (const t of ['cuentas', 'lineas', 'pedidos', 'eventos', 'checadas', 'jornadas', 'facturas'] as const) {
      expect(TABLAS_BORRABLES).not.toContain(t);
    }
  });

  it('un registro sin las listas opcionales las lee vacías', () => {
    const r = registroVacio();
    for (const t of ['clientes', 'reservaciones', 'facturas', 'declaraciones', 'proveedores'] as const) {
      expect(t in r).toBe(false);
      expect(lista(r, t)).toEqual([]);
    }
    const roto = { ...r, lineas: 'no es lista', promos: null } as never;
    expect(lista(roto, 'lineas')).toEqual([]);
    expect(totalesCuenta(roto, cuenta('c1')).total).toBe(0);
    expect(
      totalesCuenta(registroVacio({ lineas: [linea('c1', 'x', 10)], promos: undefined as never }), cuenta('c1')).total,
    ).toBe(10);
  });
});

describe('nuevoId y ahoraIso', () => {
  it('a lo más 7 + 4 caracteres en base 36, 10 000 distintos', () => {
    const ids = Array.from({ length: 10_000 }, nuevoId);
    for (const id of ids) expect(id).toMatch(/^[0-9a-z]{5,11}$/);
    expect(new Set(ids).size).toBe(ids.length);
    const antes = Date.now().toString(36).slice(-4);
    const id = nuevoId();
    const despues = Date.now().toString(36).slice(-4);
    expect([antes, despues]).toContain(id.slice(-4));
  });

  it('ahoraIso es el texto de toISOString', () => {
    expect(ahoraIso()).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });
});

describe('funciones', () => {
  it('sin ajustes.funciones: solo tipoCambio encendida', () => {
    const r = registroVacio();
    for (const clave of Object.keys(FUNCIONES_DE_FABRICA) as (keyof typeof FUNCIONES_DE_FABRICA)[]) {
      expect(funcionActiva(r, clave)).toBe(clave === 'tipoCambio');
    }
    expect(Object.keys(funciones(r))).toHaveLength(15);
  });

  it('las del registro se sobreponen miembro a miembro; lo que no es booleano no cuenta', () => {
    const r = registroVacio({
      ajustes: { id: 'unico', funciones: { metas: true, tipoCambio: false, clientes: 'sí', otra: true } },
    });
    expect(funciones(r)).toMatchObject({ metas: true, tipoCambio: false, clientes: false });
    expect('otra' in funciones(r)).toBe(false);
  });
});

describe('ajustes', () => {
  it('de fábrica: valores, códigos como texto secreto, la clave del proveedor como su digest', async () => {
    const a = await ajustesDeFabrica('Tacos Don Beto');
    expect(a).toMatchObject({
      id: 'unico',
      negocio: { nombreComercial: 'Tacos Don Beto', rfc: '' },
      plantillaId: 'marfil',
      versionApariencia: 2,
      checador: { activo: false, verificacion: 'ninguna', codigo: '', exigeParaCapturar: true },
      seguridad: {
        pide: { cancelar: true, descuento: true, transferir: false, juntar: false, reabrir: true, dividir: false },
      },
      operacion: {
        cuentasPorMesaMax: 10,
        metodosPago: ['Efectivo', 'Tarjeta', 'Transferencia'],
        mapa: { ancho: 10, alto: 8, pisos: 1 },
      },
      pideCodigoSiempre: ['admin'],
      codigoRecuperacion: null,
      ultimoRespaldo: null,
    });
    expect((a.ticket as { encabezado: { campo: string }[] }).encabezado.map((e) => e.campo)).toEqual([
      'logo',
      'nombre',
      'razon',
      'rfc',
      'domicilio',
      'ciudad',
      'telefono',
      'redes',
    ]);
    expect(a.codigoPanelVentas).toMatch(/^pbkdf2\$60000\$[0-9a-f]{32}\$[0-9a-f]{64}$/);
    expect((a.seguridad as { codigoAutorizacion: string }).codigoAutorizacion).toMatch(/^pbkdf2\$60000\$/);
    expect(a.claveSuperAdmin).toBe(FABRICA.claveProveedorSha256);
    expect(a.claveSuperAdmin).toMatch(/^[0-9a-f]{64}$/);
    for (const k of ['funciones', 'cargosArea', 'metas', 'fondo', 'facturacion']) expect(a).not.toHaveProperty(k);
  });

  it('miembros ausentes toman su valor por defecto; los presentes se mezclan miembro a miembro', () => {
    const vacio = { id: 'unico' };
    expect(ajuste(vacio, 'corteAuto')).toEqual({ hora: '04:00', avisoMin: 30 });
    expect(ajuste(vacio, 'metas')).toEqual({ diaria: 0, semanal: 0, mensual: 0 });
    expect(ajuste(vacio, 'cargosArea')).toEqual([]);
    expect(ajuste(vacio, 'tipoCambio')).toEqual({ fuente: 'oficial', manual: null, oficial: null });
    expect(ajuste({ id: 'unico', candados: { avisoDuplicado: { minutos: 5 } } }, 'candados')).toEqual({
      avisoDuplicado: { activo: true, minutos: 5, tambienMismaPersona: false },
      duenoDeMesa: { activo: false, modo: 'registrar' },
    });
    const m = ajuste({ id: 'unico', mensajeria: { whatsapp: { activo: true } } }, 'mensajeria');
    expect(m.whatsapp).toMatchObject({ activo: true, limiteMensual: 300, idioma: 'es_MX' });
    expect(m.correo).toEqual({ activo: true });
    // A default is a copy: changing what a reader got changes no later reading.
    ajuste(vacio, 'correos').destinatarios.push('x@y.mx');
    expect(ajuste(vacio, 'correos').destinatarios).toEqual([]);
  });
});
