// The appearance model: colour reading, the effective template of stored settings, and every variable
// and attribute the theme writes, as golden tables.
import { afterEach, describe, expect, it } from 'vitest';
import {
  acomodoAdmin,
  aclarar,
  aplicarTema,
  canalesDe,
  colorDeTexto,
  esClaro,
  razonContraste,
  saturacion,
  temaEfectivo,
  valorFondoFoto,
  variablesTema,
} from '../../src/marco/tema';

describe('colores', () => {
  it.each([
    ['#ABCDEF', [171, 205, 239]],
    ['abcdef', [171, 205, 239]],
    ['#abc', [90, 167, 255]],
    ['', [90, 167, 255]],
    ['#12345g', [90, 167, 255]],
    [null, [90, 167, 255]],
  ])('%s → %s', (c, canales) => expect(canalesDe(c)).toEqual(canales));

  it('claro solo por encima de 150', () => {
    // 299·r + 587·g + 114·b = 150 000 exactly with a grey of 150: not light; 151 is.
    expect(esClaro('#969696')).toBe(false);
    expect(esClaro('#979797')).toBe(true);
    expect(esClaro('#ffffff')).toBe(true);
    expect(esClaro('rojo')).toBe(true); // the fallback blue weighs 154
  });

  it('saturación y aclarado', () => {
    expect(saturacion('#000000')).toBe(0);
    expect(saturacion('#ff8000')).toBe(1);
    expect(saturacion('#808080')).toBe(0);
    expect(aclarar('#101614', 1.35)).toBe('#161e1b');
    expect(aclarar('#C0FFEE', 1.35)).toBe('#ffffff');
  });
});

describe('temaEfectivo', () => {
  it('un id desconocido o ninguno da marfil', () => {
    expect(temaEfectivo({ id: 'unico', plantillaId: 'nada' }).id).toBe('marfil');
    expect(temaEfectivo({ id: 'unico' }).id).toBe('marfil');
    expect(temaEfectivo(null).colores.panel).toBe('#ffffff');
  });

  it('una plantilla propia gana a la de fábrica del mismo id, y lo que le falta viene de marfil', () => {
    const t = temaEfectivo({
      id: 'unico',
      plantillaId: 'rafaga',
      plantillasPropias: [
        {
          id: 'rafaga',
          nombre: 'Mía',
          colores: { p1: '#000001' },
          radio: 'grande',
          fondo: { tipo: 'foto', fotoUrl: '/fondos/aurora.svg' },
        },
      ],
    });
    expect(t.nombre).toBe('Mía');
    expect(t.propia).toBe(true);
    expect(t.colores).toEqual({ p1: '#000001', p2: '#2f5d8a', p3: '#c9892f', fondo: '#f4f1ea', panel: '#ffffff' });
    expect(t.radio).toBe(18);
    expect(t.fondo.fotoUrl).toBe('/fondos/aurora.svg');
  });

  it.each([
    ['bosque', { fotoUrl: null }, 'gradiente', null],
    ['rafaga', { fotoUrl: '/fondos/humo.svg' }, 'foto', '/fondos/humo.svg'],
    ['estadio', { desenfoque: 4 }, 'foto', '/fondos/humo.svg'],
  ])('%s con fondo %j → %s', (id, fondo, tipo, url) => {
    const t = temaEfectivo({ id: 'unico', plantillaId: id, fondo });
    expect(t.fondo.tipo).toBe(tipo);
    expect(t.fondo.fotoUrl).toBe(url);
  });

  it('desenfoque y oscurecer solo cuando son números; los colores miembro por miembro', () => {
    const t = temaEfectivo({
      id: 'unico',
      plantillaId: 'estadio',
      fondo: { desenfoque: 7, oscurecer: '0.9' },
      colores: { p2: '#010203', panel: 5 },
    });
    expect(t.fondo).toEqual({ tipo: 'foto', fotoUrl: '/fondos/humo.svg', desenfoque: 7, oscurecer: 0.45 });
    expect(t.colores).toEqual({ p1: '#f2d22c', p2: '#010203', p3: '#fb7185', fondo: '#0a0a0c', panel: '#161619' });
  });

  it.each([
    [{ selector: 'lista' }, { admin: 'rejilla', inicio: 'circulares', selector: 'lista' }],
    [{ admin: 'vertical' }, { admin: 'vertical', inicio: 'circulares', selector: 'rejilla' }],
    [{ admin: 'diagonal' }, { admin: 'horizontal', inicio: 'circulares', selector: 'rejilla' }],
    [{}, { admin: 'rejilla', inicio: 'circulares', selector: 'rejilla' }],
  ])('acomodo %j sobre estadio', (acomodo, esperado) => {
    const ajustes = { id: 'unico', plantillaId: 'estadio', acomodo };
    expect(temaEfectivo(ajustes).acomodo).toEqual(esperado);
    expect(acomodoAdmin(ajustes)).toBe(esperado.admin);
  });
});

