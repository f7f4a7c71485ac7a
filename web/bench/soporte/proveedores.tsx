// Purchases, price history and production times over a busy register, mounted alone for the benchmark,
// and the supplier's CFDI reader beside the bare parser, with the hooks the benchmark drives from outside.
import '../../src/marco/estilos.css';
import type { ComponentType } from 'react';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { AdminTiempos } from '../../src/cocina/AdminTiempos';
import { ListaCompras } from '../../src/proveedores/AdminProveedores';
import { HistorialPrecios } from '../../src/proveedores/HistorialPrecios';
import { leerFacturaXml } from '../../src/proveedores/modelo';
import type { Documento, Registro } from '../../src/registro/tipos';
import { aplicarOps, type Operacion } from '../../src/sincro/ops';
import { useRegistro, useSesion } from '../../src/sincro/registro';
import { tarea } from './medir';
import { registroDeBanco } from './registro_base';

const DIA = 86_400_000;
let raiz: Root | null = null;
let n = 0;

/** 5,000 purchases of 4 lines over 200 items and 20 suppliers, and 30 daily cuts of 60 dishes each. */
function registro(): Registro {
  const ahora = Date.now();
  const insumos = Array.from({ length: 200 }, (_, i) => ({
    id: `ins-${i}`,
    nombre: `Insumo ${i}`,
    propio: true,
    modo: 'unidad',
    unidadNombre: 'pieza',
    existencia: 100,
    stockMinimo: null,
  }));
  const proveedores = Array.from({ length: 20 }, (_, i) => ({
    id: `prov-${i}`,
    nombre: `Proveedor ${i}`,
    activo: true,
  }));
  const compras = Array.from({ length: 5000 }, (_, i) => ({
    id: `comp-${i}`,
    fecha: new Date(ahora - (i % 365) * DIA).toISOString(),
    proveedorId: `prov-${i % 20}`,
    folio: `F-${i}`,
    renglones: Array.from({ length: 4 }, (_, k) => ({
      insumoId: `ins-${(i * 4 + k) % 200}`,
      cantidad: 2,
      unidad: 'caja',
      precioUnitario: 100 + (i % 37),
      importe: 2 * (100 + (i % 37)),
      factor: 12,
    })),
    total: 8 * (100 + (i % 37)),
    origen: i % 3 ? 'manual' : 'xml',
    ...(i % 50 === 0 ? { cancelada: { por: 'Ana', hora: '', motivo: 'x' } } : {}),
  }));
  const estaciones = ['Cocina', 'Barra', 'Postres'].map((nombre, i) => ({
    id: `est-${i}`,
    nombre,
    icono: '🍳',
    color: '',
    kdsActiva: true,
    impresoraActiva: false,
    activa: true,
  }));
  const cortes = Array.from({ length: 30 }, (_, d) => ({
    id: `corte-${d}`,
    fecha: new Date(ahora - d * DIA - 3_600_000).toISOString(),
    tiempos: Array.from({ length: 60 }, (_, k) => ({
      estacionId: `est-${k % 3}`,
      estacion: estaciones[k % 3]!.nombre,
      producto: `Platillo ${k}`,
      n: 3 + (k % 5),
      promedioMin: 5 + (k % 20),
      maxMin: 30,
      recuperados: k % 7 === 0 ? 1 : 0,
    })),
  }));
  return registroDeBanco({
    ajustes: {
      id: 'unico',
      negocio: { nombreComercial: 'La Fonda' },
      inventarioActivo: true,
      funciones: { proveedores: true, tiemposProduccion: true },
    },
    estaciones,
    insumos,
    cortes: cortes as unknown as Registro['cortes'],
    proveedores,
    compras,
    ordenesCompra: [],
    equivalencias: [],
  } as Partial<Registro> & Pick<Registro, 'ajustes'>);
}

/** One incoming "ops" event: a table renamed on another device, or a sale taking one item's stock. */
function unEvento(tipo: 'mesa' | 'venta'): Operacion[] {
  const r = useRegistro.getState().r!;
  if (tipo === 'mesa') {
    const m = r.mesas[n++ % 20]!;
    return [
      { tabla: 'mesas', tipo: 'upsert', filas: [{ id: m.id, datos: { ...m, nombre: `${m.nombre}·` } }] } as Operacion,
    ];
  }
  const i = r.insumos[n++ % 200]! as Documento;
  return [
    {
      tabla: 'insumos',
      tipo: 'upsert',
      filas: [{ id: i.id, datos: { ...i, existencia: (i.existencia as number) - 1 } }],
    } as Operacion,
  ];
}

