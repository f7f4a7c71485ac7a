// A chunk whose download broke off is fetched again: with the hub up a few times and then the failure
// stands (a page older than the hub's files reloads from its screen), with the hub down it waits for it.
import { describe, expect, it } from 'vitest';
import { importarConReintentos } from '../../src/marco/modulos';

/** An import that fails `fallas` times, then gives the module; its calls counted. */
function importacion(fallas: number) {
  const llamada = { n: 0 };
  const cargar = () =>
    ++llamada.n <= fallas
      ? Promise.reject(new TypeError('Failed to fetch dynamically imported module'))
      : Promise.resolve({ Pantalla: 'comedor' });
  return { cargar, llamada };
}

describe('importarConReintentos', () => {
  it.each([
    { fallas: 0, llamadas: 1, dormido: [] as number[] },
    { fallas: 2, llamadas: 3, dormido: [500, 1_000] },
  ])('con la caja arriba, $fallas fallas: el módulo en la llamada $llamadas', async ({ fallas, llamadas, dormido }) => {
    const { cargar, llamada } = importacion(fallas);
    const esperas: number[] = [];
    const m = await importarConReintentos(cargar, { dormir: async (ms) => void esperas.push(ms) });
    expect(m).toEqual({ Pantalla: 'comedor' });
    expect(llamada.n).toBe(llamadas);
    expect(esperas).toEqual(dormido);
  });

  it('con la caja arriba la falla queda tras la última espera', async () => {
    const { cargar, llamada } = importacion(Infinity);
    await expect(importarConReintentos(cargar, { esperas: [1, 1], dormir: async () => {} })).rejects.toThrow(
      'dynamically imported',
    );
    expect(llamada.n).toBe(3);
  });

  it('con la caja caída no cuenta intentos: espera a que vuelva y entonces lo trae', async () => {
    const { cargar, llamada } = importacion(6);
    let enLinea = false;
    let vueltas = 0;
    const m = await importarConReintentos(cargar, {
      esperas: [1],
      dormir: async () => {},
      enLinea: () => enLinea,
      // Back after five waits: six failures, more than the tries allowed while the hub answers.
      alVolver: async () => {
        if (++vueltas === 5) enLinea = true;
      },
    });
    expect(m).toEqual({ Pantalla: 'comedor' });
    expect(vueltas).toBe(5);
    expect(llamada.n).toBe(7);
  });
});
