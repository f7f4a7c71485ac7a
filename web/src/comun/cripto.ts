// SHA-256 and the secret text of codes. A tablet on http://<LAN address> is not a secure context
// and has no crypto.subtle: there the same digests come from @noble/hashes, byte for byte.
import { pbkdf2 as pbkdf2Noble } from '@noble/hashes/pbkdf2.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js';

export const ITERACIONES_PBKDF2 = 60000;
const BYTES_SAL = 16;
const BYTES_HASH = 32;

function sutil(): SubtleCrypto | null {
  const g = globalThis as { isSecureContext?: boolean; crypto?: Crypto };
  return g.isSecureContext === true && g.crypto?.subtle ? g.crypto.subtle : null;
}

/** Lower-case hex SHA-256 of the text's UTF-8 bytes. */
export async function sha256Hex(texto: string): Promise<string> {
  const datos = new Uint8Array(utf8ToBytes(texto));
  const s = sutil();
  if (s) return bytesToHex(new Uint8Array(await s.digest('SHA-256', datos)));
  return bytesToHex(sha256(datos));
}

/** PBKDF2-HMAC-SHA-256, 32 bytes as lower-case hex; "" (matches nothing) for a bad count. */
export async function pbkdf2Hex(codigo: string, sal: Uint8Array, iteraciones: number): Promise<string> {
  if (!Number.isInteger(iteraciones) || iteraciones < 1) return '';
  const clave = new Uint8Array(utf8ToBytes(codigo));
  const s = sutil();
  if (s) {
    const k = await s.importKey('raw', clave, 'PBKDF2', false, ['deriveBits']);
    const bits = await s.deriveBits(
      { name: 'PBKDF2', hash: 'SHA-256', salt: new Uint8Array(sal), iterations: iteraciones },
      k,
      BYTES_HASH * 8,
    );
    return bytesToHex(new Uint8Array(bits));
  }
  return bytesToHex(pbkdf2Noble(sha256, clave, sal, { c: iteraciones, dkLen: BYTES_HASH }));
}

/** The secret text "pbkdf2$<iterations>$<salt hex>$<hash hex>" of a code with a given salt. */
export async function derivarSecreto(codigo: string, sal: Uint8Array, iteraciones: number): Promise<string> {
  const hash = await pbkdf2Hex(codigo, sal, iteraciones);
  return hash ? `pbkdf2$${iteraciones}$${bytesToHex(sal)}$${hash}` : '';
}

/** A code as the hub stores it: 16 fresh random bytes of salt, 60000 iterations. */
export async function hashSecreto(codigo: string): Promise<string> {
  const sal = new Uint8Array(BYTES_SAL);
  // getRandomValues, unlike subtle, exists outside secure contexts too.
  globalThis.crypto.getRandomValues(sal);
  return derivarSecreto(codigo, sal, ITERACIONES_PBKDF2);
}
