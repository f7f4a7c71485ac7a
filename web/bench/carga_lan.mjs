// @ts-check
// The page's load on a LAN-style origin: headless Chromium opens http://192.168.1.20:8765/ through a
// loopback proxy to the hub, so the origin is not a secure one (no service worker, only the HTTP cache,
// as a tablet on the restaurant's network). Bytes on the wire (heads included, the websocket's tunnel
// too) for the first load and for a second one in the same browser (goal: ≤ 5 % of the first), and the
// entry chunk's JavaScript as served (goal: ≤ 350 KB, with Administración out of the first load).
import { createServer, request } from 'node:http';
import { connect } from 'node:net';
import { chromium } from '@playwright/test';
import { construirPagina } from './soporte/construir.mjs';
import { iniciarHub } from './soporte/hub.mjs';

const ORIGEN = 'http://192.168.1.20:8765';
const META_ENTRADA_KB = 350;
const META_SEGUNDA = 0.05;
const kb = (b) => `${(b / 1024).toFixed(1)} KB`;

/** A forwarding proxy to the hub that counts every byte it sends back to the browser. */
async function proxy(destino) {
  const { hostname, port } = new URL(destino);
  let bytes = 0;
  /** @type {string[]} */
  const rutas = [];
  const contar = (socket) => {
    const escribir = socket.write.bind(socket);
    socket.write = (trozo, ...resto) => {
      bytes += typeof trozo === 'string' ? Buffer.byteLength(trozo) : trozo.length;
      return escribir(trozo, ...resto);
    };
  };
  const servidor = createServer((req, res) => {
    // The browser names the whole address; the hub is asked for its path.
    const { pathname, search } = new URL(req.url ?? '/', ORIGEN);
    rutas.push(pathname);
    const ida = request(
      { hostname, port, path: pathname + search, method: req.method, headers: req.headers },
      (vuelta) => {
        res.writeHead(vuelta.statusCode ?? 502, vuelta.rawHeaders);
        vuelta.pipe(res);
      },
    );
    ida.on('error', () => res.destroy());
    req.pipe(ida);
  });
  servidor.on('connection', contar);
  // The websocket goes through a tunnel.
  servidor.on('connect', (req, cliente, cabeza) => {
    const hub = connect(Number(port), hostname, () => {
      cliente.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      if (cabeza.length) hub.write(cabeza);
      hub.pipe(cliente);
      cliente.pipe(hub);
    });
    hub.on('error', () => cliente.destroy());
    cliente.on('error', () => hub.destroy());
  });
  await new Promise((ok) => servidor.listen(0, '127.0.0.1', () => ok(undefined)));
  const d = servidor.address();
  return {
    url: `http://127.0.0.1:${typeof d === 'object' && d ? d.port : 0}`,
    tomar: () => {
      const r = { bytes, rutas: [...rutas] };
      bytes = 0;
      rutas.length = 0;
      return r;
    },
    cerrar: () => new Promise((ok) => servidor.close(() => ok(undefined))),
  };
}

const { salida, borrar } = await construirPagina();
const hub = await iniciarHub(salida);
const p = await proxy(hub.url);
const navegador = await chromium.launch({
  executablePath: process.env.VELANTRO_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', `--proxy-server=${p.url}`, '--proxy-bypass-list=<-loopback>'],
});
try {
  const contexto = await navegador.newContext();
  const pagina = await contexto.newPage();
  /** The first screen drawn, then the network quiet (the screens fetched after it included). */
  const cargar = async () => {
    await pagina.goto(`${ORIGEN}/`);
    await pagina.getByRole('heading', { name: 'Mi Restaurante' }).waitFor({ timeout: 30_000 });
    await pagina.waitForLoadState('networkidle');
    await pagina.waitForTimeout(1_000);
    return p.tomar();
  };
  const seguro = await pagina.evaluate(() => window.isSecureContext);
  const primera = await cargar();
  const html = await (await fetch(`${hub.url}/`)).text();
  const entrada = /<script\b[^>]*type="module"[^>]*src="([^"]+)"/.exec(html)?.[1] ?? '';
  const js = await fetch(`${hub.url}${entrada}`);
  const bytesEntrada = (await js.arrayBuffer()).byteLength;
  const codificada = js.headers.get('content-encoding') ?? 'ninguna';
  const admin = primera.rutas.filter((r) => /PantallaAdmin/.test(r));
  const segunda = await cargar();
  const razon = segunda.bytes / primera.bytes;
  console.log(`carga en un origen de la red local (${ORIGEN}, contexto seguro: ${seguro ? 'sí' : 'no'})`);
  console.log(
    `  primera carga ${kb(primera.bytes)} en ${primera.rutas.length} peticiones; segunda ${kb(segunda.bytes)} en ${segunda.rutas.length} (razón ${(razon * 100).toFixed(1)} %, meta ≤ ${META_SEGUNDA * 100} %): ${razon <= META_SEGUNDA ? 'cumple' : 'NO CUMPLE'}`,
  );
  console.log(
    `  trozo de entrada ${entrada}: ${kb(bytesEntrada)} como se sirve (codificación ${codificada}; meta ≤ ${META_ENTRADA_KB} KB): ${bytesEntrada <= META_ENTRADA_KB * 1024 ? 'cumple' : 'NO CUMPLE'}; ` +
      `Administración en la primera carga: ${admin.length ? `sí (${admin.join(', ')}) NO CUMPLE` : 'no'}`,
  );
} finally {
  await navegador.close();
  await p.cerrar();
  await hub.cerrar();
  borrar();
}
