/*
 * Answers requests for log entries: the query string becomes a filter, the caller's right to look
 * is checked, and the matching entries are read from the database and returned as JSON. The query
 * is parsed before the credentials are looked at, so a malformed one gets 400 whoever asks. Filter
 * texts reach SQL as bound parameters, in the same order as the conditions that use them.
 */
#include "lib/bitacora_ruta.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "acceso/control_acceso.hpp"
#include "acceso/sesiones.hpp"
#include "bd/almacen.hpp"

namespace velantro {
namespace {

constexpr std::string_view PREFIJO_CONSULTA_INVALIDA = "Failed to deserialize query string: ";
constexpr std::string_view SOLO_ADMINISTRACION = "La bitácora se ve en Administración";

// The condition that always holds lets each optional one be appended with its own " and", in any
// combination.
constexpr std::string_view SQL_BITACORA = "select datos from bitacora where 1 = 1";
constexpr std::string_view SQL_DESDE = " and json_extract(datos, '$.hora') >= ?";
constexpr std::string_view SQL_HASTA = " and json_extract(datos, '$.hora') <= ?";
constexpr std::string_view SQL_TIPO = " and json_extract(datos, '$.tipo') = ?";
// Descending, so that the limit keeps the entries with the greatest `hora`.
constexpr std::string_view SQL_ORDEN = " order by json_extract(datos, '$.hora') desc limit ";

// The value of one hex digit, or -1, which decodificar uses to recognise a "%" that starts no
// escape.
int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding: "+" is a space, "%hh" a byte; a "%" not followed by two hex digits stays.
std::string decodificar(std::string_view t) {
  std::string r;
  r.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '+') {
      r += ' ';
    } else if (c == '%' && i + 2 < t.size() && valor_hex(t[i + 1]) >= 0 && valor_hex(t[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, the letter "A"; a "%4" at the end of the text is too short
      // and stays as it is.
      r += static_cast<char>(valor_hex(t[i + 1]) * 16 + valor_hex(t[i + 2]));
      i += 2;
    } else {
      r += c;
    }
  }
  return r;
}

// A decimal whole number with an optional sign, as the reader of integers takes it.
Resultado<std::int64_t> entero_de_texto(std::string_view t) {
  if (t.empty()) return fallo("cannot parse integer from empty string");
  std::string_view digitos = t;
  const bool negativo = digitos.front() == '-';
  if (negativo || digitos.front() == '+') digitos.remove_prefix(1);
  // Checked before from_chars because the plus sign is already gone: "+-5" would otherwise be read
  // as -5.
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

// An absent limit takes the default; a given one is forced into range and not rejected, so 0 or -5
// reads one entry.
std::int64_t limite_efectivo(const std::optional<std::int64_t>& limite) {
  if (!limite) return LIMITE_BITACORA_PREDETERMINADO;
  return std::clamp<std::int64_t>(*limite, 1, LIMITE_BITACORA_MAXIMO);
}

}  // namespace

// Unknown keys are ignored, but a known key given twice is an error, even when its first value was
// empty.
Resultado<FiltroBitacora> filtro_de_consulta(std::string_view consulta) {
  FiltroBitacora f;
  bool visto_desde = false, visto_hasta = false, visto_tipo = false, visto_limite = false;
  while (!consulta.empty()) {
    const auto amp = consulta.find('&');
    const std::string_view par = consulta.substr(0, amp);
    // The npos case must be handled apart: npos + 1 wraps to 0, which would return the same text
    // and loop forever.
    consulta = amp == std::string_view::npos ? std::string_view{} : consulta.substr(amp + 1);
    if (par.empty()) continue;
    const auto igual = par.find('=');
    // Decoded only after the split at "&" and "=", so an escaped "%26" inside a value does not end
    // the pair.
    const std::string clave = decodificar(par.substr(0, igual));
    std::string valor = igual == std::string_view::npos ? std::string() : decodificar(par.substr(igual + 1));

    auto una_vez = [&](bool& visto) -> Hecho {
      if (visto) return fallo("duplicate field `" + clave + "`");
      visto = true;
      return {};
    };
    if (clave == "desde") {
      if (auto r = una_vez(visto_desde); !r) return fallo(std::move(r.error()));
      f.desde = std::move(valor);
    } else if (clave == "hasta") {
      if (auto r = una_vez(visto_hasta); !r) return fallo(std::move(r.error()));
      f.hasta = std::move(valor);
    } else if (clave == "tipo") {
      if (auto r = una_vez(visto_tipo); !r) return fallo(std::move(r.error()));
      f.tipo = std::move(valor);
    } else if (clave == "limite") {
      if (auto r = una_vez(visto_limite); !r) return fallo(std::move(r.error()));
      // "limite=" with nothing after it fails here, while an empty `desde`, `hasta` or `tipo` just
      // means no condition.
      auto n = entero_de_texto(valor);
      if (!n) return fallo(std::move(n.error()));
      f.limite = *n;
    }
  }
  return f;
}

Resultado<std::vector<Json>> leer_bitacora(bd::Conexion& c, const FiltroBitacora& f) {
  std::string sql(SQL_BITACORA);
  // Points at the strings of `f`, which outlive the statement; each push must go with the
  // condition added beside it.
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
  // Parameters count from 1. With only `hasta` and `tipo` set, `hasta` is parameter 1 and `tipo`
  // parameter 2.
  for (std::size_t i = 0; i < valores.size(); ++i) s->texto(static_cast<int>(i + 1), *valores[i]);
  // A failed bind shows at the first step; that is a failure of the query, not of a row.
  if (auto primero = s->paso(); !primero) {
    return fallo(std::move(primero.error()));
  } else if (!*primero) {
    return std::vector<Json>{};
  }
  std::vector<Json> entradas;
  // The step above already stands on the first row, so it is read here before the remaining rows
  // are fetched. A row that yields no document is skipped and does not fail the query.
  if (auto texto = s->columna_texto(0)) {
    if (auto d = bd::fila_de_consulta(std::move(*texto))) entradas.push_back(std::move(*d));
  }
  for (auto& d : bd::documentos_de_consulta(*s)) entradas.push_back(std::move(d));
  return entradas;
}

Respuesta api_bitacora(const Hub& hub, Peticion& p) {
  auto filtro = filtro_de_consulta(p.consulta);
  if (!filtro) return texto_plano(400, std::string(PREFIJO_CONSULTA_INVALIDA) + filtro.error().mensaje);

  const Credenciales cred = leer_credenciales(*hub, p);
  // The access decision attached to the request wins when there is one; the peer address is
  // consulted only without it.
  const bool desde_caja = p.acceso ? p.acceso->desde_caja : es_loopback(p.ip_par);
  // Any one of the three is enough: a request from the till, an administrator or a provider.
  if (!desde_caja && !cred.admin && !cred.proveedor) return error_fijo(403, SOLO_ADMINISTRACION);

  auto entradas = hub->bd.con([&](bd::Conexion& c) { return leer_bitacora(c, *filtro); });
  if (!entradas) return error_json(500, entradas.error());
  // Starts as an array so that no entries gives [] and not null.
  Json lista = Json::array();
  for (auto& e : *entradas) lista.push_back(std::move(e));
  return respuesta_json(200, Json{{"entradas", std::move(lista)}});
}

}  // namespace velantro
