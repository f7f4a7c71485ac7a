/*
 * Applies a batch of upserts and deletes inside one transaction and gathers what was written and
 * what the sender must correct in its own copy. A batch id seen before ends the work early;
 * otherwise each operation goes through the rules and into its table, then the rows the rules
 * wrote themselves are added, the result is optionally queued for the cloud, and the batch id is
 * noted. The batch context carries credentials, earlier statuses and extra rows between these
 * steps. The first failure stops everything, and the transaction is then left without a commit.
 */
#include "reglas/aplicar.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "comun/tiempo.hpp"
#include "reglas/ayudas.hpp"
#include "reglas/marco.hpp"
#include "reglas/secretos.hpp"

namespace velantro {
namespace {

constexpr std::string_view SQL_ESTATUS_CUENTAS = "select id, json_extract(datos, '$.estatus') from cuentas";

constexpr std::string_view TABLA_DESCONOCIDA = "tabla desconocida: ";
constexpr std::string_view OPERACION_DESCONOCIDA = "operación desconocida";
constexpr std::string_view FILA_SIN_ID = "fila sin id";
constexpr std::string_view GASTOS_EN_ADMINISTRACION = "Los gastos se manejan en Administración";
constexpr std::string_view GASTO_DE_TURNO_CERRADO = "Ese gasto es de un turno cerrado: ya no se borra";
constexpr std::string_view SOLO_ADMIN_BORRA = "Solo Administración puede borrar eso";

constexpr std::string_view LOTE_CON_OTROS_CAMBIOS = "Ese idLote ya se usó para otros cambios";

// What a batch id stands for: its operations as sent (rows, `antes` included), in canonical form.
std::string digesto_de_lote(const std::vector<Operacion>& ops) { return sha256_hex(texto_canonico(ops_a_json(ops))); }

// The account statuses as they were before the batch. A failed step ends the reading.
Hecho leer_estatus_previos(bd::Conexion& c, ContextoLote& ctx) {
  auto s = c.preparar(SQL_ESTATUS_CUENTAS);
  if (!s) return fallo(std::move(s.error()));
  // Comes after the statement is prepared, so a failure there returns directly, while a failed
  // step further down has to go through `descartar_error`.
  if (auto r = abrir_descartable(c, ctx); !r) return r;
  for (;;) {
    auto fila = s->paso();
    if (!fila) return descartar_error(c, ctx, fila.error());
    if (!*fila) return {};
    auto id = s->columna_texto(0);
    auto estatus = s->columna_texto(1);
    // An account with no status gets no entry in the map.
    if (id && estatus) ctx.estatus_previos.emplace(std::move(*id), std::move(*estatus));
  }
}

// Only the check of a stored line looks the statuses up, and the rules write no lines of their
// own: a batch whose lines are all new, each sent once, needs none, which spares a read of every
// account for each order taken. A failed look-up reads them, as before.
bool necesita_estatus(bd::Conexion& c, const std::vector<Operacion>& ops) {
  // Holds views into the ids of `ops`, which outlives this function.
  std::set<std::string_view> vistas;
  std::optional<bd::Sentencia> contar;
  for (const auto& op : ops) {
    if (op.tabla != "lineas" || op.tipo != TIPO_UPSERT || !op.filas) continue;
    for (const Fila& f : *op.filas) {
      // The second sending of an id will find the line its first sending stored, although the
      // store may hold none at this moment.
      if (!vistas.insert(f.id).second) return true;
      if (!contar) {
        auto s = bd::preparar_de_tabla(c, bd::SQL_CONTAR_ID, "lineas");
        if (!s) return true;
        contar.emplace(std::move(*s));
      }
      contar->reiniciar();
      contar->texto(1, f.id);
      auto fila = contar->paso();
      if (!fila || !*fila || contar->columna_entero(0) > 0) return true;
    }
  }
  return false;
}

// Runs one batch and builds its result. The order of calls matters: every `upsert` and `borrar`
// first, then `filas_extra`, then `encolar`, and `tomar` last because it empties the result. It
// keeps references to the connection and the context, so both must outlive it.
class Lote {
 public:
  Lote(bd::Conexion& c, ContextoLote& ctx, std::int64_t hora, std::int64_t actualizado)
      : c_(c), ctx_(ctx), hora_(hora), actualizado_(actualizado) {}

