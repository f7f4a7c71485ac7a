// The page with no back end (demo): its tabs keep one register through changes and reloads, and
// pictures come out at the size of their kind.
import type { Page } from '@playwright/test';
import { servirSinCaja } from './soporte/estatico';
import { expect, guardarMesa, listo, mesasDe, test } from './soporte/pruebas';
import { conCarga } from './soporte/carga';

const sinRev = (p: Page) =>
  p.evaluate(() => {
    const r = window.__velantro.registro();
    if (r) delete (r as { rev?: number }).rev;
    return r;
  });

test.describe('sin caja', () => {
  let servidor: Awaited<ReturnType<typeof servirSinCaja>>;
  test.beforeAll(async () => {
    servidor = await servirSinCaja();
  });
  test.afterAll(() => servidor.cerrar());

  async function pestana(contexto: import('@playwright/test').BrowserContext): Promise<Page> {
    const p = await contexto.newPage();
    await p.goto(servidor.url);
    await listo(p);
    expect(await p.evaluate(() => window.__velantro.estado().modo)).toBe('demo');
    return p;
  }

  test('dos pestañas de demostración coinciden tras cambios, recargas y el restablecimiento', async ({ context }) => {
    const a = await pestana(context);
    const b = await pestana(context);
    const iniciales = await mesasDe(a);

    await guardarMesa(a, 'm-a');
    await expect.poll(() => mesasDe(b), { timeout: conCarga(2_000) }).toContain('m-a');
    await guardarMesa(b, 'm-b');
    await expect.poll(() => mesasDe(a), { timeout: conCarga(2_000) }).toContain('m-b');
    // Reloaded at once: no change may be waiting in a timer of the page that goes away.
    await Promise.all([a.reload(), b.reload()]);
    await Promise.all([listo(a), listo(b)]);
    expect(await mesasDe(a)).toEqual([...iniciales, 'm-a', 'm-b']);
    expect(await sinRev(b)).toEqual(await sinRev(a));

    await a.evaluate(() => window.__velantroMandos.restablecerDemo());
    await expect.poll(() => mesasDe(b), { timeout: conCarga(2_000) }).toEqual(iniciales);
    await Promise.all([a.reload(), b.reload()]);
    await Promise.all([listo(a), listo(b)]);
    expect(await mesasDe(a)).toEqual(iniciales);
    expect(await sinRev(b)).toEqual(await sinRev(a));
  });

  const TAMANOS = [
    { tipo: 'gastos', ancho: 1000, alto: 750 },
    { tipo: 'productos', ancho: 640, alto: 480 },
    { tipo: 'fondo', ancho: 1600, alto: 1200 },
  ];
  test('prepararImagen de una foto de 4000×3000 da el tamaño de su tipo, en JPEG', async ({ context }) => {
    const p = await pestana(context);
    const medidas = await p.evaluate(
      async (tipos) => {
        const lienzo = document.createElement('canvas');
        lienzo.width = 4000;
        lienzo.height = 3000;
        const ctx = lienzo.getContext('2d')!;
        ctx.fillStyle = '#b4532a';
        ctx.fillRect(0, 0, 4000, 3000);
        const foto = await new Promise<Blob>((ok) => lienzo.toBlob((b) => ok(b!), 'image/png'));
        const salida = [];
        for (const tipo of tipos) {
          const url = await window.__velantroMandos.prepararImagen(foto, tipo);
          const img = new Image();
          await new Promise((ok, mal) => {
            img.onload = ok;
            img.onerror = mal;
            img.src = url!;
          });
          salida.push({
            tipo,
            ancho: img.naturalWidth,
            alto: img.naturalHeight,
            jpeg: url!.startsWith('data:image/jpeg;base64,'),
          });
        }
        return salida;
      },
      TAMANOS.map((t) => t.tipo),
    );
    expect(medidas).toEqual(TAMANOS.map((t) => ({ ...t, jpeg: true })));
  });
});
