// Administración → Facturación: issue an invoice for a ticket, the periodic global invoice, the
// history with each invoice's card, and the business's fiscal data, certificate and service.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { formatoDinero, formatoFechaHora } from '../comun/formatos';
import { esObjeto, listaDe, miembro, textoDe } from '../comun/numeros';
import type { Registro } from '../registro/tipos';
import { Campo } from '../marco/Campo';
import { avisar } from '../marco/avisos';
import { descargarArchivo } from '../marco/archivo';
import { DialogoConfirmar, EstadoVacio, Interruptor, Modal } from '../marco/controles';
import { modoActual, useConexion, useRegistro } from '../sincro/registro';
import {
  configDe,
  desglosarIva,
  facturasDe,
  faltaParaFacturar,
  FORMAS_PAGO_SAT,
  formaPagoSat,
  horasRestantes,
  MOTIVOS_CANCELACION,
  nuevaFactura,
  PERIODICIDADES,
  periodosGlobalesPendientes,
  receptorPublico,
  REGIMENES_FISCALES,
  rfcValido,
  solicitudFactura,
  solicitudFacturaGlobal,
  ticketsFacturables,
  totalesSolicitud,
  USOS_CFDI,
  validarReceptor,
  foliosFacturados,
  buscarTicket,
  type ConfigFacturacion,
  type Factura,
  type PeriodoPendiente,
  type Receptor,
  type TablasTickets,
  type TicketFacturable,
} from './modelo';
import {
  autorFactura,
  actualizarFactura,
  cancelarFactura,
  cargarCsd,
  descargarDelPac,
  enviarFacturaPorCorreo,
  gastarFolio,
  guardarClienteFiscal,
  guardarDatosFiscales,
  probarTimbrado,
  registrarFactura,
  SIN_NUBE,
  timbrar,
  type ResultadoTimbrado,
} from './timbrado';
import css from './facturacion.module.css';

type TablasFacturacion = TablasTickets & Pick<Registro, 'ajustes'>;

type Vista = 'ticket' | 'global' | 'historial' | 'datos';

const folio6 = (n: unknown) => String(typeof n === 'number' ? n : textoDe(n)).padStart(6, '0');
const TICKET_VACIO = '—';

/** One stamping at a time in the tab: a second press while one runs would send the same folio. */
function useTimbrando() {
  const [clave, setClave] = useState<string | null>(null);
  const corriendo = useRef(false);
  async function correr<T>(k: string, f: () => Promise<T>): Promise<T | undefined> {
    if (corriendo.current) return undefined;
    corriendo.current = true;
    setClave(k);
    try {
      return await f();
    } finally {
      corriendo.current = false;
      setClave(null);
    }
  }
  return { clave, correr };
}
type Timbrando = ReturnType<typeof useTimbrando>;

/** The warning of a stamping whose answer never came: the folio stays used. */
function folioPerdido(serie: string, folio: string): string {
  return `⚠ No llegó la respuesta del PAC: revisa en su portal si la factura ${serie}${folio} quedó timbrada antes de timbrar otra vez.`;
}

function Falta({ texto }: { texto: string }) {
  return (
    <p className={`tarjeta ${css.avisoFactura}`}>
      ⚠ {texto}. Ve a la pestaña <b>Datos fiscales</b>.
    </p>
  );
}

export function PantallaAdminFacturacion() {
  // The settings and what the tickets are made of: cuts, invoices, and the shift's paid accounts with their
  // tables, lines and promotions. The kitchen's tickets, the staff or the stock render nothing here.
  const r = useRegistro(
    useShallow((s) =>
      s.r
        ? {
            ajustes: s.r.ajustes,
            cortes: s.r.cortes,
            facturas: s.r.facturas,
            mesas: s.r.mesas,
            cuentas: s.r.cuentas,
            lineas: s.r.lineas,
            promos: s.r.promos,
          }
        : null,
    ),
  );
  const cfg = useMemo(() => configDe(r?.ajustes), [r?.ajustes]);
  const [vista, setVista] = useState<Vista>(() => (cfg.activa && cfg.csdCargado ? 'ticket' : 'datos'));
  const timbrando = useTimbrando();
  if (modoActual() === 'nube') return <p className={`tarjeta ${css.avisoFactura}`}>{SIN_NUBE}</p>;
  if (!r) return null;
  const pendientes = cfg.activa ? periodosGlobalesPendientes(r, cfg) : [];
  const urgentes = pendientes.filter((p) => horasRestantes(p.vence) <= 24).length;
  const chips: [Vista, string][] = [
    ['ticket', '🧾 Facturar un ticket'],
    ['global', pendientes.length ? `🌐 Factura global · ${pendientes.length}` : '🌐 Factura global'],
    ['historial', '📚 Historial'],
    ['datos', '🏛️ Datos fiscales'],
  ];
  return (
    <div className={css.facturacion}>
      <div className="fila-chips" role="group" aria-label="Vistas de facturación">
        {chips.map(([id, texto]) => (
          <button
            key={id}
            type="button"
            className="chip"
            aria-pressed={vista === id}
            data-activo={vista === id ? '1' : undefined}
            onClick={() => setVista(id)}
          >
            {texto}
          </button>
        ))}
      </div>
      {vista !== 'global' && urgentes > 0 && (
        <div className={`tarjeta ${css.avisoFactura}`} role="alert">
          <span>⏰</span>
          <span className="crece">
            <b>Factura global por vencer:</b>{' '}
            {`${urgentes} periodo(s) con tickets sin facturar vencen en menos de 24 h. Si se emite tarde, el SAT puede sancionar y hasta cancelar el CSD.`}
          </span>
          <button type="button" className="btn-s btn-chico" onClick={() => setVista('global')}>
            Ir
          </button>
        </div>
      )}
      {vista === 'ticket' && <FacturarTicket cfg={cfg} r={r} timbrando={timbrando} />}
      {vista === 'global' && <FacturaGlobal cfg={cfg} pendientes={pendientes} timbrando={timbrando} />}
      {vista === 'historial' && <HistorialFacturas cfg={cfg} r={r} />}
      {vista === 'datos' && <DatosFiscales cfg={cfg} r={r} />}
    </div>
  );
}

