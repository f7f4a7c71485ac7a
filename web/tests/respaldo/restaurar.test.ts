// Checking a backup file before restoring it, the confirmation word, and the add-only restore without a hub.
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { armarRespaldo } from '../../src/respaldo/respaldo';
import { confirmacionRestaurar, restaurarRespaldo, validarRespaldo } from '../../src/respaldo/restaurar';
import { iniciarCon, useRegistro } from '../../src/sincro/registro';
import { registroVacio } from '../soporte';

const bueno = () => ({
  formato: 'velantro-respaldo',
  version: 1,
  negocio: 'La Fonda',
  registro: { ajustes: { negocio: { nombreComercial: 'La Fonda' } } },
});
const con = (cambio: (b: Record<string, unknown>) => void) => {
  const b = bueno() as Record<string, unknown>;
  cambio(b);
  return JSON.stringify(b);
};

describe('validarRespaldo', () => {
  it.each([
    [
      'no es JSON',
      '{"formato": "velantro-respaldo"',
      'El archivo no se puede leer: ¿seguro que es un respaldo de Velantro?',
    ],
    ['JSON sin objeto', '[1, 2]', 'Ese archivo no es un respaldo de Velantro'],
    [
      'otro formato (aunque también sea de versión nueva)',
      con((b) => ((b.formato = 'otro'), (b.version = 2))),
      'Ese archivo no es un respaldo de Velantro',
    ],
    ['sin registro', con((b) => delete b.registro), 'El respaldo está incompleto o dañado'],
    ['sin ajustes', con((b) => (b.registro = {})), 'El respaldo está incompleto o dañado'],
    [
      'sin negocio (aunque sea de versión nueva)',
      con((b) => ((b.registro = { ajustes: {} }), (b.version = 2))),
      'El respaldo está incompleto o dañado',
    ],
    ['versión 2', con((b) => (b.version = 2)), 'Ese respaldo viene de una versión más nueva del sistema'],
  ])('%s', (_caso, texto, error) => {
    expect(validarRespaldo(texto)).toEqual({ error });
  });

  it.each([
    ['versión 1', con(() => undefined)],
    ['versión "x" (no es número)', con((b) => (b.version = 'x'))],
    ['sin versión', con((b) => delete b.version)],
  ])('%s pasa', (_caso, texto) => {
    const v = validarRespaldo(texto);
    expect('ok' in v && v.ok.negocio).toBe('La Fonda');
  });

  it('el archivo que arma la página pasa', () => {
    const r = registroVacio({ ajustes: { id: 'unico', negocio: { nombreComercial: 'Café La Niña' } } });
    expect('ok' in validarRespaldo(JSON.stringify(armarRespaldo(r), null, 1))).toBe(true);
  });
});

it.each([
  ['restaurar', 'RESTAURAR'],
  ['Restaurar', 'RESTAURAR'],
  ['RESTAURAR', 'RESTAURAR'],
])('lo escrito %s queda %s', (escrito, queda) => {
  expect(confirmacionRestaurar(escrito)).toBe(queda);
});

describe('restaurarRespaldo sin caja', () => {
  afterEach(() => useRegistro.setState({ r: null }));

  it('solo añade lo que falta: un producto nuevo entra, uno cambiado y los ajustes quedan como estaban', async () => {
    await iniciarCon('demo', null);
    const hoy = registroVacio({
      rev: 7,
      ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' }, propina: 10 },
      productos: [{ id: 'p1', nombre: 'Taco', precio: 30 }],
    });
    useRegistro.setState({ r: hoy });
    const respaldo = registroVacio({
      rev: 2,
      ajustes: { id: 'unico', negocio: { nombreComercial: 'Otra' }, propina: 15 },
      productos: [
        { id: 'p1', nombre: 'Taco viejo', precio: 25 },
        { id: 'p2', nombre: 'Sope', precio: 40 },
      ],
      mesas: [{ id: 'm1', nombre: '1', orden: 1 }],
    });
    const pasos: string[] = [];
    expect(await restaurarRespaldo(respaldo, (t) => pasos.push(t))).toBeNull();
    const r = useRegistro.getState().r!;
    expect(r.productos).toEqual([
      { id: 'p1', nombre: 'Taco', precio: 30 },
      { id: 'p2', nombre: 'Sope', precio: 40 },
    ]);
    expect(r.mesas.map((m) => m.id)).toEqual(['m1']);
    expect(r.ajustes).toEqual({ id: 'unico', negocio: { nombreComercial: 'La Fonda' }, propina: 10 });
    expect(r.rev).toBe(8);
    // The added rows are copies: the backup object stays apart from the register.
    respaldo.productos[1]!.nombre = 'cambiado';
    expect(useRegistro.getState().r!.productos[1]!.nombre).toBe('Sope');
  });
});
