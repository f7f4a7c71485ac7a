// The appearance tab as the owner uses it, and Administración following the template's layout.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { temaEfectivo } from '../../src/marco/tema';
import type { Ajustes, Registro } from '../../src/registro/tipos';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { guardarAjustes, LIMITE_AJUSTES } from '../../src/ajustes/acciones';
import { filasAccesos } from '../../src/apariencia/apariencia';
import { PantallaAdminApariencia } from '../../src/apariencia/PantallaAdminApariencia';
import { PantallaAdmin } from '../../src/turno/PantallaAdmin';
import { registroVacio } from '../soporte';
import cssAdmin from '../../src/turno/admin.module.css';
import cssTurno from '../../src/turno/turno.module.css';

const FOTO = 'data:image/jpeg;base64,/9j/AAAA';
const preparar = vi.hoisted(() => ({
  resultado: 'data:image/jpeg;base64,/9j/AAAA' as string | null,
  espera: null as Promise<void> | null,
}));

vi.mock('../../src/sincro/imagenes', async (original) => ({
  ...(await original<typeof import('../../src/sincro/imagenes')>()),
  prepararImagen: async () => {
    if (preparar.espera) await preparar.espera;
    return preparar.resultado;
  },
}));
vi.mock('../../src/apariencia/imagen', async (original) => ({
  ...(await original<typeof import('../../src/apariencia/imagen')>()),
  // one flat dark picture
  pixelesDeImagen: async () => ({
    data: new Uint8ClampedArray(64 * 4).map((_, i) => (i % 4 === 3 ? 255 : 16 + (i % 4) * 3)),
    width: 8,
    height: 8,
  }),
}));

const barra = {
  id: 'est-barra',
  nombre: 'Barra',
  icono: '🍺',
  color: '',
  kdsActiva: true,
  impresoraActiva: false,
  activa: true,
};

function poner(ajustes: Partial<Ajustes> = {}, cambios: Partial<Registro> = {}): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: {
        id: 'unico',
        negocio: { nombreComercial: 'La Fonda' },
        plantillaId: 'marfil',
        pantallaInicial: { forma: 'lista', accesos: [] },
        ...ajustes,
      },
      estaciones: [barra],
      ...cambios,
    }),
    modo: 'demo',
  });
  useSesion.setState({ empleado: { id: 'e-d', nombre: 'Dueño', esDueno: true } });
}
const ajustes = () => useRegistro.getState().r!.ajustes;
const aviso = () =>
  screen.queryAllByRole('status').find((e) => e.classList.contains('aviso'))?.textContent ??
  screen.queryByRole('status')?.textContent;

beforeEach(() => {
  preparar.resultado = FOTO;
  preparar.espera = null;
});
afterEach(() => useRegistro.setState({ r: null }));

const pintar = () =>
  render(
    <>
      <PantallaAdminApariencia />
      <ContenedorAvisos />
    </>,
  );

async function elegirArchivo(etiqueta: string) {
  const entrada = screen.getByLabelText(etiqueta) as HTMLInputElement;
  const archivo = new File([new Uint8Array([1, 2, 3])], 'foto.jpg', { type: 'image/jpeg' });
  await act(async () => {
    fireEvent.change(entrada, { target: { files: [archivo] } });
  });
}

