/*
 * Turns the tokens a caller presents into rights, and keeps the employee session table in memory
 * and in the database. Tokens are hashed with SHA-256 and looked up by digest, so neither the
 * table nor its saved copy needs the token itself. Reading rights goes from header text to digests
 * to the tables; changing an employee's sessions edits the table and then saves a numbered copy.
 * The session lock and the database lock are taken one after the other, not nested.
 */
#include "acceso/sesiones.hpp"

#include <algorithm>

#include "acceso/texto.hpp"
#include "bd/almacen.hpp"
#include "comun/cripto.hpp"
#include "comun/verificador.hpp"
#include "estado/compartido.hpp"
#include "reglas/secretos.hpp"

namespace velantro {
namespace {

constexpr std::string_view META_SESIONES = "sesiones";

// An absent header and one with unreadable bytes both give an empty view, which the callers take
// as "no token". The view points into the header's string, so it must not outlive that string.
std::string_view cabecera_legible(const Peticion& p, std::string_view nombre) {
  const std::string* v = p.cabecera(nombre);
  if (!v || !ascii_visible(*v)) return {};
  return *v;
}

// The digests of the first MAX_TOKENS_SESION non-empty pieces between "," and " ".
std::vector<std::string> huellas_de_sesiones(std::string_view texto) {
  // Empty pieces do not count towards the limit. With "a, b" the comma ends "a" at 1, the space at
  // 2 ends an empty piece that is skipped, and "b" is read from 3, giving two digests.
  std::vector<std::string> r;
  std::size_t i = 0;
  while (i < texto.size() && r.size() < MAX_TOKENS_SESION) {
    std::size_t fin = texto.find_first_of(", ", i);
    if (fin == std::string_view::npos) fin = texto.size();
    if (fin > i) r.push_back(sha256_hex(texto.substr(i, fin - i)));
    i = fin + 1;
  }
  return r;
}

// The end is exclusive: a token whose expiry equals `ahora` is already dead.
bool vigente(const std::map<std::string, std::int64_t>& tabla, std::string_view token, std::int64_t ahora) {
  if (token.empty()) return false;
  auto it = tabla.find(sha256_hex(token));
  return it != tabla.end() && ahora < it->second;
}

}  // namespace

// The text "true" or the number 1 does not make an owner; a missing or mistyped field reads as
// false.
bool es_dueno(const Json& e) {
  if (!e.is_object()) return false;
  auto it = e.find("esDueno");
  return it != e.end() && it->is_boolean() && it->get<bool>();
}

std::vector<std::string> zonas_de(const Json& e) {
  std::vector<std::string> r;
  if (!e.is_object()) return r;
  auto it = e.find("zonas");
  if (it == e.end() || !it->is_array()) return r;
  for (const auto& z : *it)
    if (z.is_string()) r.push_back(z.get<std::string>());
  return r;
}

bool es_admin(const Json& e) {
  if (es_dueno(e)) return true;
  auto z = zonas_de(e);
  return std::ranges::find(z, "admin") != z.end();
}

// Switching an employee off takes an explicit false: a missing `activo`, null, a text, or even a
// record that is not an object counts as active.
bool esta_activo(const Json& e) {
  if (!e.is_object()) return true;
  auto it = e.find("activo");
  return !(it != e.end() && it->is_boolean() && !it->get<bool>());
}

// Rights add up: zones and employee ids of each live session are merged, and one admin session is
// enough for `admin`. Unknown or expired tokens are skipped without an error, so a stale one does
// not spoil the rest. The clock is read once, so all the tokens are judged at the same instant,
// and the session digests are computed before the table is locked.
Credenciales resolver_credenciales(EstadoHub& hub, std::string_view sesiones, std::string_view permiso,
                                   std::string_view super) {
  Credenciales c;
  const auto ahora = hub.ahora();
  const auto huellas = huellas_de_sesiones(sesiones);
  if (!huellas.empty()) {
    hub.sesiones.con([&](const std::map<std::string, SesionEmp>& t) {
      for (const auto& h : huellas) {
        auto it = t.find(h);
        if (it == t.end() || !(ahora < it->second.hasta)) continue;
        c.zonas.insert(it->second.zonas.begin(), it->second.zonas.end());
        c.empleados.insert(it->second.empleado_id);
        if (it->second.admin) c.admin = true;
      }
    });
  }
  if (!permiso.empty() && hub.permisos.con([&](const auto& t) { return vigente(t, permiso, ahora); })) c.permiso = true;
  if (!super.empty() && hub.tokens_proveedor.con([&](const auto& t) { return vigente(t, super, ahora); })) {
    // A provider token also grants admin, so a check of `admin` alone lets the provider through.
    c.admin = true;
    c.proveedor = true;
  }
  return c;
}

Credenciales leer_credenciales(EstadoHub& hub, const Peticion& p) {
  Credenciales c = resolver_credenciales(hub, cabecera_legible(p, "x-sesion"), cabecera_legible(p, "x-permiso"),
                                         cabecera_legible(p, "x-super"));
  c.desde_caja = p.desde_caja();
  return c;
}

// Tries `primero` alone, then hands the remaining codes to the parallel search. `activos` and
// `guardados` are parallel lists: index i is the same employee in both, so whatever is removed
// from one must be removed from the other. When `primero` matches, it wins even over an earlier
// employee whose code would also match.
std::optional<Json> buscar_empleado_por_codigo(EstadoHub& hub, std::string_view codigo,
                                               const std::optional<std::string>& primero) {
  if (codigo.empty()) return std::nullopt;
  std::vector<Json> activos;
  std::vector<std::string> guardados;
  for (auto& e : leer_empleados(hub)) {
    if (!esta_activo(e)) continue;
    std::string g = texto_en(e, {"codigo"});
    if (g.empty()) continue;  // an empty stored code never matches
    activos.push_back(std::move(e));
    guardados.push_back(std::move(g));
  }
  if (primero) {
    for (std::size_t i = 0; i < activos.size(); ++i) {
      if (texto_en(activos[i], {"id"}) != *primero) continue;
      if (verificar_codigo(guardados[i], codigo)) return std::move(activos[i]);
      // The failed candidate leaves both lists so that its costly check is not repeated; the
      // others keep their stored order. An id that is not among the active employees removes
      // nothing.
      activos.erase(activos.begin() + static_cast<std::ptrdiff_t>(i));
      guardados.erase(guardados.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  // The index refers to the shortened lists, not to the stored employee list.
  auto i = primer_codigo_valido(guardados, codigo, hub.verificacion.get());
  if (!i) return std::nullopt;
  return std::move(activos[*i]);
}

// Copies the table under its lock and writes the copy under the database lock, so the table is not
// held during the write. Two saves may reach the database in the opposite order; the generation
// number settles it. If copy 8 is stored first, copy 7 finds 7 <= 8 and gives up.
void guardar_sesiones(EstadoHub& hub) {
  std::string texto;
  std::uint64_t generacion = 0;
  hub.sesiones.con([&](const std::map<std::string, SesionEmp>& t) {
    Json j = Json::object();
    for (const auto& [k, s] : t) j[k] = sesion_a_json(s);
    texto = texto_canonico(j);
    // Numbered while the table is still locked, so a higher number means a later copy.
    generacion = hub.sesiones_generacion.fetch_add(1) + 1;
  });
  hub.bd.con([&](bd::Conexion& c) {
    if (generacion <= hub.sesiones_escrita.load()) return;  // a later copy is already stored
    // The mark moves only after a successful write; a failed one leaves it where it was, and the
    // next save is still accepted.
    if (bd::guardar_meta(c, META_SESIONES, texto)) hub.sesiones_escrita.store(generacion);
  });
}

void actualizar_sesiones_empleado(EstadoHub& hub, std::string_view empleado_id, bool conservar,
                                  const std::vector<std::string>& zonas, bool admin) {
  // `c` records whether anything really differed, so giving a session the zones and flag it
  // already has causes no database write.
  bool cambio = hub.sesiones.con([&](std::map<std::string, SesionEmp>& t) {
    bool c = false;
    for (auto it = t.begin(); it != t.end();) {
      if (it->second.empleado_id != empleado_id) {
        ++it;
      } else if (conservar) {
        c = c || it->second.zonas != zonas || it->second.admin != admin;
        it->second.zonas = zonas;
        it->second.admin = admin;
        ++it;
      } else {
        it = t.erase(it);
        c = true;
      }
    }
    return c;
  });
  // Must stay outside the call above, because the save locks the same session table again.
  if (cambio) guardar_sesiones(hub);
}

// One entry that does not read as a session discards the whole saved table, while an expired entry
// is merely left out.
std::map<std::string, SesionEmp> sesiones_guardadas(bd::Conexion& c, std::int64_t ahora) {
  auto texto = bd::leer_meta(c, META_SESIONES);
  if (!texto) return {};
  auto j = leer_json(*texto);
  if (!j || !j->is_object()) return {};
  std::map<std::string, SesionEmp> r;
  for (const auto& [k, v] : j->items()) {
    auto s = sesion_de_json(v);
    if (!s) return {};
    if (s->hasta > ahora) r.emplace(k, std::move(*s));
  }
  return r;
}

}  // namespace velantro
