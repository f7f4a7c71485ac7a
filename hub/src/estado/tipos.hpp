// Records of the LAN server kept in the hub state: sessions, rate-limit entries, last seen.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comun/json.hpp"

namespace velantro {

struct SesionEmp {
  std::string empleado_id;
  std::string nombre;
  std::vector<std::string> zonas;
  bool admin = false;
  std::int64_t hasta = 0;
  bool operator==(const SesionEmp&) const = default;
};

// JSON form as stored under meta "sesiones" (members in field order when written sorted).
Json sesion_a_json(const SesionEmp& s);
// None when the value does not fit the record.
std::optional<SesionEmp> sesion_de_json(const Json& j);

struct Intento {
  std::int64_t inicio = 0;
  std::uint32_t conteo = 0;
  std::int64_t bloqueado_hasta = 0;
};

struct Visto {
  std::int64_t hora = 0;
  std::string ip;
};

// What the access layer learned about a request.
struct Acceso {
  std::optional<std::string> aparato;  // id of the paired device whose token came, approved or not
  bool desde_caja = false;             // peer 127.x.x.x or exactly ::1
  std::string ip;                      // the peer's address as the listener saw it
};

}  // namespace velantro