  // Each row ends in one of three ways: an error that stops the batch, a skip, or a document to
  // store, which may differ from the one sent. Rows are handled in order, so a later one is
  // checked against what the earlier ones wrote.
  Hecho upsert(const Operacion& op) {
    std::vector<Fila> aplicadas;
    std::vector<Fila> corregidas;
    // Prepared at the first row that is really written and reused for the rest of the operation;
    // one whose rows are all skipped never prepares it.
    std::optional<bd::Sentencia> guardar;
    if (op.filas) {
      for (const Fila& f : *op.filas) {
        if (f.id.empty() || f.id.size() > LARGO_MAXIMO_ID) return fallo(std::string(FILA_SIN_ID));
        auto v = revisar_fila(c_, ctx_, op.tabla, f, f.antes);
        if (!v) return fallo(std::move(v.error()));
        if (auto r = exigir_transaccion(c_, ctx_); !r) return r;
        if (!*v) {
          // Skipped: the sender still learns what the store holds when that differs.
          auto g = documento_por_id(c_, op.tabla, f.id);
          if (!g) return fallo(std::move(g.error()));
          if (*g && !json_iguales(**g, f.datos)) corregidas.push_back(fila_nueva(f.id, std::move(**g)));
          continue;
        }
        Json& d = **v;
        if (!guardar) {
          auto s = bd::preparar_de_tabla(c_, bd::SQL_GUARDAR_DOCUMENTO, op.tabla);
          if (!s) return fallo(std::move(s.error()));
          guardar.emplace(std::move(*s));
        }
        guardar->reiniciar();
        guardar->texto(1, f.id).texto(2, texto_canonico(d)).entero(3, actualizado_);
        if (auto r = guardar->ejecutar(); !r) return r;
        // Compared and copied before the next line moves `d` away. The sender gets back only rows
        // the rules altered: if it sent a total of 10 and 12 was stored, the row goes into both
        // lists.
        if (!json_iguales(d, f.datos)) corregidas.push_back(fila_nueva(f.id, d));
        aplicadas.push_back(fila_nueva(f.id, std::move(d)));
      }
    }
    if (!aplicadas.empty())
      resultado_.aplicadas.push_back(Operacion{op.tabla, std::string(TIPO_UPSERT), std::move(aplicadas), {}});
    if (!corregidas.empty())
      resultado_.corregidas.push_back(Operacion{op.tabla, std::string(TIPO_UPSERT), std::move(corregidas), {}});
    return {};
  }

  Hecho borrar(const Operacion& op) {
    // The shift's working tables and the never-deleted ones: passed over, not refused.
    if (bd::en_lista(bd::TABLAS_DEL_TURNO, op.tabla) || bd::en_lista(bd::TABLAS_SIN_BORRADO, op.tabla)) return {};
    std::vector<std::string> borrados;
    std::optional<bd::Sentencia> borrar;
    if (op.ids) {
      for (const auto& id : *op.ids) {
        // One refused id fails the whole batch, including the deletes already done in this loop,
        // since the caller then does not commit.
        if (auto r = puede_borrar(op.tabla, id); !r) return r;
        if (auto r = exigir_transaccion(c_, ctx_); !r) return r;
        if (!borrar) {
          auto s = bd::preparar_de_tabla(c_, bd::SQL_BORRAR_DOCUMENTO, op.tabla);
          if (!s) return fallo(std::move(s.error()));
          borrar.emplace(std::move(*s));
        }
        borrar->reiniciar();
        borrar->texto(1, id);
        if (auto r = borrar->ejecutar(); !r) return r;
        // Deleting an id the table does not hold is no error, but it is not reported or queued
        // either.
        if (c_.cambios() > 0) borrados.push_back(id);
      }
    }
    if (!borrados.empty())
      resultado_.aplicadas.push_back(Operacion{op.tabla, std::string(TIPO_DELETE), {}, std::move(borrados)});
    return {};
  }

