import { describe, expect, it } from 'vitest';
import { limiteImagen, medidaReducida } from '../../src/sincro/imagenes';

describe('medidas de las imágenes', () => {
  it.each([
    ['gastos', false, 1000, 750, 0.72],
    ['productos', false, 640, 480, 0.72],
    ['fondo', false, 1600, 1200, 0.8],
    ['productos', true, 900, 675, 0.82],
    ['fondo', true, 1600, 1200, 0.82],
  ])('4000×3000 de %s (nube %s) → %i×%i', (tipo, nube, ancho, alto, calidad) => {
    const l = limiteImagen(tipo, nube);
    expect(medidaReducida(4000, 3000, l.lado)).toEqual({ ancho, alto });
    expect(l.calidad).toBe(calidad);
  });

  it('nunca agranda, y el lado largo vertical también manda', () => {
    expect(medidaReducida(300, 200, 640)).toEqual({ ancho: 300, alto: 200 });
    expect(medidaReducida(1001, 3001, 640)).toEqual({ ancho: 213, alto: 640 });
  });
});
