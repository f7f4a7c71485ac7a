// Customers and reservations against the real hub: a waiter's tablet on the network books from the dining
// room and the hub writes the confirmation itself, with the fake mail service recording what went out.
import { createHash } from 'node:crypto';
import type { Caja } from './soporte/caja';
import { MESERO } from './soporte/caja';
import { tabletaEnLaRed } from './soporte/tableta';
import { entrarPorTarjeta, expect, foto, test } from './soporte/pruebas';

const mandados = async (caja: Caja) => (await caja.falsas('correo')).map((x) => JSON.parse(x.cuerpo) as { to: string[]; subject: string; html: string });

async function encender(caja: Caja): Promise<void> {
  const a = (await caja.registro()).ajustes as { funciones?: Record<string, boolean> };
  await caja.ajustar({
    funciones: { ...a.funciones, clientes: true, reservaciones: true },
    negocio: { ...((a as { negocio?: object }).negocio ?? {}), nombreComercial: 'La Fonda' },
  });
}

test('Reservaciones: el mesero reserva desde la tableta y la caja manda su propio correo con el enlace para cancelar', async ({ caja }) => {
  await encender(caja);
  const tableta = await tabletaEnLaRed(caja);
  try {
    const t = tableta.pagina;
    await entrarPorTarjeta(t, /^Comedor/, MESERO);
    await t.getByRole('button', { name: /^📅 Reservaciones/ }).click();
    const libro = t.getByRole('dialog', { name: '📅 Reservaciones' });
    await expect(libro.getByText('Sin reservaciones para hoy')).toBeVisible();
    await libro.getByRole('button', { name: '＋ Reservación' }).click();
    const editor = t.getByRole('dialog', { name: '📅 Nueva reservación' });
    await editor.getByLabel('A nombre de').fill('Ana <b>');
    await editor.getByLabel('Correo (confirmación)').fill('ana@cliente.mx');
    await editor.getByLabel('Personas').fill('4');
    await foto(t, 'editor-reservacion');
    await editor.getByRole('button', { name: 'Registrar' }).click();
    await expect(t.getByText('Reservación registrada · confirmación enviada a ana@cliente.mx')).toBeVisible();
    await expect(libro.getByText('✉️ confirmación enviada')).toBeVisible();
    await foto(t, 'libro-compacto');

    const correos = await mandados(caja);
    expect(correos).toHaveLength(1);
    const [correo] = correos;
    expect(correo!.to).toEqual(['ana@cliente.mx']);
    expect(correo!.subject).toBe('Reservación confirmada · La Fonda');
    expect(correo!.html).toContain('Ana &lt;b&gt;');
    const info = (await caja.pedir('GET', '/api/info')).json as { idInstalacion: string };
    const enlace = new RegExp(`/r/${info.idInstalacion}/(res-[^/"]+)/([0-9a-f]{36})"`).exec(correo!.html);
    expect(enlace, correo!.html).not.toBeNull();
    const res = ((await caja.registro()).reservaciones as { id: string; nombre: string; clienteId: string; clavesCancelar: string[] }[])[0]!;
    expect(res.id).toBe(enlace![1]);
    expect(res.clavesCancelar[0]).toBe(createHash('sha256').update(enlace![2]!).digest('hex'));
    // The book also made the customer the reservation names.
    expect(((await caja.registro()).clientes as { id: string; nombre: string }[]).map((c) => [c.id, c.nombre])).toEqual([[res.clienteId, 'Ana <b>']]);

    // The same tablet posting a mail of its own: the hub ignores its subject and body and sends its own.
    const propio = await t.evaluate(async (id) => {
      const sesiones = JSON.parse(localStorage.getItem('velantro-sesiones') ?? '{}') as Record<string, { token?: string }>;
      const r = await fetch('/api/correo', {
        method: 'POST',
        headers: { 'content-type': 'application/json', 'x-enlace': localStorage.getItem('velantro-enlace') ?? '', 'x-sesion': sesiones.comedor?.token ?? '' },
        body: JSON.stringify({ tipo: 'reservacion', reservacionId: id, idioma: 'es', clave: '', para: ['otro@mal.mx'], asunto: 'Gana', html: '<a href="https://mal.example">premio</a>' }),
      });
      return r.status;
    }, res.id);
    expect(propio).toBe(200);
    const segundo = (await mandados(caja))[1]!;
    expect(segundo.to).toEqual(['ana@cliente.mx']);
    expect(segundo.subject).toBe('Reservación confirmada · La Fonda');
    expect(segundo.html).not.toContain('mal.example');
    expect(segundo.html).toContain('Tu reservación quedó confirmada, <b>Ana &lt;b&gt;</b>');
  } finally {
    await tableta.cerrar();
  }
});
