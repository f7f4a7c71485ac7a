// The Funciones tab: counting, the whole switch set written on a toggle, unfolding and its panels.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import fr from '../../src/marco/diccionarios/fr';
import { ponerCargador, ponerIdioma } from '../../src/marco/idioma';
import { FUNCIONES_DE_FABRICA } from '../../src/registro/funciones';
import type { Ajustes } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import { PantallaAdminFunciones } from '../../src/ajustes/PantallaAdminFunciones';
import { alternarMetodo } from '../../src/ajustes/funciones';
import { tasaDeCobro } from '../../src/ajustes/tipoCambio';
import { registroVacio } from '../soporte';

function poner(ajustes: Partial<Ajustes> = {}): void {
  useRegistro.setState({
    r: registroVacio({ ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' }, ...ajustes } }),
    modo: 'demo',
  });
}
const ajustes = () => useRegistro.getState().r!.ajustes;
const tarjeta = (nombre: RegExp) => screen.getByRole('switch', { name: nombre }).closest('article') as HTMLElement;

afterEach(() => useRegistro.setState({ r: null }));

const pintar = (ir = vi.fn()) => {
  const vista = render(
    <>
      <PantallaAdminFunciones ir={ir} />
      <ContenedorAvisos />
    </>,
  );
  return Object.assign(ir, { unmount: vista.unmount });
};

describe('Funciones', () => {
  it('sin funciones guardadas: cuenta las de fábrica y un cambio guarda las quince', () => {
    poner();
    pintar();
    expect(screen.getByText(/Apagar una función no borra nada/).textContent).toMatch(/· 1 encendida$/);
    fireEvent.click(screen.getByRole('switch', { name: /Mis clientes/ }));
    expect(ajustes().funciones).toEqual({ ...FUNCIONES_DE_FABRICA, clientes: true });
    expect(Object.keys(ajustes().funciones as object)).toHaveLength(15);
    expect(screen.getByText('Mis clientes: encendida')).toBeTruthy();
    expect(screen.getByText(/Apagar una función no borra nada/).textContent).toMatch(/· 2 encendidas$/);
    fireEvent.click(screen.getByRole('switch', { name: /Cobro en dólares/ }));
    expect((ajustes().funciones as Record<string, boolean>).tipoCambio).toBe(false);
    expect(screen.getByText('Cobro en dólares (tipo de cambio): apagada')).toBeTruthy();
  });

  it('en francés el aviso nombra la función en francés, no en español', async () => {
    ponerCargador('fr', async () => fr);
    poner();
    pintar();
    await act(() => ponerIdioma('fr'));
    try {
      fireEvent.click(screen.getByRole('switch', { name: /Mes clients/ }));
      expect(await screen.findByText('Mes clients : activée')).toBeTruthy();
    } finally {
      await act(() => ponerIdioma('es'));
    }
  });

  it('solo se despliega lo que tiene panel o sección; «Abrir sección →» va a su pestaña', () => {
    poner({ funciones: { servicioRapido: true, antifraude: true } });
    const ir = pintar();
    expect(within(tarjeta(/Servicio rápido/)).queryByRole('button', { name: 'Abrir sección →' })).toBeNull();
    expect(tarjeta(/Servicio rápido/).querySelectorAll('input, select')).toHaveLength(0);
    fireEvent.click(within(tarjeta(/Antifraude/)).getByRole('button', { name: 'Abrir sección →' }));
    expect(ir).toHaveBeenCalledWith('bitacora');
    expect(within(tarjeta(/Mis clientes/)).queryByRole('button', { name: 'Abrir sección →' })).toBeNull();
  });

  it('corte automático: la hora vacía es 04:00 y el aviso se acota a 5..240', () => {
    poner({ funciones: { corteAutomatico: true }, ticket: { folioSiguiente: 3 } });
    pintar();
    fireEvent.change(screen.getByLabelText('Hora de cierre'), { target: { value: '' } });
    expect(ajustes().corteAuto).toEqual({ hora: '04:00', avisoMin: 30 });
    for (const [t, n] of [
      ['2', 5],
      ['999', 240],
      ['x', 30],
    ] as const) {
      const campo = screen.getByLabelText('Avisar antes (min)');
      fireEvent.change(campo, { target: { value: t } });
      fireEvent.blur(campo);
      expect(ajustes().corteAuto).toEqual({ hora: '04:00', avisoMin: n });
    }
    expect(ajustes().ticket).toEqual({ folioSiguiente: 3 });
  });

  it('domicilio y respaldo programado escriben su miembro', () => {
    poner({ funciones: { domicilio: true, respaldoProgramado: true } });
    pintar();
    const envio = screen.getByLabelText('Cargo de envío por defecto');
    fireEvent.change(envio, { target: { value: '-5' } });
    fireEvent.blur(envio);
    expect(ajustes().domicilio).toEqual({ envio: 0 });
    fireEvent.change(envio, { target: { value: '35' } });
    fireEvent.blur(envio);
    expect(ajustes().domicilio).toEqual({ envio: 35 });
    fireEvent.change(screen.getByLabelText('Conservar'), { target: { value: '90' } });
    expect(ajustes().respaldoProg).toEqual({ cadaHoras: 6, conservar: 90 });
  });
});

describe('cargos por área', () => {
  const TODOS = ['Efectivo', 'Tarjeta', 'Vales'];
  it.each<[string, string[] | null, string, string[] | null | undefined]>([
    ['quitar uno de todos', null, 'Tarjeta', ['Efectivo', 'Vales']],
    ['el último que falta vuelve a ser todos', ['Efectivo', 'Vales'], 'Tarjeta', null],
    ['dejar ninguno no se aplica', ['Vales'], 'Vales', undefined],
  ])('%s', (_n, metodos, m, esperado) => expect(alternarMetodo(metodos, TODOS, m)).toEqual(esperado));

  it('sin áreas lo dice; con áreas, «Monto fijo» empieza en Servicio 10 y la entrada queda al final', () => {
    poner({ funciones: { cargosPorArea: true }, operacion: { metodosPago: TODOS } });
    const { unmount } = pintar();
    expect(
      screen.getByText('Primero crea las áreas (secciones) del comedor en Administración → Comedor.'),
    ).toBeTruthy();
    unmount();
    useRegistro.setState({
      r: {
        ...useRegistro.getState().r!,
        secciones: [
          { id: 's1', nombre: 'Terraza', piso: 2 },
          { id: 's2', nombre: 'Salón' },
        ],
      },
    });
    useRegistro.setState({
      r: {
        ...useRegistro.getState().r!,
        ajustes: {
          ...ajustes(),
          cargosArea: [
            { seccionId: 's1', cargo: null, metodos: ['Vales'] },
            { seccionId: 's2', cargo: null, metodos: null },
          ],
        },
      },
    });
    pintar();
    const terraza = screen.getByRole('region', { name: 'Terraza' });
    expect(terraza.textContent).toContain('· piso 2');
    fireEvent.click(within(terraza).getByRole('button', { name: '✓ Vales' }));
    expect((ajustes().cargosArea as unknown[])[0]).toEqual({ seccionId: 's1', cargo: null, metodos: ['Vales'] });
    fireEvent.click(within(terraza).getByRole('radio', { name: 'Monto fijo' }));
    expect(ajustes().cargosArea).toEqual([
      { seccionId: 's2', cargo: null, metodos: null },
      { seccionId: 's1', cargo: { nombre: 'Servicio', tipo: 'monto', valor: 10 }, metodos: ['Vales'] },
    ]);
  });
});

describe('antifraude', () => {
  it('acota lo tecleado, guarda todas las reglas reducidas y conserva el correo', () => {
    poner({
      funciones: { antifraude: true },
      antifraude: { correo: 'dueno@fonda.mx', reglas: [{ tipo: 'reaperturas', activa: false }] },
    });
    pintar();
    const descuentos = screen.getByRole('region', { name: 'Descuentos grandes' });
    expect(
      within(screen.getByRole('region', { name: 'Cuentas reabiertas' })).queryByLabelText('Avisar desde'),
    ).toBeNull();
    for (const [campo, t] of [
      ['Avisar desde', '0'],
      ['En (minutos · 0 = turno)', '-5'],
      ['Desde % de descuento', '150'],
    ] as const) {
      const c = within(descuentos).getByLabelText(campo);
      fireEvent.change(c, { target: { value: t } });
      fireEvent.blur(c);
    }
    const af = ajustes().antifraude as { correo: string; reglas: Record<string, unknown>[] };
    expect(af.correo).toBe('dueno@fonda.mx');
    expect(af.reglas.map((x) => x.tipo)).toEqual(['cancelaciones', 'descuentos', 'reaperturas', 'cambiosPago']);
    expect(af.reglas[1]).toEqual({ tipo: 'descuentos', activa: true, umbral: 1, minutos: 0, porcentajeMin: 100 });
    expect(af.reglas[2]).toMatchObject({ tipo: 'reaperturas', activa: false });
    fireEvent.change(screen.getByLabelText('Correo que recibe los avisos'), { target: { value: ' otro@fonda.mx ' } });
    expect(ajustes().antifraude).toEqual({ correo: 'otro@fonda.mx', reglas: af.reglas });
  });
});

describe('tipo de cambio', () => {
  it.each([
    ['manual gana', { fuente: 'manual', manual: 18.5, oficial: { valor: 17.2 } }, 18.5],
    ['manual en cero usa el oficial', { fuente: 'manual', manual: 0, oficial: { valor: 17.2 } }, 17.2],
    ['oficial gana', { fuente: 'oficial', manual: 18.5, oficial: { valor: 17.2 } }, 17.2],
    ['sin oficial, el manual', { fuente: 'oficial', manual: 18.5, oficial: null }, 18.5],
    ['ninguno', { fuente: 'oficial', manual: null, oficial: null }, null],
  ])('%s', (_n, tc, tasa) => expect(tasaDeCobro(tc)).toBe(tasa));

  it('en demo lo consulta la caja principal; el propio vacío es null y lo negativo 0', async () => {
    poner({
      tipoCambio: { fuente: 'oficial', manual: null, oficial: { valor: 17.25, fecha: '2026-12-15', consultado: 'x' } },
    });
    pintar();
    expect(screen.getByText('Último oficial: $17.2500 del 2026-12-15')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '🔄 Actualizar ahora' })));
    expect(screen.getByText('El tipo de cambio oficial se consulta desde la caja principal')).toBeTruthy();
    expect((ajustes().tipoCambio as Record<string, unknown>).oficial).toMatchObject({ valor: 17.25 });
    fireEvent.click(screen.getByRole('radio', { name: '✍️ Usar el mío' }));
    const campo = screen.getByLabelText('Tomo el dólar a');
    fireEvent.change(campo, { target: { value: '-3' } });
    fireEvent.blur(campo);
    expect(ajustes().tipoCambio).toMatchObject({ fuente: 'manual', manual: 0 });
    expect(screen.getByText('$17.25 por dólar')).toBeTruthy();
    const otra = screen.getByLabelText('Tomo el dólar a');
    fireEvent.change(otra, { target: { value: '' } });
    fireEvent.blur(otra);
    expect(ajustes().tipoCambio).toMatchObject({ fuente: 'manual', manual: null });
  });
});
