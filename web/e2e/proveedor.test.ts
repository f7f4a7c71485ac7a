// The vendor technician on the main register against a real hub: refused without a vendor password,
// then with one written into the installation's settings: a temporary owner code that opens
// Administración, and a backup file restored with RESTAURAR that only adds what was missing.
import type { Page } from '@playwright/test';
import { pbkdf2Sync, randomBytes } from 'node:crypto';
import { type Caja } from './soporte/caja';
import { abrir, avisado, comoDueno, enviado, expect, foto, teclear, test } from './soporte/pruebas';
import { producto } from './soporte/servicio';

const CLAVE_PROVEEDOR = 'clave-del-proveedor-e2e';

/** The stored form the hub reads for a vendor password: "pbkdf2$<count>$<salt hex>$<hash hex>". */
function guardada(clave: string): string {
  const sal = randomBytes(16);
  return `pbkdf2$60000$${sal.toString('hex')}$${pbkdf2Sync(clave, sal, 60_000, 32, 'sha256').toString('hex')}`;
}

async function accesoDelProveedor(pagina: Page): Promise<void> {
  await pagina.evaluate(() => {
    location.hash = '#servicio';
  });
  await pagina
    .getByRole('dialog', { name: '🔑 Puerta de servicio' })
    .getByRole('button', { name: '🛡️ Acceso del proveedor' })
    .click();
  await expect(pagina.getByRole('heading', { name: '🛡️ Velantro · Acceso del proveedor' })).toBeVisible();
}

async function entrarComoProveedor(caja: Caja, pagina: Page): Promise<void> {
  await accesoDelProveedor(pagina);
  const id = String((await caja.pedir('GET', '/api/info')).json.idInstalacion);
  await expect(pagina.getByText(id, { exact: true })).toBeVisible();
  await pagina.getByLabel('Contraseña del proveedor (de esta instalación)').fill(CLAVE_PROVEEDOR);
  await pagina.getByRole('button', { name: 'Entrar', exact: true }).click();
  await expect(pagina.getByRole('heading', { name: '🛡️ Súper Admin · Velantro' })).toBeVisible();
}

test('sin contraseña del proveedor, la caja pide un boleto de servicio', async ({ caja, context }) => {
  const pagina = await abrir(context, caja.url);
  await accesoDelProveedor(pagina);
  await pagina.getByLabel('Contraseña del proveedor (de esta instalación)').fill('cualquier-cosa-1');
  await pagina.getByRole('button', { name: 'Entrar', exact: true }).click();
  await expect(pagina.getByRole('alert')).toHaveText(
    'Esta caja todavía no tiene contraseña del proveedor: entra con un boleto de servicio',
  );
  await foto(pagina, 'proveedor-entrar');
});

test.describe('el proveedor entra', () => {
  // A new installation's settings file with the vendor password's stored form (the hub reads a settings
  // file with every member; it makes its own identifier).
  const config = {
    nombre: 'Mi Restaurante',
    puerto: 8765,
    clave_hash: '',
    tokens: [],
    aparatos: [],
    nube: null,
    carpeta_respaldo: null,
    bajada: {},
    bajada_id: {},
    ultimo_borrado_bajado: 0,
    asistente_hecho: false,
    ip_preferida: null,
    panel: { activo: false, codigo_hash: '', secreto: '', url: '' },
    actualizar_solo: true,
    super_hash: guardada(CLAVE_PROVEEDOR),
    correo: null,
    banxico_token: null,
    whatsapp_token: null,
    whatsapp_mes: ['', 0],
  };
  test.use({ archivosCaja: { 'caja.json': JSON.stringify(config) } });

  test('el código temporal abre Administración al dueño', async ({ caja, context }) => {
    const pagina = await abrir(context, caja.url);
    await entrarComoProveedor(caja, pagina);
    await pagina.getByRole('button', { name: 'Generar código temporal' }).click();
    await pagina
      .getByRole('dialog', { name: '¿Generar código temporal del dueño?' })
      .getByRole('button', { name: 'Sí, generar' })
      .click();
    const caja6 = pagina.getByRole('status').filter({ hasText: 'Código temporal del dueño' });
    await expect(caja6).toBeVisible();
    const codigo = (await caja6.getByText(/^\s*\d+\s*$/).textContent())!.trim();
    expect(codigo).toMatch(/^\d{6}$/);
    await foto(pagina, 'proveedor-soporte');

    // Back home, the address still ends in #servicio: the door is open again and leads to Administración.
    await pagina.getByRole('button', { name: 'Regresar' }).click();
    await pagina
      .getByRole('dialog', { name: '🔑 Puerta de servicio' })
      .getByRole('button', { name: '🔐 Entrar a Administración' })
      .click();
    await teclear(pagina, codigo);
    await expect(pagina.getByRole('button', { name: 'Turno y Caja' })).toBeVisible();
  });

  test('un respaldo con un producto de más y uno cambiado: RESTAURAR añade el que falta y deja el otro como estaba', async ({
    caja,
    context,
  }) => {
    await comoDueno(caja, [{ tabla: 'productos', tipo: 'upsert', filas: [producto('p-taco', 'Taco', 30, null)] }]);
    const registro = await caja.registro();
    const productos = registro.productos as Record<string, unknown>[];
    const respaldo = {
      formato: 'velantro-respaldo',
      version: 1,
      negocio: 'Mi Restaurante',
      fecha: new Date().toISOString(),
      resumen: { productos: 2 },
      registro: {
        ...registro,
        productos: [
          ...productos.map((p) => (p.id === 'p-taco' ? { ...p, nombre: 'Taco cambiado', precio: 99 } : p)),
          producto('p-sope', 'Sope', 40, null).datos,
        ],
      },
    };

    const pagina = await abrir(context, caja.url);
    await entrarComoProveedor(caja, pagina);
    await pagina.getByLabel('Archivo de respaldo').setInputFiles({
      name: 'respaldo.json',
      mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify(respaldo, null, 1)),
    });
    const dialogo = pagina.getByRole('dialog', { name: '¿Restaurar este respaldo?' });
    await expect(dialogo).toBeVisible();
    const si = dialogo.getByRole('button', { name: 'Sí, restaurar' });
    await expect(si).toBeDisabled();
    await dialogo.getByPlaceholder('RESTAURAR').fill('restaurar');
    await expect(dialogo.getByPlaceholder('RESTAURAR')).toHaveValue('RESTAURAR');
    await foto(pagina, 'restaurar');
    await si.click();
    await avisado(pagina, '✅ Información restaurada');
    await expect(dialogo).toBeHidden();
    const despues = (await caja.registro()).productos as Record<string, unknown>[];
    expect(despues.find((p) => p.id === 'p-sope')).toMatchObject({ nombre: 'Sope', precio: 40 });
    expect(despues.find((p) => p.id === 'p-taco')).toMatchObject({ nombre: 'Taco', precio: 30 });
    // The page shows the hub's register again.
    await expect
      .poll(() =>
        pagina.evaluate(() =>
          window.__velantro
            .registro()!
            .productos.map((p) => p.id)
            .sort(),
        ),
      )
      .toEqual(['p-sope', 'p-taco']);
    await enviado(pagina);
  });
});