  // The rules' own rows are already written: they are reported and queued like the batch's, after
  // them. A row the batch itself also wrote (the settings a payment gave a folio, then changed by
  // a later operation) is reported as stored at the end: the copy taken at the payment would undo
  // the later change on every device that applies the operations in order.
  Hecho filas_extra() {
    // Taken before the loop below appends to the same list, so that only the batch's own
    // operations are searched and not the extra rows already added.
    const std::size_t propias = resultado_.aplicadas.size();
    auto escrita_por_el_lote = [&](const std::string& tabla, const std::string& id) {
      for (std::size_t i = 0; i < propias; ++i) {
        const Operacion& op = resultado_.aplicadas[i];
        if (op.tabla != tabla || !op.filas) continue;
        for (const Fila& f : *op.filas)
          if (f.id == id) return true;
      }
      return false;
    };
    for (auto& [tabla, fila] : ctx_.filas_extra) {
      if (escrita_por_el_lote(tabla, fila.id)) {
        auto guardado = bd::leer_documento(c_, tabla, fila.id);
        if (!guardado) return fallo(std::move(guardado.error()));
        if (*guardado) fila.datos = std::move(**guardado);
      }
      Operacion op{tabla, std::string(TIPO_UPSERT), std::vector<Fila>{fila}, {}};
      // Listed as a correction too, because the sender did not send this row in this form and has
      // to learn of it.
      resultado_.corregidas.push_back(op);
      resultado_.aplicadas.push_back(std::move(op));
    }
    return {};
  }

  // Queues one entry per applied operation, in order. It must run after `filas_extra`, or the rows
  // written by the rules would miss the queue.
  Hecho encolar() {
    if (resultado_.aplicadas.empty()) return {};
    if (auto r = exigir_transaccion(c_, ctx_); !r) return r;
    auto s = c_.preparar(bd::SQL_ENCOLAR_NUBE);
    if (!s) return fallo(std::move(s.error()));
    for (const auto& op : resultado_.aplicadas) {
      s->reiniciar();
      s->texto(1, op_nube_a_json(op)).entero(2, hora_);
      if (auto r = s->ejecutar(); !r) return r;
    }
    return {};
  }

  ResultadoLote tomar() { return std::move(resultado_); }

 private:
  // System credentials pass for any table reaching here, and administrators for any but expenses,
  // which also depend on the shift. With shift "t2" open, an administrator may delete an expense
  // of "t2" or one without a shift, but not one of "t1".
  Hecho puede_borrar(std::string_view tabla, std::string_view id) {
    const Credenciales& cred = ctx_.credenciales;
    if (cred.sistema) return {};
    if (tabla == "gastos") {
      if (!cred.admin) return fallo(Rechazo(std::string(GASTOS_EN_ADMINISTRACION)));
      auto turno = turno_actual(c_);
      if (!turno) return fallo(std::move(turno.error()));
      // Left empty when no shift is open, so only expenses that carry no shift can then be
      // deleted.
      const std::string turno_id = *turno ? texto_de(**turno, "id") : std::string();
      auto gasto = documento_por_id(c_, "gastos", id);
      if (!gasto) return fallo(std::move(gasto.error()));
      // Nothing to protect: the delete will change no row and leave no trace in the result.
      if (!*gasto) return {};
      const std::string de_turno = texto_de(**gasto, "turnoId");
      if (de_turno.empty() || de_turno == turno_id) return {};
      return fallo(Rechazo(std::string(GASTO_DE_TURNO_CERRADO)));
    }
    if (!cred.admin) return fallo(Rechazo(std::string(SOLO_ADMIN_BORRA)));
    return {};
  }

