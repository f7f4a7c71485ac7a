// The caja.json reader and writer: a file the reader takes is written in the exact form, that
// text reads back to the same record and writes to the same text again.
#pragma once
#include <string>
#include <string_view>

#include "../veredicto.hpp"
#include "config/config.hpp"

namespace velantro::fuzz {

inline Veredicto probar_config(std::string_view entrada) {
  const auto config = leer_config(entrada);
  if (!config) return config.error().mensaje.empty() ? roto("refused without a message") : rechazado();

  const std::string texto = texto_config(*config);
  const auto releida = leer_config(texto);
  if (!releida) return roto("refused its own file (" + releida.error().mensaje + "):\n" + texto);
  if (!(*releida == *config)) return roto("the written file reads back as another record:\n" + texto);
  const std::string otra_vez = texto_config(*releida);
  if (otra_vez != texto) return roto("file text not stable:\n" + texto + "\nthen\n" + otra_vez);
  return aceptado();
}

}  // namespace velantro::fuzz
