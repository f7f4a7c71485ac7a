// The inventory tab: the switch and its code gate, the editor's and the dialogs' checks, and the tab in
// English and French.
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import en from '../../src/marco/diccionarios/en';
import fr from '../../src/marco/diccionarios/fr';
import { ContenedorAvisos } from '../../src/marco/avisos';
import { ponerCargador, ponerIdioma } from '../../src/marco/idioma';
import { AdminInventario, DialogoProducir, DialogoTraspaso } from '../../src/inventario/AdminInventario';
import type { Documento, Registro } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import { fixture } from '../acciones/montaje';
import { teclearEnPad } from '../soporte';

afterEach(async () => {
  cleanup();
  await act(() => ponerIdioma('es'));
  useRegistro.setState({ r: null });
});

function registro(encendido: boolean, general = false): Registro {
  const r = fixture({
    insumos: [
      { id: 'p-hamb', nombre: 'Hamburguesa', modo: 'unidad', unidadNombre: 'pieza', existencia: 3, stockMinimo: 5 },
      {
        id: 'ins-pan',
        nombre: 'Pan',
        propio: true,
        modo: 'unidad',
        unidadNombre: 'pieza',
        existencia: 10,
        stockMinimo: null,
        secciones: ['sinv-1'],
      },
      {
        id: 'ins-chile',
        nombre: 'Chile',
        propio: true,
        modo: 'porcion',
        unidadNombre: 'kg',
        existencia: 0.5,
        stockMinimo: null,
      },
      {
        id: 'ins-salsa',
        nombre: 'Salsa',
        propio: true,
        modo: 'porcion',
        unidadNombre: 'litro',
        existencia: 0,
        stockMinimo: null,
        elaborado: { ingredientes: [{ id: 'ins-chile', cantidad: 1 }], rinde: 2 },
      },
    ],
    seccionesInventario: [
      { id: 'sinv-1', nombre: 'Barra', orden: 1 },
      { id: 'sinv-2', nombre: 'Cocina', orden: 2 },
    ],
    empleados: [
      { id: 'e-dueno', nombre: 'Rosa', codigo: '1111', activo: true, esDueno: true, zonas: [] },
      { id: 'e-mesero', nombre: 'Luis', codigo: '2222', activo: true, zonas: ['comedor'] },
    ],
  });
  r.ajustes = {
    ...r.ajustes,
    inventarioActivo: encendido,
    funciones: { ...(r.ajustes.funciones as object), inventarioGeneral: general },
  };
  r.productos.find((p) => p.id === 'p-hamb')!.descuenta = [{ id: 'ins-pan', cantidad: 1 }];
  return r;
}

function montar(r: Registro, ui = <AdminInventario />) {
  useRegistro.setState({ r, modo: 'demo' });
  render(
    <>
      {ui}
      <ContenedorAvisos />
    </>,
  );
}
const boton = (n: string | RegExp) => screen.getByRole('button', { name: n });
const ajustes = () => useRegistro.getState().r!.ajustes;
const insumo = (id: string) => useRegistro.getState().r!.insumos.find((i) => i.id === id) as Documento;