const RECEPTOR_VACIO: Receptor = { rfc: '', nombre: '', regimen: '612', cp: '', usoCfdi: 'G03', correo: '' };

function regimenesPara(rfc: string) {
  const n = rfc.trim().length;
  return REGIMENES_FISCALES.filter((x) => (n === 12 ? x.moral : n === 13 ? x.fisica : true));
}

function Cifra({ nombre, valor }: { nombre: string; valor: number }) {
  return (
    <div className={css.cifraFactura}>
      <span className="tenue">{nombre}</span>
      <b>{formatoDinero(valor)}</b>
    </div>
  );
}

export function FacturarTicket({
  cfg,
  r,
  timbrando,
}: {
  cfg: ConfigFacturacion;
  r: TablasFacturacion;
  timbrando: Timbrando;
}) {
  const [texto, setTexto] = useState('');
  const [ticket, setTicket] = useState<TicketFacturable | null>(null);
  const [rec, setRec] = useState<Receptor>(RECEPTOR_VACIO);
  const [guardar, setGuardar] = useState(true);
  const [confirmar, setConfirmar] = useState(false);
  // The last invoice by id, read from the register: a cancellation from its card shows at once.
  const [ultimaId, setUltima] = useState<string | null>(null);
  const [perdida, setPerdida] = useState<string | null>(null);
  const enLinea = useConexion((s) => s.enLinea);
  const falta = faltaParaFacturar(cfg);
  if (falta) return <Falta texto={falta} />;
  const tasa = typeof cfg.tasaIva === 'number' ? cfg.tasaIva : 0.16;
  const desglose = ticket ? desglosarIva(ticket.total, tasa) : null;
  const forma = ticket ? formaPagoSat(cfg, ticket.pagos) : '01';
  const nombreForma = FORMAS_PAGO_SAT.find((f) => f.clave === forma)?.nombre ?? forma;

  function buscar() {
    const n = Number(texto);
    if (!texto || !n) return avisar('Escribe el folio del ticket');
    const t = buscarTicket(r, n);
    if (t) {
      setTicket(t);
      setUltima(null);
      return;
    }
    if (foliosFacturados(r).has(n)) return avisar(`El ticket ${n} ya tiene factura (ver Historial)`);
    avisar('No hay ningún ticket con ese folio');
  }

  async function emitir() {
    setConfirmar(false);
    if (!ticket) return;
    const receptor: Receptor = {
      ...rec,
      rfc: rec.rfc.trim().toUpperCase(),
      nombre: rec.nombre.trim().toUpperCase(),
      cp: rec.cp.trim(),
    };
    const error = validarReceptor(receptor);
    if (error) return avisar(`⚠ ${error}`);
    await timbrando.correr('ticket', async () => {
      const folio = String(typeof cfg.folioSiguiente === 'number' ? cfg.folioSiguiente : 1);
      const serie = textoDe(cfg.serie) || 'A';
      const sol = solicitudFactura(cfg, receptor, ticket, folio);
      const res: ResultadoTimbrado = await timbrar(cfg, sol);
      if (!res.ok) {
        if (res.perdida) {
          gastarFolio('individual', folio);
          setPerdida(folioPerdido(serie, folio));
        }
        return avisar(`⚠ ${res.error}`);
      }
      setPerdida(null);
      const f = nuevaFactura({
        uuid: res.uuid,
        idPac: res.id,
        tipo: 'individual',
        serie,
        folio,
        fecha: new Date().toISOString(),
        receptor: { ...receptor, ...(receptor.correo ? {} : { correo: '' }) },
        tickets: [{ folioTicket: ticket.folio, corteId: ticket.corteId, total: ticket.total }],
        ...totalesSolicitud(sol),
        formaPago: textoDe(sol.PaymentForm),
        estatus: 'vigente',
        por: autorFactura(),
      });
      registrarFactura(f);
      if (guardar) guardarClienteFiscal(receptor);
      const correo = textoDe(receptor.correo).trim();
      if (correo && res.id) {
        void enviarFacturaPorCorreo(cfg, res.id, correo).then((e) =>
          avisar(e ? `⚠ Factura hecha, pero el correo falló: ${e}` : `📧 Factura enviada a ${correo}`),
        );
      }
      setUltima(f.id);
      setTicket(null);
      setTexto('');
      avisar('✅ Factura timbrada');
    });
  }

  const ocupado = timbrando.clave !== null;
  const ultima = ultimaId === null ? null : (facturasDe(r).find((f) => f.id === ultimaId) ?? null);
  const ultimos = ticketsFacturables(r).slice(0, 8);
  const regimenes = regimenesPara(rec.rfc);
  const usos = USOS_CFDI.filter((u) => u.regimenes.includes(rec.regimen));
  return (
    <div className={css.columnasFactura}>
      <section className="tarjeta">
        <h3>1 · Ticket a facturar</h3>
        <div className={css.filaBarra}>
          <input
            className="campo crece"
            inputMode="numeric"
            aria-label="Folio del ticket"
            placeholder="Folio del ticket (ej. 000123)"
            value={texto}
            onChange={(e) => setTexto(e.target.value.replace(/\D/g, ''))}
            onKeyDown={(e) => e.key === 'Enter' && buscar()}
          />
          <button type="button" className="btn-s" onClick={buscar}>
            Buscar
          </button>
        </div>
        {ticket && desglose ? (
          <div className={css.ticketFactura}>
            <b>{`Ticket ${folio6(ticket.folio)} · Mesa ${ticket.mesa} · ${ticket.cuenta}`}</b>
            <span className="tenue">
              {formatoFechaHora(ticket.fecha) + (ticket.corteId === null ? ' · turno en curso' : '')}
            </span>
            {ticket.renglones.length > 0 && <span className="nota">{ticket.renglones.join(' · ')}</span>}
            <div className={css.filaCifras}>
              <Cifra nombre="Subtotal" valor={desglose.subtotal} />
              <Cifra nombre={`IVA ${Math.round(tasa * 10000) / 100} %`} valor={desglose.iva} />
              <Cifra nombre="Total" valor={desglose.total} />
            </div>
            <span className="nota">{`La propina no se incluye en la factura. Forma de pago: ${forma} · ${nombreForma}`}</span>
          </div>
        ) : (
          ultimos.length > 0 && (
            <div>
              <span className="etiqueta">Últimos tickets sin factura</span>
              <div className="fila-chips">
                {ultimos.map((t) => (
                  <button
                    key={`${t.folio}-${t.corteId}`}
                    type="button"
                    className="chip"
                    onClick={() => {
                      setTicket(t);
                      setTexto(String(t.folio));
                      setUltima(null);
                    }}
                  >
                    {`${folio6(t.folio)} · ${formatoDinero(t.total)}`}
                  </button>
                ))}
              </div>
            </div>
          )
        )}
        {perdida && (
          <p className={css.avisoFactura} role="alert">
            {perdida}
          </p>
        )}
        {ultima && <TarjetaFactura f={ultima} cfg={cfg} />}
      </section>
      <section className="tarjeta">
        <h3>2 · Datos del cliente (receptor)</h3>
        {cfg.clientes.length > 0 && (
          <div>
            <span className="etiqueta">Clientes guardados</span>
            <div className="fila-chips">
              {cfg.clientes.slice(0, 12).map((c) => (
                <button
                  key={textoDe(c.rfc)}
                  type="button"
                  className="chip"
                  onClick={() => setRec({ ...RECEPTOR_VACIO, ...c })}
                >
                  {`${textoDe(c.rfc)} · ${textoDe(c.nombre).slice(0, 18)}`}
                </button>
              ))}
            </div>
          </div>
        )}
        <Campo etiqueta="RFC">
          <input
            className="campo"
            value={rec.rfc}
            onChange={(e) => setRec({ ...rec, rfc: e.target.value.toUpperCase().trim() })}
          />
        </Campo>
        <Campo etiqueta="Código postal fiscal">
          <input
            className="campo corto"
            inputMode="numeric"
            value={rec.cp}
            onChange={(e) => setRec({ ...rec, cp: e.target.value.replace(/\D/g, '').slice(0, 5) })}
          />
        </Campo>
        <Campo etiqueta="Nombre o razón social (tal como en su constancia, sin S.A. de C.V.)">
          <input
            className="campo"
            value={rec.nombre}
            onChange={(e) => setRec({ ...rec, nombre: e.target.value.toUpperCase() })}
          />
        </Campo>
        <Campo etiqueta="Régimen fiscal">
          <select
            className="campo"
            data-sin-traducir
            value={rec.regimen}
            onChange={(e) => setRec({ ...rec, regimen: e.target.value })}
          >
            {!regimenes.some((x) => x.clave === rec.regimen) && <option value={rec.regimen}>{rec.regimen}</option>}
            {regimenes.map((x) => (
              <option key={x.clave} value={x.clave}>{`${x.clave} · ${x.nombre}`}</option>
            ))}
          </select>
        </Campo>
        <Campo etiqueta="Uso del CFDI">
          <select
            className="campo"
            data-sin-traducir
            value={rec.usoCfdi}
            onChange={(e) => setRec({ ...rec, usoCfdi: e.target.value })}
          >
            {!usos.some((u) => u.clave === rec.usoCfdi) && <option value={rec.usoCfdi}>{rec.usoCfdi}</option>}
            {usos.map((u) => (
              <option key={u.clave} value={u.clave}>{`${u.clave} · ${u.nombre}`}</option>
            ))}
          </select>
        </Campo>
        <Campo etiqueta="Correo (se le envía PDF y XML)">
          <input
            className="campo"
            type="email"
            value={rec.correo ?? ''}
            onChange={(e) => setRec({ ...rec, correo: e.target.value })}
          />
        </Campo>
        <Interruptor activo={guardar} nombre="Guardar este cliente para la próxima" alCambiar={setGuardar} />
        <button type="button" className="btn-p" disabled={!ticket || ocupado} onClick={() => setConfirmar(true)}>
          {timbrando.clave === 'ticket'
            ? 'Timbrando…'
            : ticket && desglose
              ? `Timbrar factura por ${formatoDinero(desglose.total)}`
              : 'Elige un ticket primero'}
        </button>
        {!enLinea && <p className="nota">Sin conexión no se puede timbrar: el PAC necesita internet.</p>}
      </section>
      <DialogoConfirmar
        abierto={confirmar}
        titulo="¿Timbrar la factura?"
        mensaje={`Se emitirá una factura por ${formatoDinero(desglose?.total ?? 0)} a ${rec.rfc} · ${rec.nombre}. Una factura timbrada solo se puede cancelar ante el SAT, no borrar.`}
        textoSi="Sí, timbrar"
        alSi={() => void emitir()}
        alNo={() => setConfirmar(false)}
      />
    </div>
  );
}

