// The machine room's status lines and the vendor's actions without a hub.
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { codigoCoincide } from '../../src/acceso/codigos';
import { cambiarClaveSuper, entrarProveedor, idInstalacionPagina, restablecerDueno } from '../../src/maquina/proveedor';
import { lineaActualizacion, textoNube, textoPanel, textoRespaldoAutomatico } from '../../src/maquina/textos';
import { iniciarCon, useRegistro, type Modo, type Transporte } from '../../src/sincro/registro';
import { registroVacio } from '../soporte';

const AHORA = Date.parse('2025-03-07T15:00:00Z');
const MIN = 60_000;

describe('la línea de las actualizaciones', () => {
  it.each([
    [
      'al día, revisado hace 30 s',
      { estado: 'al-dia', ultimaRevision: AHORA - 30_000 },
      '✓ Tienes la versión más nueva. · revisado hace un momento',
    ],
    [
      'revisado hace 59 min',
      { estado: 'al-dia', ultimaRevision: AHORA - 59 * MIN - 59_000 },
      '✓ Tienes la versión más nueva. · revisado hace 59 min',
    ],
    [
      'revisado hace 90 min → 2 h',
      { estado: 'disponible', ultimaRevision: AHORA - 90 * MIN },
      'Hay una versión nueva lista para instalar. · revisado hace 2 h',
    ],
    [
      'revisado hace 60 min → 1 h',
      { estado: 'error', ultimaRevision: AHORA - 60 * MIN },
      'No se pudo revisar o instalar la actualización. · revisado hace 1 h',
    ],
    ['nunca revisado', { estado: 'sin-revisar', ultimaRevision: 0 }, 'Revisará si hay versión nueva en un momento.'],
    [
      'descargando: el avance y sin "revisado"',
      { estado: 'descargando', progreso: 45, ultimaRevision: AHORA - 5 * MIN },
      'Descargando la versión nueva… 45%',
    ],
    [
      'buscando, ocupado: sin "revisado"',
      { estado: 'buscando', ultimaRevision: AHORA - 5 * MIN },
      'Buscando versión nueva…',
    ],
    ['un estado que no se conoce, tal cual', { estado: 'raro' }, 'raro'],
  ])('%s', (_caso, estado, texto) => {
    expect(lineaActualizacion(estado, AHORA)).toBe(texto);
  });
});

describe('la tarjeta 4 dice lo que hacen los respaldos', () => {
  it.each([
    ['apagado de fábrica', {}, 'Apagado: enciéndelo en Funciones → «Respaldo automático programado».'],
    [
      'encendido con sus números',
      { funciones: { respaldoProgramado: true }, respaldoProg: { cadaHoras: 12, conservar: 10 } },
      'Cada 12 h la caja guarda un archivo con TODA la información (se conservan los últimos 10).',
    ],
    [
      'encendido sin números: los de fábrica',
      { funciones: { respaldoProgramado: true } },
      'Cada 6 h la caja guarda un archivo con TODA la información (se conservan los últimos 30).',
    ],
  ])('%s', (_caso, ajustes, texto) => {
    expect(textoRespaldoAutomatico(registroVacio({ ajustes: { id: 'unico', ...ajustes } }))).toBe(texto);
  });
});

it.each([
  ['sin nube', undefined, { texto: 'Sin nube', error: '' }],
  [
    'en línea',
    { configurada: true, enLinea: true, pendientes: 3 },
    { texto: '☁️ Conectada · 3 cambio(s) por subir', error: '' },
  ],
  [
    'sin internet, con error largo',
    { configurada: true, enLinea: false, pendientes: 1, error: 'x'.repeat(200) },
    { texto: '⚠ Sin internet · 1 cambio(s) esperando', error: 'x'.repeat(140) },
  ],
])('la nube: %s', (_caso, nube, linea) => {
  expect(textoNube(nube)).toEqual(linea);
});

it.each([
  ['apagado', { activo: false }, 'Apagado'],
  ['encendido sin envío', { activo: true, ultimoEnvio: 0 }, 'Conectando…'],
  ['hace 12 s', { activo: true, ultimoEnvio: AHORA - 12_000 }, '📡 Enviado hace 12 s'],
  [
    'hace 150 s, mirando',
    { activo: true, ultimoEnvio: AHORA - 150_000, mirando: true },
    '📡 Enviado hace 3 min · el dueño lo está viendo',
  ],
  ['con error', { activo: true, error: 'sin internet' }, '⚠ sin internet'],
])('el panel del dueño: %s', (_caso, estado, texto) => {
  expect(textoPanel(estado, AHORA).texto).toBe(texto);
});

