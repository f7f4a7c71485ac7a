// The ticket and printer tabs: folio rules, row moves, the preview, legend saves, printer records,
// the address check and the test print's toasts.
import 'fake-indexeddb/auto';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContenedorAvisos } from '../../src/marco/avisos';
import type { Ajustes, Registro } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';
import { PantallaAdminTicket } from '../../src/apariencia/PantallaAdminTicket';
import { PantallaAdminImpresoras } from '../../src/apariencia/PantallaAdminImpresoras';
import { folioDeTexto, folioMasAlto, mover, ticketDe } from '../../src/apariencia/ticket';
import {
  impresorasDe,
  ipValida,
  nuevaImpresora,
  pruebaDeImpresora,
  SIN_RESPUESTA,
} from '../../src/apariencia/impresoras';
import { corteGuardado, cuenta, registroVacio, turno } from '../soporte';

function poner(ajustes: Partial<Ajustes> = {}, cambios: Partial<Registro> = {}): void {
  useRegistro.setState({
    r: registroVacio({
      ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda', rfc: 'FON010101AB1' }, ...ajustes },
      ...cambios,
    }),
    modo: 'demo',
  });
}
const ajustes = () => useRegistro.getState().r!.ajustes;
const ticket = () => ticketDe(ajustes());
const aviso = () => screen.queryByRole('status')?.textContent;

afterEach(() => {
  vi.useRealTimers();
  useRegistro.setState({ r: null });
});

const pintar = (pantalla: JSX.Element) =>
  render(
    <>
      {pantalla}
      <ContenedorAvisos />
    </>,
  );

describe('reglas del ticket', () => {
  it.each([
    ['0', 1],
    ['', 1],
    ['abc', 1],
    ['42', 42],
    ['7.9', 7],
  ])('folio "%s" → %s', (t, n) => expect(folioDeTexto(t)).toBe(n));

  it('el folio más alto sale de las cuentas del turno abierto y de los cortes guardados', () => {
    const base = registroVacio({
      turno: turno(),
      cuentas: [
        cuenta('c1', { folio: 30 }),
        cuenta('c2', { folio: 90, turnoId: 'viejo' }),
        cuenta('c3', { folio: null }),
      ],
      cortes: [corteGuardado() as never],
    });
    expect(folioMasAlto(base)).toBe(30);
    expect(folioMasAlto({ ...base, turno: null })).toBe(12);
  });

  it.each([
    [0, -1, ['a', 'b', 'c']],
    [2, 1, ['a', 'b', 'c']],
    [1, -1, ['b', 'a', 'c']],
    [1, 1, ['a', 'c', 'b']],
  ] as const)('mover la fila %s hacia %s', (i, paso, esperado) =>
    expect(mover(['a', 'b', 'c'], i, paso)).toEqual(esperado),
  );

  it('un encabezado con un campo desconocido se salta; sin ticket guardado rigen los de fábrica', () => {
    expect(
      ticketDe({
        id: 'unico',
        ticket: {
          encabezado: [
            { campo: 'fax', visible: true },
            { campo: 'rfc', visible: true },
          ],
        },
      }).encabezado,
    ).toEqual([{ campo: 'rfc', visible: true }]);
    expect(ticketDe({ id: 'unico' }).leyendas.map((l) => l.texto)).toContain('¡Gracias por su visita!');
  });
});

