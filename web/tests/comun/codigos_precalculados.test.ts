// The precomputed code hashes other files use are the page's own derivation, with its real
// round count: a changed count or a wrong entry fails here, not as a code that stops opening.
import { webcrypto } from 'node:crypto';
import { describe, expect, it, vi } from 'vitest';
import { ITERACIONES_PBKDF2, pbkdf2Hex } from '../../src/comun/cripto';
import { HASHES_PRECALCULADOS, SAL_PRECALCULADA } from '../codigos_precalculados';

describe('hashes precalculados', () => {
  it.each(Object.entries(HASHES_PRECALCULADOS))('«%s» es su derivación real', async (codigo, hash) => {
    vi.stubGlobal('isSecureContext', true);
    vi.stubGlobal('crypto', webcrypto);
    const sal = Uint8Array.from(SAL_PRECALCULADA.match(/../g)!.map((b) => parseInt(b, 16)));
    expect(await pbkdf2Hex(codigo, sal, ITERACIONES_PBKDF2)).toBe(hash);
  });
});