function fechaPeriodo(p: PeriodoPendiente): string {
  if (p.inicio !== p.fin) return `${p.inicio} → ${p.fin}`;
  const [y, m, d] = p.inicio.split('-').map(Number) as [number, number, number];
  return formatoFechaHora(new Date(y, m - 1, d, 12)).split(' · ')[0]!;
}

function plazo(horas: number): { texto: string; fuerte: boolean } {
  if (horas < 0) return { texto: `plazo vencido hace ${-horas} h — emítela ya`, fuerte: true };
  if (horas <= 24) return { texto: `vence en ${horas} h`, fuerte: true };
  return { texto: `vence en ${Math.round(horas / 24)} día(s)`, fuerte: false };
}

export function FacturaGlobal({
  cfg,
  pendientes,
  timbrando,
}: {
  cfg: ConfigFacturacion;
  pendientes: PeriodoPendiente[];
  timbrando: Timbrando;
}) {
  const [confirmar, setConfirmar] = useState<PeriodoPendiente | null>(null);
  const [perdida, setPerdida] = useState<string | null>(null);
  const falta = faltaParaFacturar(cfg);
  if (falta) return <Falta texto={falta} />;
  const periodicidad = PERIODICIDADES.find((p) => p.clave === cfg.periodicidadGlobal)?.nombre ?? cfg.periodicidadGlobal;

  async function emitir(p: PeriodoPendiente) {
    setConfirmar(null);
    await timbrando.correr(p.clave, async () => {
      const folio = String(typeof cfg.folioGlobalSiguiente === 'number' ? cfg.folioGlobalSiguiente : 1);
      const serie = textoDe(cfg.serieGlobal) || 'G';
      const sol = solicitudFacturaGlobal(cfg, p, folio);
      const res = await timbrar(cfg, sol);
      if (!res.ok) {
        if (res.perdida) {
          gastarFolio('global', folio);
          setPerdida(folioPerdido(serie, folio));
        }
        return avisar(`⚠ ${res.error}`);
      }
      setPerdida(null);
      registrarFactura(
        nuevaFactura({
          uuid: res.uuid,
          idPac: res.id,
          tipo: 'global',
          serie,
          folio,
          fecha: new Date().toISOString(),
          receptor: receptorPublico(cfg),
          tickets: p.tickets.map((t) => ({ folioTicket: t.folio, corteId: t.corteId, total: t.total })),
          ...totalesSolicitud(sol),
          formaPago: textoDe(sol.PaymentForm),
          periodo: { periodicidad: cfg.periodicidadGlobal, meses: p.mes, anio: p.anio },
          estatus: 'vigente',
          por: autorFactura(),
        }),
      );
      const copia = textoDe(cfg.correoCopia).trim();
      if (copia && res.id) void enviarFacturaPorCorreo(cfg, res.id, copia);
      avisar(`✅ Factura global del ${p.inicio} al ${p.fin} timbrada`);
    });
  }

  return (
    <div className={css.listaFactura}>
      <p className="nota">
        Periodicidad <b>{periodicidad}</b>. Aquí aparecen los periodos ya terminados con tickets que nadie facturó. Cada
        uno se emite a «Público en general» con un concepto por ticket, dentro de las <b>72 horas</b> siguientes al
        cierre del periodo. Los tickets del turno en curso entran cuando se cierre el turno.
      </p>
      {perdida && (
        <p className={`tarjeta ${css.avisoFactura}`} role="alert">
          {perdida}
        </p>
      )}
      {pendientes.length === 0 && <EstadoVacio icono="🌐" texto="No hay periodos pendientes de factura global" />}
      {pendientes.map((p) => {
        const h = horasRestantes(p.vence);
        const pl = plazo(h);
        const suma = p.tickets.reduce((s, t) => s + Math.round(t.total * 100), 0) / 100;
        return (
          <article
            key={p.clave}
            className={`tarjeta ${css.periodoFactura}`}
            data-plazo={h < 0 ? 'vencido' : h <= 24 ? 'pronto' : undefined}
          >
            <b>{fechaPeriodo(p)}</b>
            <span>
              {`${p.tickets.length} ticket(s) · ${formatoDinero(suma)} · `}
              {pl.fuerte ? <b>{pl.texto}</b> : pl.texto}
            </span>
            <button type="button" className="btn-p" disabled={timbrando.clave !== null} onClick={() => setConfirmar(p)}>
              {timbrando.clave === p.clave ? 'Timbrando…' : 'Emitir factura global'}
            </button>
            <details>
              <summary>Ver tickets</summary>
              <span className="nota">
                {p.tickets.map((t) => `${folio6(t.folio)} (${formatoDinero(t.total)})`).join(' · ')}
              </span>
            </details>
          </article>
        );
      })}
      <DialogoConfirmar
        abierto={confirmar !== null}
        titulo="¿Emitir la factura global?"
        mensaje="Se timbrará una factura a Público en general con todos los tickets sin facturar de ese periodo. Después, esos tickets ya no se podrán facturar por separado."
        textoSi="Sí, timbrar"
        alSi={() => confirmar && void emitir(confirmar)}
        alNo={() => setConfirmar(null)}
      />
    </div>
  );
}

