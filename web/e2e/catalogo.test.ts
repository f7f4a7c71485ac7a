// The owner sets up the menu on the real hub: a category, a product with its station, price and extras,
// a new station and a promotion reach the hub and come back after a reload; a negative extra is refused
// by the hub and said; deleting a station takes its printer from the settings. With VELANTRO_CAPTURAS set,
// each tab and editor is photographed there.
import { abrir, avisado, enviado, expect, foto, test } from './soporte/pruebas';
import { aAdministracion } from './soporte/servicio';
import { conCarga } from './soporte/carga';

test('catálogo, estaciones y promociones llegan a la caja, vuelven al recargar, y la caja rechaza un extra negativo', async ({
  caja,
  browser,
}) => {
  test.setTimeout(conCarga(120_000));
  await caja.ajustar({
    impresoras: [
      {
        id: 'imp-barra',
        nombre: 'Barra',
        ip: '127.0.0.1',
        puerto: 9,
        ancho: '80',
        marca: 'generica',
        estacionId: 'est-barra',
        activa: true,
        respaldoKds: false,
      },
    ],
  });
  const contexto = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const p = await abrir(contexto, caja.url);
  await aAdministracion(p, '📖 Catálogo');

  // A category, then a single product in it that goes to the kitchen.
  await p.getByRole('button', { name: '🗂️ Categorías' }).click();
  await p.getByPlaceholder('Nombre nuevo…').fill('Tacos');
  await p.keyboard.press('Enter');
  await avisado(p, 'Categoría creada');
  await foto(p, 'catalogo-categorias');
  await p.getByRole('dialog', { name: 'Categorías y subcategorías' }).getByRole('button', { name: 'Cerrar' }).click();
  await p.getByRole('button', { name: '＋ Producto' }).click();
  const editor = p.getByRole('dialog', { name: 'Nuevo producto' });
  await editor.getByPlaceholder('Ej. Cerveza Victoria 355 ml').fill('Tacos al pastor');
  await editor.getByLabel('Precio', { exact: true }).fill('25');
  await editor.getByLabel('Categoría').selectOption({ label: 'Tacos' });
  await editor.getByRole('button', { name: '🍳 Cocina' }).click();
  await editor.getByPlaceholder('Ej. mayonesa').fill('cebolla');
  await editor.getByPlaceholder('Ej. mayonesa').press('Enter');
  await editor.getByPlaceholder('Ej. Vaso michelado').fill('Queso');
  await editor.getByLabel('Precio del extra').fill('10');
  await editor.getByRole('button', { name: 'Agregar extra' }).click();
  await foto(p, 'catalogo-editor');
  await editor.getByRole('button', { name: 'Guardar producto' }).click();
  await avisado(p, 'Producto guardado');
  await enviado(p);
  let hub = await caja.registro();
  const tacos = (hub.productos as Record<string, unknown>[]).find((x) => x.nombre === 'Tacos al pastor')!;
  expect(tacos).toMatchObject({
    clave: 'TACO',
    precio: 25,
    estacionId: 'est-cocina',
    ingredientes: ['cebolla'],
    extras: [{ nombre: 'Queso', precio: 10 }],
    tipo: 'unico',
    activo: true,
  });
  expect((hub.insumos as { id: string }[]).map((i) => i.id)).toContain(tacos.id);

  // A negative extra is the hub's to refuse: said, and the product as the hub keeps it.
  await p.getByRole('article', { name: 'Tacos al pastor' }).getByRole('button', { name: '✏️ Editar' }).click();
  const edicion = p.getByRole('dialog', { name: 'Editar producto' });
  await edicion.getByPlaceholder('Ej. Vaso michelado').fill('Descuento');
  await edicion.getByLabel('Precio del extra').fill('-5');
  await edicion.getByRole('button', { name: 'Agregar extra' }).click();
  await edicion.getByRole('button', { name: 'Guardar producto' }).click();
  await expect(p.getByText(/Los precios no pueden ser negativos/).first()).toBeVisible({ timeout: conCarga(15_000) });
  await enviado(p);
  hub = await caja.registro();
  expect((hub.productos as Record<string, unknown>[]).find((x) => x.id === tacos.id)!.extras).toEqual([
    { nombre: 'Queso', precio: 10 },
  ]);
  await foto(p, 'catalogo');

  // A station of its own; the bar goes, with its printer.
  await p.getByRole('button', { name: '🍳 Estaciones' }).click();
  await p.getByRole('button', { name: '＋ Estación' }).click();
  const est = p.getByRole('dialog', { name: 'Nueva estación' });
  await est.getByPlaceholder('Ej. Postres').fill('Postres');
  await est.getByRole('button', { name: '🍰' }).click();
  await est.getByRole('button', { name: '🖨️ Impresora OFF' }).click();
  await foto(p, 'estaciones-editor');
  await est.getByRole('button', { name: 'Guardar estación' }).click();
  await p.getByRole('article', { name: 'Barra' }).getByRole('button', { name: 'Eliminar' }).click();
  await p.getByRole('button', { name: 'Sí, eliminar' }).click();
  await enviado(p);
  await foto(p, 'estaciones');
  hub = await caja.registro();
  expect(
    (hub.estaciones as Record<string, unknown>[]).map((e) => [e.nombre, e.icono, e.kdsActiva, e.impresoraActiva]),
  ).toEqual([
    ['Cocina', '🍳', true, false],
    ['Postres', '🍰', true, true],
  ]);
  expect((hub.ajustes as { impresoras: unknown[] }).impresoras).toEqual([]);

  // A Wednesday promotion of two orders of tacos.
  await p.getByRole('button', { name: '🏷️ Promociones' }).click();
  await p.getByRole('button', { name: '＋ Promoción' }).click();
  const promo = p.getByRole('dialog', { name: 'Nueva promoción' });
  await promo.getByPlaceholder('2 caguamas por $150').fill('Miércoles de tacos');
  await promo.getByLabel('Precio de la promo').fill('40');
  await promo.getByRole('button', { name: /Tacos/ }).first().click();
  await promo.getByRole('button', { name: 'Tacos al pastor', exact: true }).click();
  await promo.getByRole('group', { name: 'Días' }).getByRole('button', { name: 'Mié' }).click();
  await foto(p, 'promos-editor');
  await promo.getByRole('button', { name: 'Guardar promoción' }).click();
  await avisado(p, 'Promoción guardada');
  await enviado(p);
  hub = await caja.registro();
  expect(hub.promos).toMatchObject([
    {
      nombre: 'Miércoles de tacos',
      precio: 40,
      dias: [3],
      activa: true,
      autopromo: true,
      requisitos: [{ cantidad: 2, productoIds: [tacos.id] }],
    },
  ]);

  // After a reload the tabs show what the hub keeps.
  await p.reload();
  await aAdministracion(p, '🏷️ Promociones');
  await expect(p.getByRole('article', { name: 'Miércoles de tacos' }).getByText('📅 Solo los miércoles')).toBeVisible();
  await foto(p, 'promos');
  await p.getByRole('button', { name: '📖 Catálogo' }).click();
  await expect(p.getByRole('article', { name: 'Tacos al pastor' }).getByText('TACO · Tacos · 🍳 Cocina')).toBeVisible();
  await contexto.close();
});
