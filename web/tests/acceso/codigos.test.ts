// Code checks on the page: the same table the hub's verificar_codigo runs, with and without
// crypto.subtle; the checks through the hub, its texts as they come; and a code written by the page.
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import casos from '../../../config/casos/codigos.json';
import * as cripto from '../../src/comun/cripto';
import {
  autorizar,
  buscarEmpleadoPorCodigo,
  codigoAGuardar,
  codigoCoincide,
  codigoEnUso,
  entrarChecador,
  entrarConCodigo,
  revisarEmpleado,
  verificarChecador,
  verificarEmpleado,
  verificarPanelVentas,
} from '../../src/acceso/codigos';
import type { Documento, Registro } from '../../src/registro/tipos';
import { aplicar, CLAVE_DEMO, cerrarPestana, iniciarCon, useRegistro } from '../../src/sincro/registro';
import { leerSesiones, permisoVigente } from '../../src/sincro/sesiones';
import { MODOS_CRIPTO, registroVacio } from '../soporte';
import { cajaFalsa, nubeFalsa } from './transportes';

vi.mock('../../src/comun/cripto', async (original) => {
  const m = await original<typeof import('../../src/comun/cripto')>();
  return { ...m, pbkdf2Hex: vi.fn(m.pbkdf2Hex) };
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.mocked(cripto.pbkdf2Hex).mockClear();
});

describe.each(Object.entries(MODOS_CRIPTO))('codigoCoincide %s', (_modo, preparar) => {
  it.each(casos.casos)('$nombre', async ({ guardado, codigo, coincide }) => {
    preparar();
    expect(await codigoCoincide(guardado, codigo)).toBe(coincide);
  });
});

describe('codigoCoincide sin derivar lo que no puede coincidir', () => {
  it.each([
    'pbkdf2$4000000000$a1b203ff$00',
    'pbkdf2$2000001$a1b203ff$00',
    'pbkdf2$+1000$a1b203ff$00',
    'pbkdf2$1000$A1B203FF$00',
    'pbkdf2$1000$a1b2$00$00',
    'pbkdf2$abc',
  ])('%s', async (guardado) => {
    expect(await codigoCoincide(guardado, '1234')).toBe(false);
    expect(cripto.pbkdf2Hex).not.toHaveBeenCalled();
  });
});

function empleado(id: string, nombre: string, codigo: string, cambios: Partial<Documento> = {}): Documento {
  return { id, nombre, codigo, zonas: ['comedor'], esDueno: false, activo: true, ...cambios };
}

describe('sin caja, contra el registro', () => {
  let r: Registro;
  beforeEach(async () => {
    r = registroVacio({
      ajustes: {
        id: 'unico',
        seguridad: { codigoAutorizacion: await cripto.hashSecreto('9999'), pide: {} },
        codigoPanelVentas: '5555',
        checador: { activo: true, codigo: await cripto.sha256Hex('7777') },
      },
      empleados: [
        empleado('e-baja', 'Baja', '1111', { activo: false }),
        empleado('e-ana', 'Ana', await cripto.sha256Hex('1111')),
        empleado('e-dueno', 'Dueña', '2222', { esDueno: true, zonas: [] }),
        empleado('e-admin', 'Gerente', '3333', { zonas: ['admin'] }),
      ],
    });
  });

  it('el primer empleado activo cuyo código abre, en cualquiera de las tres formas', async () => {
    expect((await buscarEmpleadoPorCodigo(r, '1111'))?.id).toBe('e-ana');
    expect(await entrarConCodigo(r, '1111', 'comedor')).toEqual({ empleado: r.empleados[1] });
    expect(await entrarConCodigo(r, '4444', 'comedor')).toEqual({ error: 'Código no reconocido' });
    expect(leerSesiones()).toEqual({}); // without a hub the caller stores the session (entrar)
  });

  it.each([
    ['un mesero', '1111', false, 'e-ana'],
    ['un mesero donde solo entra Administración', '1111', true, null],
    ['la dueña donde solo entra Administración', '2222', true, 'e-dueno'],
    ['quien tiene la zona admin', '3333', true, 'e-admin'],
    ['un código desconocido', '0000', false, null],
  ])('verificarEmpleado: %s', async (_caso, codigo, soloAdmin, id) => {
    expect((await verificarEmpleado(r, codigo, soloAdmin))?.id ?? null).toBe(id);
  });

  it.each([
    ['el código de autorización', '9999', true],
    ['el código de la dueña', '2222', true],
    ['el de un mesero', '1111', false],
    ['uno desconocido', '0000', false],
  ])('autorizar con %s', async (_caso, codigo, si) => {
    expect(await autorizar(r, codigo)).toBe(si);
  });

  it('panel de ventas, checador y uso de códigos', async () => {
    expect([await verificarPanelVentas(r, '5555'), await verificarPanelVentas(r, '5556')]).toEqual([true, false]);
    expect([await verificarChecador(r, '7777'), await verificarChecador(r, '5555')]).toEqual([true, false]);
    expect((await entrarChecador(r, '3333'))?.id).toBe('e-admin');
    expect(await codigoEnUso(r, '1111', 'e-otro')).toBe(true);
    expect(await codigoEnUso(r, '1111', 'e-ana')).toBe(true); // the inactive one still holds it
    expect(await codigoEnUso(r, '3333', 'e-admin')).toBe(false);
  });
});