function textoBusqueda(f: Factura): string {
  const rec: Record<string, unknown> = esObjeto(f.receptor) ? f.receptor : {};
  const tickets = listaDe(f.tickets).map((t) => {
    const folio = miembro(t, 'folioTicket');
    return typeof folio === 'number' ? String(folio) : textoDe(folio);
  });
  return [textoDe(f.serie) + textoDe(f.folio), textoDe(rec.rfc), textoDe(rec.nombre), textoDe(f.uuid), ...tickets]
    .join(' ')
    .toLowerCase();
}

export function HistorialFacturas({ cfg, r }: { cfg: ConfigFacturacion; r: Pick<Registro, 'facturas'> }) {
  const [q, setQ] = useState('');
  const facturas = facturasDe(r)
    .filter((f) => textoBusqueda(f).includes(q.trim().toLowerCase()))
    .sort((a, b) => (textoDe(b.fecha) > textoDe(a.fecha) ? 1 : textoDe(b.fecha) < textoDe(a.fecha) ? -1 : 0));
  return (
    <div className={css.listaFactura}>
      <input
        className="campo"
        aria-label="Buscar facturas"
        placeholder="Buscar por folio, RFC, nombre, UUID o número de ticket…"
        value={q}
        onChange={(e) => setQ(e.target.value)}
      />
      {facturas.length === 0 && <EstadoVacio icono="📚" texto="Aún no hay facturas" />}
      {facturas.map((f) => (
        <TarjetaFactura key={f.id} f={f} cfg={cfg} />
      ))}
    </div>
  );
}

