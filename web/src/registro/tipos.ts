// The register's documents as the page writes them. Documents come from other devices and old
// copies too, so the money rules read every member defensively (comun/numeros) whatever the type says.

export type Documento = { id: string } & Record<string, unknown>;

export type TipoAjuste = 'porcentaje' | 'monto';

export interface Turno extends Documento {
  abierto: boolean;
  cajaInicial: number;
  abiertoPor: string;
  horaApertura: string;
  horaCierre: string | null;
  ordenSiguiente: number;
  ordenRapidoSiguiente: number;
  descontarGastos: boolean;
}

export interface Pago {
  metodo: string;
  monto: number;
  moneda?: 'USD';
  montoMoneda?: number;
  tipoCambio?: number;
  cambio?: number;
}

export interface DescuentoCuenta {
  id: string;
  tipo: TipoAjuste;
  valor: number;
  por: string;
  hora: string;
}

export interface CargoCuenta {
  nombre: string;
  tipo: TipoAjuste;
  valor: number;
}

export interface Tramo {
  inicio: string;
  fin: string | null;
}

export interface TarifaTiempo {
  porHora: number;
  minimoMin?: number;
  redondeoMin?: number;
}

export interface TiempoCuenta extends TarifaTiempo {
  tramos: Tramo[];
  terminado?: boolean;
}

export interface Cuenta extends Documento {
  mesaId: string;
  turnoId: string;
  nombre: string;
  orden: number;
  folio: number | null;
  estatus: 'abierta' | 'pagada' | 'fusionada';
  pagos: Pago[];
  propinaTarjeta: number;
  descuentos: DescuentoCuenta[];
  creadaPor: string;
  hora: string;
  diaPromo: number;
  cargos?: CargoCuenta[];
  tipo?: string;
  numeroOrden?: number;
  clienteId?: string;
  reservacionId?: string;
  domicilio?: Record<string, unknown>;
  tiempo?: TiempoCuenta;
  pagosAnteriores?: Pago[];
}

export interface Extra {
  nombre: string;
  monto: number;
}

export interface DescuentoLinea {
  tipo: TipoAjuste;
  valor: number;
  por: string;
}

export interface Linea extends Documento {
  cuentaId: string;
  movimiento: number;
  productoId: string;
  nombreProducto: string;
  precio: number;
  extras: Extra[];
  nota: string;
  sinIngredientes: string[];
  seleccion: string[];
  elegidas: string[];
  eleccion?: Record<string, string[]>;
  esPaquete?: boolean;
  capturadoPor: string;
  hora: string;
  descuento: DescuentoLinea | null;
  cancelada: { por: string; hora: string; alInventario: boolean } | null;
  promoGrupo: string | null;
  promoNombre: string | null;
  promoId: string | null;
  promoPrecio: number | null;
  consumo: { id: string; cantidad: number }[];
}

export type EstadoPedido = 'pendiente' | 'preparando' | 'listo' | 'entregado';

export interface Pedido extends Documento {
  lineaId: string;
  cuentaId: string;
  mesaNombre: string;
  cuentaNombre: string;
  estacionId: string;
  productoNombre: string;
  cantidad: number;
  dePaquete: string | null;
  detalles: string[];
  capturadoPor: string;
  horaCaptura: string;
  estado: EstadoPedido;
  horaInicio: string | null;
  horaListo: string | null;
  horaEntrega: string | null;
  cancelado: boolean;
  recuperado?: number;
}

export interface Evento extends Documento {
  cuentaId: string;
  hora: string;
  por: string;
  tipo: string;
  texto: string;
}

export interface Mesa extends Documento {
  nombre: string;
  orden: number;
  seccionId?: string | null;
  pos?: { piso: number; x: number; y: number } | null;
  tarifaTiempo?: TarifaTiempo | null;
  abiertaPor?: string | null;
  guardada?: boolean;
  especial?: 'mostrador' | 'domicilio';
}

export interface Requisito {
  cantidad: number;
  productoIds: string[];
}

export interface Promo extends Documento {
  nombre: string;
  precio: number;
  activa: boolean;
  autopromo: boolean;
  dias: number[];
  requisitos: Requisito[];
}

export interface Estacion extends Documento {
  nombre: string;
  icono: string;
  color: string;
  kdsActiva: boolean;
  impresoraActiva: boolean;
  activa: boolean;
}

export interface Gasto extends Documento {
  turnoId?: string;
  concepto: string;
  monto: number;
  metodo: string;
  fotoUrl?: string | null;
  afectaCaja?: boolean;
}

export interface Corte extends Documento {
  turnoId: string;
  fecha: string;
  ventaTotal: number;
}

/** The settings document: every member of the factory settings, and the optional ones read with defaults. */
export type Ajustes = Documento;

export interface Registro {
  rev: number;
  ajustes: Ajustes;
  empleados: Documento[];
  estaciones: Estacion[];
  categorias: Documento[];
  productos: Documento[];
  insumos: Documento[];
  promos: Promo[];
  secciones: Documento[];
  mesas: Mesa[];
  turno: Turno | null;
  cuentas: Cuenta[];
  lineas: Linea[];
  pedidos: Pedido[];
  eventos: Evento[];
  gastos: Gasto[];
  checadas: Documento[];
  jornadas: Documento[];
  cortes: Corte[];
  facturas?: Documento[];
  seccionesInventario?: Documento[];
  proveedores?: Documento[];
  compras?: Documento[];
  ordenesCompra?: Documento[];
  equivalencias?: Documento[];
  clientes?: Documento[];
  reservaciones?: Documento[];
  declaraciones?: Documento[];
}