describe('encender y apagar', () => {
  it('encender es inmediato; apagar pasa por el aviso y el código: el de un mesero no, el de la dueña sí', async () => {
    montar(registro(false));
    expect(screen.getByText('Inventario APAGADO')).toBeTruthy();
    fireEvent.click(boton('Encender'));
    expect(ajustes().inventarioActivo).toBe(true);
    expect(await screen.findByText('Inventario ENCENDIDO')).toBeTruthy();
    fireEvent.click(boton('Apagar'));
    expect(screen.getByText('⚠️ Apagar el inventario')).toBeTruthy();
    fireEvent.click(boton('Entiendo, continuar'));
    expect(screen.getByText('Contraseña de administrador')).toBeTruthy();
    teclearEnPad('2222');
    expect(await screen.findByText('Ese código no es de un administrador')).toBeTruthy();
    expect(ajustes().inventarioActivo).toBe(true);
    teclearEnPad('1111');
    expect(await screen.findByText('Inventario APAGADO: no se registrará ningún cambio')).toBeTruthy();
    expect(ajustes().inventarioActivo).toBe(false);
  });

  it('la caja roja de stock bajo sale aunque el inventario esté apagado, y no con la alerta apagada', () => {
    montar(registro(false));
    expect(screen.getByRole('alert').textContent).toMatch(/^⚠️ Stock bajo: Hamburguesa \(.+\)$/);
    fireEvent.click(screen.getByRole('switch', { name: /Alerta de stock mínimo/ }));
    expect(ajustes().alertaStockActiva).toBe(false);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('las tarjetas: filtros con su cuenta, quién descuenta y la sección', () => {
    montar(registro(true, true));
    expect(boton('Insumos propios · 3')).toBeTruthy();
    expect(boton('Stock bajo · 1')).toBeTruthy();
    expect(within(screen.getByRole('article', { name: 'Pan' })).getByText('🔗 Lo descuenta: Hamburguesa')).toBeTruthy();
    expect(
      within(screen.getByRole('article', { name: 'Chile' })).getByText(
        'Sin productos enlazados: tócalo para elegir quién lo descuenta',
      ),
    ).toBeTruthy();
    fireEvent.click(boton('🗂 Cocina · 0'));
    expect(screen.getByText('Cada producto ÚNICO del catálogo aparece aquí en automático')).toBeTruthy();
    fireEvent.click(boton('🗂 Barra · 1'));
    expect(screen.getAllByRole('article').map((a) => a.getAttribute('aria-label'))).toEqual(['Pan']);
  });
});

describe('el editor', () => {
  it('un nombre repetido se avisa y no guarda; uno nuevo se da de alta con lo leído de "3,5"', async () => {
    montar(registro(true));
    fireEvent.click(boton('＋ Nuevo insumo'));
    const dialogo = screen.getByRole('dialog');
    fireEvent.change(within(dialogo).getByPlaceholderText(/Ej\. Pan de hamburguesa/), { target: { value: ' pan ' } });
    fireEvent.click(within(dialogo).getByRole('button', { name: 'Dar de alta' }));
    expect(await screen.findByText('Ya hay un registro de inventario con ese nombre')).toBeTruthy();
    fireEvent.change(within(dialogo).getByPlaceholderText(/Ej\. Pan de hamburguesa/), {
      target: { value: 'Tortilla' },
    });
    const existencia = within(dialogo).getByRole('textbox', { name: /Existencia actual/ });
    fireEvent.change(existencia, { target: { value: '3,5' } });
    expect(within(dialogo).getByText(/^= .*/, { selector: 'span' })).toBeTruthy();
    fireEvent.click(within(dialogo).getByRole('button', { name: 'Dar de alta' }));
    expect(await screen.findByText('Insumo «Tortilla» dado de alta')).toBeTruthy();
    const nuevo = useRegistro.getState().r!.insumos.find((i) => i.nombre === 'Tortilla')!;
    expect(nuevo).toMatchObject({ propio: true, existencia: 3.5, unidadNombre: 'pieza' });
  });

  it('enlazar un producto desde el insumo escribe su descuenta', async () => {
    montar(registro(true));
    fireEvent.click(within(screen.getByRole('article', { name: 'Chile' })).getByRole('button'));
    const dialogo = screen.getByRole('dialog');
    fireEvent.click(within(dialogo).getByRole('button', { name: '＋ Enlazar un producto' }));
    fireEvent.change(within(dialogo).getByRole('combobox', { name: 'Renglón 1' }), { target: { value: 'p-papas' } });
    fireEvent.change(within(dialogo).getByRole('textbox', { name: 'Cantidad' }), { target: { value: '0,5' } });
    fireEvent.click(within(dialogo).getByRole('button', { name: 'Guardar' }));
    expect(await screen.findByText('Inventario actualizado')).toBeTruthy();
    expect(useRegistro.getState().r!.productos.find((p) => p.id === 'p-papas')!.descuenta).toEqual([
      { id: 'p-papas', cantidad: 1 },
      { id: 'ins-chile', cantidad: 0.5 },
    ]);
  });
});

describe('los diálogos', () => {
  it('secciones: "barra" junto a "Barra" se avisa; una nueva se crea', async () => {
    montar(registro(true, true));
    fireEvent.click(boton('⚙ Secciones'));
    const campo = screen.getByRole('textbox', { name: 'Nueva sección' });
    fireEvent.change(campo, { target: { value: 'barra' } });
    fireEvent.click(boton('＋ Crear'));
    expect(await screen.findByText('Ya existe una sección con ese nombre')).toBeTruthy();
    expect(useRegistro.getState().r!.seccionesInventario).toHaveLength(2);
    fireEvent.change(campo, { target: { value: 'Bodega' } });
    fireEvent.keyDown(campo, { key: 'Enter' });
    expect(useRegistro.getState().r!.seccionesInventario!.map((s) => s.nombre)).toEqual(['Barra', 'Cocina', 'Bodega']);
  });

  it('traspaso: deshabilitado mientras A es igual a De', () => {
    const r = registro(true, true);
    montar(r, <DialogoTraspaso insumo={r.insumos[1]!} cerrar={() => {}} />);
    const traspasar = boton('Traspasar') as HTMLButtonElement;
    expect(traspasar.disabled).toBe(false);
    fireEvent.change(screen.getByRole('combobox', { name: 'A' }), { target: { value: '' } });
    expect(traspasar.disabled).toBe(true);
    fireEvent.change(screen.getByRole('combobox', { name: 'A' }), { target: { value: 'sinv-2' } });
    fireEvent.click(traspasar);
    expect(insumo('ins-pan').secciones).toEqual(['sinv-2']);
  });

  it('producir: la línea roja cuando no alcanza, y se registra igual', async () => {
    const r = registro(true, true);
    r.insumos[2]!.existencia = 1.5;
    montar(r, <DialogoProducir insumo={r.insumos[3]!} cerrar={() => {}} />);
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.change(screen.getByRole('textbox', { name: /Lotes/ }), { target: { value: '2' } });
    expect(screen.getByRole('alert').textContent).toBe(
      'No alcanza lo registrado de Chile. Se puede registrar igual (quedará en negativo) — revisa tus existencias.',
    );
    fireEvent.click(boton('Registrar producción'));
    expect(await screen.findByText('Producción registrada: +4 litro de Salsa')).toBeTruthy();
    expect([insumo('ins-salsa').existencia, insumo('ins-chile').existencia]).toEqual([4, -0.5]);
  });
});

describe('en otros idiomas', () => {
  it.each([
    ['en', en],
    ['fr', fr],
  ])('%s: no queda texto en español en las existencias ni en el costeo', async (idioma, dic) => {
    ponerCargador(idioma as 'en' | 'fr', async () => dic);
    montar(registro(true, true));
    await act(() => ponerIdioma(idioma as 'en' | 'fr'));
    const quedan = () => {
      const q: string[] = [];
      const recorrido = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let n = recorrido.nextNode(); n; n = recorrido.nextNode()) {
        const t = (n.textContent ?? '').trim();
        // Names of items, products and sections are the restaurant's own.
        if (
          !/[a-záéíóúñ]{3}/i.test(t) ||
          /^(Hamburguesa|Pan|Chile|Salsa|Papas|Cerveza|Agua|Combo|Barra|Cocina|⬇ Excel)$/.test(t)
        )
          continue;
        if (n.parentElement?.closest('[data-sin-traducir]')) continue;
        if (!(n as Text & { __trad?: string }).__trad) q.push(t);
      }
      return q;
    };
    await waitFor(() => expect(quedan()).toEqual([]));
    fireEvent.click(screen.getAllByRole('tab')[1]!);
    await waitFor(() => expect(screen.getByRole('table')).toBeTruthy());
    await waitFor(() => expect(quedan()).toEqual([]));
  });
});
