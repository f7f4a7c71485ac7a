// The hash vectors the hub's tests check too, with the browser's digest and with the fallback a
// LAN tablet uses (http://<LAN address> is not a secure context: no crypto.subtle there).
import { webcrypto } from 'node:crypto';
import { hexToBytes } from '@noble/hashes/utils.js';
import { afterEach, describe, expect, it, vi } from 'vitest';
import vectores from '../../../config/casos/hashes.json';
import { MODOS_CRIPTO } from '../soporte';
import { derivarSecreto, hashSecreto, pbkdf2Hex, sha256Hex } from '../../src/comun/cripto';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe.each(Object.entries(MODOS_CRIPTO))('%s', (_nombre, preparar) => {
  it.each(vectores.sha256)('sha256Hex($texto)', async ({ texto, hex }) => {
    preparar();
    expect(await sha256Hex(texto)).toBe(hex);
  });

  it.each(vectores.pbkdf2)('pbkdf2 de $codigo con sal $sal', async ({ codigo, sal, iteraciones, hex, secreto }) => {
    preparar();
    expect(await pbkdf2Hex(codigo, hexToBytes(sal), iteraciones)).toBe(hex);
    expect(await derivarSecreto(codigo, hexToBytes(sal), iteraciones)).toBe(secreto);
  });

  it('hashSecreto escribe el texto secreto del hub con sal nueva', async () => {
    preparar();
    const a = await hashSecreto('8520');
    const b = await hashSecreto('8520');
    expect(a).toMatch(/^pbkdf2\$60000\$[0-9a-f]{32}\$[0-9a-f]{64}$/);
    expect(a).not.toBe(b);
    const [, iteraciones, sal] = a.split('$');
    expect(await derivarSecreto('8520', hexToBytes(sal!), Number(iteraciones))).toBe(a);
    expect(await derivarSecreto('8521', hexToBytes(sal!), Number(iteraciones))).not.toBe(a);
  });
});

describe('elección de la implementación', () => {
  it('usa el digest del navegador en un contexto seguro', async () => {
    vi.stubGlobal('isSecureContext', true);
    vi.stubGlobal('crypto', webcrypto);
    const digest = vi.spyOn(webcrypto.subtle, 'digest');
    await sha256Hex('1234');
    expect(digest).toHaveBeenCalledOnce();
  });

  it('no toca crypto.subtle fuera de un contexto seguro aunque exista', async () => {
    vi.stubGlobal('isSecureContext', false);
    vi.stubGlobal('crypto', webcrypto);
    const digest = vi.spyOn(webcrypto.subtle, 'digest');
    expect(await sha256Hex('1234')).toBe(vectores.sha256[1]!.hex);
    expect(digest).not.toHaveBeenCalled();
  });

  it('un número de iteraciones inválido no coincide con nada', async () => {
    expect(await pbkdf2Hex('1234', new Uint8Array(4), 0)).toBe('');
    expect(await derivarSecreto('1234', new Uint8Array(4), 1.5)).toBe('');
  });
});
