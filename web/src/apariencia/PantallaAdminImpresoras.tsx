// Administración → Impresora: the restaurant's printers, what each prints, and a test print. The list
// is written through `guardarAjustes`; a station's own printing switch through `guardarEstacion`.
import { useState } from 'react';
import { lista } from '../registro/tablas';
import type { Estacion } from '../registro/tipos';
import { Campo } from '../marco/Campo';
import { avisar } from '../marco/avisos';
import { Interruptor } from '../marco/controles';
import { hayImpresionCruda, probarImpresora } from '../impresion/imprimir';
import { modoActual, useRegistro } from '../sincro/registro';
import { cambiarAjustes } from '../ajustes/acciones';
import { guardarEstacion } from '../catalogo/acciones';
import {
  impresorasDe,
  ipValida,
  nuevaImpresora,
  pasoDePrueba,
  pruebaDeImpresora,
  type RegistroImpresora,
} from './impresoras';
import css from './apariencia.module.css';

function guardarImpresoras(cambio: (l: RegistroImpresora[]) => RegistroImpresora[]): boolean {
  return cambiarAjustes((a) => (a.impresoras = cambio(impresorasDe(a))));
}

const cambiarImpresora = (id: string, cambio: Partial<RegistroImpresora>) =>
  guardarImpresoras((l) => l.map((i) => (i.id === id ? { ...i, ...cambio } : i)));

/** The address field: saved at each valid key; an invalid address is refused with a toast and, on
 * leaving the field, replaced by the stored one. */
function CampoIp({ impresora }: { impresora: RegistroImpresora }) {
  const [texto, setTexto] = useState<string | null>(null);
  return (
    <Campo etiqueta="IP en la red local">
      <input
        className="campo"
        inputMode="url"
        placeholder="192.168.1.100"
        value={texto ?? impresora.ip}
        onChange={(e) => {
          setTexto(e.target.value);
          const ip = ipValida(e.target.value);
          if (ip === null) return avisar('Esa IP no es válida');
          cambiarImpresora(impresora.id, { ip });
        }}
        onBlur={() => setTexto(null)}
      />
    </Campo>
  );
}

const SIN_ESTACIONES: Estacion[] = [];