describe('variablesTema', () => {
  it('marfil, dorada', () => {
    expect(variablesTema(temaEfectivo({ id: 'unico', plantillaId: 'marfil' }))).toEqual({
      variables: {
        '--p1': '180 83 42',
        '--p2': '47 93 138',
        '--p3': '201 137 47',
        '--p1-texto': '171 79 40',
        '--p2-texto': '47 93 138',
        '--p3-texto': '141 96 33',
        '--fondo': '244 241 234',
        '--panel': '255 255 255',
        '--panel2': '240 240 240',
        '--linea': '219 219 219',
        '--texto': '28 36 33',
        '--suave': '80 92 87',
        '--sobre-p1': '255 255 255',
        '--sobre-p2': '255 255 255',
        '--sobre-p3': '255 255 255',
        '--vidrio': '0.82',
        '--vidrio-desenfoque': '14px',
        '--borde-alfa': '0.1',
        '--radio': '18px',
        '--radio-chico': '11px',
        '--radio-boton': '13px',
        '--esp': '1',
        '--escala-texto': '1',
        '--fuente-titulos': '"Fraunces Variable", "Iowan Old Style", Georgia, serif',
        '--sombra': '0 14px 40px rgb(0 0 0 / .28)',
        '--fondo-foto': 'url("/fondos/lino.svg")',
        '--fondo-desenfoque': '0px',
        '--fondo-oscurecer': '0',
      },
      atributos: { 'data-plantilla': 'marfil', 'data-claro': '1', 'data-foto': '1' },
    });
  });

  it('rafaga: panel oscuro "#121a26" da la línea × 0.65 y sin foto', () => {
    expect(variablesTema(temaEfectivo({ id: 'unico', plantillaId: 'rafaga' }))).toEqual({
      variables: {
        '--p1': '90 167 255',
        '--p2': '45 212 191',
        '--p3': '251 191 36',
        '--p1-texto': '90 167 255',
        '--p2-texto': '45 212 191',
        '--p3-texto': '251 191 36',
        '--fondo': '11 15 21',
        '--panel': '18 26 38',
        '--panel2': '19 28 40',
        '--linea': '12 17 25',
        '--texto': '236 242 238',
        '--suave': '160 178 170',
        '--sobre-p1': '20 28 24',
        '--sobre-p2': '20 28 24',
        '--sobre-p3': '20 28 24',
        '--vidrio': '1',
        '--vidrio-desenfoque': '0px',
        '--borde-alfa': '0.12',
        '--radio': '12px',
        '--radio-chico': '8px',
        '--radio-boton': '8px',
        '--esp': '0.85',
        '--escala-texto': '0.95',
        '--fuente-titulos': '"Manrope Variable", ui-sans-serif, system-ui, sans-serif',
        '--sombra': 'none',
        '--fondo-foto': 'none',
        '--fondo-desenfoque': '0px',
        '--fondo-oscurecer': '0',
      },
      atributos: { 'data-plantilla': 'rafaga', 'data-claro': '0', 'data-foto': '0' },
    });
  });

  it.each([
    ['bosque', { '--radio-boton': '999px', '--esp': '1.15', '--radio-chico': '13px' }],
    [
      'estadio',
      {
        '--radio-boton': '8px',
        '--sombra': '0 24px 60px rgb(0 0 0 / .55), 0 2px 6px rgb(0 0 0 / .35)',
        '--fondo-oscurecer': '0.45',
      },
    ],
  ])('%s', (id, parte) =>
    expect(variablesTema(temaEfectivo({ id: 'unico', plantillaId: id })).variables).toMatchObject(parte),
  );

  it('un color ilegible se lee como (90, 167, 255) en cada variable', () => {
    const v = variablesTema(
      temaEfectivo({ id: 'unico', plantillaId: 'rafaga', colores: { p1: 'azul', panel: '#zzzzzz' } }),
    ).variables;
    expect(v['--p1']).toBe('90 167 255');
    expect(v['--panel']).toBe('90 167 255');
    // (90, 167, 255) is light: the light variants.
    expect(v['--texto']).toBe('28 36 33');
    expect(v['--panel2']).toBe('85 157 240');
  });
});

