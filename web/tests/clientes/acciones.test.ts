// The customer and reservation actions on the real store, in demo or before the fake hub: arrival at the
// table, deleting a customer, the mails with their link and the reminders on a controlled clock.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Documento, Registro } from '../../src/registro/tipos';
import type { Reservacion } from '../../src/turno/clientes/modelo';
import { cerrar, montar, type Pagina } from '../acciones/montaje';
import { cuenta, hubFalso, registroVacio, turno } from '../soporte';

let p: Pagina | null = null;
afterEach(() => {
  cerrar(p);
  p = null;
  vi.useRealTimers();
});

function reservacion(cambios: Partial<Reservacion> = {}): Reservacion {
  return {
    id: 'res-1',
    clienteId: 'cli-ana',
    nombre: 'Ana',
    personas: 4,
    fecha: '2025-03-01',
    hora: '20:00',
    seccionId: null,
    mesaId: 'mesa-5',
    telefono: '5512345678',
    correo: 'ana@x.mx',
    notas: '',
    idioma: 'es',
    estado: 'confirmada',
    creada: '2025-02-20T10:00:00.000Z',
    por: 'Luis',
    avisos: { confirmacion: null, recordatorio: null },
    clavesCancelar: [],
    ...cambios,
  };
}

function registro(cambios: Partial<Registro> = {}): Registro {
  return registroVacio({
    ajustes: {
      id: 'unico',
      negocio: { nombreComercial: 'La <Fonda>', domicilio: 'Calle 5 & 6', ciudad: 'Puebla', telefono: '222 000' },
      funciones: { clientes: true, reservaciones: true },
    },
    secciones: [{ id: 'sec-t', nombre: 'Terraza "alta"' }],
    mesas: [{ id: 'mesa-5', nombre: '5', orden: 1, seccionId: 'sec-t', guardada: true }],
    clientes: [{ id: 'cli-ana', nombre: 'Ana', telefono: '5512345678', correo: 'ana@x.mx' } as Documento],
    reservaciones: [reservacion()],
    ...cambios,
  });
}

interface Caja {
  correos: Record<string, unknown>[];
  respuesta: Record<string, unknown>;
}

async function conCaja(
  r: Registro,
  info: Record<string, unknown> | null = { servicio: 'https://srv.mx/', idInstalacion: 'inst 1' },
) {
  const caja: Caja = { correos: [], respuesta: { ok: true } };
  const base = hubFalso(r);
  const h = {
    ...base,
    transporte: () => ({
      ...base.transporte(),
      correo: async (cuerpo: unknown) => (caja.correos.push(cuerpo as Record<string, unknown>), caja.respuesta),
      whatsapp: async () => ({ ok: true }),
      info: async () => info,
    }),
  } as typeof base;
  p = await montar(r, h);
  p.sesiones.guardarSesion('admin', 'e1', 'tok-admin');
  return { caja, h };
}

const clientes = () => import('../../src/turno/clientes/acciones');
const correo = () => import('../../src/turno/clientes/correo');

describe('abrirMesaDeReservacion', () => {
  it('sin turno avisa «Primero abre el turno» y no abre nada', async () => {
    p = await montar(registro());
    expect((await clientes()).abrirMesaDeReservacion('res-1', 'Luis')).toBeNull();
    expect(p.avisos).toEqual(['Primero abre el turno']);
    expect(p.r.cuentas).toEqual([]);
  });

  it('abre en su mesa libre; la cuenta lleva cliente y reservación, la reservación su cuenta', async () => {
    p = await montar(registro({ turno: turno() }));
    expect((await clientes()).abrirMesaDeReservacion('res-1', 'Luis')).toBe('mesa-5');
    const c = p.r.cuentas[0]!;
    expect(c).toMatchObject({
      mesaId: 'mesa-5',
      nombre: 'Ana',
      clienteId: 'cli-ana',
      reservacionId: 'res-1',
      creadaPor: 'Luis',
    });
    expect(p.r.reservaciones![0]).toMatchObject({ estado: 'llego', cuentaId: c.id });
    expect((await p.log()).map((e) => e.texto)).toContain('Llegó la reservación de Ana: se abrió su mesa');
  });

  it('con su mesa ocupada abre «Reserva <nombre>» cortada a 40 letras, que no se guarda', async () => {
    const nombre = 'Familia González de la Fuentes Sánchez Hermanos';
    p = await montar(
      registro({
        turno: turno(),
        cuentas: [cuenta('ocupa', { mesaId: 'mesa-5' })],
        reservaciones: [reservacion({ nombre })],
      }),
    );
    const mesaId = (await clientes()).abrirMesaDeReservacion('res-1', 'Luis')!;
    const mesa = p.r.mesas.find((m) => m.id === mesaId)!;
    expect(mesa.nombre).toBe(`Reserva ${nombre}`.slice(0, 40));
    expect(mesa.nombre).toHaveLength(40);
    expect(mesa).toMatchObject({ guardada: false, seccionId: null });
    expect(p.r.cuentas.find((c) => c.mesaId === mesaId)).toMatchObject({ reservacionId: 'res-1', nombre });
  });
});

