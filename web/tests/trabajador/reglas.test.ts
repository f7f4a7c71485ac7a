// The service worker's decisions as tables: what it leaves to the network, what it may keep, and
// which cached files a new page no longer uses.
import { describe, expect, it } from 'vitest';
import { assetsVivos, camino, guardable, sobrantes, type Respuesta } from '../../src/trabajador/reglas';

const ORIGEN = 'http://192.168.1.20:8765';

describe('camino de una petición', () => {
  it.each([
    ['la página', 'GET', '/', 'navigate', 'pagina'],
    ['una página con invitación', 'GET', '/?invita=abc', 'navigate', 'pagina'],
    ['el código de la página', 'GET', '/assets/index-abc123.js', 'no-cors', 'archivo'],
    ['un fondo', 'GET', '/fondos/lino.svg', 'no-cors', 'archivo'],
    ['/api/info', 'GET', '/api/info', 'cors', 'red'],
    ['/api a secas', 'GET', '/api', 'cors', 'red'],
    ['el websocket', 'GET', '/ws?enlace=x', 'websocket', 'red'],
    ['config.json', 'GET', '/config.json', 'cors', 'red'],
    ['el manifiesto JSON de otra ruta', 'GET', '/assets/x.json', 'cors', 'red'],
    ['un POST', 'POST', '/assets/index-abc123.js', 'cors', 'red'],
    ['otro origen', 'GET', 'https://proyecto.supabase.co/rest/v1/ajustes', 'cors', 'red'],
    ['el mismo host en otro puerto', 'GET', 'http://192.168.1.20:9000/assets/a.js', 'cors', 'red'],
    ['una ruta que empieza como api sin serlo', 'GET', '/apio.svg', 'no-cors', 'archivo'],
  ])('%s', (_caso, method, ruta, mode, esperado) => {
    expect(camino({ method, url: new URL(ruta, ORIGEN).toString(), mode }, ORIGEN)).toBe(esperado);
  });
});

function respuesta(cambios: Partial<Omit<Respuesta, 'headers'>> & { tipo?: string } = {}): Respuesta {
  const { tipo = 'text/javascript', ...resto } = cambios;
  return {
    ok: true,
    redirected: false,
    type: 'basic',
    headers: { get: (n) => (n.toLowerCase() === 'content-type' ? tipo : null) },
    ...resto,
  };
}

describe('qué respuesta se guarda', () => {
  it.each([
    ['un archivo bueno', respuesta(), false, true],
    ['la página, HTML', respuesta({ tipo: 'text/html; charset=utf-8' }), true, true],
    // The hub's embedded tree answers index.html with 200 for any unknown path.
    ['HTML para un archivo que no existe', respuesta({ tipo: 'Text/HTML' }), false, false],
    ['un error', respuesta({ ok: false }), false, false],
    ['una redirección', respuesta({ redirected: true }), true, false],
    ['una respuesta opaca', respuesta({ type: 'opaque' }), false, false],
    ['una de CORS', respuesta({ type: 'cors' }), false, false],
  ])('%s', (_caso, r, esPagina, esperado) => {
    expect(guardable(r, esPagina)).toBe(esperado);
  });
});

describe('archivos que sobran', () => {
  const archivos: Record<string, string> = {
    '/assets/index-nuevo.js': 'import("./dict-en-1.js");const f="assets/pdf-2.js"',
    '/assets/index-nuevo.css': '@font-face{src:url(/assets/manrope-latin-3.woff2)}',
    '/assets/pdf-2.js': 'x("assets/compartido-4.js")',
  };
  const indice = '<script src="/assets/index-nuevo.js"></script><link href="/assets/index-nuevo.css">';

  it('la página nueva conserva lo que nombra y lo que nombran su código y su estilo', async () => {
    const visitados: string[] = [];
    const vivos = await assetsVivos(indice, async (r, escanear) => {
      visitados.push(r);
      return escanear ? (archivos[r] ?? null) : null;
    });
    expect([...visitados].sort()).toEqual([...vivos].sort()); // each once, fonts too
    expect([...vivos].sort()).toEqual([
      '/assets/compartido-4.js',
      '/assets/dict-en-1.js',
      '/assets/index-nuevo.css',
      '/assets/index-nuevo.js',
      '/assets/manrope-latin-3.woff2',
      '/assets/pdf-2.js',
    ]);
    const cacheadas = [
      '/',
      '/icono.svg',
      '/assets/index-viejo.js',
      '/assets/index-nuevo.js',
      '/assets/manrope-latin-3.woff2',
      '/assets/index-viejo.css',
    ];
    expect(sobrantes(cacheadas, vivos)).toEqual(['/assets/index-viejo.js', '/assets/index-viejo.css']);
  });

  it('un archivo que se nombra a sí mismo no da vueltas para siempre', async () => {
    const vivos = await assetsVivos('<script src="/assets/a.js">', async () => 'import "./assets/a.js"');
    expect([...vivos]).toEqual(['/assets/a.js']);
  });
});
