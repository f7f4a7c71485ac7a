// @ts-check
// The harness as the hub's tests use it: spaces, the recorder, rules, the trap, the long poll
// and the faulty listeners.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { request } from 'node:http';
import { connect } from 'node:net';
import { test } from 'node:test';
import { arnesPorArchivo } from './arnes.mjs';

const arnes = arnesPorArchivo();

/**
 * @param {string} metodo @param {string} url @param {string} [cuerpo] @param {Record<string, string>} [cabeceras]
 * @returns {Promise<{ estado: number, cuerpo: string, cabeceras: import('node:http').IncomingHttpHeaders }>}
 */
function pedir(metodo, url, cuerpo = '', cabeceras = {}) {
  return new Promise((ok, mal) => {
    const r = request(url, { method: metodo, headers: { ...cabeceras, 'content-length': Buffer.byteLength(cuerpo) } }, (res) => {
      let t = '';
      res.on('data', (d) => (t += d));
      res.on('end', () => ok({ estado: res.statusCode ?? 0, cuerpo: t, cabeceras: res.headers }));
    });
    r.on('error', mal);
    r.end(cuerpo);
  });
}

const espacio = async () => JSON.parse((await pedir('POST', `${arnes.control}/_control/espacios`, '{}')).cuerpo);

test('mail: the exact member order and the bearer key are required', async () => {
  const e = await espacio();
  const bien = '{"attachments":[],"from":"a","html":"h","subject":"s","to":["x@y"]}';
  const ok = await pedir('POST', `${e.urls.correo}/emails`, bien, { authorization: 'Bearer k', 'content-type': 'application/json' });
  assert.equal(ok.estado, 200);
  assert.ok(JSON.parse(ok.cuerpo).id);
  const orden = await pedir('POST', `${e.urls.correo}/emails`, '{"from":"a","attachments":[],"html":"h","subject":"s","to":["x@y"]}',
    { authorization: 'Bearer k', 'content-type': 'application/json' });
  assert.equal(orden.estado, 422);
  const doble = await pedir('POST', `${e.urls.correo}/emails`, bien.replace('"from":"a"', '"from":"a","from":"b"'),
    { authorization: 'Bearer k', 'content-type': 'application/json' });
  assert.equal(doble.estado, 422);
  assert.equal((await pedir('POST', `${e.urls.correo}/emails`, bien, { 'content-type': 'application/json' })).estado, 401);
  const lista = JSON.parse((await pedir('GET', `${arnes.control}/_control/espacios/${e.id}/peticiones?servicio=correo`)).cuerpo);
  assert.deepEqual(lista.map((/** @type {any} */ p) => p.respuesta.estado), [200, 422, 422, 401]);
  assert.equal(lista[0].cuerpo, bien);
  assert.deepEqual(lista[0].cabeceras.find((/** @type {string[]} */ c) => c[0] === 'authorization'), ['authorization', 'Bearer k']);
});

test('rules: k-th call, times, redirect to the trap that counts', async () => {
  const e = await espacio();
  await pedir('POST', `${arnes.control}/_control/espacios/${e.id}/guion`, JSON.stringify({ servicio: 'banxico', llamada: 2, respuesta: { estado: 500 } }));
  await pedir('POST', `${arnes.control}/_control/espacios/${e.id}/guion`, JSON.stringify({ servicio: 'correo', veces: 1, respuesta: { redirigir: 307 } }));
  const sie = `${e.urls.banxico}/SieAPIRest/service/v1/series/SF43718/datos/oportuno`;
  const h = { 'bmx-token': 't', accept: 'application/json' };
  assert.deepEqual([(await pedir('GET', sie, '', h)).estado, (await pedir('GET', sie, '', h)).estado, (await pedir('GET', sie, '', h)).estado], [200, 500, 200]);
  const r = await pedir('POST', `${e.urls.correo}/emails`, 'x');
  assert.equal(r.estado, 307);
  assert.equal((await pedir('POST', `${e.urls.correo}/emails`, 'x')).estado, 401);
  const trampa = async () => JSON.parse((await pedir('GET', `${arnes.control}/_control/espacios/${e.id}/trampa`)).cuerpo).cuenta;
  assert.equal(await trampa(), 0);
  await pedir('GET', String(r.cabeceras.location));
  assert.equal(await trampa(), 1);
});