describe('eliminarCliente', () => {
  it('borra al cliente y el teléfono y correo de sus reservaciones; el nombre queda', async () => {
    const otra = reservacion({ id: 'res-2', clienteId: 'cli-otro', nombre: 'Beto', correo: 'b@x.mx' });
    p = await montar(registro({ reservaciones: [reservacion(), otra] }));
    (await clientes()).eliminarCliente('cli-ana');
    expect(p.r.clientes).toEqual([]);
    expect(p.r.reservaciones![0]).toMatchObject({ clienteId: null, nombre: 'Ana', telefono: '', correo: '' });
    expect(p.r.reservaciones![1]).toEqual(otra);
    expect((await p.log()).map((e) => e.texto)).toContain('Borró los datos del cliente «Ana»');
  });
});

describe('el correo de la reservación', () => {
  const cuerpos = {
    es: [
      'Tu reservación quedó confirmada, <b>Ana &lt;b&gt; &amp; &quot;Co&#39;&lt;/b&gt;</b>',
      'Cuándo',
      'Personas',
      'Área',
      'Dónde',
      '¿Dudas? Llámanos al 222 000.',
    ],
    en: [
      'Your reservation is confirmed, <b>Ana &lt;b&gt;',
      'When',
      'Guests',
      'Area',
      'Where',
      'Questions? Call us at 222 000.',
    ],
    fr: [
      'Votre réservation est confirmée, <b>Ana &lt;b&gt;',
      'Quand',
      'Personnes',
      'Espace',
      'Où',
      'Des questions ? Appelez-nous au 222 000.',
    ],
  } as const;
  it.each(Object.entries(cuerpos))('en «%s», cada valor escapado', async (idioma, partes) => {
    p = await montar(registro());
    const m = await correo();
    const x = reservacion({ nombre: `Ana <b> & "Co'</b>`, idioma, notas: '<i>silla</i>', seccionId: 'sec-t' });
    const html = m.cuerpoReservacion(p.r, x, false, null);
    for (const t of partes) expect(html).toContain(t);
    expect(html).toContain('Terraza &quot;alta&quot;');
    expect(html).toContain('Calle 5 &amp; 6, Puebla');
    expect(html).toContain(': &lt;i&gt;silla&lt;/i&gt;');
    expect(html).not.toMatch(/<(i|script)>/);
    expect(html).not.toContain('href');
    const asunto = m.correoDeReservacion(p.r, x, true, null).asunto;
    expect(asunto).toBe(`${m.TEXTOS_RESERVA[idioma as 'es'].asuntoRec} · La <Fonda>`);
  });

  it.each([
    [{ servicio: 'https://srv.mx/', idInstalacion: 'inst 1' }, 'https://srv.mx/r/inst%201/res%2F1/abc'],
    [{ servicio: 'https://srv.mx' }, null],
    [{ idInstalacion: 'i' }, null],
    [null, null],
  ])('el enlace de %j', async (info, enlace) => {
    const m = await correo();
    expect(m.enlaceCancelacion(info, 'res/1', 'abc')).toBe(enlace);
  });

  it('Administración con caja: el correo lo arma la página con el enlace; se anota la confirmación', async () => {
    const { caja } = await conCaja(registro());
    const m = await correo();
    expect(await m.enviarConfirmacion(reservacion(), 'f'.repeat(36))).toBe(true);
    expect(caja.correos).toHaveLength(1);
    expect(caja.correos[0]).toMatchObject({
      tipo: 'reservacion',
      para: ['ana@x.mx'],
      asunto: 'Reservación confirmada · La <Fonda>',
    });
    expect(caja.correos[0]!.html).toContain(`href="https://srv.mx/r/inst%201/res-1/${'f'.repeat(36)}"`);
    expect(p!.r.reservaciones![0]!.avisos).toMatchObject({ confirmacion: expect.any(String) as string });
  });

  it('sin el derecho de Administración la caja arma el correo: la página solo nombra la reservación', async () => {
    const { caja } = await conCaja(registro());
    p!.sesiones.borrarSesion('admin');
    const m = await correo();
    expect(await m.enviarConfirmacion(reservacion({ idioma: 'fr' }), 'abc')).toBe(true);
    expect(caja.correos).toEqual([{ tipo: 'reservacion', reservacionId: 'res-1', idioma: 'fr', clave: 'abc' }]);
  });

  it('sin caja (demo) el correo sale sin enlace', async () => {
    p = await montar(registro());
    const m = await correo();
    const mensajeria = await import('../../src/turno/mensajeria/correo');
    expect(await m.enviarConfirmacion(reservacion(), 'abc')).toBe(true);
    const [hecho] = mensajeria.leerDemo(mensajeria.CLAVE_CORREOS_DEMO);
    expect(hecho).toMatchObject({ para: ['ana@x.mx'] });
    expect(String(hecho!.html)).not.toContain('href');
  });
});

