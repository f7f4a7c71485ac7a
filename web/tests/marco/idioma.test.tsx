// The translation overlay on a live page: whole texts and patterns, what is never translated, texts
// the page changes afterwards, and the way back to exactly the Spanish page.
import 'fake-indexeddb/auto';
import { act, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PantallaEnlace } from '../../src/acceso/PantallaEnlace';
import { avisar, ContenedorAvisos } from '../../src/marco/avisos';
import { DialogoConfirmar, SelectorIdioma, TecladoCodigo } from '../../src/marco/controles';
import en from '../../src/marco/diccionarios/en';
import fr from '../../src/marco/diccionarios/fr';
import {
  cambiarIdioma,
  cargarDiccionario,
  idiomaGuardado,
  ponerCargador,
  ponerIdioma,
  traducirTexto,
  useIdioma,
  type Diccionario,
} from '../../src/marco/idioma';

const PRUEBA: Diccionario = {
  Mesa: 'Table',
  '¿Eliminar la mesa "{0}"?': 'Delete table "{0}"?',
  '{0} de {1}': '{1} by {0}',
  '{0} de {1} en la barra': '{0} of {1} at the bar',
  'Total: {0}': 'Sum {1}/{0}',
  'Cuenta {0}': 'Bill {0}',
  'Buscar producto': 'Find item',
  'Cerrar cuenta': 'Close bill',
  'Sin entrada': 'Not checked in',
  '{0} pedidos': '{0} orders',
};

