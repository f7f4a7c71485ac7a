// What the outside-service tests share: the secrets they use and the check that none of them
// leaked into a text, and destinations at the fakes with short limits.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "comun/error.hpp"
#include "estado/servicios.hpp"
#include "fakes/falsos.hpp"

namespace velantro::pruebas {

inline constexpr std::string_view LLAVE_CORREO = "re_clave-secreta-correo-7f3a";
inline constexpr std::string_view TOKEN_WHATSAPP = "EAAG-token-secreto-wa-91c2";
inline constexpr std::string_view TOKEN_BANXICO = "bmx-token-secreto-5d1e";

// True when the text holds none of the secrets above.
inline bool sin_secretos(std::string_view texto) {
  for (std::string_view s : {LLAVE_CORREO, TOKEN_WHATSAPP, TOKEN_BANXICO})
    if (texto.find(s) != std::string_view::npos) return false;
  return true;
}

inline Destino destino_en(std::string base, std::chrono::milliseconds limite = std::chrono::milliseconds(3000)) {
  return Destino{std::move(base), saliente::Opciones{.limite = limite, .tope_cuerpo = 1024 * 1024, .ca = ca_falsos()}};
}

// A send expected to fail with `error` reached nothing; one expected to succeed (`error` empty)
// reached the fake once. Gives the request to look at further, or none.
inline const Grabada* segun_lo_esperado(const Hecho& r, const std::string& error,
                                        const std::vector<Grabada>& recibidas) {
  if (!error.empty()) {
    EXPECT_FALSE(r);
    if (!r) {
      EXPECT_EQ(r.error().mensaje, error);
    }
    EXPECT_TRUE(recibidas.empty());
    return nullptr;
  }
  EXPECT_TRUE(r) << (r ? "" : r.error().mensaje);
  EXPECT_EQ(recibidas.size(), 1u);
  return r && recibidas.size() == 1 ? &recibidas[0] : nullptr;
}

}  // namespace velantro::pruebas
