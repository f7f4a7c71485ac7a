// Time-clock marks and worked days: the refusals, a day across midnight, one document per check-in.
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  cerrarJornadasAbiertas,
  marcarChecada,
  registrarChecada,
  SIN_ENTRADA,
  SIN_REGISTRO,
  YA_EN_CURSO,
} from '../../src/piso/checador';
import type { Documento, Registro } from '../../src/registro/tipos';
import { aplicarOps, calcularOps } from '../../src/sincro/ops';
import { useRegistro } from '../../src/sincro/registro';
import { registroVacio, turno } from '../soporte';

const ana: Documento = { id: 'e-ana', nombre: 'Ana', activo: true };
const beto: Documento = { id: 'e-beto', nombre: 'Beto', activo: true };
const marca = (id: string, empleadoId: string, tipo: string, hora: string) => ({
  id,
  empleadoId,
  nombre: empleadoId.slice(2),
  tipo,
  hora,
  verificadaPor: null,
});
const copia = (r: Registro) => JSON.parse(JSON.stringify(r)) as Registro;

afterEach(() => {
  vi.useRealTimers();
  useRegistro.setState({ r: null });
});

describe('marcarChecada', () => {
  it.each([
    ['sin registro', null, 'entrada', SIN_REGISTRO],
    ['entrada con otra abierta', [marca('e1', 'e-ana', 'entrada', '2025-03-01T15:00:00.000Z')], 'entrada', YA_EN_CURSO],
    ['salida sin entrada', [], 'salida', SIN_ENTRADA],
    [
      'salida después de otra salida',
      [
        marca('e1', 'e-ana', 'entrada', '2025-03-01T15:00:00.000Z'),
        marca('s1', 'e-ana', 'salida', '2025-03-01T20:00:00.000Z'),
      ],
      'salida',
      SIN_ENTRADA,
    ],
  ] as const)('%s: "%s"', async (_n, marcas, tipo, error) => {
    useRegistro.setState({ r: marcas ? registroVacio({ turno: turno(), checadas: [...marcas] }) : null });
    expect(await marcarChecada(ana, tipo, null)).toBe(error);
    expect(useRegistro.getState().r?.checadas ?? []).toHaveLength(marcas?.length ?? 0);
  });

  it('23:50 → 00:20 en la Ciudad de México: una jornada de 30 minutos con la fecha de la entrada', async () => {
    vi.useFakeTimers();
    useRegistro.setState({ r: registroVacio({ turno: turno() }) });
    vi.setSystemTime(new Date('2025-03-01T23:50:00-06:00'));
    expect(await marcarChecada(ana, 'entrada', 'Fer')).toBeNull();
    vi.setSystemTime(new Date('2025-03-02T00:20:00-06:00'));
    expect(await marcarChecada(ana, 'salida', null)).toBeNull();
    const r = useRegistro.getState().r!;
    expect(r.checadas.map((c) => [c.tipo, c.hora, c.verificadaPor])).toEqual([
      ['entrada', '2025-03-02T05:50:00.000Z', 'Fer'],
      ['salida', '2025-03-02T06:20:00.000Z', null],
    ]);
    expect(r.jornadas).toEqual([
      {
        id: `jor-${r.checadas[0]!.id}`,
        empleadoId: 'e-ana',
        nombre: 'Ana',
        fecha: '2025-03-01',
        entrada: '2025-03-02T05:50:00.000Z',
        salida: '2025-03-02T06:20:00.000Z',
        minutos: 30,
        turnoId: 't1',
        cerradaAuto: false,
      },
    ]);
  });
});

describe('una jornada por entrada', () => {
  const base = registroVacio({
    turno: turno(),
    checadas: [
      marca('e1', 'e-ana', 'entrada', '2025-03-01T15:00:00.000Z'),
      marca('e2', 'e-beto', 'entrada', '2025-03-01T16:00:00.000Z'),
    ],
  });

  it('dos salidas hechas a la vez en dos aparatos escriben un solo documento', () => {
    const [a, b] = [copia(base), copia(base)];
    expect(registrarChecada(a, ana, 'salida', null, '2025-03-01T20:00:00.000Z')).toBeNull();
    expect(registrarChecada(b, ana, 'salida', null, '2025-03-01T20:01:00.000Z')).toBeNull();
    const servidor = aplicarOps(aplicarOps(copia(base), calcularOps(base, a)), calcularOps(base, b));
    expect(servidor.jornadas.map((j) => [j.id, j.minutos])).toEqual([['jor-e1', 301]]);
    expect(servidor.checadas.filter((c) => c.tipo === 'salida')).toHaveLength(2);
  });

  it('el cierre cierra cada entrada abierta, y una salida que compite con él escribe el mismo documento', () => {
    const cierre = copia(base);
    cerrarJornadasAbiertas(cierre, '2025-03-01T23:00:00.000Z');
    expect(cierre.jornadas.map((j) => [j.id, j.empleadoId, j.minutos, j.cerradaAuto])).toEqual([
      ['jor-e1', 'e-ana', 480, true],
      ['jor-e2', 'e-beto', 420, true],
    ]);
    const salida = copia(base);
    registrarChecada(salida, beto, 'salida', null, '2025-03-01T22:00:00.000Z');
    const servidor = aplicarOps(aplicarOps(copia(base), calcularOps(base, salida)), calcularOps(base, cierre));
    expect(servidor.jornadas.map((j) => j.id)).toEqual(['jor-e2', 'jor-e1']);
    // Already closed: the close adds nothing twice.
    cerrarJornadasAbiertas(cierre, '2025-03-01T23:30:00.000Z');
    expect(cierre.jornadas).toHaveLength(2);
  });
});
