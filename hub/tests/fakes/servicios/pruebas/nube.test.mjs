// @ts-check
// The fake cloud project as the real client library sees it: password sign-in, its refusal,
// filtered reads, deletes and their tombstones, the times and errors the service gives.
import assert from 'node:assert/strict';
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

/** A space with a project, a client of it and the project's SQL. @param {{ vieja?: boolean }} [opciones] */
async function proyecto(opciones = {}) {
  const e = await llamar('/_control/espacios', { nube: opciones });
  // No realtime channel is opened here; Node 20 has no WebSocket of its own to hand it.
  const cliente = createClient(e.urls.nube, e.nube.llave, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: /** @type {any} */ (class {}) },
  });
  const sql = async (/** @type {string} */ texto, /** @type {unknown[]} */ params = [], sin_triggers = false) =>
    (await llamar(`/_control/espacios/${e.id}/sql`, { sql: texto, params, sin_triggers })).filas;
  return { e, cliente, sql, fin: () => llamar(`/_control/espacios/${e.id}`, undefined, 'DELETE') };
}

test('sign-in: a session for the right password, invalid_credentials for another', async () => {
  const p = await proyecto();
  const mal = await p.cliente.auth.signInWithPassword({ email: p.e.nube.correo, password: 'otra' });
  assert.equal(mal.error?.status, 400);
  assert.equal(mal.error?.code, 'invalid_credentials');
  const bien = await p.cliente.auth.signInWithPassword({ email: p.e.nube.correo, password: p.e.nube.clave });
  assert.equal(bien.error, null);
  assert.equal(bien.data.user?.email, p.e.nube.correo);
  assert.equal(bien.data.session?.token_type, 'bearer');
  await p.fin();
});

test('reads: filters, nested or/and with quoted values, order and limit; the times as PostgreSQL writes them', async () => {
  const p = await proyecto();
  await p.sql(`insert into mesas (id, datos, actualizado) values
    ('m,1', '{"b": 1, "a": 2.50}', '2024-05-06T12:53:20.123456Z'), ('m-2', '{}', '2024-05-06T12:53:20Z'),
    ('m"3', '{"n": null}', '2024-05-06T12:53:20.1Z'), ('m-4', '{}', '2024-05-06T12:53:21.123456Z')`, [], true);
  await p.cliente.auth.signInWithPassword({ email: p.e.nube.correo, password: p.e.nube.clave });
  const t = '2024-05-06T12:53:20.123456+00:00';
  const todas = await p.cliente.from('mesas').select('id,datos,actualizado').order('actualizado').order('id');
  assert.equal(todas.error, null);
  assert.deepEqual(todas.data?.map((f) => [f.id, f.actualizado]), [
    ['m-2', '2024-05-06T12:53:20+00:00'], ['m"3', '2024-05-06T12:53:20.1+00:00'], ['m,1', t], ['m-4', '2024-05-06T12:53:21.123456+00:00']]);
  assert.deepEqual(todas.data?.[2].datos, { a: 2.5, b: 1 });
  const llave = await p.cliente.from('mesas').select('id').or(`actualizado.gt.${t},and(actualizado.eq.${t},id.gt."m+0")`).order('actualizado').order('id');
  assert.deepEqual(llave.data?.map((f) => f.id), ['m,1', 'm-4']);
  const en = await p.cliente.from('mesas').select('id').in('id', ['m,1', 'm"3', 'x']).order('id');
  assert.deepEqual(en.data?.map((f) => f.id), ['m"3', 'm,1']);
  const varias = await p.cliente.from('mesas').select('id').gte('actualizado', '2024-05-06T12:53:20.1Z').lte('actualizado', t).neq('id', 'm,1');
  assert.deepEqual(varias.data?.map((f) => f.id), ['m"3']);
  const pocas = await p.cliente.from('mesas').select('id').order('id', { ascending: false }).limit(2);
  assert.deepEqual(pocas.data?.map((f) => f.id), ['m-4', 'm-2']);
  await p.fin();
});

test('writes, deletes and tombstones: one time for one statement, none for a client', async () => {
  const p = await proyecto();
  await p.cliente.auth.signInWithPassword({ email: p.e.nube.correo, password: p.e.nube.clave });
  const alta = await p.cliente.from('mesas').upsert([{ id: 'a', datos: { n: 1 } }, { id: 'b', datos: {} }], { onConflict: 'id' });
  assert.equal(alta.error, null);
  const horas = await p.sql('select distinct actualizado::text from mesas');
  assert.equal(horas.length, 1, 'one statement, one time');
  const baja = await p.cliente.from('mesas').delete().in('id', ['a', 'b']);
  assert.equal(baja.error, null);
  const lapidas = await p.cliente.from('borrados').select('tabla,fila,hora').order('hora').order('tabla').order('fila');
  assert.deepEqual(lapidas.data?.map((b) => [b.tabla, b.fila]), [['mesas', 'a'], ['mesas', 'b']]);
  const escribir = await p.cliente.from('borrados').insert({ tabla: 'mesas', fila: 'x' });
  assert.equal(escribir.error?.code, '42501');
  await p.fin();
});