test('update service: what the space publishes, binary and byte-exact; a body without a length ends with the connection', async () => {
  const e = await espacio();
  assert.equal((await pedir('GET', `${e.urls.actualizacion}/actualizacion.json`)).estado, 404);
  const bytes = Buffer.from([0, 255, 128, 10, 13, 0x7f]);
  await pedir('POST', `${arnes.control}/_control/espacios/${e.id}/actualizacion`,
    JSON.stringify({ manifiesto: '{"version":"3.1.0"}', paquetes: { 'velantro-caja': bytes.toString('base64') } }));
  assert.equal((await pedir('GET', `${e.urls.actualizacion}/actualizacion.json`)).cuerpo, '{"version":"3.1.0"}');
  const binario = await new Promise((ok, mal) => {
    request(`${e.urls.actualizacion}/paquetes/velantro-caja`, (res) => {
      /** @type {Buffer[]} */
      const partes = [];
      res.on('data', (d) => partes.push(d));
      res.on('end', () => ok({ cuerpo: Buffer.concat(partes), largo: res.headers['content-length'] }));
    }).on('error', mal).end();
  });
  assert.deepEqual(binario, { cuerpo: bytes, largo: String(bytes.length) });
  assert.equal((await pedir('GET', `${e.urls.actualizacion}/paquetes/otro`)).estado, 404);
  // The real answer with a fault on top: the published bytes, no length, then the close.
  await pedir('POST', `${arnes.control}/_control/espacios/${e.id}/guion`, JSON.stringify({ servicio: 'actualizacion', veces: 1, respuesta: { real: true, sin_largo: true } }));
  const sinLargo = await pedir('GET', `${e.urls.actualizacion}/actualizacion.json`);
  assert.equal(sinLargo.cuerpo, '{"version":"3.1.0"}');
  assert.equal(sinLargo.cabeceras['content-length'], undefined);
  const servicios = JSON.parse((await pedir('GET', `${arnes.control}/_control/espacios/${e.id}/peticiones?servicio=actualizacion`)).cuerpo);
  assert.equal(servicios.length, 5);
});

test('the long poll answers as soon as the count is reached', async () => {
  const e = await espacio();
  const espera = pedir('GET', `${arnes.control}/_control/espacios/${e.id}/esperar?cuenta=1&hasta_ms=5000`);
  const t0 = Date.now();
  setTimeout(() => pedir('POST', `${e.urls.correo}/emails`, 'x'), 100);
  assert.deepEqual(JSON.parse((await espera).cuerpo), { cuenta: 1, listo: true });
  assert.ok(Date.now() - t0 < 3000);
  const vencida = await pedir('GET', `${arnes.control}/_control/espacios/${e.id}/esperar?cuenta=5&hasta_ms=200`);
  assert.deepEqual(JSON.parse(vencida.cuerpo), { cuenta: 1, listo: false });
});

test('faulty listeners: refused, never accepted', async () => {
  const e = await espacio();
  const oyente = async (/** @type {string} */ modo) =>
    new URL(JSON.parse((await pedir('POST', `${arnes.control}/_control/oyentes`, JSON.stringify({ modo, espacio: e.id }))).cuerpo).base);
  const rechaza = await oyente('rechaza');
  const s = connect(Number(rechaza.port), '127.0.0.1');
  const [err] = await once(s, 'error');
  assert.equal(err.code, 'ECONNREFUSED');
  const callado = await oyente('no-acepta');
  const c = connect(Number(callado.port), '127.0.0.1');
  c.on('error', () => {});
  const resultado = await Promise.race([once(c, 'connect').then(() => 'conectó'), new Promise((ok) => setTimeout(() => ok('espera'), 1000))]);
  c.destroy();
  assert.equal(resultado, 'espera');
});

test('stamping: token and JSON type checked on every method, both path forms recorded, the canary', async () => {
  const e = await espacio();
  const bien = { 'x-token': 'timbrado-token-secreto-3b7e', 'content-type': 'application/json' };
  const casos = [
    ['POST', 'timbrar', bien, 200],
    ['GET', 'pdf/F12', bien, 200],
    ['GET', 'api/v3/xml/F12', bien, 200],
    ['GET', 'estado', { 'x-token': 'otro', 'content-type': 'application/json' }, 401],
    ['GET', 'estado', { 'x-token': 'timbrado-token-secreto-3b7e' }, 415],
  ];
  for (const [metodo, ruta, cab, estado] of casos)
    assert.equal((await pedir(String(metodo), `${e.urls.timbrado}/${ruta}`, '', /** @type {Record<string, string>} */ (cab))).estado, estado, `${metodo} ${ruta}`);
  assert.deepEqual(JSON.parse((await pedir('GET', `${e.urls.timbrado}/pdf/F12`, '', bien)).cuerpo), { contenido: 'pdf-de-F12' });
  const grabadas = JSON.parse((await pedir('GET', `${arnes.control}/_control/espacios/${e.id}/peticiones?servicio=timbrado`)).cuerpo);
  assert.ok(grabadas.some((/** @type {{ destino: string }} */ g) => g.destino.endsWith('/timbrado/api/v3/xml/F12')));
  const canario = async () => JSON.parse((await pedir('GET', `${arnes.control}/_control/espacios/${e.id}/canario`)).cuerpo).cuenta;
  await pedir('GET', `${e.urls.timbrado}/../x`, '', bien);  // resolved to the space's /x
  assert.equal(await canario(), 1);
  await pedir('GET', `${e.urls.timbrado}/../x`);  // no token: not counted
  assert.equal(await canario(), 1);
});