afterEach(async () => {
  await act(() => ponerIdioma('es'));
  ponerCargador('en', async () => en);
  ponerCargador('fr', async () => fr);
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('traducirTexto', () => {
  it.each([
    ['un texto entero', 'Mesa', 'Table'],
    ['con blancos alrededor, que se conservan', '\n  Mesa  ', '\n  Table  '],
    ['con blancos repetidos dentro', 'Cerrar \n  cuenta', 'Close bill'],
    ['un patrón; el nombre queda como se escribió', '¿Eliminar la mesa "Terraza"?', 'Delete table "Terraza"?'],
    ['los marcadores en otro orden', 'Tacos de Ana', 'Ana by Tacos'],
    ['el patrón más específico gana', 'Tacos de Ana en la barra', 'Tacos of Ana at the bar'],
    ['lo capturado puede cruzar líneas', '¿Eliminar la mesa "Patio\nnorte"?', 'Delete table "Patio norte"?'],
    ['un marcador que la clave no tiene queda vacío', 'Total: 10', 'Sum /10'],
    ['sin letras no se traduce', '$ 1,234.00', undefined],
    ['vacío', '   ', undefined],
    ['lo desconocido no se traduce', 'Mesa 5 extra', undefined],
  ])('%s', (_caso, texto, esperado) => {
    cargarDiccionario(PRUEBA);
    expect(traducirTexto(texto)).toBe(esperado);
  });
});

function Pagina() {
  const [n, setN] = useState(1);
  const [nombre, setNombre] = useState('Terraza');
  return (
    <main>
      <h1 title="Cerrar cuenta">Cuenta 7</h1>
      <p>{`¿Eliminar la mesa "${nombre}"?`}</p>
      <p data-testid="contador">{`${n} pedidos`}</p>
      <input aria-label="Buscar producto" placeholder="Buscar producto" defaultValue="Mesa" />
      <textarea defaultValue="Mesa" />
      <div id="zona-impresion">Mesa</div>
      <div data-sin-traducir="">
        <span>Sin entrada</span>
      </div>
      <button type="button" onClick={() => setN((x) => x + 1)}>
        Mesa
      </button>
      <button type="button" onClick={() => setNombre('Jardín')}>
        otra
      </button>
    </main>
  );
}

describe('ponerIdioma sobre la página', () => {
  it('traduce textos y atributos, respeta lo excluido y vuelve exactamente al español', async () => {
    ponerCargador('fr', async () => ({ ...PRUEBA, Mesa: 'Table (fr)' }));
    const { container } = render(<Pagina />);
    const espanol = container.innerHTML;

    await act(() => ponerIdioma('fr'));
    expect(document.documentElement.lang).toBe('fr');
    expect(screen.getByRole('heading').textContent).toBe('Bill 7');
    expect(screen.getByRole('heading').getAttribute('title')).toBe('Close bill');
    expect(screen.getByText('Delete table "Terraza"?')).toBeTruthy();
    const campo = screen.getByRole('textbox', { name: 'Find item' }) as HTMLInputElement;
    expect(campo.placeholder).toBe('Find item');
    expect(campo.value).toBe('Mesa'); // what is typed stays as typed
    expect(container.querySelector('textarea')!.value).toBe('Mesa');
    expect(container.querySelector('#zona-impresion')!.textContent).toBe('Mesa');
    expect(screen.getByText('Sin entrada')).toBeTruthy();

    await act(() => ponerIdioma('es'));
    expect(container.innerHTML).toBe(espanol);
    expect(document.documentElement.lang).toBe('es-MX');
  });

  it('lo que la página cambia después se traduce de nuevo desde su español', async () => {
    render(<Pagina />);
    await act(() => ponerIdioma('en'));
    ponerCargador('en', async () => PRUEBA);
    await act(() => ponerIdioma('en'));
    expect(screen.getByTestId('contador').textContent).toBe('1 orders');
    act(() => screen.getByRole('button', { name: 'Table' }).click());
    await waitFor(() => expect(screen.getByTestId('contador').textContent).toBe('2 orders'));
    act(() => screen.getByRole('button', { name: 'otra' }).click());
    await waitFor(() => expect(screen.getByText('Delete table "Jardín"?')).toBeTruthy());

    // Nodes added while watching are translated too; back in Spanish they read as the page wrote them.
    const nuevo = document.createElement('p');
    nuevo.textContent = 'Cuenta 9';
    act(() => document.body.append(nuevo));
    await waitFor(() => expect(nuevo.textContent).toBe('Bill 9'));
    await act(() => ponerIdioma('es'));
    expect(screen.getByTestId('contador').textContent).toBe('2 pedidos');
    expect(nuevo.textContent).toBe('Cuenta 9');
    nuevo.remove();
  });

  it('el vigía sigue traduciendo después de una recolección de basura', async () => {
    // The DOM's observer once held its callback only weakly: after a collection, on a busy machine,
    // new texts stayed in Spanish.
    setFlagsFromString('--expose-gc');
    const recolectar = runInNewContext('gc') as () => void;
    ponerCargador('en', async () => PRUEBA);
    render(<Pagina />);
    await act(() => ponerIdioma('en'));
    for (let i = 0; i < 3; i++) recolectar();
    const nuevo = document.createElement('p');
    nuevo.textContent = 'Cuenta 5';
    act(() => document.body.append(nuevo));
    await waitFor(() => expect(nuevo.textContent).toBe('Bill 5'));
    nuevo.remove();
  });

  it('un diccionario que no carga deja la página en español y se reintenta después', async () => {
    const cargas = vi.fn(async (): Promise<Diccionario> => {
      throw new Error('sin red');
    });
    ponerCargador('en', cargas);
    render(<Pagina />);
    await act(() => cambiarIdioma('en'));
    expect(screen.getByRole('heading').textContent).toBe('Cuenta 7');
    expect(document.documentElement.lang).toBe('es-MX');
    expect(localStorage.getItem('velantro-idioma')).toBe('en'); // the choice stays for the next start
    await act(() => ponerIdioma('en'));
    expect(cargas).toHaveBeenCalledTimes(2);
  });

  // A toast with an optional tail is shown as pieces, each its own text: every form reads translated.
  it.each([
    ['en', ['Compra registrada: $1,800.00'], 'Purchase recorded: $1,800.00'],
    [
      'en',
      ['Compra registrada: $1,800.00', ' · ya está en el inventario'],
      'Purchase recorded: $1,800.00 · it is in the inventory',
    ],
    [
      'fr',
      ['Compra registrada: $95.50', ' · ya está en el inventario'],
      "Achat enregistré : $95.50 · il est dans l'inventaire",
    ],
  ] as const)('un aviso en piezas se traduce en %s: %j', async (idioma, piezas, esperado) => {
    render(<ContenedorAvisos />);
    await act(() => ponerIdioma(idioma));
    act(() => avisar(piezas));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(esperado));
    await act(() => ponerIdioma('es'));
    expect(screen.getByRole('status').textContent).toBe(piezas.join(''));
  });

  it('el selector queda en español y marca el elegido', async () => {
    ponerCargador('en', async () => ({ Español: 'Spanish' }));
    render(<SelectorIdioma />);
    await act(async () => screen.getByRole('button', { name: /English/ }).click());
    await waitFor(() => expect(useIdioma.getState().idioma).toBe('en'));
    expect(screen.getByRole('button', { name: /English/ }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: /Español/ })).toBeTruthy();
  });
});

