// The account-total cases the hub's own test reads too: the page shows what the hub will charge.
import { describe, expect, it } from 'vitest';
import datos from '../../../config/casos/total_cuenta.json';
import { calcularTotales, totalesCuenta } from '../../src/cuentas/totales';
import type { Cuenta, Linea } from '../../src/registro/tipos';
import { registroVacio } from '../soporte';

interface Caso {
  nombre: string;
  cuenta: unknown;
  lineas: unknown[];
  promos: unknown[];
  total: number;
}

const casos = datos.casos as Caso[];

describe('total de la cuenta, casos compartidos con el hub', () => {
  it('la tabla tiene los casos de siempre y los de datos mal formados', () => {
    expect(casos.length).toBeGreaterThanOrEqual(40);
    expect(new Set(casos.map((c) => c.nombre)).size).toBe(casos.length);
  });

  it.each(casos)('$nombre', ({ cuenta, lineas, promos, total }) => {
    expect(calcularTotales(cuenta, lineas, promos).total).toBe(total);
  });

  // Through the register too, where every line is a document of the account.
  it.each(casos.filter((c) => c.lineas.every((l) => typeof l === 'object' && l !== null)))(
    '$nombre, desde el registro',
    ({ cuenta, lineas, promos, total }) => {
      const c = { ...(cuenta as object), id: 'c1' } as Cuenta;
      const r = registroVacio({
        lineas: lineas.map((l, i) => ({ ...(l as object), id: `l${i}`, cuentaId: 'c1' }) as Linea),
        promos: promos as never,
      });
      expect(totalesCuenta(r, c).total).toBe(total);
    },
  );
});