export function TarjetaFactura({ f, cfg }: { f: Factura; cfg: ConfigFacturacion }) {
  const rec = esObjeto(f.receptor) ? f.receptor : null;
  const [accion, setAccion] = useState(false);
  const [cancelar, setCancelar] = useState(false);
  const [motivo, setMotivo] = useState('02');
  const [sustituto, setSustituto] = useState('');
  const [correo, setCorreo] = useState(textoDe(rec?.correo));
  const idPac = textoDe(f.idPac);
  const nombre = `${textoDe(f.serie)}${textoDe(f.folio)}`;
  const vigente = f.estatus === 'vigente';
  const tickets = listaDe(f.tickets).map((t) => (t as Record<string, unknown>)?.folioTicket);

  async function conAccion(fn: () => Promise<void>) {
    if (accion || !idPac) return;
    setAccion(true);
    try {
      await fn();
    } finally {
      setAccion(false);
    }
  }
  const bajar = (clase: 'pdf' | 'xml') =>
    conAccion(async () => {
      const b = await descargarDelPac(cfg, idPac, clase);
      if (!b) return avisar('No se pudo descargar del PAC');
      const ruta = await descargarArchivo(`factura-${nombre}.${clase}`, b);
      avisar(ruta ? `Guardada en ${ruta}` : clase === 'pdf' ? 'PDF descargado' : 'XML descargado');
    });

  return (
    <article
      className={`tarjeta ${css.tarjetaFactura}`}
      data-cancelada={vigente ? undefined : '1'}
      aria-label={`Factura «${nombre}»`}
    >
      <div className={css.filaBarra}>
        <span>{f.tipo === 'global' ? '🌐' : '🧾'}</span>
        <b className="crece">{`${nombre} · ${formatoDinero(f.total)}`}</b>
        <span className="chip" data-estado={vigente ? 'listo' : 'preparando'}>
          {textoDe(f.estatus) || TICKET_VACIO}
        </span>
      </div>
      <span className="tenue">{`${f.fecha ? formatoFechaHora(f.fecha) : TICKET_VACIO} · ${textoDe(rec?.rfc) || TICKET_VACIO} · ${textoDe(rec?.nombre) || TICKET_VACIO}`}</span>
      <span className="nota" data-sin-traducir>
        UUID {textoDe(f.uuid) || TICKET_VACIO}
      </span>
      <span className="nota">
        {`Tickets: ${tickets.length ? tickets.map(folio6).join(', ') : TICKET_VACIO} · subtotal ${formatoDinero(f.subtotal)} · IVA ${formatoDinero(f.iva)}`}
      </span>
      <div className={css.filaBarra}>
        <button type="button" className="btn-s btn-chico" disabled={accion || !idPac} onClick={() => void bajar('pdf')}>
          📄 PDF
        </button>
        <button type="button" className="btn-s btn-chico" disabled={accion || !idPac} onClick={() => void bajar('xml')}>
          🗎 XML
        </button>
        {vigente && (
          <button
            type="button"
            className="btn-fantasma btn-chico"
            disabled={accion || !idPac}
            onClick={() => setCancelar(true)}
          >
            Cancelar
          </button>
        )}
      </div>
      <div className={css.filaBarra}>
        <input
          className="campo crece"
          type="email"
          aria-label="Correo para la factura"
          value={correo}
          onChange={(e) => setCorreo(e.target.value)}
        />
        <button
          type="button"
          className="btn-s btn-chico"
          disabled={accion || !idPac || !correo.trim()}
          onClick={() =>
            void conAccion(async () => {
              const destino = correo.trim();
              if (!destino) return;
              const e = await enviarFacturaPorCorreo(cfg, idPac, destino);
              avisar(e ? `⚠ ${e}` : `📧 Enviada a ${destino}`);
            })
          }
        >
          Enviar por correo
        </button>
      </div>
      <Modal
        abierto={cancelar}
        cerrar={() => setCancelar(false)}
        titulo={`Cancelar factura ${nombre}`}
        ancho="max-w-sm"
        pie={
          <button
            type="button"
            className="btn-peligro"
            disabled={accion}
            onClick={() =>
              void conAccion(async () => {
                const e = await cancelarFactura(cfg, idPac, motivo, motivo === '01' ? sustituto.trim() : '');
                if (e) return avisar(`⚠ ${e}`);
                actualizarFactura(f.id, { estatus: 'cancelada', motivoCancelacion: motivo });
                setCancelar(false);
                avisar('Factura cancelada ante el SAT');
              })
            }
          >
            Solicitar cancelación
          </button>
        }
      >
        <p className="nota">
          La cancelación se solicita al SAT a través del PAC. Algunos casos requieren que el receptor la acepte.
        </p>
        <Campo etiqueta="Motivo (catálogo SAT)">
          <select className="campo" value={motivo} onChange={(e) => setMotivo(e.target.value)}>
            {MOTIVOS_CANCELACION.map((m) => (
              <option key={m.clave} value={m.clave}>
                {m.nombre}
              </option>
            ))}
          </select>
        </Campo>
        {motivo === '01' && (
          <Campo etiqueta="UUID de la factura que la sustituye">
            <input className="campo" value={sustituto} onChange={(e) => setSustituto(e.target.value)} />
          </Campo>
        )}
      </Modal>
    </article>
  );
}

