// The catalogue tab and the product editor on the real store (demo): chips and filter, cards, the
// editor's checks and what it saves.
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AdminCatalogo } from '../../src/catalogo/AdminCatalogo';
import { EditorProducto } from '../../src/catalogo/EditorProducto';
import type { Producto } from '../../src/catalogo/modelo';
import { ContenedorAvisos } from '../../src/marco/avisos';
import type { Registro } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import { fixture } from '../acciones/montaje';

const foto = vi.hoisted(() => ({ respuesta: null as string | null, tipos: [] as string[] }));
vi.mock('../../src/sincro/imagenes', () => ({
  prepararImagen: async (_a: Blob, tipo: string) => (foto.tipos.push(tipo), foto.respuesta),
}));

afterEach(() => {
  cleanup();
  useRegistro.setState({ r: null });
});

/** Food (with burgers and sides) and drinks; the water has no category, the fries' station is gone. */
function carta(): Registro {
  const r = fixture({
    categorias: [
      { id: 'cat-com', nombre: 'Comida', padreId: null },
      { id: 'cat-ham', nombre: 'Hamburguesas', padreId: 'cat-com' },
      { id: 'cat-guar', nombre: 'Guarniciones', padreId: 'cat-com' },
      { id: 'cat-beb', nombre: 'Bebidas', padreId: null },
    ],
  });
  const pon = (id: string, c: Record<string, unknown>) =>
    Object.assign(
      r.productos.find((p) => p.id === id)!,
      c,
    );
  pon('p-hamb', { categoriaId: 'cat-ham', clave: 'HAM' });
  pon('p-papas', { categoriaId: 'cat-guar', clave: 'PAP', estacionId: 'est-vieja' });
  pon('p-cerveza', { categoriaId: 'cat-beb', clave: 'CHELA' });
  pon('p-combo', { categoriaId: 'cat-com', clave: 'COM' });
  return r;
}

function montarCon(r: Registro, ui: React.ReactElement) {
  useRegistro.setState({ r, modo: 'demo' });
  render(
    <>
      {ui}
      <ContenedorAvisos />
    </>,
  );
}

const tarjetas = () => screen.queryAllByRole('article').map((a) => a.getAttribute('aria-label'));
const chip = (nombre: RegExp | string) => screen.getByRole('button', { name: nombre });

