// The supplier's CFDI as the page reads it, and the keys its concepts are remembered under.
import { describe, expect, it } from 'vitest';
import {
  claveConcepto,
  idEquivalencia,
  leerFacturaXml,
  rfcValido,
  type LecturaXml,
} from '../../src/proveedores/modelo';

const concepto = (attrs: string) => `<cfdi:Concepto ${attrs}/>`;
const cfdi = (
  conceptos: string,
  comprobante = 'TipoDeComprobante="I"',
  timbre = '<tfd:TimbreFiscalDigital UUID="ab12-cd34"/>',
) =>
  `<?xml version="1.0" encoding="UTF-8"?>
<cfdi:Comprobante xmlns:cfdi="http://www.sat.gob.mx/cfd/4" xmlns:tfd="http://www.sat.gob.mx/TimbreFiscalDigital"
  Fecha="2026-03-02T10:15:00" Serie="A" Folio="77" Total="2,345.50" ${comprobante}>
  <cfdi:Emisor Rfc="dis010101ab1" Nombre="Distribuidora del Norte"/>
  <cfdi:Conceptos>${conceptos}</cfdi:Conceptos>
  <cfdi:Complemento>${timbre}</cfdi:Complemento>
</cfdi:Comprobante>`;
const UNO = concepto(
  'Descripcion="Jitomate" Cantidad="3" Unidad="kg" ValorUnitario="1,200.5" Importe="3,601.50" NoIdentificacion="J-1"',
);

const error = (l: LecturaXml) => ('error' in l ? l.error : null);
const factura = (l: LecturaXml) => {
  if ('error' in l) throw new Error(l.error);
  return l.factura;
};

describe('leerFacturaXml', () => {
  it('lee el CFDI con prefijos como uno sin ellos, quitando toda coma de las cifras', () => {
    const f = factura(leerFacturaXml(cfdi(UNO)));
    expect(f).toEqual({
      uuid: 'AB12-CD34',
      fecha: '2026-03-02T10:15:00',
      serie: 'A',
      folio: '77',
      total: 2345.5,
      emisor: { rfc: 'DIS010101AB1', nombre: 'Distribuidora del Norte' },
      conceptos: [
        {
          descripcion: 'Jitomate',
          cantidad: 3,
          unidad: 'kg',
          valorUnitario: 1200.5,
          importe: 3601.5,
          noIdentificacion: 'J-1',
        },
      ],
    });
    const sinPrefijo = cfdi(UNO)
      .replace(/cfdi:|tfd:/g, '')
      .replace(/xmlns:\w+="[^"]*"/g, '');
    expect(factura(leerFacturaXml(sinPrefijo))).toEqual(f);
  });

  it('sin timbre el UUID queda vacío; ClaveUnidad cuando no hay Unidad', () => {
    const f = factura(
      leerFacturaXml(
        cfdi(concepto('Descripcion="Pan" Cantidad="2" ClaveUnidad="H87" ValorUnitario="5" Importe="10"'), '', ''),
      ),
    );
    expect(f.uuid).toBe('');
    expect(f.conceptos[0]!.unidad).toBe('H87');
  });

  it.each([
    [
      'un CFDI de egreso',
      cfdi(UNO, 'TipoDeComprobante="E"'),
      'Ese CFDI no es de ingreso (factura de venta del proveedor)',
    ],
    [
      'conceptos sin descripción o en cero',
      cfdi(concepto('Cantidad="2" Importe="1"') + concepto('Descripcion="Sal" Cantidad="0"')),
      'La factura no trae conceptos',
    ],
    ['un XML que no es CFDI', '<pedido><renglon/></pedido>', 'El XML no es una factura electrónica (CFDI)'],
    ['un XML roto', cfdi(UNO).replace('</cfdi:Conceptos>', ''), 'El archivo no es un XML válido'],
    ['texto que no es XML', 'Folio,Total\n1,20', 'El archivo no es un XML válido'],
    ['un archivo vacío', '', 'El archivo está vacío o es demasiado grande'],
    ['5,000,001 caracteres', cfdi(UNO).padEnd(5_000_001, ' '), 'El archivo está vacío o es demasiado grande'],
  ])('rechaza %s', (_, texto, mensaje) => {
    expect(error(leerFacturaXml(texto))).toBe(mensaje);
  });

  it('5,000,000 caracteres todavía se leen', () => {
    expect(factura(leerFacturaXml(cfdi(UNO).padEnd(5_000_000, ' '))).conceptos).toHaveLength(1);
  });

  it('guarda solo los conceptos con descripción y cantidad', () => {
    const f = factura(
      leerFacturaXml(cfdi(UNO + concepto('Descripcion="Sal" Cantidad="0"') + concepto('Cantidad="1"'))),
    );
    expect(f.conceptos.map((c) => c.descripcion)).toEqual(['Jitomate']);
  });

  // Neither entity may be expanded: the text with the DTD is refused before the parser sees it.
  it.each([
    ['interna', '<!DOCTYPE c [<!ENTITY nombre "EXPANDIDA">]>'],
    ['externa', '<!doctype c [<!entity nombre SYSTEM "file:///etc/passwd">]>'],
    ['suelta', '<!Entity nombre "x">'],
  ])('rechaza un DTD con una entidad %s', (_, dtd) => {
    const texto = cfdi(concepto('Descripcion="&nombre;" Cantidad="1" ValorUnitario="1" Importe="1"')).replace(
      '<cfdi:Comprobante',
      `${dtd}\n<cfdi:Comprobante`,
    );
    expect(leerFacturaXml(texto)).toEqual({ error: 'El archivo no es un XML válido' });
  });
});

describe('claves y RFC', () => {
  it.each([
    [{ noIdentificacion: ' ab-12 ', descripcion: 'Lo que sea' }, 'AB-12'],
    [{ noIdentificacion: '', descripcion: 'Jitomate  saladet' }, 'JITOMATE SALADET'],
    [{ noIdentificacion: '  ', descripcion: 'Café molido' }, 'CAFE MOLIDO'],
    [{ noIdentificacion: '', descripcion: 'x'.repeat(130) }, 'X'.repeat(120)],
  ])('claveConcepto(%o) es %s', (c, clave) => {
    expect(claveConcepto(c)).toBe(clave);
  });

  it('el id de una liga cabe en 190 bytes sin partir un carácter', () => {
    const bytes = (t: string) => new TextEncoder().encode(t).length;
    const corto = idEquivalencia('ABC010101AB1', 'CAFE');
    expect(corto).toBe('eq-ABC010101AB1-CAFE');
    // 16 bytes of prefix, then 3-byte and 4-byte characters that cannot end exactly on 190.
    const largo = idEquivalencia('ABC010101AB1', '€'.repeat(40) + '😀'.repeat(20));
    expect(bytes(largo)).toBeLessThanOrEqual(190);
    expect(bytes(largo)).toBeGreaterThan(186);
    expect(largo).not.toContain('\uFFFD');
    expect(largo.endsWith('😀')).toBe(true);
    expect([...largo].every((c) => c.codePointAt(0)! < 0xd800 || c.codePointAt(0)! > 0xdfff)).toBe(true);
  });

  it.each([
    ['abc010101ab1', true],
    ['ÑAB010101AB1', true],
    ['A&B010101AB1', true],
    ['AB010101AB1', false],
    ['ABCDE010101AB1', false],
    ['ABC01010AB1', false],
  ])('RFC %s válido: %s', (rfc, valido) => {
    expect(rfcValido(rfc)).toBe(valido);
  });
});
