import { it } from 'vitest';
import en from '../../src/marco/diccionarios/en';
import fr from '../../src/marco/diccionarios/fr';
import { cargarDiccionario, traducirTexto, patronDe } from '../../src/marco/idioma';
it('x', () => {
  for (const d of [en, fr]) {
    cargarDiccionario(d);
    for (const t of ['CSV', '5 KB']) {
      const ks = Object.keys(d).filter((k) => /\{\d\}/.test(k) && patronDe(k).re.test(t));
      console.log(t, '=>', traducirTexto(t), ks);
    }
  }
});
