/*
 * Reads the environment variables of the outside services, from the injected map or the process,
 * and fills the options of their calls.
 */
#include "estado/servicios.hpp"

#include <cstdlib>

#include "comun/texto.hpp"

namespace velantro {

namespace {

bool utf8_valido(std::string_view t) {
  while (!t.empty()) {
    const std::size_t n = largo_utf8(t);
    // A length of 0 must end the loop here, since removing nothing would repeat it forever.
    if (n == 0) return false;
    t.remove_prefix(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> variable_entorno(const ServiciosHub& s, std::string_view nombre) {
  std::optional<std::string> valor;
  if (s.entorno) {
    if (auto i = s.entorno->find(nombre); i != s.entorno->end()) valor = i->second;
  } else if (const char* v = std::getenv(std::string(nombre).c_str())) {
    // Copied at once, since a later change to the environment may invalidate the pointer.
    valor = std::string(v);
  }
  if (valor && !utf8_valido(*valor)) return std::nullopt;
  return valor;
}

saliente::Opciones opciones_salientes(const ServiciosHub& s, std::chrono::milliseconds limite,
                                      std::size_t tope_cuerpo) {
  return saliente::Opciones{.limite = limite, .tope_cuerpo = tope_cuerpo, .ca = s.ca};
}

}  // namespace velantro
