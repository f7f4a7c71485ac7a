// Factory values, embedded by the build from config/fabrica.json and config/proveedor.json. The
// vendor password arrives only as its SHA-256 digest: the password itself is in no file.
declare const __VELANTRO_FABRICA__: {
  codigoDueno: string;
  codigoAutorizacion: string;
  codigoPanelVentas: string;
  claveProveedorSha256: string;
};

export const FABRICA = Object.freeze({ ...__VELANTRO_FABRICA__ });