test('errors: no key, anonymous reads, unknown and missing tables, an expired token', async () => {
  const p = await proyecto({ vieja: true });
  const sinLlave = await fetch(`${p.e.urls.nube}/rest/v1/mesas?select=id`);
  assert.equal(sinLlave.status, 401);
  const anonimo = await p.cliente.from('mesas').select('id');
  assert.equal(anonimo.status, 401);
  assert.equal(anonimo.error?.code, '42501');
  await llamar(`/_control/espacios/${p.e.id}/nube`, { vida_s: 1 });
  const corta = await p.cliente.auth.signInWithPassword({ email: p.e.nube.correo, password: p.e.nube.clave });
  await new Promise((ok) => setTimeout(ok, 1100));
  const vencido = await fetch(`${p.e.urls.nube}/rest/v1/mesas?select=id`,
    { headers: { apikey: p.e.nube.llave, authorization: `Bearer ${corta.data.session?.access_token}` } });
  assert.ok(corta.data.session?.access_token, JSON.stringify(corta));
  assert.equal(vencido.status, 401);
  assert.equal((await vencido.json()).code, 'PGRST303');
  await llamar(`/_control/espacios/${p.e.id}/nube`, { vida_s: 3600 });
  await p.cliente.auth.signInWithPassword({ email: p.e.nube.correo, password: p.e.nube.clave });
  const falta = await p.cliente.from('clientes').select('id');
  assert.equal(falta.status, 404);
  assert.equal(falta.error?.code, 'PGRST205');
  const hay = await p.cliente.from('mesas').select('id');
  assert.equal(hay.status, 200);
  const columna = await p.cliente.from('mesas').select('id').eq('nada', 1);
  assert.equal(columna.status, 400);
  assert.equal(columna.error?.code, '42703');
  await p.fin();
});

test('upserts merge or ignore, .in() deletes of awkward ids, the shift-close rpc once', async () => {
  const p = await proyecto();
  await p.cliente.auth.signInWithPassword({ email: p.e.nube.correo, password: p.e.nube.clave });
  await p.cliente.from('productos').upsert([{ id: 'p', datos: { n: 1 } }]);
  const fusion = await p.cliente.from('productos').upsert([{ id: 'p', datos: { n: 2 } }]);
  assert.equal(fusion.status, 201);
  const ignorar = await p.cliente.from('productos').upsert([{ id: 'p', datos: { n: 3 } }, { id: 'q', datos: {} }], { ignoreDuplicates: true });
  assert.equal(ignorar.error, null);
  assert.deepEqual(await p.sql('select id, datos::text from productos order by id'), [{ id: 'p', datos: '{"n": 2}' }, { id: 'q', datos: '{}' }]);

  const raros = ['a+b', 'a b', '50%', 'x&y', 'h#1', 'c,d', 'q"r'];
  await p.cliente.from('mesas').upsert(raros.map((id) => ({ id, datos: {} })));
  await p.cliente.from('mesas').upsert([{ id: 'ab', datos: {} }, { id: 'A', datos: {} }]);
  const baja = await p.cliente.from('mesas').delete().in('id', raros);
  assert.equal(baja.error, null);
  assert.deepEqual((await p.sql('select id from mesas order by id')).map((f) => f.id), ['A', 'ab']);

  await p.sql(`insert into mesas (id, datos) values ('libre', '{"abiertaPor": null}'), ('sin', '{}'),
    ('tomada', '{"abiertaPor": "ana", "guardada": true}'), ('suelta', '{"guardada": false, "abiertaPor": "ana"}');
    insert into turnos (id, datos) values ('t1', '{}'); insert into cuentas (id, datos) values ('c1', '{}')`);
  const antes = await p.sql(`select id, actualizado::text from mesas where id in ('libre', 'sin') order by id`);
  const corte = { id: 'corte-1', turnoId: 't1', ventaTotal: 10 };
  const cierre = await p.cliente.rpc('cerrar_turno', { corte });
  assert.equal(cierre.error, null);
  assert.deepEqual(await p.sql(`select id, datos ->> 'abiertaPor' as por from mesas where id <> 'A' and id <> 'ab' order by id`),
    [{ id: 'libre', por: null }, { id: 'sin', por: null }, { id: 'tomada', por: null }]);
  assert.deepEqual(await p.sql(`select id, actualizado::text from mesas where id in ('libre', 'sin') order by id`), antes);
  assert.deepEqual(await p.sql('select (select count(*) from turnos) as t, (select count(*) from cuentas) as c, (select count(*) from cortes) as k'),
    [{ t: '0', c: '0', k: '1' }]);
  const otra = await p.cliente.rpc('cerrar_turno', { corte });
  assert.equal(otra.status, 409);
  assert.match(otra.error?.message ?? '', /duplicate key value violates unique constraint/);
  const sinFuncion = await p.cliente.rpc('cerrar_turno', { cut: corte });
  assert.equal(sinFuncion.status, 404);
  assert.equal(sinFuncion.error?.code, 'PGRST202');
  const anonimo = createClient(p.e.urls.nube, p.e.nube.llave, { auth: { persistSession: false }, realtime: { transport: /** @type {any} */ (class {}) } });
  assert.equal((await anonimo.rpc('cerrar_turno', { corte: { id: 'corte-2' } })).error?.code, '42501');
  await p.fin();
});