describe('la pestaña Catálogo', () => {
  it('chips con sus cuentas, subcategorías y la búsqueda por nombre o clave', () => {
    montarCon(carta(), <AdminCatalogo />);
    expect(
      within(screen.getByRole('group', { name: 'Categorías' }))
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Todas · 5', 'Comida · 3', 'Bebidas · 1', 'Sin categoría · 1']);
    fireEvent.click(chip('Comida · 3'));
    expect(tarjetas()).toEqual(['Hamburguesa', 'Papas', 'Combo']);
    fireEvent.click(chip('↳ Guarniciones · 1'));
    expect(tarjetas()).toEqual(['Papas']);
    expect(chip('Comida · 3').dataset.activo).toBe('1');
    fireEvent.click(chip('↳ Guarniciones · 1'));
    expect(tarjetas()).toEqual(['Hamburguesa', 'Papas', 'Combo']);
    fireEvent.click(chip('Comida · 3'));
    expect(tarjetas()).toHaveLength(5);
    fireEvent.click(chip('Sin categoría · 1'));
    expect(tarjetas()).toEqual(['Agua']);
    fireEvent.click(chip('Sin categoría · 1'));
    fireEvent.change(screen.getByPlaceholderText('Buscador universal: nombre o clave…'), {
      target: { value: ' chel ' },
    });
    expect(tarjetas()).toEqual(['Cerveza']);
    expect(screen.getByText('Mostrando 1 de 5 producto(s).')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Buscador universal: nombre o clave…'), { target: { value: 'zzz' } });
    expect(screen.getByText('Sin productos con esa búsqueda o categoría')).toBeTruthy();
  });

  it('en inglés las cuentas de los chips y del total se traducen enteras', async () => {
    const { ponerIdioma } = await import('../../src/marco/idioma');
    montarCon(carta(), <AdminCatalogo />);
    await act(() => ponerIdioma('en'));
    try {
      expect(chip('All · 5')).toBeTruthy();
      expect(chip('No category · 1')).toBeTruthy();
      expect(screen.getByText('Showing 5 of 5 product(s).')).toBeTruthy();
    } finally {
      await act(() => ponerIdioma('es'));
    }
  });

  it('sin productos sin categoría no hay chip «Sin categoría»', () => {
    const r = carta();
    r.productos = r.productos.filter((p) => p.id !== 'p-agua');
    montarCon(r, <AdminCatalogo />);
    expect(screen.queryByRole('button', { name: /Sin categoría/ })).toBeNull();
  });

  it('la tarjeta: ruta, estación o su falta, partes del compuesto, y pausar', () => {
    montarCon(carta(), <AdminCatalogo />);
    const texto = (n: string) => within(screen.getByRole('article', { name: n })).getByText(/ · /).textContent;
    expect(texto('Hamburguesa')).toBe('HAM · Comida → Hamburguesas ·  Cocina');
    expect(texto('Papas')).toBe('PAP · Comida → Guarniciones · ⚠️ sin estación');
    expect(texto('Combo')).toBe('COM · Comida · 2 parte(s)');
    fireEvent.click(within(screen.getByRole('article', { name: 'Agua' })).getByRole('button', { name: 'Pausar' }));
    expect(useRegistro.getState().r!.productos.find((p) => p.id === 'p-agua')!.activo).toBe(false);
    expect(screen.getByRole('article', { name: 'Agua' }).dataset.pausado).toBe('1');
  });

  it('borrar pide confirmación y se lleva el producto', () => {
    montarCon(carta(), <AdminCatalogo />);
    fireEvent.click(within(screen.getByRole('article', { name: 'Papas' })).getByRole('button', { name: 'Eliminar' }));
    expect(
      screen.getByText(
        '"Papas" se quitará del catálogo (y su registro de inventario). Las ventas ya registradas no se tocan.',
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Sí, eliminar' }));
    expect(useRegistro.getState().r!.productos.map((p) => p.id)).not.toContain('p-papas');
    expect(screen.getByText('Producto eliminado')).toBeTruthy();
  });

  it('categorías: crear en la raíz y dentro de otra, renombrar, borrar con sus hijas', () => {
    montarCon(carta(), <AdminCatalogo />);
    fireEvent.click(chip('🗂️ Categorías'));
    const nombre = screen.getByPlaceholderText('Nombre nuevo…');
    fireEvent.change(nombre, { target: { value: '   ' } });
    fireEvent.keyDown(nombre, { key: 'Enter' });
    fireEvent.change(nombre, { target: { value: ' Postres ' } });
    fireEvent.keyDown(nombre, { key: 'Enter' });
    fireEvent.change(screen.getByLabelText('Dónde'), { target: { value: 'cat-beb' } });
    fireEvent.change(nombre, { target: { value: 'Cervezas' } });
    fireEvent.click(chip('Crear categoría'));
    const cats = () => useRegistro.getState().r!.categorias.map((c) => [c.nombre, c.padreId]);
    expect(cats().slice(4)).toEqual([
      ['Postres', null],
      ['Cervezas', 'cat-beb'],
    ]);
    fireEvent.click(chip('Renombrar Postres'));
    const campo = screen.getByLabelText('Nombre de la categoría');
    fireEvent.change(campo, { target: { value: '  ' } });
    fireEvent.blur(campo);
    fireEvent.click(chip('Renombrar Postres'));
    fireEvent.change(screen.getByLabelText('Nombre de la categoría'), { target: { value: 'Dulces ' } });
    fireEvent.keyDown(screen.getByLabelText('Nombre de la categoría'), { key: 'Enter' });
    fireEvent.click(chip('Borrar Comida'));
    expect(cats()).toEqual([
      ['Bebidas', null],
      ['Dulces', null],
      ['Cervezas', 'cat-beb'],
    ]);
  });
});

function editor(inicial: Producto | null, r = carta()) {
  const cerrar = vi.fn();
  montarCon(r, <EditorProducto inicial={inicial} cerrar={cerrar} />);
  return cerrar;
}
const guardados = () => useRegistro.getState().r!.productos.slice(5) as unknown as Producto[];
const escribir = (placeholder: string, value: string) =>
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });

describe('el editor de producto', () => {
  it.each([
    ['sin nombre', () => void escribir('Ej. Cerveza Victoria 355 ml', '   '), 'Ponle nombre al producto'],
    ['único sin estación', () => void escribir('Ej. Cerveza Victoria 355 ml', 'Tacos'), 'Elige a qué estación viaja'],
  ])('%s: aviso y sigue abierto', (_n, llenar, aviso) => {
    const r = carta();
    r.estaciones = [];
    const cerrar = editor(null, r);
    llenar();
    fireEvent.click(chip('Guardar producto'));
    expect(screen.getByText(aviso)).toBeTruthy();
    expect(cerrar).not.toHaveBeenCalled();
    expect(guardados()).toEqual([]);
  });

  it.each([
    ['Tacos al pastor', '', 'TACO'],
    ['  Agua fresca', '', '  AG'],
    ['Tacos', ' ab1 ', 'AB1'],
  ])('nombre %j y clave %j: se guarda la clave %j', (nombre, clave, esperada) => {
    const cerrar = editor(null);
    escribir('Ej. Cerveza Victoria 355 ml', nombre);
    escribir('Ej. VIC', clave);
    fireEvent.click(chip('Guardar producto'));
    expect(guardados()).toMatchObject([
      {
        nombre: nombre.trim(),
        clave: esperada,
        estacionId: 'est-cocina',
        tipo: 'unico',
        activo: true,
        consumo: { deId: null, cantidad: 1 },
      },
    ]);
    expect(cerrar).toHaveBeenCalled();
  });

  it('un único nuevo: precio, estación, categoría, ingredientes, extras y elecciones', () => {
    editor(null);
    escribir('Ej. Cerveza Victoria 355 ml', 'Alitas');
    fireEvent.change(screen.getByPlaceholderText('0'), { target: { value: '-5' } });
    fireEvent.change(screen.getByPlaceholderText('0'), { target: { value: '129.5' } });
    fireEvent.click(chip('Barra'));
    fireEvent.change(screen.getByLabelText('Categoría'), { target: { value: 'cat-guar' } });
    escribir('Ej. mayonesa', 'apio');
    fireEvent.keyDown(screen.getByPlaceholderText('Ej. mayonesa'), { key: 'Enter' });
    escribir('Ej. mayonesa', 'zanahoria');
    fireEvent.click(chip('Agregar ingrediente'));
    fireEvent.click(chip('zanahoria ✕'));
    escribir('Ej. Vaso michelado', 'Queso');
    fireEvent.change(screen.getByLabelText('Precio del extra'), { target: { value: '-10' } });
    fireEvent.click(chip('Agregar extra'));
    fireEvent.click(chip('＋ Agregar una elección (ej. «Salsa (hasta 2)»)'));
    escribir('Nombre, ej. Salsa', 'Salsa');
    fireEvent.change(screen.getByLabelText('Cuántas puede elegir'), { target: { value: 'x' } });
    fireEvent.click(chip('✔ Obligatorio: debe elegir'));
    for (const [o, pr] of [
      ['BBQ', ''],
      ['Mango', '15'],
      ['BBQ', '3'],
      [' ', ''],
    ]) {
      escribir('Opción, ej. BBQ', o!);
      fireEvent.change(screen.getByLabelText('Precio de la opción'), { target: { value: pr } });
      fireEvent.keyDown(screen.getByPlaceholderText('Opción, ej. BBQ'), { key: 'Enter' });
    }
    expect(screen.getByText('Mango · $15.00 ✕')).toBeTruthy();
    fireEvent.click(chip('Guardar producto'));
    const [p] = guardados();
    expect(p).toMatchObject({
      nombre: 'Alitas',
      precio: 129.5,
      estacionId: 'est-barra',
      categoriaId: 'cat-guar',
      ingredientes: ['apio'],
      extras: [{ nombre: 'Queso', precio: -10 }],
      opciones: [
        {
          nombre: 'Salsa',
          max: 1,
          obligatorio: false,
          opciones: [
            { nombre: 'BBQ', precio: 0 },
            { nombre: 'Mango', precio: 15 },
          ],
        },
      ],
    });
    expect(p!.opciones[0]!.id).toMatch(/^ge-/);
  });

  it('un precio negativo se guarda en 0', () => {
    editor(null);
    escribir('Ej. Cerveza Victoria 355 ml', 'Refresco');
    fireEvent.change(screen.getByPlaceholderText('0'), { target: { value: '-5' } });
    fireEvent.click(chip('Guardar producto'));
    expect(guardados()[0]!.precio).toBe(0);
  });

  it('compuesto sin estación ni partes se guarda; las partes toman 1 por 0 o vacío y 0.05 como mínimo', () => {
    const r = carta();
    r.estaciones = [];
    editor(null, r);
    escribir('Ej. Cerveza Victoria 355 ml', 'Paquete');
    fireEvent.click(chip(/Producto compuesto/));
    for (const c of ['0', '', '0.01', '2.5']) {
      fireEvent.change(screen.getByLabelText('Parte'), { target: { value: 'p-papas' } });
      fireEvent.change(screen.getByLabelText('Cantidad'), { target: { value: c } });
      fireEvent.click(chip('Agregar parte'));
    }
    expect((screen.getByLabelText('Cantidad') as HTMLInputElement).value).toBe('1');
    fireEvent.click(chip('＋ Agregar grupo de opciones'));
    escribir('Nombre del grupo, ej. Cervezas', 'Bebida');
    fireEvent.change(screen.getByLabelText('Cuántas elige'), { target: { value: '2' } });
    fireEvent.click(chip('☐ Cerveza'));
    fireEvent.change(screen.getByLabelText('Extra de Cerveza'), { target: { value: '12' } });
    fireEvent.click(chip('☐ Agua'));
    fireEvent.click(chip('☑ Agua'));
    expect(screen.queryByRole('button', { name: '☐ Combo' })).toBeNull();
    fireEvent.click(chip('Guardar producto'));
    expect(guardados()).toMatchObject([
      {
        tipo: 'compuesto',
        estacionId: null,
        componentes: [1, 1, 0.05, 2.5].map((cantidad) => ({ productoId: 'p-papas', cantidad })),
        grupos: [{ nombre: 'Bebida', cantidad: 2, elegibles: [{ productoId: 'p-cerveza', extra: 12 }] }],
      },
    ]);
  });

  it('editar un producto viejo (sin miembros nuevos) conserva lo que no se toca; la foto se prepara como «productos» y una fallida no cambia nada', async () => {
    const r = carta();
    const h = {
      ...(r.productos[0] as unknown as Producto),
      fotoUrl: 'data:image/jpeg;base64,VIEJA',
      descuenta: [{ id: 'pan', cantidad: 1 }],
    };
    r.productos[0] = h;
    editor(h, r);
    expect(screen.getByText('Editar producto')).toBeTruthy();
    foto.respuesta = null;
    const selector = document.querySelector('input[type=file]') as HTMLInputElement;
    await act(async () => {
      fireEvent.change(selector, { target: { files: [new File(['x'], 'f.jpg', { type: 'image/jpeg' })] } });
    });
    expect(screen.getByText('No se pudo subir la foto')).toBeTruthy();
    foto.respuesta = 'data:image/jpeg;base64,NUEVA';
    await act(async () => {
      fireEvent.change(selector, { target: { files: [new File(['x'], 'f.jpg', { type: 'image/jpeg' })] } });
    });
    expect(foto.tipos).toEqual(['productos', 'productos']);
    fireEvent.click(chip('👁 Foto visible'));
    fireEvent.click(chip('Guardar producto'));
    expect(useRegistro.getState().r!.productos[0]).toMatchObject({
      id: 'p-hamb',
      fotoUrl: 'data:image/jpeg;base64,NUEVA',
      fotoVisible: false,
      descuenta: [{ id: 'pan', cantidad: 1 }],
      precio: 100,
    });
  });
});
