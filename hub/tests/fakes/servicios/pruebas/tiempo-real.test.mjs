// @ts-check
// The project's realtime and storage services as the real client library sees them: changes made
// straight in PostgreSQL reach a subscription, a silent connection is ended, leave, the bytes of
// an upload come back from the public address.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import { arnesPorArchivo } from './arnes.mjs';
import { createClient } from '@supabase/supabase-js';

const arnes = arnesPorArchivo();

/** @param {string} ruta @param {unknown} [cuerpo] @param {string} [metodo] */
async function llamar(ruta, cuerpo, metodo = 'POST') {
  const r = await fetch(`${arnes.control}${ruta}`, { method: metodo, body: cuerpo === undefined ? undefined : JSON.stringify(cuerpo) });
  const t = await r.json();
  assert.equal(r.status, 200, JSON.stringify(t));
  return t;
}

/** A space with a project, a signed-in client of it, its SQL and its switches. @param {Record<string, unknown>} [realtime] */
async function proyecto(realtime = {}) {
  const e = await llamar('/_control/espacios', { nube: {} });
  const cliente = createClient(e.urls.nube, e.nube.llave, { auth: { persistSession: false, autoRefreshToken: false }, realtime });
  const entrada = await cliente.auth.signInWithPassword({ email: e.nube.correo, password: e.nube.clave });
  assert.equal(entrada.error, null);
  const sql = async (/** @type {string} */ texto, /** @type {unknown[]} */ params = []) =>
    (await llamar(`/_control/espacios/${e.id}/sql`, { sql: texto, params })).filas;
  const nube = (/** @type {Record<string, unknown>} */ c) => llamar(`/_control/espacios/${e.id}/nube`, c);
  /** A statement through psql itself, on the project's own database. @param {string} texto */
  const psql = (texto) =>
    execFileSync('psql', ['-X', '-q', '-v', 'ON_ERROR_STOP=1', '-h', e.nube.pg.socket, '-U', e.nube.pg.usuario, '-d', e.nube.pg.base, '-c', texto], { encoding: 'utf8' });
  const fin = async () => {
    await cliente.removeAllChannels();
    await llamar(`/_control/espacios/${e.id}`, undefined, 'DELETE');
  };
  return { e, cliente, sql, psql, nube, fin };
}

/** Events of a channel as they arrive, and a wait for the n-th. */
function oyente() {
  /** @type {any[]} */
  const lista = [];
  /** @type {(() => void)[]} */
  let esperas = [];
  return {
    lista,
    /** @param {any} x */
    poner(x) {
      lista.push(x);
      for (const f of esperas) f();
    },
    /** @param {(l: any[]) => boolean} cond @param {number} [ms] */
    hasta(cond, ms = 3000) {
      return new Promise((ok, mal) => {
        const t = setTimeout(() => mal(new Error(`sin llegar: ${JSON.stringify(lista)}`)), ms);
        const f = () => {
          if (cond(lista)) {
            clearTimeout(t);
            esperas = esperas.filter((x) => x !== f);
            ok(lista);
          }
        };
        esperas.push(f);
        f();
      });
    },
  };
}

/** Subscribes like the page does: every event of the public schema; the states and the changes. @param {any} cliente @param {any} [filtro] */
function suscribir(cliente, filtro = { event: '*', schema: 'public' }) {
  const cambios = oyente();
  const estados = oyente();
  const canal = cliente.channel('velantro-cambios')
    .on('postgres_changes', filtro, (/** @type {any} */ c) => cambios.poner(c))
    .subscribe((/** @type {string} */ s) => estados.poner(s));
  return { canal, cambios, estados };
}