/** A CFDI of `conceptos` concepts, prefixed as the SAT writes it. */
function cfdi(conceptos: number): string {
  const c = Array.from(
    { length: conceptos },
    (_, i) =>
      `<cfdi:Concepto ClaveProdServ="50192100" NoIdentificacion="ART-${i}" Cantidad="${1 + (i % 9)}" ClaveUnidad="H87" Unidad="Pieza" Descripcion="Artículo número ${i} de la lista de precios del proveedor, presentación de 500 g" ValorUnitario="1,${String(100 + (i % 900)).padStart(3, '0')}.50" Importe="2,345.50" ObjetoImp="02"><cfdi:Impuestos><cfdi:Traslados><cfdi:Traslado Base="2345.50" Impuesto="002" TipoFactor="Tasa" TasaOCuota="0.160000" Importe="375.28"/></cfdi:Traslados></cfdi:Impuestos></cfdi:Concepto>`,
  ).join('\n');
  return `<?xml version="1.0" encoding="UTF-8"?>
<cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/4" xmlns:tfd="http://www.sat.gob.mx/TimbreFiscalDigital" Version="4.0" Serie="F" Folio="9" Fecha="2026-03-02T10:15:00" TipoDeComprobante="I" Total="4,691,000.00">
<cfdi:Emisor Rfc="DNO010101AB1" Nombre="Distribuidora del Norte" RegimenFiscal="601"/>
<cfdi:Conceptos>
${c}
</cfdi:Conceptos>
<cfdi:Complemento><tfd:TimbreFiscalDigital Version="1.1" UUID="5fb2822e-396d-4725-8521-cdc4bdd20ccf"/></cfdi:Complemento>
</cfdi:Comprobante>`;
}

const VISTAS: Record<string, ComponentType> = {
  compras: ListaCompras,
  historial: HistorialPrecios,
  tiempos: AdminTiempos,
};

const api = {
  async montar(vista: string, boton?: string) {
    useRegistro.setState({ r: registro(), listo: true, conectado: true, modo: 'demo' });
    useSesion.setState({
      empleado: { id: 'e-d', nombre: 'Dueño', esDueno: true },
      zonaActiva: 'admin',
      pantalla: { n: 'admin' },
    });
    raiz = createRoot(document.getElementById('root')!);
    const Vista = VISTAS[vista]!;
    raiz.render(<Vista />);
    await tarea();
    if (boton)
      ([...document.querySelectorAll('button')].find((b) => b.textContent === boton) as HTMLButtonElement).click();
    await tarea();
    return document.querySelectorAll('li, tr').length;
  },
  desmontar() {
    raiz?.unmount();
    raiz = null;
  },
  /** Milliseconds from the event to a laid-out page. */
  async evento(tipo: 'mesa' | 'venta'): Promise<number> {
    await tarea();
    const t0 = performance.now();
    const r = useRegistro.getState().r!;
    flushSync(() => useRegistro.setState({ r: { ...aplicarOps(r, unEvento(tipo)), rev: r.rev + 1 } }));
    void document.body.offsetHeight;
    return performance.now() - t0;
  },
  /** Medians of the reader and of the bare parser on the same text, and its size. */
  xml(conceptos: number, rondas: number): { lector: number; parser: number; bytes: number; leidos: number } {
    const texto = cfdi(conceptos);
    const lector: number[] = [];
    const parser: number[] = [];
    let leidos = 0;
    for (let i = 0; i < rondas; i++) {
      let t = performance.now();
      const l = leerFacturaXml(texto);
      lector.push(performance.now() - t);
      leidos = 'factura' in l ? l.factura.conceptos.length : -1;
      t = performance.now();
      new DOMParser().parseFromString(texto, 'application/xml');
      parser.push(performance.now() - t);
    }
    const mediana = (xs: number[]) => [...xs].sort((a, b) => a - b)[xs.length >> 1]!;
    return { lector: mediana(lector), parser: mediana(parser), bytes: new TextEncoder().encode(texto).length, leidos };
  },
};

(window as unknown as { bench: typeof api }).bench = api;