describe('idInstalacionPagina', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each<[string, Modo, string | null, string]>([
    ['demo', 'demo', null, 'DEMO'],
    ['nube', 'nube', 'https://abcd1234.supabase.co', 'NUBE-ABCD1234'],
    ['nube con una dirección que no se lee', 'nube', 'no es una dirección', 'NUBE'],
  ])('%s', async (_caso, modo, url, id) => {
    expect(await idInstalacionPagina(modo, async () => url)).toBe(id);
  });

  it('con caja: el identificador de /api/info, o "" sin respuesta', async () => {
    let info: Record<string, unknown> | null = { idInstalacion: 'VLT-7Q2M' };
    const t = { modo: 'caja', info: async () => info } as unknown as Transporte;
    await iniciarConTransporte(t);
    expect(await idInstalacionPagina('caja')).toBe('VLT-7Q2M');
    info = null;
    expect(await idInstalacionPagina('caja')).toBe('');
  });
});

async function iniciarConTransporte(t: Transporte): Promise<void> {
  const base = {
    haySesion: async () => true,
    cargar: async () => registroVacio(),
    sembrar: async () => undefined,
    enviar: async () => ({ estado: 'ok', corregidas: [] }),
    suscribir: () => undefined,
    ping: async () => true,
  };
  await iniciarCon('caja', Object.assign(base, t) as Transporte);
}

describe('el proveedor sin caja (demo)', () => {
  afterEach(() => useRegistro.setState({ r: null }));

  const conDueno = async () => {
    await iniciarCon('demo', null);
    useRegistro.setState({
      r: registroVacio({
        ajustes: {
          id: 'unico',
          claveSuperAdmin: 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855',
          codigoRecuperacion: null,
        },
        empleados: [
          { id: 'emp-dueno', nombre: 'Dueño', codigo: 'x', esDueno: true, activo: false },
          { id: 'e2', nombre: 'Ana', codigo: 'y' },
        ],
      }),
    });
  };

  it('restablecerDueno: al azar 1234 da "001234", guardado con sal en el dueño y en la recuperación, el dueño activo', async () => {
    await conDueno();
    expect(await restablecerDueno(() => 1234)).toBe('001234');
    const r = useRegistro.getState().r!;
    const dueno = r.empleados[0]!;
    expect(dueno.activo).toBe(true);
    expect(String(dueno.codigo)).toMatch(/^pbkdf2\$/);
    expect(await codigoCoincide(dueno.codigo, '001234')).toBe(true);
    expect(String(r.ajustes.codigoRecuperacion)).toMatch(/^pbkdf2\$/);
    expect(await codigoCoincide(r.ajustes.codigoRecuperacion, '001234')).toBe(true);
    expect(r.empleados[1]!.codigo).toBe('y');
    // The largest 32-bit number still gives six digits.
    expect(await restablecerDueno(() => 4_294_967_295)).toBe('967295');
  });

  it('cambiarClaveSuper guarda con sal, y entrarProveedor la reconoce; un boleto nunca entra sin caja', async () => {
    await conDueno();
    expect(await cambiarClaveSuper('nueva-clave-del-proveedor')).toBeNull();
    const guardada = useRegistro.getState().r!.ajustes.claveSuperAdmin;
    expect(String(guardada)).toMatch(/^pbkdf2\$/);
    const r = useRegistro.getState().r;
    expect(await entrarProveedor(r, { clave: 'nueva-clave-del-proveedor' }, 'demo')).toBeNull();
    expect(await entrarProveedor(r, { clave: 'otra' }, 'demo')).toBe('Contraseña incorrecta');
    expect(await entrarProveedor(r, { boletoServicio: 'eyJ4IjoxfQ==' }, 'demo')).toBe('Contraseña incorrecta');
  });

  it('en modo nube el acceso necesita la caja principal', async () => {
    await conDueno();
    expect(await entrarProveedor(useRegistro.getState().r, { clave: '' }, 'nube')).toBe(
      'El acceso del proveedor necesita la caja principal',
    );
  });
});
