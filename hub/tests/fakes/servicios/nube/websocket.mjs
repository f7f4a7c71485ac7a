// @ts-check
// The server side of a WebSocket (RFC 6455) on a socket the raw HTTP reader hands over after the
// upgrade: the accept key, masked client frames (fragmented or not), ping, close; text frames out.
import { createHash } from 'node:crypto';

const GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';
const LIMITE_MENSAJE = 16 * 1024 * 1024;

/** The Sec-WebSocket-Accept of a client's key. @param {string} llave */
export const aceptacion = (llave) => createHash('sha1').update(llave + GUID).digest('base64');

/** @param {number} codigo @param {Buffer} datos */
function trama(codigo, datos) {
  const largo = datos.length;
  const cabeza = largo < 126 ? Buffer.from([0x80 | codigo, largo])
    : largo < 65536 ? Buffer.from([0x80 | codigo, 126, largo >> 8, largo & 0xff])
      : Buffer.concat([Buffer.from([0x80 | codigo, 127]), (() => {
        const b = Buffer.alloc(8);
        b.writeBigUInt64BE(BigInt(largo));
        return b;
      })()]);
  return Buffer.concat([cabeza, datos]);
}

export class ConexionWs {
  /**
   * @param {import('node:net').Socket} socket after the 101 answer
   * @param {Buffer} resto bytes already read past the request's head
   */
  constructor(socket, resto) {
    this.socket = socket;
    this.abierta = true;
    /** @type {(texto: string) => void} */
    this.alMensaje = () => {};
    /** @type {() => void} */
    this.alCerrar = () => {};
    let bufer = resto;
    /** @type {Buffer[]} */
    let fragmentos = [];
    let codigoFragmentado = 0;
    const leer = () => {
      for (;;) {
        if (bufer.length < 2) return;
        const fin = (bufer[0] & 0x80) !== 0;
        const codigo = bufer[0] & 0x0f;
        const enmascarada = (bufer[1] & 0x80) !== 0;
        let largo = bufer[1] & 0x7f;
        let i = 2;
        if (largo === 126) {
          if (bufer.length < 4) return;
          largo = bufer.readUInt16BE(2);
          i = 4;
        } else if (largo === 127) {
          if (bufer.length < 10) return;
          largo = Number(bufer.readBigUInt64BE(2));
          i = 10;
        }
        // A client's frames are masked; anything else, or a message too large, ends the connection.
        if (!enmascarada || largo > LIMITE_MENSAJE) return this.cortar(1002);
        if (bufer.length < i + 4 + largo) return;
        const mascara = bufer.subarray(i, i + 4);
        const datos = Buffer.from(bufer.subarray(i + 4, i + 4 + largo));
        for (let k = 0; k < datos.length; k++) datos[k] ^= mascara[k & 3];
        bufer = bufer.subarray(i + 4 + largo);
        if (codigo === 0x8) return this.cerrar(1000);
        if (codigo === 0x9) {
          this.escribir(0xa, datos);
          continue;
        }
        if (codigo === 0xa) continue;
        if (codigo === 0x1 || codigo === 0x2) {
          fragmentos = [datos];
          codigoFragmentado = codigo;
        } else if (codigo === 0x0) {
          fragmentos.push(datos);
        } else {
          return this.cortar(1002);
        }
        if (fin) {
          const todo = Buffer.concat(fragmentos);
          fragmentos = [];
          if (codigoFragmentado === 0x1) this.alMensaje(todo.toString('utf8'));
        }
      }
    };
    socket.on('data', (d) => {
      bufer = Buffer.concat([bufer, d]);
      leer();
    });
    socket.on('close', () => this.terminar());
    socket.on('error', () => {});
    queueMicrotask(leer);
  }

  /** @param {number} codigo @param {Buffer} datos */
  escribir(codigo, datos) {
    if (this.abierta && !this.socket.destroyed) this.socket.write(trama(codigo, datos));
  }

  /** @param {string} texto */
  enviar(texto) {
    this.escribir(0x1, Buffer.from(texto, 'utf8'));
  }

  /** A close frame with its code, then the end of the connection. @param {number} codigo */
  cerrar(codigo) {
    if (!this.abierta) return;
    const b = Buffer.alloc(2);
    b.writeUInt16BE(codigo);
    this.escribir(0x8, b);
    this.socket.end();
    this.terminar();
  }

  /** @param {number} codigo */
  cortar(codigo) {
    this.cerrar(codigo);
    this.socket.destroy();
  }

  terminar() {
    if (!this.abierta) return;
    this.abierta = false;
    this.alCerrar();
  }
}
