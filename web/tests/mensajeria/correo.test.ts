// The senders in the three modes, the mail frame's escaping, the demo records, the tab's typing rules,
// the PDF and CSV attachments and the month's WhatsApp count.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Registro } from '../../src/registro/tipos';
import { cerrar, montar, type Pagina } from '../acciones/montaje';
import { hubFalso, registroVacio } from '../soporte';

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
  vi.useRealTimers();
});

const conWhatsapp = (whatsapp: Record<string, unknown>): Registro =>
  registroVacio({ ajustes: { id: 'unico', negocio: { nombreComercial: 'La <Fonda>' }, mensajeria: { whatsapp } } });

/** The page in demo mode, or in front of a hub whose mail and WhatsApp calls answer `respuesta`. */
async function pagina(r: Registro, hub?: 'caja' | 'nube', respuesta: Record<string, unknown> = { ok: true }) {
  const enviados: { ruta: string; cuerpo: unknown }[] = [];
  let h: ReturnType<typeof hubFalso> | undefined;
  if (hub) {
    const base = hubFalso(r);
    const extra =
      hub === 'caja'
        ? {
            correo: async (cuerpo: unknown) => (enviados.push({ ruta: 'correo', cuerpo }), respuesta),
            whatsapp: async (cuerpo: unknown) => (enviados.push({ ruta: 'whatsapp', cuerpo }), respuesta),
          }
        : {};
    h = { ...base, transporte: () => ({ ...base.transporte(), ...extra }) } as typeof base;
  }
  p = await montar(r, h);
  const correo = await import('../../src/turno/mensajeria/correo');
  return { correo, enviados };
}

describe('escaparHtml y el marco del correo', () => {
  it.each([
    ['<b>"Ana" & \'Luis\'</b>', '&lt;b&gt;&quot;Ana&quot; &amp; &#39;Luis&#39;&lt;/b&gt;'],
    [undefined, ''],
    [null, ''],
    [12.5, '12.5'],
  ])('%s', async (valor, esperado) => {
    const { escaparHtml } = await import('../../src/turno/mensajeria/correo');
    expect(escaparHtml(valor)).toBe(esperado);
  });

  it('el negocio y el título van escapados; el cuerpo tal cual, entre ellos y el cierre', async () => {
    const { plantillaCorreo } = await import('../../src/turno/mensajeria/correo');
    const html = plantillaCorreo('La <Fonda>', 'Corte "de hoy"', '<p>cuerpo</p>');
    expect(html).toContain('La &lt;Fonda&gt;');
    expect(html).toContain('Corte &quot;de hoy&quot;');
    expect(html).not.toContain('<Fonda>');
    expect(html.indexOf('</h2><p>cuerpo</p><p')).toBeGreaterThan(0);
    expect(html).toMatch(/Enviado por Velantro<\/p><\/div>$/);
  });

  it('claveCancelacion: 36 hexadecimales en minúscula, distinta cada vez', async () => {
    const { claveCancelacion } = await import('../../src/turno/mensajeria/correo');
    const claves = new Set(Array.from({ length: 50 }, claveCancelacion));
    expect(claves.size).toBe(50);
    for (const c of claves) expect(c).toMatch(/^[0-9a-f]{36}$/);
  });
});

describe('whatsappActivoPara', () => {
  it.each([
    [
      'canal, aviso y plantilla',
      { activo: true, avisos: { corte: true }, plantillas: { corte: 'corte_diario' } },
      true,
    ],
    ['canal apagado', { activo: false, avisos: { corte: true }, plantillas: { corte: 'corte_diario' } }, false],
    ['aviso apagado', { activo: true, avisos: { corte: false }, plantillas: { corte: 'corte_diario' } }, false],
    ['plantilla en blanco', { activo: true, avisos: { corte: true }, plantillas: { corte: '  ' } }, false],
    ['sin nada guardado', {}, false],
  ])('%s', async (_n, whatsapp, esperado) => {
    const { whatsappActivoPara } = await import('../../src/turno/mensajeria/correo');
    expect(whatsappActivoPara(conWhatsapp(whatsapp), 'corte')).toBe(esperado);
  });
});

const correoDePrueba = {
  para: ['a@b.co'],
  tipo: 'prueba' as const,
  asunto: 'Prueba',
  html: '<p>x</p>',
  adjuntos: [{ nombre: 'corte.pdf', tipo: 'application/pdf', base64: 'A'.repeat(1001) }],
};