test('the hub is held to its own form: Bearer, exact Prefer texts, no body on DELETE', async () => {
  const p = await proyecto();
  const entrada = await fetch(`${p.e.urls.nube}/auth/v1/token?grant_type=password`, {
    method: 'POST', headers: { apikey: p.e.nube.llave, 'content-type': 'application/json' },
    body: JSON.stringify({ email: p.e.nube.correo, password: p.e.nube.clave }),
  });
  const token = (await entrada.json()).access_token;
  const pedir = (/** @type {string} */ ruta, /** @type {RequestInit & { headers?: Record<string, string> }} */ o) =>
    fetch(`${p.e.urls.nube}/rest/v1/${ruta}`, { ...o, headers: { apikey: p.e.nube.llave, authorization: `Bearer ${token}`, ...o.headers } });
  const bien = await pedir('mesas', { method: 'POST', headers: { prefer: 'resolution=merge-duplicates,return=minimal' }, body: '[{"datos":{},"id":"m"}]' });
  assert.equal(bien.status, 201);
  assert.equal(await bien.text(), '');
  const casos = [
    ['mesas', { method: 'POST', headers: { prefer: 'resolution=merge-duplicates' }, body: '[]' }, /Prefer de POST/],
    ['mesas?id=in.(%22m%22)', { method: 'DELETE', headers: { prefer: 'return=minimal' }, body: 'x' }, /DELETE con cuerpo/],
    ['mesas?id=in.(%22m%22)', { method: 'DELETE', headers: {} }, /Prefer de DELETE/],
    ['mesas', { method: 'POST', headers: { prefer: 'resolution=merge-duplicates,return=minimal', authorization: '' }, body: '[]' }, /sin Bearer/],
  ];
  for (const [ruta, o, motivo] of casos) {
    const r = await pedir(/** @type {string} */ (ruta), /** @type {any} */ (o));
    assert.equal(r.status, 400, String(ruta));
    assert.match((await r.json()).message, /** @type {RegExp} */ (motivo));
  }
  const baja = await pedir('mesas?id=in.(%22m%22)', { method: 'DELETE', headers: { prefer: 'return=minimal' } });
  assert.equal(baja.status, 204);
  await p.fin();
});

test('reads through a JSON path: ->> compares the text, -> the JSON; a quote in a key stays inside it', async () => {
  const p = await proyecto();
  await p.sql(`insert into bitacora (id, datos) values
    ('b1', '{"hora": "2024-05-06T10:00:00Z", "tipo": "turno", "n": {"x": 1}}'),
    ('b2', '{"hora": "2024-05-06T12:00:00Z", "tipo": "venta", "n": {"x": 2}}'),
    ('b3', '{"hora": "2024-05-07T09:00:00Z", "tipo": "turno", "o''k": 1}')`);
  await p.cliente.auth.signInWithPassword({ email: p.e.nube.correo, password: p.e.nube.clave });
  const ids = async (/** @type {any} */ q) => {
    const r = await q;
    assert.equal(r.error, null, JSON.stringify(r.error));
    return r.data.map((/** @type {any} */ f) => f.id);
  };
  const b = () => p.cliente.from('bitacora').select('id');
  assert.deepEqual(await ids(b().gte('datos->>hora', '2024-05-06T11:00:00Z').lte('datos->>hora', '2024-05-07T00:00:00Z')), ['b2']);
  assert.deepEqual(await ids(b().eq('datos->>tipo', 'turno').order('datos->>hora', { ascending: false })), ['b3', 'b1']);
  assert.deepEqual(await ids(b().eq('datos->n->>x', '2')), ['b2']);
  assert.deepEqual(await ids(b().eq("datos->>o'k", '1')), ['b3']);
  const roto = await b().eq('datos->>', 'x');
  assert.equal(roto.status, 400);
  await p.fin();
});
