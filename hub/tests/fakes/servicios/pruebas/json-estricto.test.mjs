// @ts-check
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ErrorJson, Numero, leer, simple } from '../json-estricto.mjs';

test('keeps member order and number text', () => {
  const v = leer('{"to":[1.50],"attachments":{},"from":"a"}');
  assert.ok(v instanceof Map);
  assert.deepEqual([...v.keys()], ['to', 'attachments', 'from']);
  const to = v.get('to');
  assert.ok(Array.isArray(to) && to[0] instanceof Numero);
  assert.equal(to[0].texto, '1.50');
  assert.deepEqual(simple(v), { to: [1.5], attachments: {}, from: 'a' });
});

test('refuses what a strict reader must', () => {
  for (const texto of ['{"a":1,"a":2}', '{"a":1} x', '', '[1,]', '{"a":01}', '"\u0001"', '{a:1}', '"\\x"', 'tru']) {
    assert.throws(() => leer(texto), ErrorJson, texto);
  }
});

test('escapes and nesting', () => {
  assert.deepEqual(simple(leer(' {"k":"\\u00f1\\n","l":[true,false,null,{"0":-1e3}]} ')), {
    k: 'ñ\n',
    l: [true, false, null, { 0: -1000 }],
  });
});
