// Checks over the merged dictionaries, the files of every feature together: a pattern that would rewrite
// another key differently from that key's own entry is too wide, two patterns of one weight that both
// match a text leave the order to chance, and a translation that still holds a Spanish-only word is
// half done. Each problem names the keys so the file to fix is easy to find.
import { describe, expect, it } from 'vitest';
import en from '../../src/marco/diccionarios/en';
import fr from '../../src/marco/diccionarios/fr';
import { patronDe, rellenar, type Diccionario } from '../../src/marco/idioma';

const PARADAS = new Set(['al', 'con', 'del', 'para', 'sin']);

function problemas(d: Diccionario): string[] {
  const salida: string[] = [];
  const patrones = Object.entries(d)
    .filter(([clave]) => /\{\d\}/.test(clave))
    .map(([clave, valor]) => ({ clave, valor, ...patronDe(clave) }));
  for (const [clave, valor] of Object.entries(d)) {
    const casan = patrones.filter((p) => p.re.test(clave));
    for (const p of casan) {
      if (p.clave === clave) continue;
      const tr = rellenar(p, p.valor, p.re.exec(clave)!);
      if (tr !== valor)
        salida.push(`demasiado amplio: «${p.clave}» haría de «${clave}» «${tr}», y su entrada dice «${valor}»`);
    }
    const porPeso = new Map<number, string[]>();
    for (const p of casan) porPeso.set(p.peso, [...(porPeso.get(p.peso) ?? []), p.clave]);
    for (const claves of porPeso.values()) {
      if (claves.length > 1)
        salida.push(`mismo largo literal: ${claves.map((c) => `«${c}»`).join(' y ')} casan con «${clave}»`);
    }
    if (valor === clave) continue;
    const espanolas = (valor.replace(/\{\d\}/g, ' ').match(/\p{L}+/gu) ?? []).filter((w) =>
      PARADAS.has(w.toLowerCase()),
    );
    if (espanolas.length)
      salida.push(`palabra en español «${espanolas.join('», «')}» en la traducción de «${clave}»: «${valor}»`);
  }
  return salida;
}

describe('revisión de los diccionarios', () => {
  it('encuentra un patrón demasiado amplio, dos del mismo largo y palabras sin traducir', () => {
    const malo: Diccionario = {
      'Agregar {0}': 'Add {0}',
      'Agregar al carrito · {0}': 'Add to cart · {0}',
      'Agregar extras (con costo)': 'Ajouter extras (con costo)',
      'Mesa {0}': 'Table {0}',
      'Mesa {0} · {1}': 'Table {0} · {1}',
      'Pago {0}': 'Payment {0}',
      '{0} peso': '{0} peso',
      'Pago de un peso': 'One-peso payment',
      'XAXX010101000 sin RFC': 'XAXX010101000 sin RFC',
    };
    expect(problemas(malo)).toEqual([
      'demasiado amplio: «Agregar {0}» haría de «Agregar al carrito · {0}» «Add al carrito · {0}», y su entrada dice «Add to cart · {0}»',
      'demasiado amplio: «Agregar {0}» haría de «Agregar extras (con costo)» «Add extras (con costo)», y su entrada dice «Ajouter extras (con costo)»',
      'palabra en español «con» en la traducción de «Agregar extras (con costo)»: «Ajouter extras (con costo)»',
      'demasiado amplio: «Pago {0}» haría de «Pago de un peso» «Payment de un peso», y su entrada dice «One-peso payment»',
      'demasiado amplio: «{0} peso» haría de «Pago de un peso» «Pago de un peso», y su entrada dice «One-peso payment»',
      'mismo largo literal: «Pago {0}» y «{0} peso» casan con «Pago de un peso»',
    ]);
  });

  it.each([
    ['en', en],
    ['fr', fr],
  ])('el diccionario %s unido pasa la revisión', (_idioma, d) => {
    expect(problemas(d)).toEqual([]);
  });
});
