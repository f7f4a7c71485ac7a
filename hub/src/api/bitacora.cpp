/*
 * Answers queries on the audit log by building one SQL statement from the filters that were given.
 * The query string becomes a filter record, the caller's rights are checked, and the rows are read
 * under the database lock. Filter texts travel as bound parameters, and only the clamped limit is
 * written into the SQL.
 */
#include "api/bitacora.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "acceso/control_acceso.hpp"
#include "acceso/sesiones.hpp"
#include "bd/almacen.hpp"
#include "http/consulta.hpp"

namespace velantro {
namespace {

constexpr std::string_view SOLO_ADMIN_BITACORA = "La bitácora se ve en Administración";

// The order must match `CLAVES_FILTRO`, since the reader reports a key by its position there.
enum CampoFiltro : std::size_t { DESDE, HASTA, TIPO, LIMITE };
constexpr std::array<std::string_view, 4> CLAVES_FILTRO{"desde", "hasta", "tipo", "limite"};

// The condition that is true for each row lets any of the optional filters be appended with a
// leading " and ", whichever comes first.
constexpr std::string_view SQL_BITACORA = "select datos from bitacora where 1 = 1";
constexpr std::string_view SQL_DESDE = " and json_extract(datos, '$.hora') >= ?";
constexpr std::string_view SQL_HASTA = " and json_extract(datos, '$.hora') <= ?";
constexpr std::string_view SQL_TIPO = " and json_extract(datos, '$.tipo') = ?";
constexpr std::string_view SQL_ORDEN = " order by json_extract(datos, '$.hora') desc limit ";

// A decimal whole number with an optional sign, as the reader of integers takes it.
Resultado<std::int64_t> entero_de_texto(std::string_view t) {
  if (t.empty()) return fallo("cannot parse integer from empty string");
  std::string_view digitos = t;
  // "-5" keeps its sign for the conversion, "+5" is passed on as "5", and "+-5" is refused because
  // only one sign is removed before the digit check.
  const bool negativo = digitos.front() == '-';
  if (negativo || digitos.front() == '+') digitos.remove_prefix(1);
  if (digitos.empty() || !std::ranges::all_of(digitos, [](char c) { return c >= '0' && c <= '9'; }))
    return fallo("invalid digit found in string");
  // from_chars takes the minus sign but not the plus sign.
  const std::string_view numero = negativo ? t : digitos;
  std::int64_t v = 0;
  auto [fin, ec] = std::from_chars(numero.data(), numero.data() + numero.size(), v);
  if (ec == std::errc::result_out_of_range)
    return fallo(negativo ? "number too small to fit in target type" : "number too large to fit in target type");
  if (ec != std::errc() || fin != numero.data() + numero.size()) return fallo("invalid digit found in string");
  return v;
}

// A limit out of range is adjusted, not refused: 0 and -3 become 1, 50000 becomes 20000, and an
// absent one becomes 5000.
std::int64_t limite_efectivo(const std::optional<std::int64_t>& limite) {
  if (!limite) return LIMITE_BITACORA_PREDETERMINADO;
  return std::clamp<std::int64_t>(*limite, 1, LIMITE_BITACORA_MAXIMO);
}

}  // namespace

Resultado<FiltroBitacora> filtro_de_consulta(std::string_view consulta) {
  FiltroBitacora f;
  // The texts are only compared with stored ones, so their bytes stay as sent.
  auto r = leer_consulta(consulta, CLAVES_FILTRO, Utf8Invalido::conservar, [&](std::size_t i, std::string v) -> Hecho {
    // Three keys are plain texts that go straight into the record; only `limite` is converted and
    // can fail on its value.
    if (i != LIMITE) {
      (i == DESDE ? f.desde : i == HASTA ? f.hasta : f.tipo) = std::move(v);
      return {};
    }
    auto n = entero_de_texto(v);
    if (!n) return fallo(std::move(n.error()));
    f.limite = *n;
    return {};
  });
  if (!r) return fallo(std::move(r.error()));
  return f;
}

// An empty filter text adds no condition, so `desde=` means the same as leaving it out. The times
// are compared as text, which follows time order only when both sides use the same sortable
// format.
Resultado<std::vector<Json>> leer_bitacora(bd::Conexion& c, const FiltroBitacora& f) {
  std::string sql(SQL_BITACORA);
  // Pointers into `f`, added in the same order as the "?" marks; a new filter must append its SQL
  // and its value together.
  std::vector<const std::string*> valores;
  if (!f.desde.empty()) {
    sql += SQL_DESDE;
    valores.push_back(&f.desde);
  }
  if (!f.hasta.empty()) {
    sql += SQL_HASTA;
    valores.push_back(&f.hasta);
  }
  if (!f.tipo.empty()) {
    sql += SQL_TIPO;
    valores.push_back(&f.tipo);
  }
  // The limit is a number the hub clamped itself, so it may be part of the text.
  sql += SQL_ORDEN;
  sql += std::to_string(limite_efectivo(f.limite));

  auto s = c.preparar(sql);
  if (!s) return fallo(std::move(s.error()));
  // SQLite numbers parameters from 1, so value 0 is bound to parameter 1.
  for (std::size_t i = 0; i < valores.size(); ++i) s->texto(static_cast<int>(i + 1), *valores[i]);
  // A failed bind shows at the first step; that is a failure of the query, not of a row.
  if (auto primero = s->paso(); !primero) {
    return fallo(std::move(primero.error()));
  } else if (!*primero) {
    return std::vector<Json>{};
  }
  std::vector<Json> entradas;
  // The first step above already stands on a row, so that row is taken here before the helper
  // steps on; otherwise the newest entry would be lost.
  if (auto texto = s->columna_texto(0)) {
    if (auto d = bd::fila_de_consulta(std::move(*texto))) entradas.push_back(std::move(*d));
  }
  for (auto& d : bd::documentos_de_consulta(*s)) entradas.push_back(std::move(d));
  return entradas;
}

// The query is parsed before the rights are checked, so a malformed one gets its error whoever
// asks. Any one of the three rights is enough: the main register, an admin session or the
// provider.
Respuesta api_bitacora(const Hub& hub, Peticion& p) {
  auto filtro = filtro_de_consulta(p.consulta);
  if (!filtro) return consulta_invalida(filtro.error().mensaje);

  const Credenciales cred = leer_credenciales(*hub, p);
  if (!cred.desde_caja && !cred.admin && !cred.proveedor)
    return respuesta_error(ClaseError::prohibido, std::string(SOLO_ADMIN_BITACORA));

  auto entradas = hub->bd.con([&](bd::Conexion& c) { return leer_bitacora(c, *filtro); });
  if (!entradas) return respuesta_error(ClaseError::almacen, entradas.error());
  Json lista = Json::array();
  for (auto& e : *entradas) lista.push_back(std::move(e));
  return respuesta_json(200, Json{{"entradas", std::move(lista)}});
}

}  // namespace velantro
