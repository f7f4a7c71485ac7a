/*
 * Polls the service for customers' cancellations and applies them to the local database. A poll
 * goes through fixed stages: candidates read under the database lock, a signed request made
 * without it, matching in memory, a batch applied under the lock again, then events and the
 * acknowledgement. Because reservations can change while the service answers, matching uses the
 * early copies but the cancellation works on documents read afresh. An error up to and including
 * the batch ends the poll without acknowledging, so a later poll can take the entries up.
 */
#include "panel/buzon.hpp"

#include <fmt/format.h>

#include <charconv>
#include <exception>
#include <set>
#include <utility>

#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "comun/tiempo.hpp"
#include "estado/compartido.hpp"
#include "estado/eventos.hpp"
#include "estado/fondo.hpp"
#include "estado/servicios.hpp"
#include "panel/servicio.hpp"
#include "reglas/aplicar.hpp"
#include "reglas/credenciales.hpp"

namespace velantro {
namespace {

// SQL filters by state only; the key arrays are checked after parsing, in con_claves_cancelar.
constexpr std::string_view SQL_CONFIRMADAS =
    "select datos from reservaciones where json_extract(datos, '$.estado') = 'confirmada'";

// A cancellation found in the answer, to be made on the reservation as it stands at the apply.
struct Cancelacion {
  std::string res;
  std::string id_bitacora;
};

Resultado<std::vector<Json>> candidatos(EstadoHub& hub) {
  return hub.bd.con([](bd::Conexion& c) -> Resultado<std::vector<Json>> {
    auto st = c.preparar(SQL_CONFIRMADAS);
    if (!st) return std::unexpected(std::move(st.error()));
    std::vector<std::string> filas;
    while (true) {
      auto hay = st->paso();
      if (!hay) return std::unexpected(std::move(hay.error()));
      if (!*hay) break;
      if (auto t = st->columna_texto(0)) filas.push_back(std::move(*t));
    }
    return con_claves_cancelar(filas);
  });
}

bool clave_coincide(const Json& candidato, const std::string& clave_hash) {
  // An entry without a hash must not match, even if a reservation holds an empty text among its
  // keys.
  if (clave_hash.empty()) return false;
  bool alguna = false;
  // Each text key is compared, with no early exit, so the time taken does not tell which one
  // matched. The const `[]` needs the member to exist, which con_claves_cancelar has made sure of.
  for (const Json& k : candidato["clavesCancelar"])
    if (k.is_string() && iguales_tiempo_constante(k.get_ref<const std::string&>(), clave_hash)) alguna = true;
  return alguna;
}

Json entrada_bitacora(const Json& reservacion, const std::string& id, const std::string& hora) {
  const auto nombre = reservacion.find("nombre");
  const std::string quien =
      nombre != reservacion.end() && nombre->is_string() ? nombre->get<std::string>() : std::string("El cliente");
  return Json{{"id", id},
              {"hora", hora},
              {"por", "Cliente (correo)"},
              {"tipo", "reservacion"},
              {"texto", fmt::format("{} canceló su reservación desde el correo ({} {})", quien,
                                    texto_de(reservacion, "fecha"), texto_de(reservacion, "hora"))},
              {"turnoId", nullptr}};
}

// The batch on the reservations as stored now, under the database lock: only those still
// "confirmada" are cancelled. The notices' texts come back in `avisos`.
Resultado<std::vector<Operacion>> aplicar_cancelaciones(EstadoHub& hub, const std::vector<Cancelacion>& lista,
                                                        const std::string& hora, bool encolar,
                                                        std::vector<std::string>& avisos) {
  return hub.bd.con([&](bd::Conexion& c) -> Resultado<std::vector<Operacion>> {
    std::vector<Operacion> ops;
    for (const Cancelacion& k : lista) {
      auto doc = leer_documento(c, "reservaciones", k.res);
      if (!doc) return std::unexpected(std::move(doc.error()));
      // The request may cross with a change at the register: a reservation deleted or cancelled
      // meanwhile is passed over without failing the rest of the batch.
      if (!*doc || !(*doc)->is_object() || texto_de(**doc, "estado") != "confirmada") continue;
      Json cancelada = std::move(**doc);
      cancelada["estado"] = "cancelada";
      // The non-const `[]` inserts null for a missing member, so absent and malformed `avisos`
      // both become an empty object before the mark is written.
      if (!cancelada["avisos"].is_object()) cancelada["avisos"] = Json::object();
      cancelada["avisos"]["canceladaPorCliente"] = hora;
      // Built before `cancelada` is moved into the batch, since the log text is read from it.
      Json entrada = entrada_bitacora(cancelada, k.id_bitacora, hora);
      avisos.push_back("📅 " + entrada["texto"].get<std::string>());
      ops.push_back(Operacion{"reservaciones", "upsert", std::vector<Fila>{Fila{k.res, std::move(cancelada), {}}}, {}});
      ops.push_back(
          Operacion{"bitacora", "upsert", std::vector<Fila>{Fila{k.id_bitacora, std::move(entrada), {}}}, {}});
    }
    // An empty batch counts as success, so the caller still acknowledges entries whose
    // reservations were no longer confirmed.
    if (ops.empty()) return ops;
    auto r = aplicar_ops(c, ops, encolar, credenciales_sistema());
    if (!r) return std::unexpected(std::move(r.error()));
    return std::move(r->aplicadas);
  });
}

}  // namespace

std::uint64_t periodo_buzon(const std::optional<std::string>& valor) {
  constexpr std::uint64_t PREDETERMINADO = 120;
  if (!valor) return PREDETERMINADO;
  std::string_view t = *valor;
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty() || t.front() < '0' || t.front() > '9') return PREDETERMINADO;
  std::uint64_t n = 0;
  auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // Both tests are needed: "30s" stops before the end, and a number over 64 bits reports out of
  // range. Each gives 120, while "+30" gives 30.
  if (ec != std::errc() || fin != t.data() + t.size()) return PREDETERMINADO;
  return n;
}

