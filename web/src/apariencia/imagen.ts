// An own template from a picture: its most common colours, sampled on a 64-pixel-wide copy, become the
// template's background, panels and accents.
import { aclarar, esClaro, hexDe, saturacion, type Plantilla } from '../marco/tema';

export interface Pixeles {
  data: ArrayLike<number>;
  width: number;
  height: number;
}

export const ANCHO_MUESTRA = 64;

/** The 12 most populated colour buckets (3 bits per channel), most populated first, each as its average
 * colour; equal counts keep the order in which they were first met. Pixels with alpha below 128 count
 * for nothing. */
export function coloresDePixeles(p: Pixeles): string[] {
  const cubetas = new Map<number, { n: number; r: number; g: number; b: number; orden: number }>();
  const d = p.data;
  const total = p.width * p.height * 4;
  for (let i = 0; i + 3 < total && i + 3 < d.length; i += 4) {
    if (d[i + 3]! < 128) continue;
    const r = d[i]!;
    const g = d[i + 1]!;
    const b = d[i + 2]!;
    const clave = ((r >> 5) << 6) | ((g >> 5) << 3) | (b >> 5);
    let c = cubetas.get(clave);
    if (!c) cubetas.set(clave, (c = { n: 0, r: 0, g: 0, b: 0, orden: cubetas.size }));
    c.n += 1;
    c.r += r;
    c.g += g;
    c.b += b;
  }
  return [...cubetas.values()]
    .sort((a, b) => b.n - a.n || a.orden - b.orden)
    .slice(0, 12)
    .map((c) => hexDe([c.r / c.n, c.g / c.n, c.b / c.n]));
}

/** A template built from sampled colours: `base` with the picture's colours, name and background. */
export function plantillaDeColores(
  colores: readonly string[],
  imagen: string,
  nombre: string,
  base: Plantilla,
  ahora: number,
): Plantilla {
  const oscuros = colores.filter((c) => !esClaro(c));
  const claros = colores.filter((c) => esClaro(c));
  const fondo = oscuros[0] ?? '#101614';
  const panel = oscuros[1] ?? aclarar(fondo, 1.35);
  const candidatos = colores.filter((c) => saturacion(c) > 0.18 && c !== fondo && c !== panel);
  const p1 = claros[0] ?? candidatos[0] ?? '#b7e0a5';
  const p2 = candidatos.find((c) => c !== p1) ?? claros[1] ?? '#8fd3a4';
  const p3 = candidatos.find((c) => c !== p1 && c !== p2) ?? claros[2] ?? '#e5d9a8';
  return {
    ...structuredClone(base),
    id: `propia-${ahora.toString(36)}`,
    nombre,
    lema: 'Creada a partir de una imagen',
    propia: true,
    colores: { p1, p2, p3, fondo, panel },
    fondo: { tipo: 'foto', fotoUrl: imagen, desenfoque: 6, oscurecer: 0.4 },
  };
}

/** The pixels of a picture drawn 64 pixels wide; null when it cannot be loaded or drawn. */
export async function pixelesDeImagen(imagen: string): Promise<Pixeles | null> {
  try {
    const img = new Image();
    await new Promise<void>((ok, mal) => {
      img.onload = () => ok();
      img.onerror = () => mal(new Error('imagen ilegible'));
      img.src = imagen;
    });
    if (!img.naturalWidth || !img.naturalHeight) return null;
    const alto = Math.max(1, Math.round((ANCHO_MUESTRA * img.naturalHeight) / img.naturalWidth));
    const lienzo = document.createElement('canvas');
    lienzo.width = ANCHO_MUESTRA;
    lienzo.height = alto;
    const ctx = lienzo.getContext('2d');
    if (!ctx) return null;
    ctx.drawImage(img, 0, 0, ANCHO_MUESTRA, alto);
    return ctx.getImageData(0, 0, ANCHO_MUESTRA, alto);
  } catch {
    return null;
  }
}

/** A new own template from a picture (a data URL). A picture that cannot be loaded gives no colours,
 * so the template takes the fallback colours. */
export async function temaDeImagen(
  imagen: string,
  nombre: string,
  base: Plantilla,
  leer: (imagen: string) => Promise<Pixeles | null> = pixelesDeImagen,
  ahora: () => number = Date.now,
): Promise<Plantilla> {
  const p = await leer(imagen);
  return plantillaDeColores(p ? coloresDePixeles(p) : [], imagen, nombre, base, ahora());
}
