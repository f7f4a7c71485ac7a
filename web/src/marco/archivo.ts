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

/** An Excel workbook with one sheet per entry; the library comes only when someone exports. */
export async function libroXlsx(hojas: Record<string, readonly object[]>): Promise<Blob> {
  const { utils, write } = await import('xlsx');
  const libro = utils.book_new();
  for (const [nombre, filas] of Object.entries(hojas))
    utils.book_append_sheet(libro, utils.json_to_sheet(filas as object[]), nombre);
  const bytes = write(libro, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer;
  return new Blob([bytes], { type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet' });
}