describe('--fondo-foto', () => {
  it.each([
    ['data:image/jpeg;base64,/9j/4AAQSkZJRg==', 'url("data:image/jpeg;base64,/9j/4AAQSkZJRg==")'],
    ['/fondos/lino.svg', 'url("/fondos/lino.svg")'],
    ['https://fotos.example.mx/a.jpg', 'url("https://fotos.example.mx/a.jpg")'],
    ['https://x.mx/a") , url("b\\', 'url("https://x.mx/a\\22 ) , url(\\22 b\\5c ")'],
    ['javascript:x', 'none'],
    ['http://fotos.example.mx/a.jpg', 'none'],
    ['/fondos/../api/registro', 'none'],
    ['data:image/svg+xml;base64,PHN2Zz4=', 'none'],
    ['data:image/jpeg;base64,AA")', 'none'],
    ['', 'none'],
  ])('%s', (url, valor) => expect(valorFondoFoto(url)).toBe(valor));

  it('una foto no aceptada en una plantilla de foto deja "none" y data-foto "0"', () => {
    const e = variablesTema(
      temaEfectivo({ id: 'unico', plantillaId: 'bosque', fondo: { fotoUrl: 'javascript:alert(1)' } }),
    );
    expect(e.variables['--fondo-foto']).toBe('none');
    expect(e.atributos['data-foto']).toBe('0');
  });
});

describe('aplicarTema', () => {
  afterEach(() => {
    document.documentElement.removeAttribute('style');
  });

  it('escribe las variables y los tres atributos en la raíz del documento', () => {
    aplicarTema(temaEfectivo({ id: 'unico', plantillaId: 'estadio' }));
    const raiz = document.documentElement;
    expect(raiz.getAttribute('data-plantilla')).toBe('estadio');
    expect(raiz.getAttribute('data-claro')).toBe('0');
    expect(raiz.getAttribute('data-foto')).toBe('1');
    expect(raiz.style.getPropertyValue('--p1')).toBe('242 210 44');
    expect(raiz.style.getPropertyValue('--fondo-foto')).toBe('url("/fondos/humo.svg")');
    aplicarTema(temaEfectivo({ id: 'unico' }));
    expect(raiz.getAttribute('data-claro')).toBe('1');
    expect(raiz.style.getPropertyValue('--texto')).toBe('28 36 33');
  });
});

describe('colorDeTexto: un color propio como texto legible sobre los paneles del tema', () => {
  const leer = (rgb: string) => rgb.match(/\d+/g)!.map(Number) as unknown as [number, number, number];
  it.each([
    ['el naranja de Cocina en marfil', '#fb923c', { plantillaId: 'marfil' }, ['#ffffff', '#f0f0f0', '#f4f1ea']],
    ['el dorado de marfil en marfil', '#c9892f', { plantillaId: 'marfil' }, ['#ffffff', '#f0f0f0', '#f4f1ea']],
    ['un azul oscuro en ráfaga', '#1e3a8a', { plantillaId: 'rafaga' }, ['#121a26', '#0b0f15']],
    [
      'los colores guardados mandan sobre la plantilla',
      '#1e3a8a',
      { plantillaId: 'marfil', colores: { panel: '#101010', fondo: '#000000' } },
      ['#101010', '#000000'],
    ],
  ] as const)('%s', (_caso, color, ajustes, fondos) => {
    const antes = canalesDe(color);
    expect(fondos.some((f) => razonContraste(antes, canalesDe(f)) < 4.5)).toBe(true);
    const tono = leer(colorDeTexto(color, { id: 'unico', ...ajustes }));
    for (const f of fondos) expect(razonContraste(tono, canalesDe(f))).toBeGreaterThanOrEqual(4.5);
    // Still the same hue: the channels keep their order.
    expect([0, 1, 2].sort((a, b) => tono[a]! - tono[b]!)).toEqual([0, 1, 2].sort((a, b) => antes[a]! - antes[b]!));
  });

  it('un color que ya se lee queda igual, y uno que no es #rrggbb se dibuja como se escribió', () => {
    expect(colorDeTexto('#2f5d8a', { id: 'unico', plantillaId: 'marfil' })).toBe('rgb(47 93 138)');
    expect(colorDeTexto('tomato', { id: 'unico', plantillaId: 'marfil' })).toBe('tomato');
  });
});