std::vector<Json> con_claves_cancelar(const std::vector<std::string>& filas) {
  std::vector<Json> salida;
  for (const std::string& f : filas) {
    auto j = leer_json(f);
    if (!j || !j->is_object()) continue;
    auto it = j->find("clavesCancelar");
    if (it == j->end() || !it->is_array() || it->empty()) continue;
    salida.push_back(std::move(*j));
  }
  return salida;
}

FinBuzon revisar_buzon_una_vez(EstadoHub& hub) {
  auto lista = candidatos(hub);
  if (!lista) return FinBuzon::sin_respuesta;
  if (lista->empty()) return FinBuzon::sin_candidatos;

  const auto opciones = opciones_salientes(hub.servicios, hub.servicios.proveedor);
  const std::string& id = hub.id_instalacion;
  auto respuesta = pedir_firmado(hub, id, opciones, "/api/buzon", {});
  if (!respuesta) return FinBuzon::sin_respuesta;
  auto cuerpo = saliente::cuerpo_json(*respuesta);
  if (!cuerpo) return FinBuzon::sin_respuesta;
  const auto pendientes = cuerpo->is_object() ? cuerpo->find("pendientes") : cuerpo->end();
  if (!cuerpo->is_object() || pendientes == cuerpo->end() || !pendientes->is_array() || pendientes->empty())
    return FinBuzon::sin_entradas;

  const std::string hora = fecha_rfc3339_ms(hub.ahora());
  std::vector<std::string> ids;
  std::vector<Cancelacion> cancelaciones;
  std::set<std::string> ya;  // one cancellation per reservation and poll
  for (const Json& entrada : *pendientes) {
    // Collected before the checks, so an entry with a wrong key or an unknown reservation is
    // acknowledged too.
    ids.push_back(texto_de(entrada, "id"));
    const std::string res = texto_de(entrada, "res");
    const Json* candidato = nullptr;
    for (const Json& c : *lista)
      if (c.contains("id") && c["id"].is_string() && c["id"].get_ref<const std::string&>() == res) {
        candidato = &c;
        break;
      }
    if (!candidato || !clave_coincide(*candidato, texto_de(entrada, "claveHash"))) continue;
    // Marked only after the key matched: for one reservation, a first entry with a wrong key does
    // not block a second with the right one, and a third is dropped.
    if (!ya.insert(res).second) continue;
    // The reservation's id keeps the log ids distinct when several are made in the same
    // millisecond.
    cancelaciones.push_back(Cancelacion{res, fmt::format("b-buzon-{}-{}", hub.ahora(), res)});
  }

  if (!cancelaciones.empty()) {
    const bool encolar = nube_configurada(hub);
    std::vector<std::string> avisos;
    auto aplicadas = aplicar_cancelaciones(hub, cancelaciones, hora, encolar, avisos);
    if (!aplicadas) return FinBuzon::sin_aplicar;
    emitir_ops(hub, *aplicadas, "caja");
    for (const std::string& a : avisos) emitir_aviso(hub, a);
  }
  (void)pedir_firmado(hub, id, opciones, "/api/buzon/ack", std::move(ids));
  // Returned whether or not the acknowledgement got through: if the same entries come again, their
  // reservations are no longer "confirmada" and are not cancelled twice.
  return FinBuzon::confirmada;
}

void revisar_buzon(Hub hub, std::stop_token alto) {
  const std::uint64_t segundos = periodo_buzon(variable_entorno(hub->servicios, VARIABLE_BUZON_CADA_SEG));
  // A period past a century is a century: the sleep's deadline must not overflow.
  const std::chrono::milliseconds periodo =
      std::chrono::seconds(std::min<std::uint64_t>(segundos, 100ULL * 365 * 86400));
  // One period serves as the wait before the first poll, between polls and after a failure.
  repetir_en_fondo({.nombre = "buzon", .antes = periodo, .tras_fallo = periodo}, alto, [&] {
    (void)revisar_buzon_una_vez(*hub);
    return periodo;
  });
}

}  // namespace velantro
