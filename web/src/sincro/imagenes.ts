// Pictures made ready to store: scaled down to the longest side allowed for their kind, as JPEG.
import { nuevoId } from '../comun/ids';
import type { ClienteNube } from './nube';

/** Longest side and JPEG quality of each kind; the cloud keeps smaller files except for backgrounds. */
export function limiteImagen(tipo: string, nube: boolean): { lado: number; calidad: number } {
  if (nube) return { lado: tipo === 'fondo' ? 1600 : 900, calidad: 0.82 };
  if (tipo === 'fondo') return { lado: 1600, calidad: 0.8 };
  return { lado: tipo === 'gastos' ? 1000 : 640, calidad: 0.72 };
}

export function medidaReducida(ancho: number, alto: number, lado: number): { ancho: number; alto: number } {
  const escala = Math.min(1, lado / Math.max(ancho, alto));
  return { ancho: Math.round(ancho * escala), alto: Math.round(alto * escala) };
}

async function cargarImagen(archivo: Blob): Promise<HTMLImageElement> {
  const url = URL.createObjectURL(archivo);
  try {
    const img = new Image();
    await new Promise<void>((ok, mal) => {
      img.onload = () => ok();
      img.onerror = () => mal(new Error('imagen ilegible'));
      img.src = url;
    });
    return img;
  } finally {
    URL.revokeObjectURL(url);
  }
}

async function reducir(archivo: Blob, lado: number, calidad: number): Promise<string> {
  const img = await cargarImagen(archivo);
  const m = medidaReducida(img.naturalWidth, img.naturalHeight, lado);
  const lienzo = document.createElement('canvas');
  lienzo.width = m.ancho;
  lienzo.height = m.alto;
  const ctx = lienzo.getContext('2d');
  if (!ctx) throw new Error('sin lienzo');
  ctx.drawImage(img, 0, 0, m.ancho, m.alto);
  return lienzo.toDataURL('image/jpeg', calidad);
}

/** The picture as a JPEG data URL, or in the cloud its public address (the data URL when the upload fails);
 * null when it cannot be read. */
export async function prepararImagen(
  archivo: Blob,
  tipo: string,
  nube: ClienteNube | null = null,
): Promise<string | null> {
  try {
    const { lado, calidad } = limiteImagen(tipo, !!nube);
    const datos = await reducir(archivo, lado, calidad);
    if (!nube) return datos;
    try {
      const blob = await (await fetch(datos)).blob();
      const ruta = `${tipo}/${nuevoId()}.jpg`;
      const cubeta = nube.storage.from('imagenes');
      const { error } = await cubeta.upload(ruta, blob, { contentType: 'image/jpeg' });
      return error ? datos : cubeta.getPublicUrl(ruta).data.publicUrl;
    } catch {
      return datos;
    }
  } catch {
    return null;
  }
}