describe('Plantilla de la interfaz', () => {
  it('elegir "Estadio" guarda sus colores, su foto, ningún acomodo propio y la forma circular de inicio', () => {
    poner({ acomodo: { admin: 'vertical', selector: 'lista' } });
    pintar();
    const plantillas = within(screen.getByRole('region', { name: 'Plantilla de la interfaz' }));
    expect(plantillas.getByRole('button', { name: /^Marfil/ }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(plantillas.getByRole('button', { name: /^Estadio/ }));
    expect(aviso()).toBe('Plantilla «Estadio» aplicada');
    expect(ajustes()).toMatchObject({
      plantillaId: 'estadio',
      colores: { p1: '#f2d22c', fondo: '#0a0a0c', panel: '#161619' },
      fondo: { fotoUrl: '/fondos/humo.svg', desenfoque: 0, oscurecer: 0.45 },
      acomodo: {},
      pantallaInicial: { forma: 'circulares', accesos: [] },
    });
    expect(plantillas.getByRole('button', { name: /^Estadio/ }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: 'Mosaico' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: 'Botones circulares' }).getAttribute('aria-pressed')).toBe('true');
    // Dark background: light text on the button; light marfil: dark text.
    expect((plantillas.getByRole('button', { name: /^Estadio/ }) as HTMLElement).style.color).toBe('#eef3ee');
    expect((plantillas.getByRole('button', { name: /^Marfil/ }) as HTMLElement).style.color).toBe('#1e2a24');
  });

  it('crear desde una imagen: la línea de trabajo, la plantilla propia sin copia de su foto en fondo, y quitarla vuelve a marfil', async () => {
    poner();
    pintar();
    let soltar!: () => void;
    preparar.espera = new Promise((ok) => (soltar = ok));
    await elegirArchivo('Imagen para la plantilla');
    expect(screen.getByText('Leyendo los colores de la imagen…')).toBeTruthy();
    await act(async () => soltar());
    expect(screen.queryByText('Leyendo los colores de la imagen…')).toBeNull();
    expect(aviso()).toBe('Plantilla «Mi plantilla 1» creada: ajusta sus colores a tu gusto');
    const a = ajustes();
    const propias = a.plantillasPropias as { id: string; nombre: string; fondo: { fotoUrl: string } }[];
    expect(propias).toHaveLength(1);
    expect(propias[0]).toMatchObject({
      nombre: 'Mi plantilla 1',
      propia: true,
      fondo: { tipo: 'foto', fotoUrl: FOTO, desenfoque: 6, oscurecer: 0.4 },
    });
    expect(a.plantillaId).toBe(propias[0]!.id);
    expect(a.fondo).toEqual({ desenfoque: 6, oscurecer: 0.4 });
    expect(a.colores).toMatchObject({ fondo: '#101316' });
    expect(temaEfectivo(a).fondo.fotoUrl).toBe(FOTO);
    expect(screen.getByRole('button', { name: /^Mi plantilla 1 ✦/ }).getAttribute('aria-pressed')).toBe('true');

    fireEvent.click(screen.getByRole('button', { name: 'Quitar esta plantilla propia' }));
    expect(aviso()).toBe('Plantilla eliminada');
    expect(ajustes().plantillasPropias).toEqual([]);
    expect(ajustes().plantillaId).toBe('marfil');
    expect(ajustes().colores).toEqual({
      p1: '#b4532a',
      p2: '#2f5d8a',
      p3: '#c9892f',
      fondo: '#f4f1ea',
      panel: '#ffffff',
    });
    expect('fondo' in ajustes()).toBe(false);
    expect(screen.queryByRole('button', { name: 'Quitar esta plantilla propia' })).toBeNull();
  });

  it('una imagen ilegible no cambia nada y la línea desaparece; la quinta plantilla propia se rechaza', async () => {
    poner();
    pintar();
    const antes = JSON.stringify(ajustes());
    preparar.resultado = null;
    await elegirArchivo('Imagen para la plantilla');
    expect(JSON.stringify(ajustes())).toBe(antes);
    expect(screen.queryByText('Leyendo los colores de la imagen…')).toBeNull();

    preparar.resultado = FOTO;
    const cuatro = [1, 2, 3, 4].map((n) => ({
      ...temaEfectivo(null),
      id: `propia-${n}`,
      nombre: `P${n}`,
      propia: true,
    }));
    act(() => poner({ plantillasPropias: cuatro }));
    const con4 = JSON.stringify(ajustes());
    await elegirArchivo('Imagen para la plantilla');
    expect(aviso()).toBe('Ya tienes 4 plantillas propias: quita una para crear otra');
    expect(JSON.stringify(ajustes())).toBe(con4);
  });
});

describe('los demás apartados', () => {
  it('acomodo: una elección conserva la otra; un color cambia solo ese miembro y la plantilla sigue', () => {
    poner({ plantillaId: 'rafaga', acomodo: { selector: 'rejilla' } });
    pintar();
    fireEvent.click(screen.getByRole('button', { name: 'Barra lateral' }));
    expect(ajustes().acomodo).toEqual({ selector: 'rejilla', admin: 'vertical' });
    fireEvent.change(screen.getByLabelText('Primario'), { target: { value: '#123456' } });
    expect(ajustes().plantillaId).toBe('rafaga');
    expect(ajustes().colores).toEqual({
      p1: '#123456',
      p2: '#2dd4bf',
      p3: '#fbbf24',
      fondo: '#0b0f15',
      panel: '#121a26',
    });
    fireEvent.click(screen.getByRole('button', { name: 'Papel claro' }));
    expect(screen.getByRole('button', { name: 'Papel claro' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('fondo: "Sin foto" quita la foto de la plantilla, una nuestra la pone, la propia pasa por la preparación', async () => {
    poner({ plantillaId: 'bosque' });
    pintar();
    expect(screen.getByRole('button', { name: 'Hojas' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'Sin foto' }));
    expect(ajustes().fondo).toEqual({ desenfoque: 0, oscurecer: 0.35, fotoUrl: null });
    expect(screen.queryByLabelText('Desenfoque')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Lino claro' }));
    expect(ajustes().fondo).toEqual({ desenfoque: 0, oscurecer: 0.35, fotoUrl: '/fondos/lino.svg' });
    await elegirArchivo('Foto de fondo');
    expect(aviso()).toBe('Fondo actualizado');
    expect(ajustes().fondo).toEqual({ fotoUrl: FOTO, desenfoque: 0, oscurecer: 0.35 });
    // The slider saves on release only.
    const desenfoque = screen.getByLabelText('Desenfoque');
    fireEvent.change(desenfoque, { target: { value: '12' } });
    expect(screen.getByText('Desenfoque · 12px')).toBeTruthy();
    expect((ajustes().fondo as { desenfoque: number }).desenfoque).toBe(0);
    fireEvent.pointerUp(desenfoque);
    expect(ajustes().fondo).toEqual({ fotoUrl: FOTO, desenfoque: 12, oscurecer: 0.35 });
  });

  it('un documento de ajustes que pasaría 1,500,000 bytes no se guarda y lo avisa', () => {
    poner();
    pintar();
    const antes = JSON.stringify(ajustes());
    let ok = true;
    act(() => void (ok = guardarAjustes({ ...ajustes(), logoUrl: `data:image/jpeg;base64,${'A'.repeat(1_600_000)}` })));
    expect(ok).toBe(false);
    expect(aviso()).toBe('La imagen es demasiado grande para guardarla');
    expect(JSON.stringify(ajustes())).toBe(antes);
    expect(
      guardarAjustes({ ...ajustes(), logoUrl: `data:image/jpeg;base64,${'A'.repeat(LIMITE_AJUSTES - 2_000)}` }),
    ).toBe(true);
  });
});

describe('Pantalla inicial', () => {
  it('la lista: las guardadas en su orden, luego las naturales; sin domicilio no hay entregas; una estación borrada se cae', () => {
    const r = registroVacio({
      estaciones: [barra, { ...barra, id: 'est-cocina', nombre: 'Cocina', icono: '🍳' }],
      ajustes: {
        id: 'unico',
        pantallaInicial: {
          accesos: [
            { id: 'admin', nombre: 'Oficina', visible: false },
            { id: 'est-vieja', nombre: null, visible: true },
            { id: 'est-cocina', nombre: null, visible: true },
          ],
        },
      },
    });
    expect(filasAccesos(r).map((f) => [f.id, f.nombre, f.visible])).toEqual([
      ['admin', 'Oficina', false],
      ['est-cocina', null, true],
      ['comedor', null, true],
      ['est-barra', null, true],
    ]);
    const conDomicilio = { ...r, ajustes: { ...r.ajustes, funciones: { domicilio: true } } };
    expect(filasAccesos(conDomicilio).map((f) => f.id)).toContain('repartidor');
  });

  it('mover, ocultar y renombrar guardan la lista entera', () => {
    poner();
    pintar();
    const lista = screen.getByRole('list', { name: 'Accesos de la pantalla inicial' });
    fireEvent.click(within(lista).getByRole('button', { name: 'Bajar «Comedor»' }));
    expect((ajustes().pantallaInicial as { accesos: unknown }).accesos).toEqual([
      { id: 'est-barra', nombre: null, visible: true },
      { id: 'comedor', nombre: null, visible: true },
      { id: 'admin', nombre: null, visible: true },
    ]);
    fireEvent.click(within(lista).getAllByRole('button', { name: 'Visible' })[2]!);
    fireEvent.click(screen.getByRole('button', { name: 'Botones circulares' }));
    expect(ajustes().pantallaInicial).toEqual({
      forma: 'circulares',
      accesos: [
        { id: 'est-barra', nombre: null, visible: true },
        { id: 'comedor', nombre: null, visible: true },
        { id: 'admin', nombre: null, visible: false },
      ],
    });
  });
});

describe('Administración según el acomodo', () => {
  it('"Mosaico": el resumen lleva los mosaicos de todas las pestañas menos "Resumen"; atrás vuelve al resumen', () => {
    poner({ plantillaId: 'marfil' });
    pintar();
    fireEvent.click(screen.getByRole('button', { name: 'Mosaico' }));
    expect(temaEfectivo(ajustes()).acomodo.admin).toBe('rejilla');
    render(<PantallaAdmin />);
    const mosaico = screen.getByRole('navigation', { name: 'Secciones' });
    const nombres = within(mosaico)
      .getAllByRole('button')
      .map((b) => b.textContent);
    expect(nombres).not.toContain('📊Resumen');
    expect(nombres).toContain('🎫Ticket');
    expect(nombres).toHaveLength(17);
    fireEvent.click(within(mosaico).getByRole('button', { name: /Impresora/ }));
    expect(screen.getByRole('heading', { name: '🖨️ Impresora' })).toBeTruthy();
    expect(screen.queryByRole('navigation', { name: 'Secciones' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Regresar' }));
    expect(screen.getByRole('heading', { name: '🔐 Administración' })).toBeTruthy();
    expect(screen.getByRole('navigation', { name: 'Secciones' })).toBeTruthy();
  });

  it.each([
    ['vertical', cssAdmin.adminLateral!],
    ['horizontal', cssTurno.tirasAdmin!],
    ['diagonal', cssTurno.tirasAdmin!],
  ])('acomodo "%s" → %s', (admin, clase) => {
    poner({ acomodo: { admin } });
    render(<PantallaAdmin />);
    const nav = screen.getByRole('navigation', { name: 'Secciones' });
    expect(nav.classList.contains(clase)).toBe(true);
    fireEvent.click(within(nav).getByRole('button', { name: '🎨 Apariencia' }));
    expect(within(nav).getByRole('button', { name: '🎨 Apariencia' }).getAttribute('aria-current')).toBe('page');
    expect(screen.getByRole('region', { name: 'Plantilla de la interfaz' })).toBeTruthy();
  });
});