describe('pestaña Ticket', () => {
  it('el folio tecleado se guarda y la vista previa lo rellena a seis cifras; 0 guarda 1', () => {
    poner();
    pintar(<PantallaAdminTicket />);
    const campo = screen.getByLabelText('Siguiente folio consecutivo');
    fireEvent.change(campo, { target: { value: '42' } });
    expect(ticket().folioSiguiente).toBe(42);
    expect(screen.getByLabelText('Vista previa del ticket').textContent).toContain('Folio: 000042');
    fireEvent.change(campo, { target: { value: '0' } });
    expect(ticket().folioSiguiente).toBe(1);
    expect(screen.getByLabelText('Vista previa del ticket').textContent).toContain('Folio: 000001');
  });

  it('un folio igual al más alto usado se rechaza y no se guarda', () => {
    poner({ ticket: { folioSiguiente: 31 } }, { turno: turno(), cuentas: [cuenta('c1', { folio: 30 })] });
    pintar(<PantallaAdminTicket />);
    fireEvent.change(screen.getByLabelText('Siguiente folio consecutivo'), { target: { value: '30' } });
    expect(aviso()).toBe('Ese folio ya se usó: el siguiente debe ser mayor que 30');
    expect(ticket().folioSiguiente).toBe(31);
    fireEvent.change(screen.getByLabelText('Siguiente folio consecutivo'), { target: { value: '' } });
    expect(ticket().folioSiguiente).toBe(31);
  });

  it('▲ en la primera fila no cambia nada; ▼ la cambia con la siguiente; ocultar el RFC lo quita de la vista previa', () => {
    poner({
      ticket: {
        encabezado: [
          { campo: 'nombre', visible: true },
          { campo: 'rfc', visible: true },
        ],
      },
    });
    pintar(<PantallaAdminTicket />);
    const antes = JSON.stringify(ajustes());
    fireEvent.click(screen.getByRole('button', { name: 'Subir «Nombre comercial»' }));
    expect(JSON.stringify(ajustes())).toBe(antes);
    fireEvent.click(screen.getByRole('button', { name: 'Bajar «Nombre comercial»' }));
    expect(ticket().encabezado.map((e) => e.campo)).toEqual(['rfc', 'nombre']);
    const vista = screen.getByLabelText('Vista previa del ticket');
    expect(vista.textContent).toContain('FON010101AB1');
    fireEvent.click(screen.getByRole('switch', { name: 'RFC' }));
    expect(vista.textContent).not.toContain('FON010101AB1');
  });

  it('una leyenda nueva se guarda 400 ms después de la última tecla, y al salir del campo', () => {
    vi.useFakeTimers();
    poner({ ticket: { leyendas: [] } });
    pintar(<PantallaAdminTicket />);
    fireEvent.click(screen.getByRole('button', { name: '＋ Leyenda' }));
    expect(ticket().leyendas).toMatchObject([{ texto: 'Nueva leyenda', visible: true }]);
    const campo = screen.getByLabelText('Texto de la leyenda');
    fireEvent.focus(campo);
    fireEvent.change(campo, { target: { value: 'Gra' } });
    act(() => void vi.advanceTimersByTime(300));
    fireEvent.change(campo, { target: { value: 'Gracias' } });
    act(() => void vi.advanceTimersByTime(300));
    expect(ticket().leyendas[0]!.texto).toBe('Nueva leyenda');
    act(() => void vi.advanceTimersByTime(100));
    expect(ticket().leyendas[0]!.texto).toBe('Gracias');
    fireEvent.change(campo, { target: { value: 'Gracias!' } });
    fireEvent.blur(campo);
    expect(ticket().leyendas[0]!.texto).toBe('Gracias!');
    expect(screen.getByLabelText('Vista previa del ticket').textContent).toContain('Gracias!');
    fireEvent.click(screen.getByRole('button', { name: 'Quitar leyenda' }));
    expect(ticket().leyendas).toEqual([]);
  });

  it('sin datos del negocio la vista previa muestra los huecos, y el total en letra cuando se enciende', () => {
    poner({
      negocio: {},
      ticket: {
        encabezado: [
          { campo: 'logo', visible: true },
          { campo: 'nombre', visible: true },
          { campo: 'ciudad', visible: true },
        ],
        cuerpo: { totalEnLetra: true },
      },
    });
    pintar(<PantallaAdminTicket />);
    const texto = screen.getByLabelText('Vista previa del ticket').textContent!;
    expect(texto).toContain('[logo]');
    expect(texto).toContain('Mi Restaurante');
    expect(texto).toContain('(ciudad)');
    expect(texto).toContain('$288.00');
    expect(texto).toMatch(/\(DOSCIENTOS OCHENTA Y OCHO PESOS/i);
  });
});

describe('impresoras', () => {
  it.each([
    ['192.168.1.100', '192.168.1.100'],
    ['  10.0.0.7 ', '10.0.0.7'],
    ['fe80::1', 'fe80::1'],
    ['impresora-cocina.local', 'impresora-cocina.local'],
    ['', ''],
    ['192.168.1.300', null],
    ['1.2.3', null],
    ['10.0.0.1; rm -rf /', null],
    ['http://10.0.0.1', null],
    ['10.0.0.1:9100', null],
    ['caja_1', null],
  ])('IP "%s" → %s', (t, esperado) => expect(ipValida(t)).toBe(esperado));

  it('la primera impresora se llama "Caja" y la tercera "Impresora 3"; el puerto guardado se respeta', () => {
    expect(nuevaImpresora(0)).toMatchObject({
      nombre: 'Caja',
      ip: '',
      ancho: '80',
      marca: 'generica',
      puerto: 9100,
      estacionId: null,
      activa: true,
      respaldoKds: false,
    });
    expect(nuevaImpresora(2).nombre).toBe('Impresora 3');
    expect(
      impresorasDe({ id: 'unico', impresoras: [{ id: 'i', ip: '127.0.0.1', puerto: 40123 }, 'basura'] }),
    ).toMatchObject([{ id: 'i', puerto: 40123, marca: 'generica', activa: true }]);
  });

  it.each([
    ['sin IP', { ip: ' ', marca: 'generica' }, true, ['Ponle su IP en la red local'], 0],
    [
      'genérica sin caja (demo)',
      { ip: '10.0.0.5', marca: 'generica' },
      false,
      ['Las impresoras genéricas las maneja la caja principal (programa instalado)'],
      0,
    ],
    [
      'genérica con caja que no responde',
      { ip: '10.0.0.5', marca: 'generica' },
      true,
      ['Enviando prueba…', SIN_RESPUESTA],
      1,
    ],
    ['epson sin caja', { ip: '10.0.0.5', marca: 'epson' }, false, ['Enviando prueba…', '🖨️ Prueba enviada a Barra'], 1],
  ] as const)('prueba: %s', async (_caso, datos, cruda, avisos, envios) => {
    const probar = vi.fn(async (_r: Registro, i: { marca?: unknown }) => i.marca === 'epson');
    const dichos: string[] = [];
    await pruebaDeImpresora(registroVacio(), { ...nuevaImpresora(0), nombre: 'Barra', ...datos }, cruda, probar, (t) =>
      dichos.push(t),
    );
    expect(dichos).toEqual(avisos);
    expect(probar).toHaveBeenCalledTimes(envios);
  });

  it('en la pestaña: alta, IP rechazada sin guardar, y la prueba en demo avisa sin enviar', () => {
    poner({ impresoras: [] });
    pintar(<PantallaAdminImpresoras />);
    expect(
      screen.getByText('⚠ Sin caja principal no hay impresión directa; se usa la impresión del navegador.'),
    ).toBeTruthy();
    const agregar = screen.getByRole('button', { name: '＋ Registrar otra impresora (ej. una por estación)' });
    fireEvent.click(agregar);
    fireEvent.click(agregar);
    expect(impresorasDe(ajustes()).map((i) => i.nombre)).toEqual(['Caja', 'Impresora 2']);
    const caja = screen.getByRole('region', { name: 'Caja' });
    fireEvent.click(within(caja).getByRole('button', { name: '🖨 Impresión de prueba' }));
    expect(aviso()).toBe('Ponle su IP en la red local');
    const ip = within(caja).getByLabelText('IP en la red local');
    fireEvent.change(ip, { target: { value: '10.0.0.9' } });
    expect(impresorasDe(ajustes())[0]!.ip).toBe('10.0.0.9');
    fireEvent.change(ip, { target: { value: '10.0.0.9"><x' } });
    expect(aviso()).toBe('Esa IP no es válida');
    expect(impresorasDe(ajustes())[0]!.ip).toBe('10.0.0.9');
    fireEvent.click(within(caja).getByRole('button', { name: '🖨 Impresión de prueba' }));
    expect(aviso()).toBe('Las impresoras genéricas las maneja la caja principal (programa instalado)');
    fireEvent.click(within(caja).getByRole('button', { name: 'Activa' }));
    expect(impresorasDe(ajustes())[0]!.activa).toBe(false);
    fireEvent.click(within(caja).getByRole('button', { name: 'Quitar impresora' }));
    expect(impresorasDe(ajustes()).map((i) => i.nombre)).toEqual(['Impresora 2']);
  });

  it('una impresora de estación enciende la impresión de la estación; si la estación ya no existe no hay interruptores', () => {
    const barra = {
      id: 'est-barra',
      nombre: 'Barra',
      icono: '🍺',
      color: '',
      kdsActiva: false,
      impresoraActiva: false,
      activa: true,
    };
    poner(
      {
        impresoras: [
          { id: 'i1', nombre: 'Barra', ip: '10.0.0.2', estacionId: 'est-barra' },
          { id: 'i2', nombre: 'Vieja', ip: '10.0.0.3', estacionId: 'est-borrada' },
        ],
      },
      { estaciones: [barra] },
    );
    pintar(<PantallaAdminImpresoras />);
    const tarjeta = screen.getByRole('region', { name: 'Barra' });
    const siempre = within(tarjeta).getByRole('switch', { name: /Barra: imprimir SIEMPRE sus comandas aquí/ });
    expect(siempre.textContent).toContain('Esta estación no tiene pantalla: solo impresora');
    fireEvent.click(siempre);
    expect(useRegistro.getState().r!.estaciones[0]!.impresoraActiva).toBe(true);
    fireEvent.click(within(tarjeta).getByRole('switch', { name: /Impresora de respaldo del KDS/ }));
    expect(impresorasDe(ajustes())[0]!.respaldoKds).toBe(true);
    expect(within(screen.getByRole('region', { name: 'Vieja' })).queryAllByRole('switch')).toEqual([]);
  });
});
