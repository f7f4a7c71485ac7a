// @ts-check
// The vendor-service fake's own checks: what it accepts and what it refuses, with a key pair
// made here, so the hub's tests can trust its verdicts.
import assert from 'node:assert/strict';
import { generateKeyPairSync, sign } from 'node:crypto';
import { test } from 'node:test';
import { leer } from '../json-estricto.mjs';
import { PREFIJO_FIRMA_BUZON, atenderProveedor, canonico, codigoHash, estadoProveedor, textoFloat } from '../proveedor.mjs';

const { privateKey, publicKey } = generateKeyPairSync('ed25519');
const llave = Buffer.from(/** @type {string} */ (publicKey.export({ format: 'jwk' }).x), 'base64url').toString('hex');
const firmar = (/** @type {string} */ t) => sign(null, Buffer.from(t, 'utf8'), privateKey).toString('base64');

/** @param {string} ruta @param {string} cuerpo @param {[string, string][]} [cabeceras] */
const peticion = (ruta, cuerpo, cabeceras = [['Content-Type', 'application/json']]) =>
  ({ metodo: 'POST', destino: ruta, ruta, cabeceras, cuerpo: Buffer.from(cuerpo, 'utf8') });

/** @param {string} id @param {number} ts @param {string[]} ids */
const buzon = (id, ts, ids) =>
  JSON.stringify({ firma: firmar(`${PREFIJO_FIRMA_BUZON}${id}:${ts}:${ids.join(',')}`), id, ids, llave, ts });

test('whole floats keep ".0", the exponent form starts at 1e16 and below 1e-5', () => {
  for (const [x, t] of /** @type {[number, string][]} */ ([[120, '120.0'], [0, '0.0'], [82.3, '82.3'], [1e16, '1e16'], [1.5e-7, '1.5e-7'], [0.00001, '0.00001'], [-3, '-3.0']]))
    assert.equal(textoFloat(x), t);
  assert.equal(canonico(leer('{"b":1,"a":[1.50,"ñ\\u0001"]}')), '{"a":[1.5,"ñ\\u0001"],"b":1}');
});

test('a signed poll passes once; a replay, a foreign key, an old ts or a user agent do not', () => {
  const e = estadoProveedor();
  e.llave = llave;
  const ts = Date.now();
  const bien = buzon('VL-1', ts, []);
  assert.equal(atenderProveedor(peticion('/api/buzon', bien), e).estado, 200);
  assert.equal(atenderProveedor(peticion('/api/buzon', bien), e).estado, 401);
  assert.equal(atenderProveedor(peticion('/api/buzon', buzon('VL-1', ts - 301_000, [])), e).estado, 401);
  const ajeno = JSON.parse(buzon('VL-1', ts + 1, []));
  ajeno.firma = firmar(`${PREFIJO_FIRMA_BUZON}VL-1:${ts + 2}:`);
  assert.equal(atenderProveedor(peticion('/api/buzon', JSON.stringify(ajeno)), e).estado, 401);
  const conAgente = peticion('/api/buzon', buzon('VL-1', ts + 3, []), [['Content-Type', 'application/json'], ['User-Agent', 'x']]);
  assert.equal(atenderProveedor(conAgente, e).estado, 400);
  assert.deepEqual(e.rechazos.map((r) => r.motivo), ['repetida', 'ts fuera de la ventana', 'firma', 'user-agent']);
});

test('a click queues an entry until it is acknowledged', () => {
  const e = estadoProveedor();
  const c = atenderProveedor({ metodo: 'GET', destino: '/r/VL-1/res1/k', ruta: '/r/VL-1/res1/k', cabeceras: [], cuerpo: Buffer.alloc(0) }, e);
  const entrada = JSON.parse(/** @type {string} */ (c.cuerpo));
  assert.equal(entrada.claveHash, '8254c329a92850f6d539dd376f4816ee2764517da5e0235514af433164480d7a');
  const ts = Date.now();
  assert.deepEqual(JSON.parse(/** @type {string} */ (atenderProveedor(peticion('/api/buzon', buzon('VL-1', ts, [])), e).cuerpo)).pendientes, [entrada]);
  assert.equal(atenderProveedor(peticion('/api/buzon/ack', buzon('VL-1', ts, [entrada.id])), e).estado, 200);
  assert.deepEqual(e.colas.get('VL-1'), []);
});

test('a push must be canonical, signed over its exact bytes and carry the owner key hash', () => {
  const e = estadoProveedor();
  e.llave = llave;
  e.clave = 'clave-del-dueño';
  const id = 'vl-abc ';
  const cuerpo = `{"codigoHash":"${codigoHash('clave-del-dueño', 'VL-ABC')}","generado":1,"id":"${id}","resumen":{"a":120.0}}`;
  const envio = (/** @type {string} */ c, firma = firmar(c)) => peticion('/api/push', JSON.stringify({ cuerpo: c, firma, llave }),
    [['Content-Type', 'application/json'], ['User-Agent', 'velantro-caja']]);
  assert.equal(atenderProveedor(envio(cuerpo), e).estado, 200);
  assert.equal(atenderProveedor(envio(cuerpo.replace('120.0', '120.00')), e).estado, 400);
  assert.equal(atenderProveedor(envio(cuerpo.replace('{"a":120.0}', '{"ventas":{"cobrado":120}}')), e).estado, 400);
  assert.equal(atenderProveedor(envio(cuerpo.replace('{"a":120.0}', '{"ventas":{"cuentasPagadas":1.0}}')), e).estado, 400);
  assert.equal(atenderProveedor(envio(cuerpo.replace('"generado":1', '"generado":2'), firmar(cuerpo)), e).estado, 401);
  assert.equal(atenderProveedor(envio(cuerpo.replace(/"codigoHash":"[0-9a-f]+"/, `"codigoHash":"${'0'.repeat(64)}"`)), e).estado, 403);
  assert.deepEqual(e.envios.map((x) => x.resumen), [{ a: 120 }]);
});