describe('idiomaGuardado', () => {
  it.each([
    ['en', 'en'],
    ['fr', 'fr'],
    ['de', 'es'],
    ['"en"', 'es'],
  ])('%s → %s', (guardado, idioma) => {
    localStorage.setItem('velantro-idioma', guardado);
    expect(idiomaGuardado()).toBe(idioma);
  });

  it('un almacenamiento que no se puede leer es español', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('bloqueado');
      },
    });
    expect(idiomaGuardado()).toBe('es');
  });
});

describe('los diccionarios del marco', () => {
  it('inglés y francés tienen las mismas claves, y cada traducción usa solo marcadores de su clave', () => {
    expect(Object.keys(fr).sort()).toEqual(Object.keys(en).sort());
    for (const d of [en, fr]) {
      for (const [clave, valor] of Object.entries(d)) {
        const deClave = new Set(clave.match(/\{\d\}/g) ?? []);
        for (const m of valor.match(/\{\d\}/g) ?? []) expect(deClave.has(m), `${clave} → ${valor}`).toBe(true);
        expect(clave).toBe(clave.replace(/\s+/g, ' ').trim());
      }
    }
  });

  it.each([
    ['en', en],
    ['fr', fr],
  ])('en %s no queda texto español en la pantalla de enlace ni en los diálogos del marco', async (idioma) => {
    const { container } = render(
      <>
        <PantallaEnlace alAprobar={() => {}} />
        <TecladoCodigo
          titulo="Capturar"
          subtitulo="Teclea tu código para que quede registrado"
          alConfirmar={async () => null}
          cerrar={() => {}}
        />
        <DialogoConfirmar
          abierto
          titulo="¿Descartar este cambio?"
          mensaje="Se borra de este aparato y nunca llegará a la caja."
          textoSi="Sí, descartar"
          peligro
          alSi={() => {}}
          alNo={() => {}}
        />
      </>,
    );
    await act(() => ponerIdioma(idioma as 'en' | 'fr'));
    const sinTraducir: string[] = [];
    const recorrido = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = recorrido.nextNode(); n; n = recorrido.nextNode()) {
      const t = n.textContent ?? '';
      if (
        /[a-záéíóúñ]{3}/i.test(t) &&
        !['Velantro', 'Capturar'].includes(t.trim()) &&
        !(n as Text & { __trad?: string }).__trad
      )
        sinTraducir.push(t);
    }
    for (const el of container.ownerDocument.querySelectorAll('[aria-label]')) {
      if (el.getAttribute('aria-label') === 'Velantro' || el.getAttribute('aria-label') === 'Capturar') continue;
      if (!(el as Element & Record<string, unknown>)['__tr_aria-label'])
        sinTraducir.push(`aria-label ${el.getAttribute('aria-label')}`);
    }
    expect(sinTraducir).toEqual([]);
  });
});
