// Downloads of a screen area as a picture or a one-column PDF. The capture and PDF libraries are heavy,
// so they load on the first download only.
import { descargarArchivo } from './archivo';

/** Canvases past about 32,000 px fail in browsers: a long cut is drawn smaller instead of not at all. */
export const ALTO_MAXIMO_LIENZO = 30_000;
export const ANCHO_PDF_MM = 130;
export const ALTO_MINIMO_PDF_MM = 60;
/** jsPDF's page limit is about 5,080 mm; a longer document goes on more pages of the same width. */
export const ALTO_MAXIMO_PAGINA_MM = 5_000;

export function escalaDeZona(alto: number): number {
  return alto > 0 ? Math.min(2, ALTO_MAXIMO_LIENZO / alto) : 2;
}

/** Page heights in millimetres for a picture of that size laid 130 mm wide. */
export function paginasPdf(anchoPx: number, altoPx: number): number[] {
  const total = Math.max(ALTO_MINIMO_PDF_MM, anchoPx > 0 ? (altoPx / anchoPx) * ANCHO_PDF_MM : 0);
  const paginas: number[] = [];
  for (let resta = total; resta > 0.001; resta -= ALTO_MAXIMO_PAGINA_MM)
    paginas.push(Math.min(resta, ALTO_MAXIMO_PAGINA_MM));
  return paginas;
}

async function lienzoDe(elemento: HTMLElement): Promise<HTMLCanvasElement> {
  const { default: html2canvas } = await import('html2canvas');
  const alto = Math.max(elemento.scrollHeight, elemento.getBoundingClientRect().height);
  return html2canvas(elemento, {
    scale: escalaDeZona(alto),
    backgroundColor: '#ffffff',
    useCORS: true,
    logging: false,
  });
}

/**
 * The picture (a JPEG data address of anchoPx × altoPx) as a PDF 130 mm wide. Each page shows its
 * stretch of the one picture, drawn shifted up: the picture is stored once whatever the page count.
 */
export async function pdfDeImagen(jpeg: string, anchoPx: number, altoPx: number): Promise<Blob> {
  const { jsPDF } = await import('jspdf');
  const paginas = paginasPdf(anchoPx, altoPx);
  const total = paginas.reduce((s, p) => s + p, 0);
  const doc = new jsPDF({ unit: 'mm', format: [ANCHO_PDF_MM, paginas[0]!], orientation: 'portrait', compress: true });
  let arriba = 0;
  paginas.forEach((alto, i) => {
    if (i > 0) doc.addPage([ANCHO_PDF_MM, alto], 'portrait');
    doc.addImage(jpeg, 'JPEG', 0, -arriba, ANCHO_PDF_MM, total, 'zona', 'FAST');
    arriba += alto;
  });
  return doc.output('blob');
}

export async function imagenDeZona(elemento: HTMLElement | null, nombre: string): Promise<boolean> {
  if (!elemento) return false;
  try {
    const lienzo = await lienzoDe(elemento);
    const png = await new Promise<Blob | null>((ok) => lienzo.toBlob(ok, 'image/png'));
    if (!png) return false;
    await descargarArchivo(`${nombre}.png`, png);
    return true;
  } catch {
    return false;
  }
}

export async function pdfDeZona(elemento: HTMLElement | null, nombre: string): Promise<boolean> {
  if (!elemento) return false;
  try {
    const lienzo = await lienzoDe(elemento);
    const pdf = await pdfDeImagen(lienzo.toDataURL('image/jpeg', 0.94), lienzo.width, lienzo.height);
    await descargarArchivo(`${nombre}.pdf`, pdf);
    return true;
  } catch {
    return false;
  }
}
