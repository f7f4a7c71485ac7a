// The cloud address a config.json may name: https anywhere, plain http only on this computer.
import { describe, expect, it } from 'vitest';
import { direccionNubeAceptable } from '../../src/sincro/entorno';

describe('dirección de la nube', () => {
  it.each([
    ['https://abc.nube.example', true],
    ['https://192.168.1.5:8443', true],
    ['http://127.0.0.1:5432/e/s1', true],
    ['http://127.8.9.10', true],
    ['http://localhost:54321', true],
    ['http://[::1]:54321', true],
    ['http://abc.nube.example', false],
    ['http://192.168.1.5', false],
    ['http://127.0.0.1.nube.example', false],
    ['http://localhost.example', false],
    ['ws://127.0.0.1', false],
    ['no es una dirección', false],
  ])('%s → %s', (url, bien) => {
    expect(direccionNubeAceptable(url)).toBe(bien);
  });
});
