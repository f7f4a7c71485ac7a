// Saving a file: the desktop window's path, else a browser download whose address is released later.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { descargarArchivo, LIBERAR_DIRECCION_MS } from '../../src/marco/archivo';

afterEach(() => {
  delete (globalThis as { velantroEscritorio?: unknown }).velantroEscritorio;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('descargarArchivo', () => {
  it.each([
    ['fuera de la ventana de escritorio', undefined],
    ['el escritorio falla', async () => Promise.reject(new Error('sin permiso'))],
    ['el escritorio no responde nada', async () => null],
  ])('%s: descarga del navegador y null', async (_n, invocar) => {
    if (invocar) (globalThis as { velantroEscritorio?: unknown }).velantroEscritorio = { invocar };
    vi.useFakeTimers();
    const crear = vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:x');
    const liberar = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const clics: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clics.push(`${this.download} ${this.getAttribute('href')}`);
    });
    expect(await descargarArchivo('a.xlsx', new Blob(['hola']))).toBeNull();
    expect(clics).toEqual(['a.xlsx blob:x']);
    expect(crear).toHaveBeenCalledOnce();
    expect(document.querySelector('a')).toBeNull();
    vi.advanceTimersByTime(LIBERAR_DIRECCION_MS - 1);
    expect(liberar).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(liberar).toHaveBeenCalledWith('blob:x');
  });

  it('en la ventana de escritorio manda el archivo en base64 y responde la ruta', async () => {
    const invocar = vi.fn(async () => 'C:\\exportaciones\\a.xlsx');
    (globalThis as { velantroEscritorio?: unknown }).velantroEscritorio = { invocar };
    expect(await descargarArchivo('a.xlsx', new Blob([new Uint8Array([0, 255, 104])]))).toBe(
      'C:\\exportaciones\\a.xlsx',
    );
    expect(invocar).toHaveBeenCalledWith('guardar_archivo', { nombre: 'a.xlsx', datos: 'AP9o' });
  });
});
