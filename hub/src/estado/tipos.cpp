/*
 * Converts a session to its stored JSON and back. The reader rejects the whole session when a
 * required member is missing or has the wrong type, so a caller never gets a half-filled one.
 */
#include "estado/tipos.hpp"

namespace velantro {

Json sesion_a_json(const SesionEmp& s) {
  Json j{
      {"empleado_id", s.empleado_id}, {"nombre", s.nombre}, {"zonas", s.zonas}, {"admin", s.admin}, {"hasta", s.hasta}};
  // Left out when empty; the reader takes a missing member as "", so the round trip gives an equal
  // session.
  if (!s.aparato.empty()) j["aparato"] = s.aparato;
  return j;
}

std::optional<SesionEmp> sesion_de_json(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  SesionEmp s;
  auto texto = [&](const char* k, std::string& destino) {
    auto it = j.find(k);
    if (it == j.end() || !it->is_string()) return false;
    destino = it->get<std::string>();
    return true;
  };
  if (!texto("empleado_id", s.empleado_id) || !texto("nombre", s.nombre)) return std::nullopt;
  auto z = j.find("zonas");
  if (z == j.end() || !z->is_array()) return std::nullopt;
  for (const auto& e : *z) {
    // One zone that is not text rejects the session, while an empty list is accepted.
    if (!e.is_string()) return std::nullopt;
    s.zonas.push_back(e.get<std::string>());
  }
  auto a = j.find("admin");
  if (a == j.end() || !a->is_boolean()) return std::nullopt;
  s.admin = a->get<bool>();
  auto h = j.find("hasta");
  // Integers only: 1700000000000 passes, but 1.7e12 is parsed as a float and rejected.
  if (h == j.end() || !h->is_number_integer()) return std::nullopt;
  s.hasta = h->get<std::int64_t>();
  if (auto ap = j.find("aparato"); ap != j.end()) {
    if (!ap->is_string()) return std::nullopt;
    s.aparato = ap->get<std::string>();
  }
  return s;
}

}  // namespace velantro
