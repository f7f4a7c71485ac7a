/*
 * Closes a shift in one transaction. It checks that the cut belongs to the open shift, compares
 * the device's totals with the stored accounts, chains the cut to the last sealed one by hash,
 * archives the shift's tables and empties them, and frees the dining tables. The operations made
 * are returned with the cut first, and are queued for the cloud before the commit when asked. The
 * order matters: the totals check may still change the cut, so it runs before the seal, and the
 * archive is filled before the deletes. Checking a list of cuts later uses the same sealing
 * function, so both sides hash the same text.
 */
#include "reglas/cierre.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "comun/tiempo.hpp"
#include "reglas/ayudas.hpp"

namespace velantro {
namespace {

constexpr std::string_view SQL_TURNO_ABIERTO = "select id from turnos limit 1";
constexpr std::string_view SQL_CUENTAS_ABIERTAS =
    "select count(*) from cuentas where json_extract(datos, '$.estatus') = 'abierta' and json_extract(datos, "
    "'$.turnoId') = ?1";
constexpr std::string_view SQL_CORTE_EXISTE = "select count(*) from cortes where id = ?1";
// The last cut is the one with the greatest date text, not the one inserted last. This is why
// revisar_fecha refuses an earlier date: such a cut would be sealed, yet the next close would link
// to the older one again.
constexpr std::string_view SQL_ULTIMO_SELLADO =
    "select json_extract(datos, '$.hash'), json_extract(datos, '$.fecha') from cortes where json_extract(datos, "
    "'$.hash') is not null order by json_extract(datos, '$.fecha') desc limit 1";
constexpr std::string_view SQL_CUENTAS_PAGADAS =
    "select datos from cuentas where json_extract(datos, '$.turnoId') = ?1 and json_extract(datos, '$.estatus') = "
    "'pagada'";
// A merge is two batches: the account turns "fusionada", then its lines move. Until the second
// arrives the lines count on no account the close sees. Rows that are not JSON are no line.
constexpr std::string_view SQL_LINEAS_EN_JUNTADAS =
    "select count(*) from lineas where case when json_valid(datos) then json_extract(datos, '$.cancelada') is null "
    "and json_extract(datos, '$.cuentaId') in (select id from cuentas where case when json_valid(datos) then "
    "json_extract(datos, '$.estatus') = 'fusionada' and json_extract(datos, '$.turnoId') = ?1 else 0 end) else 0 "
    "end";
constexpr std::string_view SQL_ARCHIVAR_TURNO = "insert into archivo_turnos (id, hora, datos) values (?1, ?2, ?3)";
// SQL cannot bind a table name as a parameter, so sql_de_tabla puts it into the text.
constexpr std::string_view SQL_VACIAR_TABLA = "delete from <tabla>";
constexpr std::string_view SQL_MESAS = "select id, datos from mesas";
constexpr std::string_view SQL_REESCRIBIR_MESA = "update mesas set datos = ?2, actualizado = ?3 where id = ?1";

constexpr std::string_view SIN_ID = "el corte no trae id";
constexpr std::string_view SIN_TURNO = "No hay turno abierto";
constexpr std::string_view OTRO_TURNO = "El corte no corresponde al turno en curso";
constexpr std::string_view CORTE_REPETIDO = "Ese corte ya existe";
constexpr std::string_view FECHA_ADELANTADA =
    "La fecha del corte va adelantada: revisa la fecha y hora de este aparato";
constexpr std::string_view FECHA_ANTERIOR =
    "La fecha del corte es anterior al último corte: revisa la fecha y hora de este aparato";
constexpr std::string_view JUNTADAS_CON_PRODUCTOS =
    "Hay cuentas juntadas que todavía tienen productos: termina de moverlos antes del corte";
constexpr std::string_view TABLA_CIERRE_NUBE = "__cerrar_turno";
// Amounts are binary fractions and their sums are not exact (0.1 + 0.2 is not 0.3), so totals are
// compared with this margin, in pesos.
constexpr double TOLERANCIA = 0.01;

double numero_o_cero(const Json& doc, std::string_view miembro) {
  if (!doc.is_object()) return 0;
  auto it = doc.find(miembro);
  return it != doc.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Runs a count with one text parameter. A failed read is an error and never a 0, because callers
// take 0 as leave to go on with the close.
Resultado<std::int64_t> contar(bd::Conexion& c, std::string_view sql, std::string_view valor) {
  auto s = c.preparar(sql);
  if (!s) return fallo(std::move(s.error()));
  s->texto(1, valor);
  auto fila = s->paso();
  if (!fila) return fallo(std::move(fila.error()));
  return *fila ? s->columna_entero(0) : 0;
}

struct Sellado {
  std::string hash;
  std::string fecha;  // "" when not a text
};

Resultado<std::optional<Sellado>> ultimo_sellado(bd::Conexion& c) {
  auto s = c.preparar(SQL_ULTIMO_SELLADO);
  if (!s) return fallo(std::move(s.error()));
  auto fila = s->paso();
  if (!fila) return fallo(std::move(fila.error()));
  if (!*fila) return std::optional<Sellado>{};
  return std::optional<Sellado>(Sellado{s->columna_texto(0).value_or(""), s->columna_texto(1).value_or("")});
}

// A tablet with a wrong clock would otherwise break the chain's date order for good.
Hecho revisar_fecha(const Json& corte, const std::optional<Sellado>& ultimo, std::int64_t ahora) {
  const std::string fecha = texto_de(corte, "fecha");
  const std::int64_t limite = ahora + ADELANTO_MAXIMO_CORTE_MS;
  // A text that is no date is ahead when it sorts after the latest date allowed: once sealed, it
  // would put every later close "before the last cut".
  const std::int64_t ms = ms_de_fecha(fecha);
  if (ms != 0 ? ms > limite : fecha > fecha_rfc3339_ms(limite)) return fallo(std::string(FECHA_ADELANTADA));
  // Equal dates pass. If the last cut has no date its text is "", and nothing sorts before that,
  // so the close is not held up.
  if (ultimo && fecha < ultimo->fecha) return fallo(std::string(FECHA_ANTERIOR));
  return {};
}

// The text that is hashed: previous hash, a bar, then the cut in canonical form, so that the same
// cut gives the same bytes when it is checked later.
std::string texto_de_sello(const Json& corte, std::string_view hash_anterior) {
  return std::string(hash_anterior) + "|" + texto_canonico(corte);
}

// Frees every table and removes the ones not kept; appends their operations to `ops`.
Hecho liberar_mesas(bd::Conexion& c, std::int64_t ahora, std::vector<Operacion>& ops) {
  std::vector<std::pair<std::string, Json>> mesas;
  {
    // The whole table is read into memory and the select ends with this block, before the loop
    // below deletes and updates rows of the same table.
    auto s = c.preparar(SQL_MESAS);
    if (!s) return fallo(std::move(s.error()));
    auto pares = bd::todos_los_pares(*s);
    if (!pares) return fallo(std::move(pares.error()));
    mesas = std::move(*pares);
  }
  std::vector<Fila> reescritas;
  std::vector<std::string> borradas;
  std::optional<bd::Sentencia> borrar, reescribir;
  for (auto& [id, mesa] : mesas) {
    // Only an explicit false removes a table; a missing `guardada` or a value of another type
    // counts as kept.
    const Json* guardada = mesa.is_object() && mesa.contains("guardada") ? &mesa["guardada"] : nullptr;
    if (guardada && guardada->is_boolean() && !guardada->get<bool>()) {
      if (!borrar) {
        auto s = bd::preparar_de_tabla(c, bd::SQL_BORRAR_DOCUMENTO, "mesas");
        if (!s) return fallo(std::move(s.error()));
        borrar.emplace(std::move(*s));
      }
      // SQLite does not take new values on a statement that has already run until it is reset.
      borrar->reiniciar();
      borrar->texto(1, id);
      if (auto r = borrar->ejecutar(); !r) return r;
      borradas.push_back(id);
      continue;
    }
    if (!mesa.is_object()) continue;
    auto abierta = mesa.find("abiertaPor");
    // A table that is already free is left alone: it keeps its `actualizado` and adds no operation
    // for the cloud.
    if (abierta == mesa.end() || abierta->is_null()) continue;
    *abierta = nullptr;
    if (!reescribir) {
      auto s = c.preparar(SQL_REESCRIBIR_MESA);
      if (!s) return fallo(std::move(s.error()));
      reescribir.emplace(std::move(*s));
    }
    reescribir->reiniciar();
    reescribir->texto(1, id).texto(2, texto_canonico(mesa)).entero(3, ahora);
    if (auto r = reescribir->ejecutar(); !r) return r;
    // The text was bound above before `mesa` is moved away here; the two steps cannot be swapped.
    reescritas.push_back(fila_nueva(id, std::move(mesa)));
  }
  if (!reescritas.empty())
    ops.push_back(Operacion{"mesas", std::string(TIPO_UPSERT), std::move(reescritas), std::nullopt});
  if (!borradas.empty()) ops.push_back(Operacion{"mesas", std::string(TIPO_DELETE), std::nullopt, std::move(borradas)});
  return {};
}

// Needs the cut's upsert, with its row, as the first operation: `ops.front()` is read without a
// test. cerrar_turno_local puts it there.
Hecho encolar_cierre(bd::Conexion& c, const std::vector<Operacion>& ops, std::int64_t ahora) {
  auto s = c.preparar(bd::SQL_ENCOLAR_NUBE);
  if (!s) return fallo(std::move(s.error()));
  // Members in sorted order, as the cloud expects them: corte, tabla, tipo.
  const Json entrada{{"corte", ops.front().filas->front().datos}, {"tabla", TABLA_CIERRE_NUBE}, {"tipo", "rpc"}};
  s->texto(1, texto_canonico(entrada)).entero(2, ahora);
  if (auto r = s->ejecutar(); !r) return r;
  // The cut itself travels in the close entry; the tables follow as ordinary operations.
  for (std::size_t i = 1; i < ops.size(); ++i) {
    s->reiniciar();
    s->texto(1, op_nube_a_json(ops[i])).entero(2, ahora);
    if (auto r = s->ejecutar(); !r) return r;
  }
  return {};
}

}  // namespace

// No sealed cut gives none and not an empty text, so a caller can tell the start of the chain.
Resultado<std::optional<std::string>> ultimo_sello(bd::Conexion& c) {
  auto u = ultimo_sellado(c);
  if (!u) return fallo(std::move(u.error()));
  if (!*u) return std::optional<std::string>{};
  return std::optional<std::string>((*u)->hash);
}

// An existing `hash` is removed first, because the seal cannot cover itself. Sealing a sealed cut
// again with the same previous hash therefore gives the same value, which verificar_sellos relies
// on. Once sealed, the cut must not change, or its hash no longer matches. A value that is not an
// object is left as it is.
void sellar_corte(Json& corte, std::string_view hash_anterior) {
  if (corte.is_object()) {
    corte.erase("hash");
    corte["hashAnterior"] = std::string(hash_anterior);
  }
  const std::string sello = sha256_hex(texto_de_sello(corte, hash_anterior));
  if (corte.is_object()) corte["hash"] = sello;
}

// Compares what the device counted with the stored paid accounts: first the total and the number
// of accounts, then each payment method. It also writes `diferenciaEfectivo` into the cut, so it
// must run before sellar_corte.
Hecho revisar_totales(bd::Conexion& c, std::string_view turno_id, Json& corte) {
  auto varadas = contar(c, SQL_LINEAS_EN_JUNTADAS, turno_id);
  if (!varadas) return fallo(std::move(varadas.error()));
  if (*varadas > 0) return fallo(std::string(JUNTADAS_CON_PRODUCTOS));

  auto s = c.preparar(SQL_CUENTAS_PAGADAS);
  if (!s) return fallo(std::move(s.error()));
  s->texto(1, turno_id);
  auto cuentas = bd::todos_los_documentos(*s);
  if (!cuentas) return fallo(std::move(cuentas.error()));

  // Summed wider than a double, so that no stored amounts add up to infinity and block every
  // close: each amount is at most the largest double, and a long double reaches far past any sum
  // of them.
  std::map<std::string, long double> por_metodo;  // std::string orders by its bytes
  for (const auto& cuenta : *cuentas) {
    if (!cuenta.is_object()) continue;
    auto pagos = cuenta.find("pagos");
    if (pagos == cuenta.end() || !pagos->is_array()) continue;
    // An amount that is missing or not a number adds 0, but its method still gets an entry in the
    // map.
    for (const auto& pago : *pagos) por_metodo[texto_de(pago, "metodo")] += numero_o_cero(pago, "monto");
  }
  long double total = 0;
  for (const auto& [metodo, monto] : por_metodo) total += monto;
  // Counts every paid account read, including those without payments, which add nothing to the
  // total.
  const auto cuantas = static_cast<std::int64_t>(cuentas->size());

  const double venta = numero_o_cero(corte, "ventaTotal");
  std::int64_t pagadas = -1;  // never matches
  if (corte.is_object() && corte.contains("cuentasPagadas"))
    pagadas = entero_con_signo(corte["cuentasPagadas"]).value_or(-1);
  // Both must agree. Three accounts for 450.00 here against two for 300.00 on the device are
  // refused, and so are equal totals with different counts. A cut without a usable count carries
  // -1 and is refused too.
  if (std::fabs(total - venta) > TOLERANCIA || pagadas != cuantas) {
    return fallo(fmt::format(
        "La caja tiene {} cuenta(s) cobrada(s) por ${:.2f} y este aparato calculó {} por ${:.2f}: faltan cobros por "
        "llegarle. Espera unos segundos y vuelve a cerrar.",
        cuantas, total, pagadas, venta));
  }

  const Json* lista = corte.is_object() && corte.contains("cobradoPorMetodo") ? &corte["cobradoPorMetodo"] : nullptr;
  for (const auto& [metodo, monto] : por_metodo) {
    // A method that the device does not list stays at 0, so the close is refused as soon as the
    // hub holds more than the margin under it.
    long double del_aparato = 0;
    if (lista && lista->is_array()) {
      for (const auto& e : *lista) {
        if (!e.is_object()) continue;
        auto m = e.find("metodo");
        if (m == e.end() || !m->is_string() || m->get_ref<const std::string&>() != metodo) continue;
        del_aparato = numero_o_cero(e, "monto");
        // The first entry of a method decides; a second one with the same name is not added to it.
        break;
      }
    }
    if (std::fabs(del_aparato - monto) > TOLERANCIA)
      return fallo(
          fmt::format("El cobro en {} no coincide con la caja: espera unos segundos y vuelve a cerrar.", metodo));
  }

  if (!corte.is_object()) return {};
  auto declarado = corte.find("declarado");
  auto esperado = corte.find("efectivoEsperado");
  if (declarado == corte.end() || !declarado->is_object() || esperado == corte.end() || !esperado->is_number())
    return {};
  auto en_caja = declarado->find("efectivoEnCaja");
  if (en_caja == declarado->end() || !en_caja->is_number()) return {};
  // Half away from zero, and always a double: 50 is stored and sealed as 50.0.
  const double diferencia = std::round((en_caja->get<double>() - esperado->get<double>()) * 100) / 100;
  // Negative when cash is missing: 480.50 counted against 500 expected gives -19.5. An overflow in
  // the subtraction or in the multiplication by 100 gives infinity, which JSON cannot hold, so
  // null is stored.
  corte["diferenciaEfectivo"] = std::isfinite(diferencia) ? Json(diferencia) : Json(nullptr);
  return {};
}

// Returns the cut's upsert followed by the changes to the dining tables. Every early return
// happens before confirmar, so a refused or failed close commits nothing. `ahora` is the one time
// used for the archive, the cut, the tables and the queue.
Resultado<std::vector<Operacion>> cerrar_turno_local(bd::Conexion& c, const Json& corte_recibido, bool encolar,
                                                     std::int64_t ahora) {
  if (!corte_recibido.is_object() || !corte_recibido.contains("id") || !corte_recibido["id"].is_string())
    return fallo(std::string(SIN_ID));
  const std::string corte_id = corte_recibido["id"].get<std::string>();
  const std::string turno_id = texto_de(corte_recibido, "turnoId");

  // An immediate transaction takes the write lock at the start, so no other connection can add an
  // account or a payment between the checks and the deletes.
  auto tx = bd::Transaccion::iniciar(c, bd::ModoTransaccion::inmediata);
  if (!tx) return fallo(std::move(tx.error()));

  {
    auto s = c.preparar(SQL_TURNO_ABIERTO);
    if (!s) return fallo(std::move(s.error()));
    auto fila = s->paso();
    if (!fila) return fallo(std::move(fila.error()));
    if (!*fila) return fallo(std::string(SIN_TURNO));
    // A device still showing a shift that has been closed meanwhile is stopped here once a new one
    // is open.
    if (s->columna_texto(0).value_or("") != turno_id) return fallo(std::string(OTRO_TURNO));
  }
  auto abiertas = contar(c, SQL_CUENTAS_ABIERTAS, turno_id);
  if (!abiertas) return fallo(std::move(abiertas.error()));
  if (*abiertas > 0)
    return fallo(fmt::format("Hay {} cuenta(s) abierta(s): cóbralas o cancélalas antes de cerrar", *abiertas));
  // A cut sent again after its close normally fails above, for its shift is no longer open. This
  // catches an id already used, sent with another shift.
  auto repetido = contar(c, SQL_CORTE_EXISTE, corte_id);
  if (!repetido) return fallo(std::move(repetido.error()));
  if (*repetido > 0) return fallo(std::string(CORTE_REPETIDO));

  auto ultimo = ultimo_sellado(c);
  if (!ultimo) return fallo(std::move(ultimo.error()));
  if (auto r = revisar_fecha(corte_recibido, *ultimo, ahora); !r) return fallo(std::move(r.error()));

  // The checks and the seal change the cut, so they work on a copy of what the device sent.
  Json corte = corte_recibido;
  if (auto r = revisar_totales(c, turno_id, corte); !r) return fallo(std::move(r.error()));
  // The last hash was read inside this transaction, so no other cut can slip in between. The very
  // first cut is sealed with an empty previous hash.
  sellar_corte(corte, *ultimo ? (*ultimo)->hash : std::string());

  // One member per table of the shift, each a list of its documents, plus `turno` for the shift
  // itself. It must be complete before the deletes below.
  Json archivo = Json::object();
  for (auto tabla : bd::TABLAS_DEL_TURNO) {
    auto s = bd::preparar_de_tabla(c, bd::SQL_LEER_TABLA, tabla);
    if (!s) return fallo(std::move(s.error()));
    // A failed step fails the close: the archive must hold every row of the tables it empties.
    auto docs = bd::todos_los_documentos(*s);
    if (!docs) return fallo(std::move(docs.error()));
    archivo[std::string(tabla)] = std::move(*docs);
  }
  {
    auto turno = turno_actual(c);
    if (!turno) return fallo(std::move(turno.error()));
    archivo["turno"] = turno->value_or(Json(nullptr));
  }
  {
    auto s = c.preparar(SQL_ARCHIVAR_TURNO);
    if (!s) return fallo(std::move(s.error()));
    // Stored under the shift's id, which is what turno_archivado looks for later.
    s->texto(1, turno_id).entero(2, ahora).texto(3, texto_canonico(archivo));
    if (auto r = s->ejecutar(); !r) return fallo(std::move(r.error()));
  }
  {
    auto s = bd::preparar_de_tabla(c, bd::SQL_INSERTAR_DOCUMENTO, "cortes");
    if (!s) return fallo(std::move(s.error()));
    s->texto(1, corte_id).texto(2, texto_canonico(corte)).entero(3, ahora);
    if (auto r = s->ejecutar(); !r) return fallo(std::move(r.error()));
  }
  for (auto tabla : bd::TABLAS_DEL_TURNO) {
    auto sql = bd::sql_de_tabla(SQL_VACIAR_TABLA, tabla);
    if (!sql) return fallo(std::move(sql.error()));
    if (auto r = c.ejecutar(*sql); !r) return fallo(std::move(r.error()));
  }
  {
    // `turnos` is emptied last; from here on no shift is open.
    auto sql = bd::sql_de_tabla(SQL_VACIAR_TABLA, "turnos");
    if (!sql) return fallo(std::move(sql.error()));
    if (auto r = c.ejecutar(*sql); !r) return fallo(std::move(r.error()));
  }

  std::vector<Operacion> ops;
  // The cut goes first because encolar_cierre takes it from there. It is moved, so this must
  // follow the insert above.
  ops.push_back(Operacion{"cortes", std::string(TIPO_UPSERT), std::vector<Fila>{fila_nueva(corte_id, std::move(corte))},
                          std::nullopt});
  if (auto r = liberar_mesas(c, ahora, ops); !r) return fallo(std::move(r.error()));
  // Queued before the commit, so a stored close and its cloud entries exist together or not at
  // all.
  if (encolar) {
    if (auto r = encolar_cierre(c, ops, ahora); !r) return fallo(std::move(r.error()));
  }
  if (auto r = tx->confirmar(); !r) return fallo(std::move(r.error()));
  return ops;
}

// Expects the cuts in the order they were sealed, oldest first. Each is tested twice: its content
// must give its own hash again, and its `hashAnterior` must be the hash of the sealed cut before
// it. With hashes A, B, C, changing an amount in the second breaks only that one; removing the
// second breaks the third, which names B where A now comes before it.
VerificacionSellos verificar_sellos(const std::vector<Json>& cortes) {
  VerificacionSellos v;
  std::string anterior;  // empty: no sealed cut yet
  for (const auto& corte : cortes) {
    if (!corte.is_object()) continue;
    auto hash = corte.find("hash");
    // Cuts without a seal are passed over, neither counted nor breaking the chain.
    if (hash == corte.end() || !hash->is_string()) continue;
    const std::string guardado = hash->get<std::string>();
    const std::string propio_anterior = texto_de(corte, "hashAnterior");
    Json copia = corte;
    sellar_corte(copia, propio_anterior);
    // The first sealed cut has nothing before it to compare with, so a list may start in the
    // middle of the chain.
    const bool enlazado = anterior.empty() || (corte.contains("hashAnterior") && corte["hashAnterior"].is_string() &&
                                               propio_anterior == anterior);
    if (copia["hash"] == guardado && enlazado) {
      ++v.sellados;
    } else {
      v.rotos.push_back(texto_de(corte, "fecha"));
    }
    // The stored hash goes on, not the recomputed one, so one altered cut does not make the next
    // one look broken as well.
    anterior = guardado;
  }
  return v;
}

}  // namespace velantro