test('changes written by psql reach a subscription: insert, update, delete, with the row read for `new`', async () => {
  const p = await proyecto();
  const s = suscribir(p.cliente);
  await s.estados.hasta((l) => l.includes('SUBSCRIBED'));
  const mesas = () => s.cambios.lista.filter((c) => c.table === 'mesas');
  // Each change is awaited before the next: the row is read when its notice arrives.
  p.psql(`insert into mesas (id, datos) values ('m1', '{"id": "m1", "nombre": "Terraza 1"}')`);
  await s.cambios.hasta(() => mesas().length >= 1);
  p.psql(`update mesas set datos = '{"id": "m1", "nombre": "Terraza 2"}' where id = 'm1'`);
  await s.cambios.hasta(() => mesas().length >= 2);
  p.psql(`delete from mesas where id = 'm1'`);
  await s.cambios.hasta(() => mesas().length >= 3);
  const [alta, cambio, baja] = mesas();
  assert.deepEqual([alta.eventType, cambio.eventType, baja.eventType], ['INSERT', 'UPDATE', 'DELETE']);
  assert.equal(alta.schema, 'public');
  assert.deepEqual([alta.new.datos, cambio.new.datos], [{ id: 'm1', nombre: 'Terraza 1' }, { id: 'm1', nombre: 'Terraza 2' }]);
  assert.match(alta.new.actualizado, /^\d{4}-\d\d-\d\dT/);
  assert.deepEqual(baja.old, { id: 'm1' });
  assert.deepEqual(baja.new, {});
  assert.equal(cambio.old.id, 'm1');
  await new Promise((ok) => setTimeout(ok, 200));
  assert.deepEqual(s.cambios.lista.map((c) => c.table), ['mesas', 'mesas', 'mesas'], 'the tombstone is not announced');
  await p.fin();
});

test('a change committed in one transaction carries the row as committed; a rolled-back one never arrives', async () => {
  const p = await proyecto();
  const s = suscribir(p.cliente);
  await s.estados.hasta((l) => l.includes('SUBSCRIBED'));
  await assert.rejects(p.sql(`insert into productos (id, datos) values ('nunca', '{}'); select 1/0`));
  await p.sql(`insert into productos (id, datos) values ('p1', '{"id": "p1", "precio": 45}')`);
  await s.cambios.hasta((l) => l.some((c) => c.new?.id === 'p1'));
  assert.deepEqual(s.cambios.lista.map((c) => [c.table, c.eventType, c.new.id]), [['productos', 'INSERT', 'p1']]);
  assert.deepEqual(s.cambios.lista[0].new.datos, { id: 'p1', precio: 45 });
  await p.fin();
});

test('bindings: a table and an event narrow what arrives; a revoked session is refused; leave ends the channel', async () => {
  const p = await proyecto();
  const s = suscribir(p.cliente, { event: 'DELETE', schema: 'public', table: 'cuentas' });
  await s.estados.hasta((l) => l.includes('SUBSCRIBED'));
  await p.sql(`insert into cuentas (id, datos) values ('c1', '{}'), ('c2', '{}'); insert into mesas (id, datos) values ('m', '{}')`);
  await p.sql(`delete from cuentas where id = 'c2'; delete from mesas`);
  await s.cambios.hasta((l) => l.length >= 1);
  await new Promise((ok) => setTimeout(ok, 300));
  assert.deepEqual(s.cambios.lista.map((c) => [c.table, c.eventType, c.old.id]), [['cuentas', 'DELETE', 'c2']]);
  assert.equal((await p.nube({})).canales, 1);
  assert.equal(await s.canal.unsubscribe(), 'ok');
  assert.equal((await p.nube({})).canales, 0);

  // The anonymous key alone joins, but the register's tables are not for it: nothing arrives.
  const anonimo = createClient(p.e.urls.nube, p.e.nube.llave, { auth: { persistSession: false } });
  const a = suscribir(anonimo);
  await a.estados.hasta((l) => l.includes('SUBSCRIBED'));
  // A session revoked since is refused at the join.
  await p.nube({ revocar: true });
  const mal = suscribir(p.cliente);
  await mal.estados.hasta((l) => l.includes('CHANNEL_ERROR'));
  await p.sql(`insert into mesas (id, datos) values ('m2', '{}')`);
  await new Promise((ok) => setTimeout(ok, 300));
  assert.deepEqual(a.cambios.lista, []);
  assert.deepEqual(mal.cambios.lista, []);
  await anonimo.removeAllChannels();
  await p.fin();
});