describe('con caja', () => {
  const ana = { id: 'e-ana', nombre: 'Ana', tieneCodigo: true, zonas: ['comedor'], activo: true };
  const r = registroVacio({ empleados: [ana] });
  afterEach(() => {
    cerrarPestana();
    localStorage.clear();
  });

  it('entrar guarda la sesión con el token y el vencimiento de la caja', async () => {
    const hasta = Date.now() + 60_000;
    const { t } = cajaFalsa(r, {
      'entrar 1111 comedor': { empleado: { id: 'e-ana', nombre: 'Ana' }, sesion: 'tok-a', hasta },
    });
    await iniciarCon('lan', t);
    expect(await entrarConCodigo(r, '1111', 'comedor')).toEqual({ empleado: ana });
    expect(leerSesiones().comedor).toEqual({ empleadoId: 'e-ana', token: 'tok-a', hasta });
  });

  it.each([
    [
      'demasiados intentos',
      { error: 'Demasiados intentos: espera 5 minuto(s)' },
      'Demasiados intentos: espera 5 minuto(s)',
    ],
    ['sin acceso a la zona', { error: 'Ana no tiene acceso aquí' }, 'Ana no tiene acceso aquí'],
    ['respuesta sin sesión', { empleado: { id: 'e-ana' } }, 'Código no reconocido'],
    ['un empleado que no trae id', { sesion: 'tok', empleado: {} }, 'Código no reconocido'],
  ])('entrar muestra el texto de la caja tal cual: %s', async (_caso, respuesta, error) => {
    await iniciarCon('lan', cajaFalsa(r, { 'entrar 1111 comedor': respuesta }).t);
    expect(await entrarConCodigo(r, '1111', 'comedor')).toEqual({ error });
    expect(leerSesiones()).toEqual({});
  });

  it('cada revisión le pregunta a la caja, no al registro', async () => {
    const { t, llamadas } = cajaFalsa(r, {
      'verificar 9999 autorizacion': { ok: true, permiso: 'perm-1' },
      'verificar 1111 admin': { error: 'Ana no tiene acceso aquí' },
      'verificar 1111 empleado': { ok: true, empleado: { id: 'e-ana' } },
      'verificar 5555 panelVentas': { ok: true },
      'entrar 7777 checador': { ok: true, empleado: { id: 'e-ana' }, sesion: 'tok-c', hasta: Date.now() + 180_000 },
    });
    await iniciarCon('lan', t);
    expect(await autorizar(r, '9998')).toBe(false);
    expect(permisoVigente()).toBe('');
    expect(await autorizar(r, '9999')).toBe(true);
    expect(permisoVigente()).toBe('perm-1');
    expect(await revisarEmpleado(r, '1111', true)).toEqual({ error: 'Ana no tiene acceso aquí' });
    expect((await verificarEmpleado(r, '1111'))?.id).toBe('e-ana');
    expect(await verificarPanelVentas(r, '5555')).toBe(true);
    expect(await verificarChecador(r, '5555')).toBe(false);
    expect((await entrarChecador(r, '7777'))?.id).toBe('e-ana');
    expect(leerSesiones()['checador-e-ana']?.token).toBe('tok-c');
    expect(await codigoEnUso(r, '1111', null)).toBe(false);
    expect(llamadas).toContain('verificar 5555 checador');
    expect(await codigoAGuardar('4321')).toBe('4321'); // the hub hashes what it receives
  });
});

describe('un código escrito por la página sin caja', () => {
  afterEach(() => {
    cerrarPestana();
    localStorage.clear();
  });

  it.each([
    [
      'demo',
      () => {
        // A stored demo register: the start then skips building (and hashing) the sample one.
        localStorage.setItem(
          CLAVE_DEMO,
          JSON.stringify(registroVacio({ ajustes: { id: 'unico', negocio: { nombreComercial: 'N' } } })),
        );
        return iniciarCon('demo', null);
      },
    ],
    [
      'nube',
      () =>
        iniciarCon('nube', nubeFalsa(registroVacio({ ajustes: { id: 'unico', negocio: { nombreComercial: 'N' } } }))),
    ],
  ])('en %s queda como texto secreto y abre la entrada', async (_modo, iniciar) => {
    await iniciar();
    const codigo = await codigoAGuardar('4321');
    await aplicar((r) => {
      r.empleados.push(empleado('e-nuevo', 'Nuevo', codigo));
    });
    const r = useRegistro.getState().r!;
    const guardado = r.empleados.find((e) => e.id === 'e-nuevo')!.codigo as string;
    expect(guardado).toMatch(/^pbkdf2\$60000\$[0-9a-f]{32}\$[0-9a-f]{64}$/);
    expect(await entrarConCodigo(r, '4321', 'comedor')).toEqual({
      empleado: expect.objectContaining({ id: 'e-nuevo' }) as unknown,
    });
  });
});