describe('enviarRecordatorios', () => {
  const a = (h: number, min = 0) => new Date(2025, 2, 1, h, min);

  it('20:00 con 3 h: sale desde las 17:00 y no a las 20:00', async () => {
    for (const [hora, sale] of [
      [a(16, 59), 0],
      [a(20, 0), 0],
      [a(17, 0), 1],
    ] as const) {
      const { caja } = await conCaja(
        registro({ ajustes: { ...registro().ajustes, reservas: { recordatorioHoras: 3 } } }),
      );
      expect(await (await correo()).enviarRecordatorios(hora)).toBe(sale);
      expect(caja.correos).toHaveLength(sale);
      cerrar(p);
    }
    expect((p!.r.reservaciones![0] as Reservacion).avisos.recordatorio).toEqual(expect.any(String));
  });

  it('la quinta clave saca el hash más viejo; el correo lleva la clave del último hash', async () => {
    const viejas = ['h1', 'h2', 'h3', 'h4'];
    const { caja } = await conCaja(registro({ reservaciones: [reservacion({ clavesCancelar: viejas })] }));
    expect(await (await correo()).enviarRecordatorios(a(18))).toBe(1);
    const claves = (p!.r.reservaciones![0] as Reservacion).clavesCancelar!;
    expect(claves.slice(0, 3)).toEqual(['h2', 'h3', 'h4']);
    const clave = /\/res-1\/([0-9a-f]{36})"/.exec(String(caja.correos[0]!.html))![1]!;
    const { sha256Hex } = await import('../../src/comun/cripto');
    expect(claves[3]).toBe(await sha256Hex(clave));
    expect(caja.correos[0]!.asunto).toBe('Recordatorio de tu reservación · La <Fonda>');
  });

  it('un envío fallido deja los avisos y espera 15 minutos', async () => {
    const { caja } = await conCaja(registro());
    caja.respuesta = { error: 'sin red' };
    const m = await correo();
    expect(await m.enviarRecordatorios(a(18))).toBe(0);
    expect(await m.enviarRecordatorios(a(18, 14))).toBe(0);
    expect(caja.correos).toHaveLength(1);
    caja.respuesta = { ok: true };
    expect(await m.enviarRecordatorios(a(18, 15))).toBe(1);
    expect(caja.correos).toHaveLength(2);
    expect(p!.r.reservaciones![0]!.clavesCancelar).toHaveLength(1);
  });

  it.each([
    ['función apagada', { funciones: { reservaciones: false } }, {}],
    ['ya recordada', {}, { avisos: { confirmacion: null, recordatorio: '2025-03-01T00:00:00.000Z' } }],
    ['cancelada', {}, { estado: 'cancelada' }],
    ['sin correo ni WhatsApp', {}, { correo: '' }],
    ['sin hora', {}, { hora: '' }],
  ])('%s → 0', async (_n, ajustes, cambios) => {
    const { caja } = await conCaja(
      registro({
        ajustes: { ...registro().ajustes, ...ajustes },
        reservaciones: [reservacion(cambios as Partial<Reservacion>)],
      }),
    );
    expect(await (await correo()).enviarRecordatorios(a(18))).toBe(0);
    expect(caja.correos).toEqual([]);
  });
});
