// The main register's machine room mounted alone for the benchmark, its hub answered in the page (every
// request counted), or an empty screen in its place as the reference.
import '../../src/marco/estilos.css';
import { createRoot } from 'react-dom/client';
import { PantallaCaja } from '../../src/maquina/PantallaCaja';
import type { Registro } from '../../src/registro/tipos';
import { useRegistro } from '../../src/sincro/registro';

const RESPUESTAS: Record<string, unknown> = {
  '/api/config': {
    nombre: 'Caja',
    asistenteHecho: true,
    claveLista: true,
    qr: 'http://192.168.1.20:8765/?invita=abc',
    lan: {
      enlace: '192.168.1.20',
      puerto: 8765,
      opciones: [{ ip: '192.168.1.20', adaptador: 'wlan0', tipo: 'ipv4' }],
      preferida: null,
      problema: null,
    },
    aparatos: 3,
    nube: null,
    carpetaRespaldo: null,
    carpetaDatos: '/datos',
    correo: { remitente: '', tieneLlave: true },
    tieneBanxico: false,
    tieneWhatsapp: false,
  },
  '/api/info': {
    version: '3.0.1',
    idInstalacion: 'VL-BENCH',
    lan: { enlace: '192.168.1.20', puerto: 8765 },
    nube: { configurada: false },
  },
  '/api/aparatos': {
    aparatos: Array.from({ length: 3 }, (_, i) => ({
      id: `a${i}`,
      nombre: `Tableta ${i + 1}`,
      aprobado: true,
      ip: `192.168.1.${30 + i}`,
      visto: Date.now(),
    })),
  },
  '/api/panel': {
    activo: true,
    tieneCodigo: true,
    enlace: 'https://panel.example/p/VL-BENCH',
    ultimoEnvio: Date.now(),
    mirando: false,
    error: null,
  },
  '/api/actualizacion': {
    estado: 'al-dia',
    version: '3.0.1',
    ultimaRevision: Date.now(),
    actualizarSolo: true,
    turnoAbierto: false,
  },
};

const pedidas: Record<string, number> = {};
window.fetch = (entrada: RequestInfo | URL) => {
  const ruta = new URL(entrada instanceof Request ? entrada.url : entrada, location.href).pathname;
  pedidas[ruta] = (pedidas[ruta] ?? 0) + 1;
  return Promise.resolve(
    new Response(JSON.stringify(RESPUESTAS[ruta] ?? {}), { status: ruta in RESPUESTAS ? 200 : 404 }),
  );
};

const registro = {
  rev: 1,
  ajustes: { id: 'unico', negocio: { nombreComercial: 'La Fonda' } },
  empleados: [],
  estaciones: [],
  categorias: [],
  productos: [],
  insumos: [],
  promos: [],
  secciones: [],
  mesas: [],
  turno: null,
  cuentas: [],
  lineas: [],
  pedidos: [],
  eventos: [],
  gastos: [],
  checadas: [],
  jornadas: [],
  cortes: [],
} as Registro;
useRegistro.setState({ r: registro, listo: true, modo: 'caja' });

const raiz = createRoot(document.getElementById('root')!);

(window as unknown as { bench: unknown }).bench = {
  /** The machine room, or an empty screen. */
  montar(que: 'sala' | 'vacia') {
    raiz.render(que === 'sala' ? <PantallaCaja /> : <main />);
  },
  pedidas: () => ({ ...pedidas }),
  reiniciar() {
    for (const k of Object.keys(pedidas)) delete pedidas[k];
  },
};
