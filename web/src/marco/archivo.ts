// Saving a file: the desktop window writes it where the shell keeps exports; a browser downloads it.
import { hayEscritorio, invocarEscritorio } from '../sincro/caja';

export const LIBERAR_DIRECCION_MS = 4_000;

function base64(bytes: Uint8Array): string {
  let bin = '';
  for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(bin);
}

/** The saved path when the desktop window saved it; null after a browser download. */
export async function descargarArchivo(nombre: string, archivo: Blob): Promise<string | null> {
  if (hayEscritorio()) {
    try {
      const datos = base64(new Uint8Array(await archivo.arrayBuffer()));
      const ruta = await invocarEscritorio('guardar_archivo', { nombre, datos });
      if (typeof ruta === 'string' && ruta) return ruta;
    } catch {
      // the browser's download below
    }
  }
  const direccion = URL.createObjectURL(archivo);
  const a = document.createElement('a');
  a.href = direccion;
  a.download = nombre;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(direccion), LIBERAR_DIRECCION_MS);
  return null;
}
