import { hexToBytes } from '@noble/hashes/utils.js';
import { describe, expect, it, vi } from 'vitest';
import { derivarSecreto, sha256Hex } from '../../src/comun/cripto';
import { aplicarPromos } from '../../src/cuentas/promos';
import { totalesCuenta } from '../../src/cuentas/totales';
import { codigosDemo, registroDemo } from '../../src/registro/demo';
import { FABRICA } from '../../src/registro/fabrica';
import type { Documento } from '../../src/registro/tipos';
import { cuenta, linea } from '../soporte';

// Not about hashing: the codes these cases hash and check come precomputed.
vi.mock(import('../../src/comun/cripto'), async (importar) =>
  (await import('../codigos_precalculados')).conCodigosPrecalculados(await importar()),
);

/** The hub's check of a stored "pbkdf2$<n>$<salt>$<hash>" text. */
async function verifica(guardado: unknown, codigo: string): Promise<boolean> {
  if (typeof guardado !== 'string') return false;
  const partes = guardado.split('$');
  if (partes.length !== 4 || partes[0] !== 'pbkdf2' || !/^[1-9]\d*$/.test(partes[1]!)) return false;
  return (await derivarSecreto(codigo, hexToBytes(partes[2]!), Number(partes[1]))) === guardado;
}

describe('registroDemo', async () => {
  const r = await registroDemo();

  it('es un registro completo, en su orden, que sobrevive a JSON', () => {
    expect(Object.keys(r)).toEqual([
      'rev',
      'ajustes',
      'empleados',
      'estaciones',
      'categorias',
      'productos',
      'insumos',
      'promos',
      'secciones',
      'mesas',
      'turno',
      'cuentas',
      'lineas',
      'pedidos',
      'eventos',
      'gastos',
      'checadas',
      'jornadas',
      'cortes',
      'facturas',
      'seccionesInventario',
      'proveedores',
      'compras',
      'ordenesCompra',
      'equivalencias',
      'clientes',
      'reservaciones',
      'declaraciones',
    ]);
    expect(JSON.parse(JSON.stringify(r))).toEqual(r);
    expect(r).toMatchObject({ rev: 1, turno: null, cuentas: [], cortes: [] });
    // Two bottled beers, the large bottle, the Michelada, four dishes and two composites.
    expect(r.productos).toHaveLength(10);
    expect(r.empleados).toHaveLength(5);
    expect(r.ajustes).toMatchObject({
      negocio: { nombreComercial: 'Demo Sports Bar' },
      rankingActivo: true,
      seccionesActivas: true,
      mapaActivo: true,
      inventarioActivo: true,
    });
  });

  it('la clave del proveedor es el digest del archivo, el de la contraseña de prueba', async () => {
    expect(r.ajustes.claveSuperAdmin).toBe(FABRICA.claveProveedorSha256);
    expect(await sha256Hex('tecnico-de-prueba')).toBe(FABRICA.claveProveedorSha256);
  });

  it('los códigos son textos secretos que el hub verifica', async () => {
    const codigos = codigosDemo();
    expect(codigos).toHaveLength(4);
    expect(new Set([...codigos, FABRICA.codigoDueno, FABRICA.codigoAutorizacion, FABRICA.codigoPanelVentas]).size).toBe(
      7,
    );
    for (const c of codigos) expect(c).toMatch(/^\d{4}$/);

    const [dueno, ...personal] = r.empleados as Documento[];
    expect(dueno).toMatchObject({ id: 'emp-dueno', nombre: 'Dueño', esDueno: true, zonas: [], activo: true });
    expect(await verifica(dueno!.codigo, FABRICA.codigoDueno)).toBe(true);
    for (const [i, e] of personal.entries()) {
      expect(e.codigo).not.toContain(codigos[i]);
      expect(await verifica(e.codigo, codigos[i]!)).toBe(true);
      expect(await verifica(e.codigo, FABRICA.codigoDueno)).toBe(false);
    }
    expect(personal.map((e) => e.zonas)).toEqual([['comedor'], ['comedor'], ['est-cocina'], ['est-barra', 'comedor']]);
    expect(await verifica(r.ajustes.codigoPanelVentas, FABRICA.codigoPanelVentas)).toBe(true);
    expect(await verifica((r.ajustes.seguridad as Documento).codigoAutorizacion, FABRICA.codigoAutorizacion)).toBe(
      true,
    );
  });

  it('la promoción de caguamas se aplica sola a dos caguamas', () => {
    const caguama = r.productos.find((p) => p.nombre === 'Caguama Alba Clara')!;
    const copia = structuredClone(r);
    copia.cuentas.push(cuenta('c1'));
    for (let i = 0; i < 2; i++)
      copia.lineas.push(linea('c1', caguama.nombre as string, 85, { productoId: caguama.id }));
    expect(aplicarPromos(copia, 'c1')).toEqual(['Se aplicó sola la promo «2 caguamas por $150» (×1)']);
    expect(totalesCuenta(copia, copia.cuentas[0]!).total).toBe(150);
  });

  it('cada producto único tiene su insumo con el mismo id', () => {
    const insumos = new Map(r.insumos.map((i) => [i.id, i]));
    for (const p of r.productos.filter((p) => p.tipo === 'unico')) expect(insumos.get(p.id)?.nombre).toBe(p.nombre);
    expect(insumos.get('p-alitas')).toMatchObject({ unidadNombre: 'orden', existencia: 8.5, stockMinimo: 3 });
    expect(insumos.get('ins-pan')).toMatchObject({ propio: true, existencia: 30, stockMinimo: 10 });
  });
});
