// 5,000 customers and a year of cuts (365 × 200 tickets) whose tickets name them, for the customer benchmarks.
import type { Registro } from '../../src/registro/tipos';
import { unAnioDeCortes } from './cortes_anio';
import { registroDeBanco } from './registro_base';

export const CLIENTES = 5_000;

export function registroConClientes(): Registro {
  const cortes = unAnioDeCortes();
  let k = 0;
  for (const c of cortes) for (const t of c.tickets as Record<string, unknown>[]) t.clienteId = `cli-${k++ % CLIENTES}`;
  const clientes = Array.from({ length: CLIENTES }, (_, i) => ({
    id: `cli-${i}`,
    nombre: `Cliente ${i} Pérez`,
    telefono: `55${String(10_000_000 + i * 17).slice(-8)}`,
    correo: `cliente${i}@correo.mx`,
    direcciones: [],
    cumpleanos: `${String((i % 12) + 1).padStart(2, '0')}-${String((i % 28) + 1).padStart(2, '0')}`,
    origen: 'manual',
    notas: '',
    creado: '2025-01-01T12:00:00.000Z',
    rewards: null,
  }));
  return registroDeBanco({
    ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' }, funciones: { clientes: true } },
    cortes: cortes as unknown as Registro['cortes'],
    clientes,
    reservaciones: [],
  });
}