  bd::Conexion& c_;
  ContextoLote& ctx_;
  // `hora_` stamps the queue entries and `actualizado_` the stored rows; they differ when the
  // caller supplies its own update time.
  std::int64_t hora_;
  std::int64_t actualizado_;
  ResultadoLote resultado_;
};

}  // namespace

// Works inside a transaction the caller has already begun and never commits it. On an error some
// rows may already be written, so the caller must roll back.
Resultado<ResultadoLote> aplicar_en_transaccion(bd::Conexion& c, const std::vector<Operacion>& ops, bool encolar,
                                                const Credenciales& cred, const EntornoLote& entorno) {
  ContextoLote ctx;
  ctx.credenciales = cred;
  ctx.reloj = entorno.reloj;
  ctx.antes_de_descartable = entorno.antes_de_descartable;
  ctx.secretos = entorno.secretos;
  ctx.verificacion = entorno.verificacion;
  const std::int64_t hora = ctx.ahora();

  std::string digesto;
  if (entorno.id_lote) {
    // Computed from the operations as they arrived, before the rules change any document, so a
    // resend of the same batch yields the same digest.
    digesto = digesto_de_lote(ops);
    auto visto = bd::lote_aplicado(c, *entorno.id_lote);
    if (!visto) return fallo(std::move(visto.error()));
    if (*visto) {
      // An id noted before digests were kept stands for whatever comes with it.
      if ((*visto)->digesto && *(*visto)->digesto != digesto)
        return fallo(Conflicto(std::string(LOTE_CON_OTROS_CAMBIOS)));
      ResultadoLote repetido;
      repetido.repetida = true;
      return repetido;  // nothing written: the caller ends the transaction either way
    }
  }

  // Has to come before the first operation, since later the accounts could already carry statuses
  // set by this batch.
  if (necesita_estatus(c, ops)) {
    if (auto r = leer_estatus_previos(c, ctx); !r) return fallo(std::move(r.error()));
  }

  Lote lote(c, ctx, hora, entorno.actualizado.value_or(hora));
  for (const auto& op : ops) {
    // Checked before the name is used to prepare a statement for that table.
    if (!bd::es_tabla(op.tabla)) return fallo(std::string(TABLA_DESCONOCIDA) + op.tabla);
    Hecho r;
    if (op.tipo == TIPO_UPSERT) {
      r = lote.upsert(op);
    } else if (op.tipo == TIPO_DELETE) {
      r = lote.borrar(op);
    } else {
      return fallo(std::string(OPERACION_DESCONOCIDA));
    }
    if (!r) return fallo(std::move(r.error()));
  }
  if (auto r = lote.filas_extra(); !r) return fallo(std::move(r.error()));
  if (encolar) {
    if (auto r = lote.encolar(); !r) return fallo(std::move(r.error()));
  }
  // Noted in the same transaction as the changes, so both are committed or neither is: a batch
  // that failed can be sent again under its id.
  if (entorno.id_lote) {
    if (auto r = exigir_transaccion(c, ctx); !r) return fallo(std::move(r.error()));
    if (auto r = bd::anotar_lote(c, *entorno.id_lote, digesto, hora); !r) return fallo(std::move(r.error()));
  }
  if (auto r = exigir_transaccion(c, ctx); !r) return fallo(std::move(r.error()));
  return lote.tomar();
}

Resultado<ResultadoLote> aplicar_ops(bd::Conexion& c, const std::vector<Operacion>& ops, bool encolar,
                                     const Credenciales& cred, const EntornoLote& entorno) {
  // An immediate transaction takes the write lock at the start, so no other writer can slip in
  // between the look-up of the batch id and the writes that follow.
  auto tx = bd::Transaccion::iniciar(c, bd::ModoTransaccion::inmediata);
  if (!tx) return fallo(std::move(tx.error()));
  auto r = aplicar_en_transaccion(c, ops, encolar, cred, entorno);
  if (!r || r->repetida) return r;  // the destructor rolls back what is open
  if (auto hecho = tx->confirmar(); !hecho) return fallo(std::move(hecho.error()));
  return r;
}

// `aplicadas` counts operations, not rows: an upsert that stored three rows adds 1, and so does
// each extra row. A repeated batch answers with 0 and no corrections, still `ok`.
Json respuesta_ops(const ResultadoLote& r) {
  return Json{
      {"aplicadas", r.aplicadas.size()}, {"corregidas", ops_a_json(ocultar_secretos_ops(r.corregidas))}, {"ok", true}};
}

}  // namespace velantro