describe('mandarCorreo y mandarWhatsapp', () => {
  it('demo: el correo se anota al frente con los adjuntos reducidos; se guardan 200', async () => {
    const { correo } = await pagina(registroVacio());
    for (let i = 0; i < 201; i++) await correo.mandarCorreo({ ...correoDePrueba, asunto: `n${i}` });
    expect(await correo.mandarCorreo({ ...correoDePrueba, asunto: 'último' })).toEqual({ ok: true, simulado: true });
    const guardados = JSON.parse(localStorage.getItem(correo.CLAVE_CORREOS_DEMO)!) as Record<string, unknown>[];
    expect(guardados).toHaveLength(200);
    expect(guardados[0]).toMatchObject({
      asunto: 'último',
      para: ['a@b.co'],
      adjuntos: [{ nombre: 'corte.pdf', tipo: 'application/pdf', bytes: 751 }],
    });
    expect(JSON.stringify(guardados[0])).not.toContain('AAAA');
    expect(typeof guardados[0]!.hora).toBe('string');
  });

  it('demo: un aviso inactivo se niega; la prueba va con hello_world y el activo con su plantilla', async () => {
    const { correo } = await pagina(
      conWhatsapp({ activo: true, avisos: { corte: true }, plantillas: { corte: 'corte_diario' } }),
    );
    expect(await correo.mandarWhatsapp('antifraude', '5512345678', ['x'])).toEqual({
      ok: false,
      error: 'WhatsApp no está activo para ese aviso',
    });
    expect(await correo.mandarWhatsapp('prueba', '5512345678', [])).toEqual({ ok: true, simulado: true });
    expect(await correo.mandarWhatsapp('corte', '5512345678', ['La Fonda'])).toEqual({ ok: true, simulado: true });
    const guardados = JSON.parse(localStorage.getItem(correo.CLAVE_WHATSAPP_DEMO)!) as Record<string, unknown>[];
    expect(guardados.map((g) => [g.tipo, g.plantilla, g.parametros])).toEqual([
      ['corte', 'corte_diario', ['La Fonda']],
      ['prueba', 'hello_world', []],
    ]);
  });

  it('nube: los dos se niegan con su texto', async () => {
    const { correo } = await pagina(registroVacio(), 'nube');
    expect(await correo.mandarCorreo(correoDePrueba)).toEqual({
      ok: false,
      error: 'Los correos los manda la caja principal',
    });
    expect(await correo.mandarWhatsapp('prueba', '5512345678', [])).toEqual({
      ok: false,
      error: 'Los avisos por WhatsApp los manda la caja principal',
    });
  });

  it('caja: manda el cuerpo; el error de la caja pasa tal cual y enviadosMes se descarta', async () => {
    const bien = await pagina(registroVacio(), 'caja', { ok: true, enviadosMes: 4 });
    expect(await bien.correo.mandarCorreo(correoDePrueba)).toEqual({ ok: true });
    expect(await bien.correo.mandarWhatsapp('corte', '5512345678', ['a'])).toEqual({ ok: true });
    expect(bien.enviados).toEqual([
      { ruta: 'correo', cuerpo: correoDePrueba },
      { ruta: 'whatsapp', cuerpo: { para: '5512345678', tipo: 'corte', parametros: ['a'] } },
    ]);
    cerrar(p);
    const mal = await pagina(registroVacio(), 'caja', { error: 'Sin llave del servicio de correo' });
    expect(await mal.correo.mandarCorreo(correoDePrueba)).toEqual({
      ok: false,
      error: 'Sin llave del servicio de correo',
    });
  });
});

describe('reglas de la pestaña', () => {
  it('destinatarios: válido, inválido, repetido en mayúsculas y el 11º', async () => {
    const { agregarDestinatario } = await import('../../src/turno/mensajeria/reglas');
    expect(agregarDestinatario([], '  A@B.co ')).toEqual({ lista: ['a@b.co'] });
    for (const malo of ['a@b.c', 'a b@c.co', 'a@@b.co', '@b.co', 'a@b', 'ab.co'])
      expect(agregarDestinatario([], malo), malo).toEqual({ error: 'Escribe un correo válido' });
    expect(agregarDestinatario(['a@b.co'], 'A@B.CO')).toEqual({ error: 'Ese correo ya está' });
    const diez = Array.from({ length: 10 }, (_, i) => `d${i}@b.co`);
    expect(agregarDestinatario(diez, 'otro@b.co')).toEqual({ error: 'Máximo 10 destinatarios' });
  });

  it.each([
    ['Corte-Diario 1', 'cortediario1'],
    ['Aviso_Ñandú 2', 'aviso_and2'],
    ['x'.repeat(70), 'x'.repeat(60)],
  ])('plantilla %s → %s', async (tecleado, esperado) => {
    const { nombrePlantilla } = await import('../../src/turno/mensajeria/reglas');
    expect(nombrePlantilla(tecleado)).toBe(esperado);
  });

  it('la cuenta del mes: el mes local de la caja a las 18:30 del último día', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    // 18:30 in Mexico City on 31 January is already February in UTC.
    const ahora = new Date(2025, 0, 31, 18, 30);
    expect(ahora.toISOString().slice(0, 7)).toBe('2025-02');
    const { cuentaDelMes } = await import('../../src/turno/mensajeria/reglas');
    expect(cuentaDelMes({ whatsappMes: { mes: '2025-01', enviados: 7 } }, ahora, true)).toBe(7);
    expect(cuentaDelMes({ whatsappMes: { mes: '2025-02', enviados: 7 } }, ahora, true)).toBe(0);
    expect(cuentaDelMes(null, ahora, true)).toBe(0);
    const { CLAVE_WHATSAPP_DEMO } = await import('../../src/turno/mensajeria/correo');
    localStorage.setItem(
      CLAVE_WHATSAPP_DEMO,
      JSON.stringify([
        { hora: new Date(2025, 0, 31, 18, 0).toISOString() },
        { hora: new Date(2025, 0, 2).toISOString() },
        { hora: new Date(2024, 11, 31, 23).toISOString() },
      ]),
    );
    expect(cuentaDelMes(null, ahora, false)).toBe(2);
  });
});