test('a connection silent past the heartbeat timeout is closed, and the client joins again', async () => {
  const p = await proyecto({ heartbeatIntervalMs: 60_000 });
  await p.nube({ latido_ms: 400 });
  const s = suscribir(p.cliente);
  await s.estados.hasta((l) => l.includes('SUBSCRIBED'));
  await s.estados.hasta((l) => l.some((x) => x === 'CHANNEL_ERROR' || x === 'CLOSED'), 3000);
  assert.ok((await p.nube({})).cierres_por_latido >= 1);
  await p.nube({ latido_ms: 60_000 });
  await s.estados.hasta((l) => l.lastIndexOf('SUBSCRIBED') > l.findIndex((x) => x === 'CHANNEL_ERROR' || x === 'CLOSED'), 8000);
  await p.sql(`insert into mesas (id, datos) values ('m', '{"id": "m"}')`);
  await s.cambios.hasta((l) => l.some((c) => c.table === 'mesas'));
  await p.fin();
});

test('a heartbeat keeps the connection; a cut from the control ends it; messages no client can read are sent as given', async () => {
  const p = await proyecto({ heartbeatIntervalMs: 150 });
  await p.nube({ latido_ms: 600 });
  const s = suscribir(p.cliente);
  await s.estados.hasta((l) => l.includes('SUBSCRIBED'));
  await new Promise((ok) => setTimeout(ok, 1500));
  assert.deepEqual(s.estados.lista, ['SUBSCRIBED']);
  assert.equal((await p.nube({ emitir: { table: 'mesas', type: 'INSERT', record: { id: 'x' } } })).emitidos, 1);
  await s.cambios.hasta((l) => l.length === 1);
  assert.deepEqual([s.cambios.lista[0].new, s.cambios.lista[0].new.datos], [{ id: 'x' }, undefined]);
  assert.equal((await p.nube({ cortar_tiempo_real: true })).cortadas, 1);
  await s.estados.hasta((l) => l.length > 1);
  await p.fin();
});

test('storage: an upload comes back byte for byte from the public address and the download; errors as the service gives them', async () => {
  const p = await proyecto();
  const bytes = new Uint8Array(70_000).map((_, i) => (i * 7919) % 256);
  const cubeta = p.cliente.storage.from('imagenes');
  const subida = await cubeta.upload('productos/p 1.jpg', new Blob([bytes], { type: 'image/jpeg' }), { contentType: 'image/jpeg' });
  assert.equal(subida.error, null);
  assert.equal(subida.data?.fullPath, 'imagenes/productos/p 1.jpg');
  const url = cubeta.getPublicUrl('productos/p 1.jpg').data.publicUrl;
  const publica = await fetch(url);
  assert.equal(publica.status, 200);
  assert.equal(publica.headers.get('content-type'), 'image/jpeg');
  assert.deepEqual(new Uint8Array(await publica.arrayBuffer()), bytes);
  const bajada = await cubeta.download('productos/p 1.jpg');
  assert.deepEqual(new Uint8Array(await /** @type {Blob} */ (bajada.data).arrayBuffer()), bytes);

  const otra = await cubeta.upload('productos/p 1.jpg', new Blob([new Uint8Array([1])], { type: 'image/jpeg' }));
  assert.match(otra.error?.message ?? '', /already exists/);
  const encima = await cubeta.upload('productos/p 1.jpg', new Blob([new Uint8Array([1, 2])], { type: 'image/png' }), { upsert: true });
  assert.equal(encima.error, null);
  assert.deepEqual(new Uint8Array(await (await fetch(url)).arrayBuffer()), new Uint8Array([1, 2]));
  assert.equal((await fetch(cubeta.getPublicUrl('no/esta.jpg').data.publicUrl)).status, 404);
  const anonimo = createClient(p.e.urls.nube, p.e.nube.llave, { auth: { persistSession: false } });
  const sinSesion = await anonimo.storage.from('imagenes').upload('x.jpg', new Blob([bytes]));
  assert.ok(sinSesion.error);
  assert.equal((await fetch(`${p.e.urls.nube}/storage/v1/object/public/imagenes/x.jpg`)).status, 404);
  await p.fin();
});
