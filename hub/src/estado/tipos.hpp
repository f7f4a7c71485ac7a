// Records the hub state keeps: sessions, rate-limit entries, last seen.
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
  // The paired device the login came through ("" for the main register or a session stored
  // before devices were recorded); removing that device ends the session.
  std::string aparato;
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
  std::uint32_t en_curso = 0;  // attempts reserved while their check runs (acceso/limitador.hpp)
};

// The antifraud messages sent in the current clock hour and UTC day, and the alerts of this hour
// whose messages were held back (extras/avisos_antifraude.hpp reads and writes it).
struct CuentaAvisos {
  std::int64_t hora = -1;  // ms / 3600000 of the hour counted; -1: none yet
  std::int64_t dia = -1;   // ms / 86400000 of the day counted
  std::uint32_t en_hora = 0;
  std::uint32_t en_dia = 0;
  std::uint32_t omitidos = 0;  // in `hora`
};

struct Visto {
  std::int64_t hora = 0;
  std::string ip;
};

}  // namespace velantro