describe('adjuntos', () => {
  const bytesDe = (b64: string) => Buffer.from(b64, 'base64').toString('latin1');

  it.each([
    [1, 1, 80],
    [60, 1, 14 + 4.2 * 60],
    [61, 2, 14 + 4.2 * 60],
    [5_000, 84, 14 + 4.2 * 60],
  ])('%s líneas → %s página(s), la primera de %s mm', async (n, paginas, alto) => {
    const { pdfDeLineas, paginasDeLineas, altoDePagina } = await import('../../src/turno/mensajeria/reportes');
    const lineas = Array.from({ length: n }, (_, i) => `línea ${i}`);
    expect(paginasDeLineas(lineas)).toHaveLength(paginas);
    expect(altoDePagina(paginasDeLineas(lineas)[0]!.length)).toBeCloseTo(alto);
    if (n > 100) return;
    const pdf = bytesDe(await pdfDeLineas(lineas));
    expect(pdf.startsWith('%PDF')).toBe(true);
    expect(pdf.match(/\/Type \/Page\b/g)).toHaveLength(paginas);
    const cajas = [...pdf.matchAll(/\/MediaBox \[0 0 ([\d.]+) ([\d.]+)\]/g)].map((m) => [Number(m[1]), Number(m[2])]);
    expect(cajas[0]![0]).toBeCloseTo((100 * 72) / 25.4, 1);
    expect(cajas[0]![1]).toBeCloseTo((alto * 72) / 25.4, 1);
  });

  it('cada línea en forma compuesta y cortada a 52 caracteres', async () => {
    const { paginasDeLineas } = await import('../../src/turno/mensajeria/reportes');
    const [pagina] = paginasDeLineas(['Jose\u0301 pago\u0301', 'x'.repeat(60), '🌮'.repeat(60)]);
    expect(pagina![0]).toBe('José pagó');
    expect(pagina![1]).toBe('x'.repeat(52));
    expect([...pagina![2]!]).toHaveLength(52);
  });

  it('base64 en rebanadas igual a la codificación de una vez', async () => {
    const { base64DeBytes } = await import('../../src/turno/mensajeria/reportes');
    const bytes = Uint8Array.from({ length: 100_003 }, (_, i) => (i * 31) % 256);
    expect(base64DeBytes(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });

  it('csvDeBitacora: BOM, CRLF, comillas dobladas y celdas que parecen fórmula con apóstrofo', async () => {
    const { csvDeBitacora } = await import('../../src/turno/mensajeria/reportes');
    const texto = Buffer.from(
      csvDeBitacora([
        { hora: '2025-03-01T22:05:00.000Z', por: '=HYPERLINK("x")', tipo: 'turno', texto: 'Dijo "hola"' },
        { hora: '2025-03-01T22:06:00.000Z', por: '+Ana', tipo: '-x', texto: '@y' },
        { hora: '2025-03-01T22:07:00.000Z', por: '\tLuis', tipo: '\rz', texto: 'normal' },
      ]),
      'base64',
    ).toString('utf8');
    expect(texto.startsWith('\uFEFF"Fecha","Quién","Tipo","Qué"\r\n')).toBe(true);
    const filas = texto.slice(1).split('\r\n');
    expect(filas).toHaveLength(4);
    expect(filas[1]).toBe(`"01/03/2025, 16:05:00","'=HYPERLINK(""x"")","turno","Dijo ""hola"""`);
    expect(filas[2]).toContain(`"'+Ana","'-x","'@y"`);
    expect(filas[3]).toContain(`"'\tLuis","'\rz","normal"`);
  });
});
