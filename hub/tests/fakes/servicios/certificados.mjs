// @ts-check
// The harness's certificates, made at every start with the system's openssl: a CA, a server
// certificate it signed (SAN 127.0.0.1 and localhost) and a self-signed one for the listener
// that must be refused.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/**
 * @typedef {{ carpeta: string, ca: string, clave: Buffer, cert: Buffer, claveAuto: Buffer, certAuto: Buffer, borrar: () => void }} Certificados
 * @returns {Certificados}
 */
export function crearCertificados() {
  const carpeta = mkdtempSync(join(tmpdir(), 'velantro-falsos-'));
  const ruta = (/** @type {string} */ n) => join(carpeta, n);
  const openssl = (/** @type {string[]} */ args) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const curva = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  const san = ['-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost'];
  openssl(['req', '-x509', ...curva, '-keyout', ruta('ca.key'), '-out', ruta('ca.pem'), '-days', '2',
    '-subj', '/CN=Velantro falsos CA', '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign']);
  openssl(['req', '-x509', ...curva, '-keyout', ruta('servidor.key'), '-out', ruta('servidor.pem'), '-days', '2',
    '-subj', '/CN=127.0.0.1', '-CA', ruta('ca.pem'), '-CAkey', ruta('ca.key'), ...san,
    '-addext', 'basicConstraints=CA:FALSE', '-addext', 'extendedKeyUsage=serverAuth']);
  openssl(['req', '-x509', ...curva, '-keyout', ruta('auto.key'), '-out', ruta('auto.pem'), '-days', '2',
    '-subj', '/CN=127.0.0.1', ...san]);
  return {
    carpeta,
    ca: ruta('ca.pem'),
    clave: readFileSync(ruta('servidor.key')),
    cert: readFileSync(ruta('servidor.pem')),
    claveAuto: readFileSync(ruta('auto.key')),
    certAuto: readFileSync(ruta('auto.pem')),
    borrar: () => rmSync(carpeta, { recursive: true, force: true }),
  };
}
