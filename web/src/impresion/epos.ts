// Epson ePOS-Print from the browser: one SOAP request straight to the printer, whose answer a
// no-cors request cannot read. Delivery is all we can know.

export const RUTA_EPOS = '/cgi-bin/epos/service.cgi?devid=local_printer&timeout=8000';
export const LIMITE_EPOS_MS = 4_000;

const SOAP = 'http://schemas.xmlsoap.org/soap/envelope/';
const EPOS = 'http://www.epson-pos.com/schemas/2011/03/epos-print';

const IPV4 = /^(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(?:\.(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}$/;
const IPV6 = /^\[[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*\]$/;
const NOMBRE = /^[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$/;

/**
 * The printer's address as it goes after "http://", or null. Only an IPv4 literal, a bracketed IPv6
 * literal or a plain host name, with an optional port: a "/", "@" or "?" in the setting would send
 * the ticket, and whatever the page adds to it, to another place.
 */
export function direccionEpos(ip: unknown): string | null {
  if (typeof ip !== 'string') return null;
  const d = ip.trim();
  const m = /^(\[[^\]]*\]|[^:[\]]+)(?::(\d{1,5}))?$/.exec(d);
  if (!m) return null;
  const anfitrion = m[1]!;
  const puerto = m[2];
  const valido = anfitrion.startsWith('[') ? IPV6.test(anfitrion) : IPV4.test(anfitrion) || NOMBRE.test(anfitrion);
  if (!valido) return null;
  if (puerto !== undefined && (Number(puerto) < 1 || Number(puerto) > 65535)) return null;
  return d;
}

/** XML 1.0 forbids most control characters; a printer rejecting the document would still count as printed. */
function limpiar(texto: string): string {
  return texto.replace(
    // eslint-disable-next-line no-control-regex -- control characters are what it removes
    /[\u0000-\u0008\u000A-\u001F\u007F-\u009F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g,
    '',
  );
}

function escapar(texto: string): string {
  return texto.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

export function cuerpoEpos(lineas: readonly string[]): string {
  const textos = lineas.map((l) => `<text>${escapar(limpiar(l))}&#10;</text>`).join('');
  return (
    '<?xml version="1.0" encoding="utf-8"?>' +
    `<s:Envelope xmlns:s="${SOAP}"><s:Body>` +
    `<epos-print xmlns="${EPOS}">${textos}<cut type="feed"/></epos-print>` +
    '</s:Body></s:Envelope>'
  );
}

/** True once the request reached something at that address; false for a bad address, a failure or 4 s of silence. */
export async function imprimirEpos(
  ip: unknown,
  lineas: readonly string[],
  hacerFetch: typeof fetch = (...a) => fetch(...a),
): Promise<boolean> {
  const direccion = direccionEpos(ip);
  if (!direccion) return false;
  const ctl = new AbortController();
  const plazo = setTimeout(() => ctl.abort(), LIMITE_EPOS_MS);
  try {
    await hacerFetch(`http://${direccion}${RUTA_EPOS}`, {
      method: 'POST',
      mode: 'no-cors',
      headers: { 'Content-Type': 'text/xml; charset=utf-8' },
      body: cuerpoEpos(lineas),
      signal: ctl.signal,
    });
    return true;
  } catch {
    return false;
  } finally {
    clearTimeout(plazo);
  }
}