function TarjetaImpresora({ impresora: i }: { impresora: RegistroImpresora }) {
  const estaciones = useRegistro((s) => (s.r ? lista(s.r, 'estaciones') : SIN_ESTACIONES));
  const [probando, setProbando] = useState(false);
  const estacion = i.estacionId ? estaciones.find((e) => e.id === i.estacionId) : undefined;
  const probar = async () => {
    const r = useRegistro.getState().r;
    if (!r || probando) return;
    const cruda = hayImpresionCruda();
    if (pasoDePrueba(i, cruda).tipo === 'aviso') return pruebaDeImpresora(r, i, cruda, probarImpresora, avisar);
    setProbando(true);
    await pruebaDeImpresora(r, i, cruda, probarImpresora, avisar);
    setProbando(false);
  };
  return (
    <section className={`tarjeta ${css.tarjetaImpresora}`} aria-label={i.nombre || 'Impresora'}>
      <div className="rejilla-ajustes">
        <Campo etiqueta="Nombre">
          <input
            className="campo"
            value={i.nombre}
            onChange={(e) => cambiarImpresora(i.id, { nombre: e.target.value })}
          />
        </Campo>
        <CampoIp impresora={i} />
        <Campo etiqueta="Papel">
          <select
            className="campo"
            value={i.ancho}
            onChange={(e) => cambiarImpresora(i.id, { ancho: e.target.value === '58' ? '58' : '80' })}
          >
            <option value="80">80 mm</option>
            <option value="58">58 mm</option>
          </select>
        </Campo>
        <Campo etiqueta="Tipo">
          <select
            className="campo"
            value={i.marca}
            onChange={(e) => cambiarImpresora(i.id, { marca: e.target.value === 'epson' ? 'epson' : 'generica' })}
          >
            <option value="generica">Genérica ESC/POS (recomendada)</option>
            <option value="epson">Epson ePOS por navegador</option>
          </select>
        </Campo>
        <Campo etiqueta="¿De qué imprime?" className="ancho-completo">
          <select
            className="campo"
            value={i.estacionId ?? ''}
            onChange={(e) => cambiarImpresora(i.id, { estacionId: e.target.value || null })}
          >
            <option value="">Caja (tickets de cuenta y cortes)</option>
            {i.estacionId && !estacion && (
              <option value={i.estacionId} disabled>
                Estación borrada
              </option>
            )}
            {estaciones.map((e) => (
              <option key={e.id} value={e.id}>{`Comandas de ${e.nombre}`}</option>
            ))}
          </select>
        </Campo>
      </div>
      {estacion && (
        <>
          <Interruptor
            activo={estacion.impresoraActiva === true}
            nombre={`${estacion.nombre}: imprimir SIEMPRE sus comandas aquí`}
            nota={
              estacion.kdsActiva
                ? 'Además de verse en su pantalla (KDS)'
                : 'Esta estación no tiene pantalla: solo impresora'
            }
            alCambiar={(v) => guardarEstacion({ ...estacion, impresoraActiva: v })}
          />
          <Interruptor
            activo={i.respaldoKds}
            nombre="Impresora de respaldo del KDS"
            nota="Si ningún aparato está viendo la pantalla de esta estación, la comanda se imprime sola aquí para que no se pierda"
            alCambiar={(v) => cambiarImpresora(i.id, { respaldoKds: v })}
          />
        </>
      )}
      <div className={css.accionesImpresora}>
        <button type="button" className="btn-p btn-chico" disabled={probando} onClick={() => void probar()}>
          🖨 Impresión de prueba
        </button>
        {i.marca === 'generica' ? (
          <span className="nota">{`Puerto ${i.puerto} · ESC/POS por la caja principal`}</span>
        ) : (
          <span className="nota" />
        )}
        <button
          type="button"
          className="chip"
          aria-pressed={i.activa}
          data-activo={i.activa ? '1' : undefined}
          onClick={() => cambiarImpresora(i.id, { activa: !i.activa })}
        >
          {i.activa ? 'Activa' : 'Inactiva'}
        </button>
        <button
          type="button"
          className="boton-redondo"
          aria-label="Quitar impresora"
          onClick={() => guardarImpresoras((l) => l.filter((x) => x.id !== i.id))}
        >
          🗑️
        </button>
      </div>
    </section>
  );
}

function estadoImpresion(): string {
  if (hayImpresionCruda())
    return '✓ Este aparato está conectado a la caja principal: la impresión genérica está disponible.';
  if (modoActual() === 'nube')
    return '⚠ En la app web (sin caja principal) solo está disponible Epson ePOS por el navegador, y muchos navegadores la bloquean. El respaldo es la impresión del navegador.';
  return '⚠ Sin caja principal no hay impresión directa; se usa la impresión del navegador.';
}

export function PantallaAdminImpresoras() {
  const ajustes = useRegistro((s) => s.r?.ajustes);
  useRegistro((s) => s.modo);
  if (!ajustes) return null;
  const impresoras = impresorasDe(ajustes);
  return (
    <div className="admin-ajustes">
      <section className="tarjeta" aria-label="Cómo funciona la impresión">
        <p>
          {'ℹ️ '}
          <strong>Cómo funciona la impresión.</strong>
          {' Cada impresora se registra con su IP del wifi del local. La '}
          <strong>caja principal</strong>
          {
            ' (el programa instalado) manda el ticket, el corte y las comandas de cada estación directo a la impresora por el puerto 9100: funciona con casi cualquier térmica de 58 u 80 mm y no necesita internet.'
          }
        </p>
        <p className={css.estadoImpresion}>{estadoImpresion()}</p>
      </section>
      {impresoras.map((i) => (
        <TarjetaImpresora key={i.id} impresora={i} />
      ))}
      <div>
        <button
          type="button"
          className="btn-fantasma"
          onClick={() => guardarImpresoras((l) => [...l, nuevaImpresora(l.length)])}
        >
          ＋ Registrar otra impresora (ej. una por estación)
        </button>
      </div>
    </div>
  );
}
