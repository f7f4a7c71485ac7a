// identidad.dat's record: a text the reader takes is written in the exact form, that text reads
// back to the same record and writes to the same text again; opening the record on a fixed test
// computer never crashes, and an identity that opens is the key pair of its file's public key,
// named by that key's installation identifier.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../veredicto.hpp"
#include "comun/cripto.hpp"
#include "identidad/guardada.hpp"

namespace velantro::fuzz {

// The test computer: machine identifier "equipo-de-prueba"; its data protection wraps a block
// as "DP" followed by the bytes xor 0xA5, and opens only blocks so marked.
inline const PlataformaIdentidad& equipo_de_prueba() {
  static const PlataformaIdentidad p = [] {
    PlataformaIdentidad q;
    q.proteger = [](std::span<const std::uint8_t> b) -> std::optional<std::vector<std::uint8_t>> {
      std::vector<std::uint8_t> r{'D', 'P'};
      for (auto x : b) r.push_back(x ^ 0xA5);
      return r;
    };
    q.desproteger = [](std::span<const std::uint8_t> b) -> std::optional<std::vector<std::uint8_t>> {
      if (b.size() < 2 || b[0] != 'D' || b[1] != 'P') return std::nullopt;
      std::vector<std::uint8_t> r;
      for (auto x : b.subspan(2)) r.push_back(x ^ 0xA5);
      return r;
    };
    q.id_equipo = [] { return std::string("equipo-de-prueba"); };
    return q;
  }();
  return p;
}

// "VL-" and four groups of four symbols of the identifier's alphabet.
inline bool forma_de_id(std::string_view id) {
  constexpr std::string_view alfabeto = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  if (id.size() != 22 || !id.starts_with("VL")) return false;
  for (std::size_t i = 2; i < id.size(); ++i) {
    const bool guion = (i - 2) % 5 == 0;
    if (guion ? id[i] != '-' : alfabeto.find(id[i]) == std::string_view::npos) return false;
  }
  return true;
}

// Whether the file opens on the test computer (the seed test checks which seeds do).
inline bool abre_en_equipo_de_prueba(std::string_view entrada) {
  const auto g = leer_guardada(entrada);
  return g && abrir_guardada(*g, equipo_de_prueba()).has_value();
}

inline Veredicto probar_identidad(std::string_view entrada) {
  const auto g = leer_guardada(entrada);
  if (!g) return rechazado();

  const std::string texto = texto_guardada(*g);
  if (!texto.starts_with("{\n  \"version\": 1,\n  \"publica\": ") || !texto.ends_with("\n}"))
    return roto("not written in the file's layout:\n" + texto);
  const auto releida = leer_guardada(texto);
  if (!releida) return roto("refused its own file:\n" + texto);
  if (!(*releida == *g)) return roto("the written file reads back as another record:\n" + texto);
  const std::string otra_vez = texto_guardada(*releida);
  if (otra_vez != texto) return roto("file text not stable:\n" + texto + "\nthen\n" + otra_vez);

  const auto id = abrir_guardada(*g, equipo_de_prueba());
  if (!id) return aceptado();
  if (id->llave_publica != g->publica) return roto("opened with another public key than the file's:\n" + texto);
  if (a_hex(id->llave.publica) != id->llave_publica || publica_de_semilla(id->llave.semilla) != id->llave.publica)
    return roto("the opened key pair is not the seed's:\n" + texto);
  if (id->id_instalacion != calcular_id_instalacion(id->llave.publica) || !forma_de_id(id->id_instalacion))
    return roto("installation identifier " + id->id_instalacion + " is not its public key's:\n" + texto);
  if (id->creada != g->creada) return roto("creation time not the file's:\n" + texto);
  return aceptado();
}

}  // namespace velantro::fuzz
