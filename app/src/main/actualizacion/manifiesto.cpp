/*
 * Turns the manifest's JSON into an offer for this platform, no offer or an error, and holds the
 * rules the rest of the update relies on: how versions compare, which comment a signed package
 * must carry and which addresses may be contacted. leer_manifiesto uses the version functions
 * itself but does not check the package address, so a caller has to pass it to direccion_permitida
 * before fetching. The functions keep no state.
 */
#include "main/actualizacion/manifiesto.hpp"

#include <charconv>

#include "comun/cripto.hpp"
#include "comun/json.hpp"
#include "comun/texto.hpp"

namespace velantro::caja {

std::optional<std::array<std::uint32_t, 3>> leer_version(std::string_view v) {
  std::array<std::uint32_t, 3> r{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto punto = i < 2 ? v.find('.') : v.size();
    if (punto == std::string_view::npos) return std::nullopt;
    const auto parte = v.substr(0, punto);
    if (parte.empty() || parte.size() > 9) return std::nullopt;
    for (char c : parte)
      if (c < '0' || c > '9') return std::nullopt;
    std::from_chars(parte.data(), parte.data() + parte.size(), r[i]);
    v.remove_prefix(i < 2 ? punto + 1 : punto);
  }
  return r;
}

// Arrays compare as numbers from the first element on, so 1.10.0 is above 1.9.9 although it sorts
// lower as text.
bool es_mas_nueva(std::string_view nueva, std::string_view actual) {
  auto n = leer_version(nueva);
  auto a = leer_version(actual);
  return n && a && *n > *a;
}

std::string comentario_esperado(std::string_view version) {
  return "velantro-caja " + std::string(version) + " " + std::string(PLATAFORMA);
}

bool direccion_permitida(std::string_view url) {
  const std::string u = minusculas(url.substr(0, std::min<std::size_t>(url.size(), 64)));
  if (u.starts_with("https://")) return true;
  if (!u.starts_with("http://")) return false;
  std::string_view resto = url.substr(7);
  const auto autoridad = resto.substr(0, resto.find_first_of("/?#"));
  if (autoridad.empty() || autoridad.find('@') != std::string_view::npos) return false;
  std::string host;
  // An IPv6 literal has colons of its own, so it ends at ']' and not at the first ':'.
  if (autoridad.front() == '[') {
    const auto cierre = autoridad.find(']');
    if (cierre == std::string_view::npos) return false;
    host = minusculas(autoridad.substr(0, cierre + 1));
  } else {
    host = minusculas(autoridad.substr(0, autoridad.find(':')));
  }
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8 written as four decimal parts.
  if (!host.starts_with("127.")) return false;
  int partes = 0;
  for (std::string_view h = host; !h.empty();) {
    const auto p = h.find('.');
    const auto parte = h.substr(0, p);
    unsigned n = 256;
    auto [fin, ec] = std::from_chars(parte.data(), parte.data() + parte.size(), n);
    if (ec != std::errc() || fin != parte.data() + parte.size() || n > 255) return false;
    ++partes;
    if (p == std::string_view::npos) break;
    h.remove_prefix(p + 1);
  }
  return partes == 4;
}

Resultado<std::optional<Oferta>> leer_manifiesto(std::string_view texto, std::string_view actual) {
  auto j = leer_json(texto);
  if (!j || !j->is_object()) return fallo("el manifiesto no es JSON válido");
  auto v = j->find("version");
  if (v == j->end() || !v->is_string() || !leer_version(v->get<std::string>()))
    return fallo("el manifiesto no trae una versión x.y.z");
  Oferta o;
  o.version = v->get<std::string>();
  if (auto n = j->find("notas"); n != j->end() && !n->is_null()) {
    if (!n->is_string()) return fallo("las notas del manifiesto no son texto");
    o.notas = n->get<std::string>();
  }
  auto plataformas = j->find("plataformas");
  if (plataformas == j->end() || !plataformas->is_object()) return std::optional<Oferta>{};
  auto p = plataformas->find(PLATAFORMA);
  if (p == plataformas->end()) return std::optional<Oferta>{};
  // Decided before the package entry is looked into, so a malformed entry for a version that is
  // not newer is no error.
  if (!es_mas_nueva(o.version, actual)) return std::optional<Oferta>{};
  if (!p->is_object()) return fallo("el paquete del manifiesto no es un objeto");
  auto url = p->find("url");
  auto firma = p->find("firma");
  if (url == p->end() || !url->is_string() || firma == p->end() || !firma->is_string())
    return fallo("el paquete del manifiesto no trae url y firma");
  o.url = url->get<std::string>();
  auto f = de_base64(firma->get<std::string>());
  if (!f) return fallo("la firma del manifiesto no es Base64");
  o.firma.assign(reinterpret_cast<const char*>(f->data()), f->size());
  return std::optional<Oferta>{std::move(o)};
}

}  // namespace velantro::caja