/** A chosen file as base64 (without the data: prefix). */
function leerBase64(archivo: File): Promise<string> {
  return archivo.arrayBuffer().then((b) => {
    const bytes = new Uint8Array(b);
    let bin = '';
    for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(bin);
  });
}

export function DatosFiscales({ cfg, r }: { cfg: ConfigFacturacion; r: Pick<Registro, 'ajustes'> }) {
  const [copia, setCopia] = useState<ConfigFacturacion>(() => structuredClone(cfg));
  const [cer, setCer] = useState<File | null>(null);
  const [key, setKey] = useState<File | null>(null);
  const [clave, setClave] = useState('');
  const [cargando, setCargando] = useState(false);
  const [entradas, setEntradas] = useState(0);
  useEffect(() => () => setClave(''), []);
  const metodos = listaDe(esObjeto(r.ajustes.operacion) ? r.ajustes.operacion.metodosPago : []).filter(
    (m): m is string => typeof m === 'string',
  );
  const nombreComercial = textoDe(esObjeto(r.ajustes.negocio) ? r.ajustes.negocio.nombreComercial : '');
  const emisor = (c: Partial<ConfigFacturacion['emisor']>) => setCopia({ ...copia, emisor: { ...copia.emisor, ...c } });
  const falta = faltaParaFacturar(copia);
  const conHub = modoActual() === 'caja' || modoActual() === 'lan';

  async function cargar() {
    if (!cer || !key || !clave) return avisar('Faltan el .cer, el .key y su contraseña');
    if (!rfcValido(copia.emisor.rfc)) return avisar('Primero escribe el RFC del negocio');
    setCargando(true);
    try {
      const [c64, k64] = await Promise.all([leerBase64(cer), leerBase64(key)]);
      const e = await cargarCsd(copia, c64, k64, clave);
      if (e) return avisar(`⚠ ${e}`);
      const nueva = { ...copia, csdCargado: true };
      setCopia(nueva);
      guardarDatosFiscales(nueva, true);
      setCer(null);
      setKey(null);
      setClave('');
      setEntradas((n) => n + 1);
      avisar('✅ CSD cargado en el PAC (el archivo no se guarda aquí)');
    } finally {
      setCargando(false);
    }
  }

  return (
    <div className={css.listaFactura}>
      <section className="tarjeta">
        <h3>Cómo funciona (en corto)</h3>
        <p className="nota">
          Tú armas la factura aquí; quien la sella ante el SAT es un <b>PAC autorizado</b>, a través del servicio de
          timbrado de tu proveedor. Necesitas: tus datos fiscales{' '}
          <b>tal como aparecen en tu Constancia de Situación Fiscal</b> y tu <b>CSD</b> (certificado de sello: archivos
          .cer y .key con contraseña; lo genera tu contador con la e.firma). El CSD se guarda en el PAC, nunca en esta
          computadora. Cada factura cuesta un timbre; tu proveedor te dice el precio.
        </p>
      </section>
      <Interruptor
        activo={copia.activa}
        nombre="Facturación activa"
        nota="Cuando está activa, aparece el aviso de la factura global y los tickets muestran la leyenda para pedir factura"
        alCambiar={(v) => setCopia({ ...copia, activa: v })}
      />
      <section className="tarjeta">
        <h3>Datos fiscales del negocio (emisor)</h3>
        <Campo etiqueta="RFC">
          <input
            className="campo"
            placeholder="XAXX010101000"
            value={copia.emisor.rfc}
            onChange={(e) => emisor({ rfc: e.target.value.toUpperCase().trim() })}
          />
        </Campo>
        <Campo etiqueta="Código postal fiscal">
          <input
            className="campo corto"
            inputMode="numeric"
            value={copia.emisor.cp}
            onChange={(e) => emisor({ cp: e.target.value.replace(/\D/g, '').slice(0, 5) })}
          />
        </Campo>
        <Campo etiqueta="Nombre o razón social (sin «S.A. de C.V.», tal como en la constancia)">
          <input
            className="campo"
            value={copia.emisor.nombre}
            onChange={(e) => emisor({ nombre: e.target.value.toUpperCase() })}
          />
        </Campo>
        <Campo etiqueta="Régimen fiscal">
          <select
            className="campo"
            data-sin-traducir
            value={copia.emisor.regimen}
            onChange={(e) => emisor({ regimen: e.target.value })}
          >
            {REGIMENES_FISCALES.map((x) => (
              <option key={x.clave} value={x.clave}>{`${x.clave} · ${x.nombre}`}</option>
            ))}
          </select>
        </Campo>
        <p className="nota">{`El nombre del ticket (${nombreComercial}) puede ser distinto: aquí va el nombre fiscal.`}</p>
      </section>
      <section className="tarjeta">
        <h3>Factura global · periodicidad</h3>
        <p className="nota">
          Las ventas que nadie facturó se agrupan en una factura a «Público en general». Elige cada cuánto;{' '}
          <b>esta decisión es vinculante todo el año</b> (consúltala con tu contador).
        </p>
        <div className="opciones-ajuste">
          {PERIODICIDADES.map((p) => (
            <button
              key={p.clave}
              type="button"
              className="chip"
              aria-pressed={copia.periodicidadGlobal === p.clave}
              data-activo={copia.periodicidadGlobal === p.clave ? '1' : undefined}
              onClick={() => setCopia({ ...copia, periodicidadGlobal: p.clave })}
            >
              <b>{p.nombre}</b> · {p.nota}
            </button>
          ))}
        </div>
      </section>
      <section className="tarjeta">
        <h3>Formas de pago (método del local → clave SAT)</h3>
        {metodos.map((m) => (
          <Campo key={m} etiqueta={m}>
            <select
              className="campo"
              data-sin-traducir
              value={copia.formasPago[m] ?? '99'}
              onChange={(e) => setCopia({ ...copia, formasPago: { ...copia.formasPago, [m]: e.target.value } })}
            >
              {FORMAS_PAGO_SAT.map((f) => (
                <option key={f.clave} value={f.clave}>{`${f.clave} · ${f.nombre}`}</option>
              ))}
            </select>
          </Campo>
        ))}
        <Campo etiqueta="Serie facturas">
          <input
            className="campo corto"
            value={copia.serie}
            onChange={(e) => setCopia({ ...copia, serie: e.target.value.toUpperCase() })}
          />
        </Campo>
        <Campo etiqueta="Serie global">
          <input
            className="campo corto"
            value={copia.serieGlobal}
            onChange={(e) => setCopia({ ...copia, serieGlobal: e.target.value.toUpperCase() })}
          />
        </Campo>
        <Campo etiqueta="Correo del negocio (copia)">
          <input
            className="campo"
            type="email"
            value={copia.correoCopia ?? ''}
            onChange={(e) => setCopia({ ...copia, correoCopia: e.target.value })}
          />
        </Campo>
        <Campo etiqueta="Leyenda en el ticket">
          <input
            className="campo"
            value={copia.leyendaTicket}
            onChange={(e) => setCopia({ ...copia, leyendaTicket: e.target.value })}
          />
        </Campo>
      </section>
      <section className="tarjeta">
        <h3>Servicio de timbrado (lo entrega tu proveedor)</h3>
        <Campo etiqueta="Dirección">
          <input
            className="campo"
            placeholder="https://…"
            value={copia.servicio.url}
            onChange={(e) => setCopia({ ...copia, servicio: { ...copia.servicio, url: e.target.value.trim() } })}
          />
        </Campo>
        <Campo etiqueta="Token del local">
          <input
            className="campo"
            type="password"
            autoComplete="new-password"
            placeholder={
              copia.servicio.tieneToken ? '•••• guardado en la caja (escribe otro para cambiarlo)' : undefined
            }
            value={copia.servicio.token}
            onChange={(e) => setCopia({ ...copia, servicio: { ...copia.servicio, token: e.target.value.trim() } })}
          />
        </Campo>
        <button
          type="button"
          className="btn-s"
          onClick={() =>
            void probarTimbrado(copia).then((e) => avisar(e ? `⚠ ${e}` : '✅ Servicio de timbrado conectado'))
          }
        >
          Probar
        </button>
        {conHub && (
          <p className="nota">
            Con la caja principal se prueba el servicio guardado: guarda antes de probar una dirección o un token
            nuevos.
          </p>
        )}
      </section>
      <section className="tarjeta">
        <h3>
          Certificado de sello (CSD){' '}
          {copia.csdCargado && (
            <span className="chip" data-estado="listo">
              cargado
            </span>
          )}
        </h3>
        <p className="nota">
          Sube el .cer, el .key y su contraseña: viajan cifrados al PAC y <b>no se guardan en Velantro</b>. Si cambias
          de CSD, vuelve a subirlo.
        </p>
        <div className={css.filaBarra} key={entradas}>
          <label className="btn-s btn-chico">
            {cer ? `📄 ${cer.name}` : 'Elegir .cer'}
            <input
              type="file"
              accept=".cer"
              aria-label="Archivo .cer"
              className="fuera-de-vista"
              onChange={(e) => setCer(e.target.files?.[0] ?? null)}
            />
          </label>
          <label className="btn-s btn-chico">
            {key ? `🔑 ${key.name}` : 'Elegir .key'}
            <input
              type="file"
              accept=".key"
              aria-label="Archivo .key"
              className="fuera-de-vista"
              onChange={(e) => setKey(e.target.files?.[0] ?? null)}
            />
          </label>
        </div>
        <Campo etiqueta="Contraseña del .key">
          <input
            className="campo"
            type="password"
            autoComplete="off"
            value={clave}
            onChange={(e) => setClave(e.target.value)}
          />
        </Campo>
        <button type="button" className="btn-s" disabled={cargando} onClick={() => void cargar()}>
          Cargar en el PAC
        </button>
      </section>
      <div className={css.filaBarra}>
        <button
          type="button"
          className="btn-p"
          onClick={() => {
            guardarDatosFiscales(copia);
            avisar('Datos fiscales guardados');
          }}
        >
          Guardar datos fiscales
        </button>
        <span className="nota">{falta ? `⚠ ${falta}` : '✅ Todo listo para facturar'}</span>
      </div>
    </div>
  );
}
